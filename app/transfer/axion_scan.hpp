// Scan and connect without the toolkit: open the chosen side of the link, read the screwdriver's
// identity, the controller's firmware version and its passcode setting, fill the connection record
// and report each outcome in its box. The "Scan Now" handler (app/window/axion_scan.hpp) runs it
// on a worker with a view onto the program page and the link panel.
//
// Identity, version and passcode are data: they reach the record and the view as byte strings and
// numbers, never inside a message the scan builds, except the version in its mismatch text. The
// passcode goes into the record only.
#pragma once

#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_request.hpp"

#include <string>

// Box titles and texts of the scan.
inline constexpr const char axion_SCAN_ERROR_TITLE[] = "Error";
inline constexpr const char axion_SCAN_ETH_FAILED_TEXT[] = "Cant't Establish Connection";
inline constexpr const char axion_SCAN_IDENTITY_FAILED_TEXT[] =
    "Failed to get Screwdriver Data.\nScan again or try a different interface.";
inline constexpr const char axion_SCAN_PASSCODE_FAILED_TEXT[] = "Failed to get Controller Data.\nPlease check your connection.";
inline constexpr const char axion_SCAN_OK_TITLE[] = "OK";
inline constexpr const char axion_SCAN_USB_OK_TEXT[] = "FTDI Serial Port Open";
inline constexpr const char axion_SCAN_ETH_OK_TEXT[] = "Connection Established";
// What the link panel's model field shows after a USB scan, whatever the controller reported.
inline constexpr const char axion_SCAN_USB_MODEL_TEXT[] = "Vortel";

// What the scan does to the program page and the link panel. Called on the scan's thread.
class axion_ScanView {
public:
    virtual ~axion_ScanView() = default;
    // The compatible firmware version into the page's "Controller Firmware" field.
    virtual void showVersion(const std::string& version) = 0;
    // The model and serial number into the page's identity fields.
    virtual void showIdentity(const axion_ScrewdriverIdentity& identity) = 0;
    // The program page's limits for the torque unit of the settings, and every stored program held
    // within them.
    virtual void fitProgramLimits() = 0;
    // USB only: the device opened into the panel's "Port" field, axion_SCAN_USB_MODEL_TEXT into
    // its "Model" field.
    virtual void showOpenedPort(const std::string& device) = 0;
};

enum class axion_ScanSide { Usb, Ethernet };

enum class axion_ScanEnd {
    Connected,        // the record is filled (a missing or incompatible version included)
    LinkNotOpened,    // "Error" box; the record empty, the link as the open left it
    IdentityLost,     // connection-lost box; record emptied, link closed
    IdentityFailed,   // four bad identity replies; record emptied, link left open
    PasscodeLost,     // connection-lost box; record emptied, link closed
    PasscodeFailed,   // four bad passcode replies; record emptied, link closed
    Cancelled,        // the context's stop was requested: no box, record emptied
};

// The whole scan, from the emptying of the record to the "OK" box. Every box goes through the
// context's reporter and waits for the operator; the requests use the bad-reply retries with the
// stop on send failure, the firmware version one try.
axion_ScanEnd axion_ScanController(const axion_RequestContext& ctx, axion_ScanSide side, axion_ScanView& view);
