// The link panel: the framed "INTERFACE SELECTION" area of the main window, where the operator
// chooses the USB serial link (Modbus RTU) or Ethernet (Modbus TCP), and the owner of the one link
// to the controller. The panel shows the chosen side's fields and its "Scan Now" button, hides and
// greys the other side's, and closes the link of the side it leaves.
//
// The link itself is interface_Link (interface_link.hpp), which knows nothing of Tk; the panel
// forwards the link operations to it. Threads: construction, activateInterface and the value
// holders belong to the GUI thread. The link operations may be called from any thread (the scan
// handler, a transfer worker, the terminal's polling thread): they touch no Tcl, because the panel
// hands the link the typed address on the GUI thread whenever the "Ip Address" field changes.
// The scan handler binds the two "Scan Now" buttons itself; they have no command of their own and
// are told apart by the last component of their path names, "btnUsbScan" and "btnEthScan".
//
// The panel's Tk commands refer to it: keep it in a stable place for as long as its widgets exist.
// Destroying it takes its widgets away and closes the link.
#pragma once

#include "link/interface_dict.hpp"
#include "link/interface_link.hpp"
#include "link/mb.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <optional>
#include <string>
#include <vector>

class interface_InterfaceGui {
public:
    // Builds the panel in grid cell (0, 0) of `parentFrame` with USB chosen and nothing open.
    // `toplevelWdg` is the window the "Ip Address" keypad opens against (empty for none).
    // `linkOptions` lets tests list their own serial ports and shorten time-outs. GUI thread,
    // after tk::init(); a failure while building (a missing image) passes to the caller.
    explicit interface_InterfaceGui(const std::string& parentFrame, const std::string& toplevelWdg = {},
                                    interface_LinkOptions linkOptions = {});
    ~interface_InterfaceGui();
    interface_InterfaceGui(const interface_InterfaceGui&) = delete;
    interface_InterfaceGui& operator=(const interface_InterfaceGui&) = delete;

    // The radio buttons' command: shows the side `selected` holds (USB for interface_USB_SERIAL,
    // Ethernet for any other value) and closes the link of the other side. A failed close is shown
    // in a box titled "Error" (an error box for the socket, an information box for the serial
    // port). Waits for its turn on the link: at most the exchanges already queued. GUI thread.
    void activateInterface();

    // --- link operations: any thread (interface_link.hpp tells how workers use them) ---------
    // true, false, or a reason text ("No FTDI Serial Port Found", a serial error's text); the
    // scan handler shows ftdiPorts()[0].device in the USB "Port" field after a success.
    interface_UsbScan scanUsbSerial();
    // Connects to the address and port of the Ethernet fields as they are now.
    bool scanEthSocket(std::stop_token stop = {});
    bool rescanInterface(std::stop_token stop = {});
    // Reopens the selected side unless another thread has done so since connection
    // `failedGeneration` failed (interface_Link::reconnect).
    bool reconnect(std::uint64_t failedGeneration, std::stop_token stop = {});
    std::uint64_t generation() const { return link_->generation(); }
    // Build, exchange and judge one request in one turn on the link (interface_Link::exchange).
    interface_Exchange exchange(mb_MbClass& mb, const interface_Request& request, std::stop_token stop = {});
    // Throws interface_LinkError when the serial port fails to close.
    void closeInterface();
    bool checkInterfaceStatus();

    bool MbConnAlive() const { return link_->MbConnAlive(); }
    // The side the link works on: the value of `selected` at the last activateInterface. Workers
    // read this instead of the holder.
    int selectedInterface() const { return link_->selected(); }
    int mbType() const { return link_->mbType(); }
    std::vector<platform::SerialPortInfo> ftdiPorts() const { return link_->ftdiPorts(); }
    // What the terminal window tests before it opens (`serialFTDI`, `socket`).
    bool hasSerialPort() const { return link_->hasSerialPort(); }
    bool serialPortOpen() const { return link_->serialPortOpen(); }
    bool hasSocket() const { return link_->hasSocket(); }
    bool socketClosed() const { return link_->socketClosed(); }

    interface_Link& link() { return *link_; }

    // --- the panel: GUI thread ---------------------------------------------------------------
    std::vector<std::unique_ptr<bgui_GuiElement>> usbWdgs;  // at interfacedict_USB_*_IND
    std::vector<std::unique_ptr<bgui_GuiElement>> ethWdgs;  // at interfacedict_ETH_*_IND
    tk::HolderPtr selected;  // integer holder of the radio buttons: interface_USB_SERIAL or _ETHERNET
    std::string interfaceSelectionFrame;
    std::string interfaceRadioFrame;
    std::string radioUsbRadio, radioEthRadio;
    std::string interfaceSelectedFrame;
    std::string btnUsbScan;
    std::string fakeKeyBoardtn;
    std::string btnEthScan;

private:
    void syncEthAddress();
    void showUsb();
    void showEthernet(int sel);

    std::unique_ptr<interface_Link> link_;
    tk::Command activateCmd_;
    tk::Command ethTraceCmd_;
    std::vector<std::string> tracedVars_;
};
