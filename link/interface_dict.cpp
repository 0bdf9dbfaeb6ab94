/*
 * Builds the four shared field descriptors of the link panel and gives them new value holders each
 * time a panel is built. load() fills the records only once, guarded by g_loaded, so the Loader
 * object in every file that includes the header and interfacedict_InitModule can all call it
 * safely in any order. interfacedict_InitModule then attaches Tk holders, so it needs a running
 * Tk.
 */
#include "link/interface_dict.hpp"

#include "foundation/common_gui.hpp"
#include "link/interface_link.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/holder.hpp"

#include <string>

std::vector<guiElementDictPtr> interfacedict_UsbDictionaries;
std::vector<guiElementDictPtr> interfacedict_EthDictionaries;

guiElementDictPtr interfacedict_Usb_PortDict;
guiElementDictPtr interfacedict_Usb_ModelDict;
guiElementDictPtr interfacedict_Eth_IpDict;
guiElementDictPtr interfacedict_Eth_PortDict;

namespace {

bool g_loaded = false;

// Gives every field the same look, a blue label with white text and blue buttons; the caller then
// sets the content kind and the default.
guiElementDictPtr field(const char* label, const char* type) {
    auto d = std::make_shared<guiElementDict>();
    d->withLabel = true;
    d->labelTxt = label;
    d->bgLabel = brenloBlue;
    d->fgLabel = brenloWhite;
    d->btnsBg = brenloBlue;
    d->wdgType = type;
    // No limits: the address is any text until the scan tries to connect to it.
    d->maxVal = std::nullopt;
    d->minVal = std::nullopt;
    return d;
}

} // namespace

void interfacedict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;

    interfacedict_Usb_PortDict = field("Port", "Fixed");
    interfacedict_Usb_PortDict->wdgContent = "Text";

    interfacedict_Usb_ModelDict = field("Model", "Fixed");
    interfacedict_Usb_ModelDict->wdgContent = "Text";

    interfacedict_Eth_IpDict = field("Ip Address", "Entry");
    interfacedict_Eth_IpDict->wdgContent = "Text";
    // The default is the build-time factory address; interfacedict_InitModule later copies it as
    // text into the field's holder.
    interfacedict_Eth_IpDict->defaultVal = axion::Value(std::string(interface_factoryAddress()));
    interfacedict_Eth_IpDict->withKeyboard = keyboard_NUMPAD_MULTIPOINT;

    // A fixed field reads no content kind.
    interfacedict_Eth_PortDict = field("Port", "Fixed");
    interfacedict_Eth_PortDict->defaultVal = axion::Value(static_cast<long long>(interface_TCP_PORT));

    interfacedict_UsbDictionaries = {interfacedict_Usb_PortDict, interfacedict_Usb_ModelDict};
    interfacedict_EthDictionaries = {interfacedict_Eth_IpDict, interfacedict_Eth_PortDict};
}

void interfacedict_InitModule() {
    interfacedict_detail::load();
    // The USB fields start as empty text holders; only their width is set here.
    for (const auto& d : interfacedict_UsbDictionaries) {
        d->updateVar = tk::Holder::create(tk::Holder::Kind::Text, "");
        d->widthWdg = 20;
    }
    // The position decides the holder kind: only the Ethernet "Port" slot gets an integer holder,
    // seeded from its numeric default, and the other Ethernet field gets a text holder holding its
    // default as text.
    for (std::size_t j = 0; j < interfacedict_EthDictionaries.size(); ++j) {
        const auto& d = interfacedict_EthDictionaries[j];
        d->widthWdg = 20;
        if (static_cast<int>(j) == interfacedict_ETH_PORT_IND) {
            d->updateVar = tk::Holder::create(tk::Holder::Kind::Int);
            d->updateVar->set(static_cast<long long>(d->r_default().as_int()));
        } else {
            d->updateVar = tk::Holder::create(tk::Holder::Kind::Text, d->r_default().str());
        }
    }
}
