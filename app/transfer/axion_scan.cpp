/*
 * Scans one side (USB or Ethernet) for a controller and fills the shared connection record as it
 * goes. It empties the record, opens the link, then reads identity, firmware version and passcode
 * through the request policy with the Stop rule, so a failed send ends the scan with no
 * reconnection. Each read's identity and passcode results are stored before the next read, and a
 * stop at any step empties the record again and ends as Cancelled. The view is updated as values
 * arrive, and a success box closes the scan.
 */
#include "app/transfer/axion_scan.hpp"

namespace {

// Returns whether the side opened; a failed USB scan's box shows the scan's own text, and an
// Ethernet failure cut short by a stop shows no box.
bool openLink(const axion_RequestContext& ctx, axion_ScanSide side) {
    if (side == axion_ScanSide::Usb) {
        interface_UsbScan r;
        ctx.run([&] { r = ctx.link.scanUsbSerial(); });
        if (!r.opened) ctx.reporter.showerror(axion_SCAN_ERROR_TITLE, r.text());
        return r.opened;
    }
    bool opened = false;
    ctx.run([&] { opened = ctx.link.scanEthSocket(ctx.stop); });
    if (!opened && !ctx.stop.stop_requested()) ctx.reporter.showerror(axion_SCAN_ERROR_TITLE, axion_SCAN_ETH_FAILED_TEXT);
    return opened;
}

} // namespace

axion_ScanEnd axion_ScanController(const axion_RequestContext& ctx, axion_ScanSide side, axion_ScanView& view) {
    resetConnectedSystemData();
    // A failed open caused by a stop ends as Cancelled, not LinkNotOpened.
    if (!openLink(ctx, side)) return ctx.stop.stop_requested() ? axion_ScanEnd::Cancelled : axion_ScanEnd::LinkNotOpened;

    auto cancelled = [] {
        resetConnectedSystemData();
        return axion_ScanEnd::Cancelled;
    };

    // Bad replies are retried up to axion_ERRMAX times; only then does the read end as Exhausted.
    const axion_RequestOutcome ident = axion_MakeRequest(ctx, axion_IdentityRead(), axion_OnSendFailure::Stop);
    switch (ident.end) {
    case axion_RequestEnd::Ok: break;
    case axion_RequestEnd::Cancelled: return cancelled();
    case axion_RequestEnd::ConnectionLost:
        axion_ConnectionLostExit(ctx, axion_COMMUNICATION_ERROR_TITLE, true);
        return axion_ScanEnd::IdentityLost;
    // Here only the record is emptied; the link stays open.
    case axion_RequestEnd::Exhausted:
        ctx.reporter.showerror(axion_COMMUNICATION_ERROR_TITLE, axion_SCAN_IDENTITY_FAILED_TEXT);
        resetConnectedSystemData();
        return axion_ScanEnd::IdentityFailed;
    }
    const axion_ScrewdriverIdentity id = axion_DecodeIdentity(ident.data);
    axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
        r.screwdriverModel = id.model;
        r.screwdriverSN = id.serial;
    });

    // A missing or incompatible version is reported and the scan goes on: the transfers refuse
    // such a controller by their own check.
    const std::optional<std::string> version = axion_getIOfwVersionFromController(ctx);
    // The version read returns no value on a stop too, so the stop is checked first to keep it
    // from being shown as a version error.
    if (ctx.stop.stop_requested()) return cancelled();
    if (version) axion_ConnectedSystemData.setControllerVersion(*version);
    if (axion_IsFwVersionCompatible(version))
        view.showVersion(*version);
    else
        ctx.reporter.showerror(axion_COMMUNICATION_ERROR_TITLE, axion_FwVersionErrorText(version, AXION_VERSIONS_STRING));

    view.showIdentity(id);
    view.fitProgramLimits();

    const axion_RequestOutcome pw = axion_MakeRequest(ctx, axion_PasscodeRead(), axion_OnSendFailure::Stop);
    switch (pw.end) {
    case axion_RequestEnd::Ok: break;
    case axion_RequestEnd::Cancelled: return cancelled();
    case axion_RequestEnd::ConnectionLost:
        axion_ConnectionLostExit(ctx, axion_COMMUNICATION_ERROR_TITLE, true);
        return axion_ScanEnd::PasscodeLost;
    // Unlike the identity case, this exit also closes the link, and a failure to close is not
    // reported.
    case axion_RequestEnd::Exhausted:
        ctx.reporter.showerror(axion_COMMUNICATION_ERROR_TITLE, axion_SCAN_PASSCODE_FAILED_TEXT);
        resetConnectedSystemData();
        try {
            ctx.run([&] { ctx.link.closeInterface(); });
        } catch (const std::exception&) {
        }
        return axion_ScanEnd::PasscodeFailed;
    }
    const axion_PasscodeSetting setting = axion_DecodePasscode(pw.data);
    axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
        r.guestPwValue = setting.value;
        r.guestPwEnable = setting.enable;
    });

    // Only the first FTDI port's device name is shown, and nothing when the list is empty.
    if (side == axion_ScanSide::Usb) {
        const auto ports = ctx.link.ftdiPorts();
        if (!ports.empty()) view.showOpenedPort(ports.front().device);
        ctx.reporter.showinfo(axion_SCAN_OK_TITLE, axion_SCAN_USB_OK_TEXT);
    } else {
        ctx.reporter.showinfo(axion_SCAN_OK_TITLE, axion_SCAN_ETH_OK_TEXT);
    }
    return axion_ScanEnd::Connected;
}
