/*
 * Builds the interface selection panel: two radio buttons share the integer holder `selected`, and
 * the USB and Ethernet field rows are built into the same inner frame at the same grid rows.
 * activateInterface reads `selected`, and showUsb or showEthernet then grids and enables one side,
 * removes and greys the other, and tells the owned interface_Link which side is now in use. A
 * write trace on each Ethernet holder pushes the typed address and port to the link. The link
 * operations forward to interface_Link, first syncing the address when called on the GUI thread.
 */
#include "link/interface_gui.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/tk/dialogs.hpp"

#include <climits>
#include <utility>

namespace {

// The scan handler tells the two buttons apart by these last path components, so they must stay as
// they are.
constexpr const char USB_SCAN_NAME[] = "btnUsbScan";
constexpr const char ETH_SCAN_NAME[] = "btnEthScan";
constexpr const char GREYED_BG[] = "grey90";

// An empty path is skipped, so elements that have no label or keyboard widget are never passed to
// grid.
void gridRemove(const std::string& w) {
    if (!w.empty()) tk::call({"grid", "remove", w});
}

// Changes the state and the background together, so a disabled field always looks greyed and an
// enabled one white.
void setState(const std::string& w, const char* state, const char* bg) {
    tk::call({w, "configure", "-state", state, "-bg", bg});
}

void scanButton(const std::string& path) {
    tk::call({"button", path, "-text", "Scan Now", "-font", "Calibri 12", "-bg", brenloBlue, "-fg", brenloWhite});
}

} // namespace

// interfacedict_InitModule runs first, so the descriptors carry new holders and widths before any
// element is built from them; `selected` starts on USB, so the closing activateInterface shows the
// USB side.
interface_InterfaceGui::interface_InterfaceGui(const std::string& parentFrame, const std::string& toplevelWdg,
                                               interface_LinkOptions linkOptions)
    : link_(std::make_unique<interface_Link>(std::move(linkOptions))) {
    interfacedict_InitModule();
    usbWdgs.clear();
    ethWdgs.clear();
    selected = tk::Holder::create(tk::Holder::Kind::Int);
    selected->set(interface_USB_SERIAL);

    interfaceSelectionFrame = tk::child_path(parentFrame, "interfaceSelectionFrame");
    tk::call({"ttk::labelframe", interfaceSelectionFrame, "-text", "INTERFACE SELECTION", "-borderwidth", 2,
              "-relief", "solid", "-padding", 10});

    interfaceRadioFrame = interfaceSelectionFrame + ".interfaceRadioFrame";
    tk::call({"frame", interfaceRadioFrame, "-bg", brenloCommonBg});
    tk::call({"grid", interfaceRadioFrame, "-column", 0, "-row", 0, "-sticky", "nsew", "-pady", 0});

    // The command captures `this`, which is why the panel must not move while its widgets exist.
    activateCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { activateInterface(); },
                                         "activateInterface");
    radioUsbRadio = interfaceRadioFrame + ".radioUsbRadio";
    radioEthRadio = interfaceRadioFrame + ".radioEthRadio";
    tk::call({"radiobutton", radioUsbRadio, "-text", "Usb Serial Interface", "-bg", brenloCommonBg, "-variable",
              selected->name(), "-value", interface_USB_SERIAL, "-command", activateCmd_.name()});
    tk::call({"radiobutton", radioEthRadio, "-text", "Ethernet Interface", "-bg", brenloCommonBg, "-variable",
              selected->name(), "-value", interface_ETHERNET, "-command", activateCmd_.name()});
    tk::call({"pack", radioUsbRadio, "-anchor", "w"});
    tk::call({"pack", radioEthRadio, "-anchor", "w"});

    interfaceSelectedFrame = interfaceSelectionFrame + ".interfaceSelectedFrame";
    tk::call({"frame", interfaceSelectedFrame, "-bg", brenloCommonBg});
    tk::call({"grid", interfaceSelectedFrame, "-row", 1, "-column", 0, "-sticky", "nsew", "-pady", 10});

    tk::call({"grid", interfaceSelectionFrame, "-column", 0, "-row", 0, "-sticky", "nsew", "-pady",
              std::vector<std::string>{"10", "0"}});

    // Element i goes to row i, matching the interfacedict_USB_*_IND positions that the rest of the
    // code indexes by.
    for (std::size_t i = 0; i < interfacedict_UsbDictionaries.size(); ++i) {
        auto e = std::make_unique<bgui_GuiElement>(interfaceSelectedFrame, static_cast<int>(i), 0,
                                                   *interfacedict_UsbDictionaries[i]);
        tk::call({e->widget, "configure", "-justify", "left"});
        tk::call({"grid", "configure", e->widget, "-padx", 2});
        usbWdgs.push_back(std::move(e));
    }
    for (const auto& e : usbWdgs) tk::call({e->widget, "configure", "-width", 25});

    btnUsbScan = interfaceSelectedFrame + "." + USB_SCAN_NAME;
    scanButton(btnUsbScan);
    tk::call({"grid", btnUsbScan, "-column", 2, "-row", 0, "-rowspan", 3, "-columnspan", 1, "-sticky", "nsew",
              "-pady", 1});

    // The Ethernet rows use the same rows 0 and 1 as the USB rows; after activateInterface, only
    // one side stays gridded.
    for (std::size_t i = 0; i < interfacedict_EthDictionaries.size(); ++i) {
        auto e = std::make_unique<bgui_GuiElement>(interfaceSelectedFrame, static_cast<int>(i), 0,
                                                   *interfacedict_EthDictionaries[i], toplevelWdg);
        tk::call({e->widget, "configure", "-justify", "left", "-width", 20});
        ethWdgs.push_back(std::move(e));
    }

    // Fills the keyboard column beside the Ethernet "Port" so both rows line up.
    const auto& first = *ethWdgs.front();
    fakeKeyBoardtn = interfaceSelectedFrame + ".fakeKeyBoardtn";
    tk::call({"button", fakeKeyBoardtn, "-bg", brenloBlue, "-image", first.keyboardImg, "-width",
              first.btnEnterWidth, "-height", first.btnsHeight, "-state", "disabled"});
    tk::call({"grid", fakeKeyBoardtn, "-column", 2, "-row", 1, "-padx", 1});

    btnEthScan = interfaceSelectedFrame + "." + ETH_SCAN_NAME;
    scanButton(btnEthScan);
    tk::call({"grid", btnEthScan, "-column", 3, "-row", 0, "-rowspan", 2, "-columnspan", 1, "-sticky", "nsew",
              "-pady", 1});

    // Workers reconnect without touching Tcl: every change of the Ethernet fields is handed to
    // the link here, on the GUI thread, as it happens.
    ethTraceCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { syncEthAddress(); },
                                         "ethAddress");
    // The traced variable names are kept so the destructor can remove exactly these traces.
    for (const auto& e : ethWdgs) {
        tk::call({"trace", "add", "variable", e->updateVar->name(), "write", ethTraceCmd_.name()});
        tracedVars_.push_back(e->updateVar->name());
    }
    // Hands the link the default address and port at once, before any write has fired the trace.
    syncEthAddress();

    activateInterface();
}

// Tcl is touched only on the GUI thread with Tk still running, and every exception is swallowed so
// the destructor never throws.
interface_InterfaceGui::~interface_InterfaceGui() {
    try {
        if (tk::initialized() && tk::on_gui_thread()) {
            // The holders outlive the panel (the descriptors keep them); a trace left naming a
            // deleted command would make every later write of the address fail.
            for (const auto& v : tracedVars_)
                tk::call({"trace", "remove", "variable", v, "write", ethTraceCmd_.name()});
            if (!interfaceSelectionFrame.empty() && tk::exists(interfaceSelectionFrame))
                tk::call({"destroy", interfaceSelectionFrame});
        }
    } catch (const std::exception&) {
    }
}

// Exits early while fewer than two Ethernet elements exist, so indexing the Port slot is always in
// range.
void interface_InterfaceGui::syncEthAddress() {
    if (ethWdgs.size() <= static_cast<std::size_t>(interfacedict_ETH_PORT_IND)) return;
    std::string ip = ethWdgs[interfacedict_ETH_IP_IND]->updateVar->get();
    // A port that is no whole number in range makes the connect fail, as it would for the address.
    int port = 0;
    try {
        // get_int throws on text that is not a whole number, leaving port at 0. For example, "502"
        // gives 502, while "abc" or "-1" gives 0.
        const long long p = ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->get_int();
        if (p >= 0 && p <= INT_MAX) port = static_cast<int>(p);
    } catch (const tk::TclError&) {
    }
    link_->setEthAddress(std::move(ip), port);
}

// A holder value that does not fit an int also falls back to 0 and takes the Ethernet branch.
void interface_InterfaceGui::activateInterface() {
    int sel = 0;  // not a whole number: neither side, which shows Ethernet and opens nothing
    try {
        const long long v = selected->get_int();
        if (v >= INT_MIN && v <= INT_MAX) sel = static_cast<int>(v);
    } catch (const tk::TclError&) {
    }
    if (sel == interface_USB_SERIAL)
        showUsb();
    else
        showEthernet(sel);
}

// Grids the USB rows back at their build rows, removes every Ethernet widget, and swaps which side
// is enabled, all before the link call.
void interface_InterfaceGui::showUsb() {
    for (std::size_t k = 0; k < usbWdgs.size(); ++k) {
        const auto& e = *usbWdgs[k];
        const int row = static_cast<int>(k);
        tk::call({"grid", e.Label, "-column", 0, "-row", row, "-padx", 1, "-pady", 1, "-sticky", "nsew"});
        tk::call({"grid", e.widget, "-column", 1, "-row", row, "-padx", 2, "-pady", 1, "-sticky", "nsew"});
    }
    tk::call({"grid", btnUsbScan, "-column", 2, "-row", 0, "-rowspan", 3, "-columnspan", 1, "-sticky", "nsew",
              "-pady", 1});
    for (const auto& e : ethWdgs) {
        gridRemove(e->Label);
        gridRemove(e->widget);
        // Only elements built with a keyboard have a keyboard button to remove; of these
        // descriptors, that is only "Ip Address".
        if (e->withKeyboard) gridRemove(e->btnKeyboard);
    }
    gridRemove(fakeKeyBoardtn);
    gridRemove(btnEthScan);

    for (const auto& e : usbWdgs) setState(e->widget, "normal", "white");
    tk::call({btnUsbScan, "configure", "-state", "normal"});
    for (const auto& e : ethWdgs) setState(e->widget, "disabled", GREYED_BG);
    tk::call({btnEthScan, "configure", "-state", "disabled"});

    // The socket is closed last: the switch is already complete when its close fails.
    try {
        link_->activateInterface(interface_USB_SERIAL);
    } catch (const platform::SocketError& e) {
        dialogs::showerror("Error", e.what());
    }
}

// Greys the USB side first, then lets the link close the serial port, which waits for its turn,
// and regrids only after that. `sel` goes to the link unchanged, so a value other than
// interface_ETHERNET still closes an open serial port, and a later rescan then matches neither
// side.
void interface_InterfaceGui::showEthernet(int sel) {
    for (const auto& e : usbWdgs) setState(e->widget, "disabled", GREYED_BG);
    tk::call({btnUsbScan, "configure", "-state", "disabled"});

    // A serial port that fails to close is reported, and the switch goes on.
    if (auto failure = link_->activateInterface(sel)) dialogs::showinfo("Error", *failure);

    for (const auto& e : usbWdgs) {
        gridRemove(e->Label);
        gridRemove(e->widget);
    }
    gridRemove(btnUsbScan);

    for (std::size_t k = 0; k < ethWdgs.size(); ++k) {
        const auto& e = *ethWdgs[k];
        const int row = static_cast<int>(k);
        tk::call({"grid", e.Label, "-column", 0, "-row", row, "-padx", 1, "-pady", 1, "-sticky", "nsew"});
        tk::call({"grid", e.widget, "-column", 1, "-row", row, "-padx", 1, "-pady", 1, "-sticky", "nsew"});
        if (e.withKeyboard)
            tk::call({"grid", e.btnKeyboard, "-column", 2, "-row", row, "-padx", 1, "-pady", 1, "-sticky", "nsew"});
    }
    tk::call({"grid", fakeKeyBoardtn, "-column", 2, "-row", 1, "-padx", 1});
    tk::call({"grid", btnEthScan, "-column", 3, "-row", 0, "-rowspan", 2, "-columnspan", 1, "-sticky", "nsew",
              "-pady", 1});

    for (const auto& e : ethWdgs) setState(e->widget, "normal", "white");
    tk::call({btnEthScan, "configure", "-state", "normal"});
}

// --- link operations -------------------------------------------------------------------------

interface_UsbScan interface_InterfaceGui::scanUsbSerial() { return link_->scanUsbSerial(); }

// Reading the holders needs Tcl, so only a GUI-thread caller syncs; other threads connect with the
// address the trace last handed over.
bool interface_InterfaceGui::scanEthSocket(std::stop_token stop) {
    if (tk::on_gui_thread()) syncEthAddress();
    return link_->scanEthSocket(stop);
}

bool interface_InterfaceGui::rescanInterface(std::stop_token stop) {
    if (tk::on_gui_thread()) syncEthAddress();
    return link_->rescanInterface(stop);
}

// The sync happens before the generation check, so a reopen uses the address as it is now typed.
bool interface_InterfaceGui::reconnect(std::uint64_t failedGeneration, std::stop_token stop) {
    if (tk::on_gui_thread()) syncEthAddress();
    return link_->reconnect(failedGeneration, stop);
}

// No sync here: an exchange uses the transport already open and never reads the address.
interface_Exchange interface_InterfaceGui::exchange(mb_MbClass& mb, const interface_Request& request,
                                                    std::stop_token stop) {
    return link_->exchange(mb, request, stop);
}

// An interface_LinkError from a serial port that fails to close passes straight to the caller.
void interface_InterfaceGui::closeInterface() { link_->closeInterface(); }

bool interface_InterfaceGui::checkInterfaceStatus() { return link_->checkInterfaceStatus(); }
