/*
 * Keeps the connected controller's record behind a mutex and decodes the identity, passcode and
 * firmware-version replies. Each shown setter and snapshot holds the store's lock for the whole
 * step. update edits a copy and writes it back only once the callback returns, so a throwing
 * callback leaves the record as it was. resetConnectedSystemData clears the record and then runs
 * the hook stored by axion_SetIdentityResetHook. The identity and passcode decoders throw
 * axion_BlockError on a reply of the wrong length, while the firmware path answers with no version
 * instead.
 */
#include "app/transfer/axion_connection.hpp"

#include "foundation/shown_text.hpp"
#include "link/interface_link.hpp"

#include <exception>
#include <utility>

axion_ConnectedSystemDataStore axion_ConnectedSystemData;

namespace {

axion::tracked_mutex g_hookMutex;
std::function<void()> g_identityResetHook;

// The length 5 is given so that the trailing NUL is part of the set; a plain literal would stop at
// it.
constexpr std::string_view kStripSet{" \t\r\n\0", 5};

// ASCII only: the identity registers carry ASCII, anything above 127 is noise.
std::string asciiOf(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (std::uint8_t b : bytes)
        if (b <= 127) s.push_back(static_cast<char>(b));
    return s;
}

std::string stripEnd(std::string s) {
    const auto end = s.find_last_not_of(kStripSet);
    // If every character is in the strip set, find_last_not_of gives npos and the whole string is
    // erased; "AB \0" ends at index 1 and keeps "AB".
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string stripBoth(std::string s) {
    s = stripEnd(std::move(s));
    // std::min keeps the erase in range when find_first_not_of gives npos; "  SN1" starts at index
    // 2 and becomes "SN1".
    s.erase(0, std::min(s.size(), s.find_first_not_of(kStripSet)));
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Record

axion_ConnectionRecord axion_ConnectedSystemDataStore::snapshot() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return r_;
}

bool axion_ConnectedSystemDataStore::connected() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return r_.connected();
}

void axion_ConnectedSystemDataStore::reset() {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    r_ = axion_ConnectionRecord{};
}

void axion_ConnectedSystemDataStore::setScrewdriverModel(std::string model) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    r_.screwdriverModel = std::move(model);
}

void axion_ConnectedSystemDataStore::setScrewdriverSN(std::string sn) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    r_.screwdriverSN = std::move(sn);
}

void axion_ConnectedSystemDataStore::setControllerVersion(std::string version) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    r_.controllerVersion = std::move(version);
}

void axion_ConnectedSystemDataStore::setGuestPwEnable(int enable) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    r_.guestPwEnable = enable;
}

void axion_ConnectedSystemDataStore::setGuestPwValue(int passcode) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    r_.guestPwValue = passcode;
}

void axion_ConnectedSystemDataStore::update(const std::function<void(axion_ConnectionRecord&)>& fn) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    // The copy is what makes a throwing callback harmless: r_ is replaced only after fn returns.
    axion_ConnectionRecord work = r_;
    fn(work);
    r_ = std::move(work);
}

void resetConnectedSystemData() {
    axion_ConnectedSystemData.reset();
    // The hook is copied under g_hookMutex and called after that lock is released, so it runs
    // without the hook lock held.
    std::function<void()> hook;
    {
        std::lock_guard<axion::tracked_mutex> lk(g_hookMutex);
        hook = g_identityResetHook;
    }
    if (hook) hook();
}

void axion_SetIdentityResetHook(std::function<void()> hook) {
    std::lock_guard<axion::tracked_mutex> lk(g_hookMutex);
    g_identityResetHook = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Identity and passcode

axion_ScrewdriverIdentity axion_DecodeIdentity(std::span<const std::uint8_t> data) {
    // The reply must hold two bytes per register of the identity area. The model keeps any leading
    // blanks and loses only trailing ones; the serial is stripped at both ends.
    if (data.size() != static_cast<std::size_t>(2 * axion_IDENTITY_AREA.count))
        throw axion_BlockError("Screwdriver identity",
                               "the reply holds " + std::to_string(data.size()) + " bytes instead of 30");
    return {stripEnd(asciiOf(data.first(axion_IDENTITY_MODEL_BYTES))),
            stripBoth(asciiOf(data.subspan(axion_IDENTITY_MODEL_BYTES, axion_IDENTITY_SERIAL_BYTES)))};
}

bool axion_IsQxScrewdriver(std::string_view model) { return model.find("QX") != std::string_view::npos; }

axion_PasscodeSetting axion_DecodePasscode(std::span<const std::uint8_t> data) {
    if (data.size() != 4)
        throw axion_BlockError("Passcode", "the reply holds " + std::to_string(data.size()) + " bytes instead of 4");
    // Each pair is a big-endian 16-bit value: bytes 0x01 0x2C give 1*256+44 = 300.
    return {data[0] * 256 + data[1], data[2] * 256 + data[3]};
}

// ---------------------------------------------------------------------------------------------
// Firmware version

std::optional<std::string> axion_FwVersionFromReply(int mbType, const std::optional<mb_Bytes>& reply,
                                                    int transactionId) {
    const axion_Request req = axion_FwVersionRead();
    // A reply that fails the check gives no version; a good one's data bytes become the text as
    // they are, without stripping.
    if (!axion_CheckReply(mbType, req, reply, transactionId)) return std::nullopt;
    const mb_Bytes data = axion_ReplyData(mbType, *reply);
    return std::string(data.begin(), data.end());
}

std::optional<std::string> axion_getIOfwVersionFromController(int selected, const axion_ExchangeFn& exchange) {
    int mbType;
    // Only USB serial and Ethernet have a framing here; any other selection gets no version
    // without an exchange.
    if (selected == interface_USB_SERIAL)
        mbType = mb_MB_TYPE_RTU;
    else if (selected == interface_ETHERNET)
        mbType = mb_MB_TYPE_TCP;
    else
        return std::nullopt;

    const axion_Request req = axion_FwVersionRead();
    mb_MbClass mb;
    const mb_Bytes frame = axion_BuildFrame(mb, mbType, req);
    std::optional<mb_Bytes> reply;
    try {
        reply = exchange(frame, axion_ExpectedReplyBytes(mbType, req));
    } catch (const std::exception&) {
        // A failed exchange is the same to every caller as a bad reply: no version.
        return std::nullopt;
    }
    return axion_FwVersionFromReply(mbType, reply);
}

bool axion_IsFwVersionCompatible(const std::optional<std::string>& version) {
    // Compatible only when the text contains ".00.": "1.00.3" passes, "1.01.3" fails, and a
    // missing version fails.
    return version && version->find(".00.") != std::string::npos;
}

std::string axion_FwVersionErrorText(const std::optional<std::string>& version, std::string_view versionsText) {
    if (!version)
        return "Failed to get ZEM-QX controller version.\nYou may have a controller version incompatible with this "
               "Axion version:\n" +
               std::string(versionsText);
    return "ZEM-QX controller version (" + axion::shown_text(*version) +
           ") is incompatible with this Axion-QX version:\n" + std::string(versionsText);
}
