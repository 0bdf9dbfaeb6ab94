// Descriptors of the link panel's four fields: "Port" and "Model" of the USB serial side, "Ip
// Address" and "Port" of the Ethernet side, each side in an ordered list with the position of each
// field as a constant. The panel builds its field elements from them; the connection code and the
// Ethernet scan reach the fields through the panel's element lists at these positions.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

inline constexpr int interfacedict_USB_PORT_IND = 0;
inline constexpr int interfacedict_USB_MODEL_IND = 1;
inline constexpr int interfacedict_ETH_IP_IND = 0;
inline constexpr int interfacedict_ETH_PORT_IND = 1;

extern std::vector<guiElementDictPtr> interfacedict_UsbDictionaries;  // Port, Model
extern std::vector<guiElementDictPtr> interfacedict_EthDictionaries;  // Ip Address, Port

extern guiElementDictPtr interfacedict_Usb_PortDict;
extern guiElementDictPtr interfacedict_Usb_ModelDict;
extern guiElementDictPtr interfacedict_Eth_IpDict;    // default: the controller's factory address
extern guiElementDictPtr interfacedict_Eth_PortDict;  // default: 502, the only Modbus TCP port

// New value holders and widths for the four descriptors: empty text holders for the USB fields, a
// text holder with the factory address for "Ip Address", an integer holder with 502 for the
// Ethernet "Port". Every call makes new holders. Creates Tk variables: GUI thread, after tk::init().
void interfacedict_InitModule();

namespace interfacedict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace interfacedict_detail

static interfacedict_detail::Loader interfacedict_loader_;
