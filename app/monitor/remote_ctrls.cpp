/*
 * Keeps the remote-control button state that the GUI thread writes and the polling thread reads,
 * and plans each pass's coil writes from it. axion_RemoteButtons holds atomic held flags and the
 * STOP latch. The polling thread takes one snapshot with held() and hands it to
 * axion_RemoteCtrlStep. planLever runs first; its send result goes back through leverWritten
 * before the next planLever, and planEsc follows.
 */
#include "app/monitor/remote_ctrls.hpp"

#include "foundation/common_gui.hpp"
#include "link/mb.hpp"

namespace {
// Rows outside the table, negative ones included, are ignored by press and release instead of
// indexing past held_.
bool validRow(int row) { return row >= 0 && row < axion_NRemoteCtrls; }
} // namespace

void axion_RemoteButtons::press(int row) {
    if (validRow(row)) held_[row].store(true);
}

void axion_RemoteButtons::release(int row) {
    if (validRow(row)) held_[row].store(false);
}

void axion_RemoteButtons::leave(int row) { release(row); }

void axion_RemoteButtons::releaseAll() {
    for (auto& h : held_) h.store(false);
}

axion_HeldButtons axion_RemoteButtons::held() const {
    axion_HeldButtons out{};
    for (int k = 0; k < axion_NRemoteCtrls; ++k) out[k] = held_[k].load();
    return out;
}

const char* axion_StopMotorCB(axion_RemoteButtons& buttons) {
    // The new latch is the negation of the stored one, and the colour returned follows that new
    // value.
    const bool latched = !buttons.stopLatched_.load();
    buttons.stopLatched_.store(latched);
    return latched ? brenloRed : brenloBlue;
}

std::uint8_t axion_ManageRemoteCtrls(const axion_HeldButtons& held, bool stopLatched) {
    // Priority is latch, then LEVER, then REVERSE: LEVER and REVERSE held together without the
    // latch give 1.
    if (stopLatched) return 4;
    if (held[axion_RemoteLeverInd]) return 1;
    if (held[axion_RemoteRevInd]) return 2;
    return 0;
}

axion_RemotePlan axion_RemoteCtrlStep::planLever(const axion_HeldButtons& held, bool stopLatched,
                                                 bool warningPending) {
    axion_RemotePlan plan;
    plan.refreshStopButton = stopLatched;
    // Cleared every pass, so leverWritten can clear releasePending_ only for a release write
    // planned in this same pass.
    releaseInFlight_ = false;
    const bool lever = held[axion_RemoteLeverInd], reverse = held[axion_RemoteRevInd];
    // STOP held counts as a hold, so on the serial link it also raises the unavailable box.
    const bool anyHeld = lever || reverse || held[axion_RemoteStopInd];
    if (!anyHeld) {
        // LEVER held in one pass writes 1; once all are let go, the next pass writes 0; if that
        // send fails, the following pass writes 0 again.
        if (releasePending_) {
            plan.write = axion_ManageRemoteCtrls(held, stopLatched);
            plan.refreshStopButton = true;
            releaseInFlight_ = true;
        }
        return plan;
    }
    // Checked before the warning, so on the serial link the warning is never shown and stays
    // pending.
    if (mbType_ == mb_MB_TYPE_RTU) {
        plan.box = axion_RemoteBox{false, axion_REMOTE_ERROR_TITLE, axion_REMOTE_SERIAL_UNAVAILABLE_TEXT};
        return plan;
    }
    if (warningPending && (lever || reverse)) {
        plan.box = axion_RemoteBox{true, axion_REMOTE_WARNING_TITLE, axion_REMOTE_WARNING_TEXT};
        plan.warningShown = true;
        return plan;
    }
    plan.write = axion_ManageRemoteCtrls(held, stopLatched);
    plan.refreshStopButton = true;
    // Arms the release write for the first pass with nothing held.
    releasePending_ = true;
    return plan;
}

void axion_RemoteCtrlStep::leverWritten(bool sent) {
    // Only a sent release write ends the pending release; an ordinary write leaves it set.
    if (releaseInFlight_ && sent) releasePending_ = false;
    releaseInFlight_ = false;
}

axion_RemotePlan axion_RemoteCtrlStep::planEsc(const axion_HeldButtons& held) {
    axion_RemotePlan plan;
    const bool esc = held[axion_RemoteEscInd], ok = held[axion_RemoteOkInd], reset = held[axion_RemoteResetInd];
    if (!(esc || ok || reset)) {
        oneShot_ = true;
        return plan;
    }
    // Still held since the last write: nothing more until all three are let go.
    if (!oneShot_) return plan;
    oneShot_ = false;
    // ESC wins over OK and OK over RESET: OK and RESET together write 2.
    plan.write = static_cast<std::uint8_t>(esc ? 1 : ok ? 2 : 4);
    return plan;
}

axion_RemoteBox axion_RemoteCtrlStep::sendFailedBox() const {
    return {false, axion_REMOTE_ERROR_TITLE,
            mbType_ == mb_MB_TYPE_RTU ? axion_REMOTE_SERIAL_LOST_TEXT : axion_REMOTE_ETHERNET_LOST_TEXT};
}
