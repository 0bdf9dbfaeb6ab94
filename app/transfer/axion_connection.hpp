// The connection record (`axion_ConnectedSystemData`): whether a controller is connected and what
// it is; the decoding of the controller's identity and passcode registers; and the firmware-version
// read with its compatibility rule and error texts.
//
// Texts read from the controller are data: byte strings, one character 0-255 per byte, never
// interpreted (a version "[exit]" is the text "[exit]").
//
// The passcode (`guestPwValue`) is a secret: nothing in this module prints, logs or formats it,
// and no message built here contains it. Callers keep it that way.
#pragma once

#include "foundation/tracked_mutex.hpp"

#include "app/transfer/axion_register_map.hpp"
#include "link/mb.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// The connection record

// The eight keys, in their order; std::nullopt is an empty key. fatC, controllerSN and
// stationName are never filled.
struct axion_ConnectionRecord {
    std::optional<std::string> screwdriverModel;
    std::optional<std::string> screwdriverSN;
    std::optional<std::string> fatC;
    std::optional<std::string> controllerSN;
    std::optional<std::string> controllerVersion;   // exactly 10 characters when filled
    std::optional<std::string> stationName;
    std::optional<int> guestPwEnable;               // holding register 7236 (1 = passcode on)
    std::optional<int> guestPwValue;                // holding register 7235: the passcode, never shown

    // A controller counts as connected while guestPwEnable holds a value.
    bool connected() const { return guestPwEnable.has_value(); }
    // Whether the upload must ask for the passcode.
    bool passcodeOn() const { return guestPwEnable == 1; }
    // The passcode check of the upload command and worker, without handing the passcode out.
    bool passcodeMatches(int candidate) const { return guestPwValue == candidate; }

    friend bool operator==(const axion_ConnectionRecord&, const axion_ConnectionRecord&) = default;
};

// The record shared by the GUI thread, the transfer worker and the polling thread. Every call is
// one step under the record's lock: a reader gets the old or the new record whole, never a torn
// key; reset() replaces the whole record. Nothing here waits on another thread or the GUI.
class axion_ConnectedSystemDataStore {
public:
    axion_ConnectionRecord snapshot() const;
    bool connected() const;

    // Empties every key (a new record; copies taken before keep their values).
    void reset();

    void setScrewdriverModel(std::string model);
    void setScrewdriverSN(std::string sn);
    void setControllerVersion(std::string version);
    void setGuestPwEnable(int enable);
    void setGuestPwValue(int passcode);
    // Several keys in one step; `fn` must not use the record again.
    void update(const std::function<void(axion_ConnectionRecord&)>& fn);

private:
    mutable axion::tracked_mutex m_;
    axion_ConnectionRecord r_;
};

// The one record of the process; empty at start-up.
extern axion_ConnectedSystemDataStore axion_ConnectedSystemData;

// Empties the record, then puts the program page's three identity fields back to their defaults
// ("None Connected", 0, 0) through the hook below. Callable from any thread (the scan on the GUI
// thread, the workers and the polling thread on theirs).
void resetConnectedSystemData();

// What resetConnectedSystemData does to the page after emptying the record. The GUI installs it
// once at start-up; it is run on the caller's thread with no lock held, so a hook that touches Tk
// must carry its work to the GUI thread itself (gui::post). Empty: nothing is done to the page.
void axion_SetIdentityResetHook(std::function<void()> hook);

// ---------------------------------------------------------------------------------------------
// Identity and passcode registers

struct axion_ScrewdriverIdentity {
    std::string model;    // bytes 0..7
    std::string serial;   // bytes 8..29
};

// The 30 data bytes of input registers 125 to 139. Bytes above 127 are dropped; blanks, tabs,
// carriage returns, line feeds and NULs are removed from the end of the model and from both ends
// of the serial number; a NUL inside a text stays. Other lengths throw axion_BlockError.
axion_ScrewdriverIdentity axion_DecodeIdentity(std::span<const std::uint8_t> data);

// A screwdriver of the QX line: its model contains "QX".
bool axion_IsQxScrewdriver(std::string_view model);

struct axion_PasscodeSetting {
    int value;    // register 7235
    int enable;   // register 7236
};
// The 4 data bytes of holding registers 7235 and 7236. Other lengths throw axion_BlockError.
axion_PasscodeSetting axion_DecodePasscode(std::span<const std::uint8_t> data);

// ---------------------------------------------------------------------------------------------
// Firmware version

// One exchange on the open link: sends `frame` and gives back what came (possibly short or
// empty), or no value when the link has nothing open; throws when the port or socket fails.
using axion_ExchangeFn = std::function<std::optional<mb_Bytes>(const mb_Bytes& frame, int expectedBytes)>;

// The controller's firmware version: one request for input registers 688 to 692 on the framing
// of `selected` (interface_USB_SERIAL: RTU to slave 55; interface_ETHERNET: TCP), no retry, no
// pause, nothing shown. The 10 data bytes of a good reply as characters, nothing trimmed. No value
// when `selected` is neither (nothing is sent), when the exchange throws, or when the reply is
// missing or fails its check. The frame is built on a builder of its own.
std::optional<std::string> axion_getIOfwVersionFromController(int selected, const axion_ExchangeFn& exchange);

// The version a reply carries, judged as above; no value for a missing or bad reply. A TCP reply
// must carry `transactionId`, its request's.
std::optional<std::string> axion_FwVersionFromReply(int mbType, const std::optional<mb_Bytes>& reply,
                                                    int transactionId = mb_TCP_TRANSACTION_ID);

// Compatible: a version that holds a value and contains ".00." anywhere.
bool axion_IsFwVersionCompatible(const std::optional<std::string>& version);

// The text of the "Communication Error" box for a version that is missing or incompatible, with
// `versionsText` (AXION_VERSIONS_STRING) inserted. The version is inserted as data.
std::string axion_FwVersionErrorText(const std::optional<std::string>& version, std::string_view versionsText);
