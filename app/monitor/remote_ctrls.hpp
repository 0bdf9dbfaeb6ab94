// The six remote-control buttons of the terminal: which of them the operator holds, the STOP
// latch, and what the polling thread writes to the controller's remote-control coils after each
// pass.
//
// Held means: between the button's own press and its release, or until the pointer leaves it.
// The window reports those events (ButtonPress-1, ButtonRelease-1, Leave) to axion_RemoteButtons.
// Tk's "active" state is never consulted: on X11 it only means the pointer is over the button, and
// hovering must never start the motor.
//
// Coils 32 to 34 are LEVER, REVERSE and STOP (written together, 6 coils from 32, over Ethernet
// only); coils 35 to 37 are ESC, OK and RESET (3 coils from 35, on either link, once per press).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "app/monitor/io_tables.hpp"

// Held state of each button, by row of axion_RemoteCtrlsGraphic.
using axion_HeldButtons = std::array<bool, axion_NRemoteCtrls>;

// Process-wide: the GUI thread writes, the polling thread reads. The STOP latch survives the
// terminal window; the held states do not (releaseAll when the window goes).
class axion_RemoteButtons {
public:
    void press(int row);
    void release(int row);
    // The pointer left the button: the hold ends and does not resume when it comes back.
    void leave(int row);
    void releaseAll();
    axion_HeldButtons held() const;

    bool stopLatched() const { return stopLatched_.load(); }

private:
    friend const char* axion_StopMotorCB(axion_RemoteButtons& buttons);
    std::array<std::atomic<bool>, axion_NRemoteCtrls> held_{};
    std::atomic<bool> stopLatched_{false};
};

// A press on STOP (bound to its ButtonPress-1 next to press()): toggles the latch and returns the
// STOP button's new background, red while latched, blue while free.
const char* axion_StopMotorCB(axion_RemoteButtons& buttons);

// The data byte of the write at coil 32: STOP alone (4) while the latch is set, whatever is held;
// otherwise 1 for LEVER held, else 2 for REVERSE held, else 0.
std::uint8_t axion_ManageRemoteCtrls(const axion_HeldButtons& held, bool stopLatched);

// Texts of the remote-control step. Every box is shown over the terminal window and keeps the
// polling thread waiting until the operator closes it.
inline constexpr const char axion_REMOTE_ERROR_TITLE[] = "Error";
inline constexpr const char axion_REMOTE_SERIAL_UNAVAILABLE_TEXT[] =
    "Remote Controls are unavailable on Usb-Serial Interface, please switch to Ethernet Interface.";
inline constexpr const char axion_REMOTE_WARNING_TITLE[] = "WARNING";
inline constexpr const char axion_REMOTE_WARNING_TEXT[] =
    "Stop!\nThe LEVER and START buttons will start the VRD screwdriver motor.\nPlease review the VRD manual and "
    "all safety precautions before operating the screwdriver.\nPlease make sure that someone or a reaction arm is "
    "holding the screwdriver.\nThis message will not appear again.";
inline constexpr const char axion_REMOTE_ETHERNET_LOST_TEXT[] = "Ethernet connection interrupted.";
inline constexpr const char axion_REMOTE_SERIAL_LOST_TEXT[] = "Serial connection interrupted.";

struct axion_RemoteBox {
    bool warning = false;  // a warning box, else an error box
    std::string title;
    std::string text;
};

// One part of the remote-control step, in the order to carry it out: the box (if any), then the
// write (if any). `refreshStopButton`: recolour STOP after its latch (red latched, blue free),
// read on the GUI thread when the recolouring runs, so it never undoes a press made meanwhile.
struct axion_RemotePlan {
    std::optional<axion_RemoteBox> box;
    std::optional<std::uint8_t> write;
    bool refreshStopButton = false;
    bool warningShown = false;  // the motor warning is in `box`: the terminal's pending flag clears
};

// The remote-control step of one polling run (one per run of the polling thread; the link kind is
// fixed for the run). The engine calls, after each pass's pause:
//   1. planLever(held, latched, warningPending): box, then write of 6 coils from 32;
//      after the write, leverWritten(sent). A send that failed: the sendFailedBox, rescan, and
//      the pass ends here.
//   2. planEsc(held): write of 3 coils from 35 (no box). A send that failed: the sendFailedBox,
//      rescan, the pass ends.
// `held` is one snapshot per pass, taken once for both parts.
class axion_RemoteCtrlStep {
public:
    explicit axion_RemoteCtrlStep(int mbType) : mbType_(mbType) {}

    // LEVER, REVERSE and STOP. While one is held: on the serial link the unavailable box and no
    // write; on Ethernet the motor warning first (once per terminal opening, only for LEVER or
    // REVERSE, no write in that pass), else the write of axion_ManageRemoteCtrls. The first pass
    // after they are all let go writes once more what axion_ManageRemoteCtrls gives with nothing
    // held, 0 (or STOP alone while latched), so a released LEVER or REVERSE never keeps running the
    // motor; a failed release write is tried again next pass.
    axion_RemotePlan planLever(const axion_HeldButtons& held, bool stopLatched, bool warningPending);
    void leverWritten(bool sent);

    // ESC, OK and RESET: a press is written once however long it is held (1 ESC, else 2 OK, else
    // 4 RESET); letting all three go re-arms it. A failed send does not re-arm it.
    axion_RemotePlan planEsc(const axion_HeldButtons& held);

    // The box of a remote-control write whose send failed: names the link the thread uses.
    axion_RemoteBox sendFailedBox() const;

private:
    int mbType_;
    bool oneShot_ = true;
    bool releasePending_ = false;
    bool releaseInFlight_ = false;
};
