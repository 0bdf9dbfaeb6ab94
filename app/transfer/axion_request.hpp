// The one policy every request of a scan, an upload and a download follows: one try (exchange on
// the shared link, pause, judge), the retries after bad replies, and what a failed send does (end
// the operation, or reconnect up to axion_TRYMAX times with a warning box once per try).
//
// The exchange itself is the link's (interface_Link::exchange): it builds the frame on the shared
// builder, sends it, takes only the reply that answers it and judges it, in one turn on the link.
// Nothing here holds a lock across a pause, a box or a reconnection: each of those happens between
// two turns, so a polling thread may exchange in between.
//
// Who uses what:
//   - scan worker: axion_MakeRequest with axion_OnSendFailure::Stop (app/window/axion_scan.hpp);
//   - upload worker: Stop for its passcode and identity re-reads, Reconnect for its block writes,
//     axion_TryRequest(..., Stop, pauseAfter = false) for the two single settings writes;
//   - download worker: Reconnect for its reads, axion_MakeRequest(..., maxTries = 5) for the program
//     reads, and axion_TryRequest in its own loop for the sequence phase (its bad-reply count runs
//     over the whole phase);
//   - every connection-lost exit: axion_ConnectionLostExit with the site's title.
#pragma once

#include "app/transfer/axion_register_map.hpp"
#include "app/transfer/axion_reporter.hpp"
#include "app/transfer/axion_transfer_constants.hpp"
#include "foundation/timeline.hpp"
#include "link/interface_link.hpp"
#include "link/mb.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// Box titles and texts of the policy and its exits.
inline constexpr const char axion_COMMUNICATION_ERROR_TITLE[] = "Communication Error";   // scan, upload
inline constexpr const char axion_COMUNICATION_ERROR_TITLE[] = "Comunication Error";     // download, upload blocks
inline constexpr const char axion_CONNECTION_LOST_TEXT[] =
    "Connection interrupted, please check your connection.\nExiting now.";
inline constexpr const char axion_RECONNECT_TITLE[] = "Warning";
inline constexpr const char axion_RECONNECT_TEXT[] = "Connection interrupted, press Ok to attempt reconnecting.";

// `pacing` with, where it has none, a sleep that `stop` cuts short.
axion::Pacing axion_StopPacing(axion::Pacing pacing, std::stop_token stop);

// Everything one request needs. The link, the frame builder and the reporter outlive the context.
struct axion_RequestContext {
    interface_Link& link;
    mb_MbClass& mb;          // the shared frame builder (used only inside the link's turn)
    axion_Reporter& reporter;
    // A stop request ends a blocked exchange at once and every loop before its next step, with no
    // box (the operation is being ended).
    std::stop_token stop = {};
    // The clock and the sleep of the pauses (after each exchange, before each reconnection, and
    // the jobs' own). Empty members: the steady clock and a sleep that `stop` cuts short.
    axion::Pacing pacing = {};
    // Runs one blocking link operation (an exchange, a reconnection, an open) and returns when it
    // has ended, passing on what it throws. Empty: runs it on the calling thread (every worker).
    std::function<void(const std::function<void()>&)> block = {};
    // The pauses of every request made with this context run on one timeline: a pause after an
    // exchange is measured from the exchange's end, a pause after a pause from its deadline.
    mutable axion::Timeline timeline = axion::Timeline(axion_StopPacing(pacing, stop));

    // Pauses `d` on the timeline (a stop cuts it short; the caller looks at `stop`).
    void pause(std::chrono::milliseconds d) const;
    // An exchange, or something the next pause must follow whole (a box), has just ended.
    void mark() const { timeline.mark(); }
    void run(const std::function<void()>& fn) const;
};

// The link's form of a request of the register map.
interface_Request axion_LinkRequest(const axion_Request& request);

// What a failed send does within one try.
enum class axion_OnSendFailure {
    Stop,        // the try ends at once with ConnectionLost: no box, no reconnection
    Reconnect,   // warning box (first failure of the try only), pause axion_TRYSLEEP, reconnect,
                 // send again; after axion_TRYMAX reconnections the try ends with ConnectionLost
};

enum class axion_TryEnd { Good, Bad, ConnectionLost, Cancelled };

struct axion_TryResult {
    axion_TryEnd end = axion_TryEnd::Bad;
    interface_Exchange exchange;   // the last exchange of the try (its payload when Good)
    int sends = 0;                 // exchanges made, the failed sends included
    int reconnections = 0;
};

// One try: the exchange (with the send-failure rule), then, when the exchange returned, the pause
// of its framing (axion_RtuPause on RTU, axion_TcpPause on TCP) unless `pauseAfter` is false, then
// the judgement. A bad reply includes a short or empty one and, on USB, no port open. After a bad
// reply on Ethernet the connection the link dropped is made anew (no box, no pause of its own).
axion_TryResult axion_TryRequest(const axion_RequestContext& ctx, const axion_Request& request,
                                 axion_OnSendFailure rule, bool pauseAfter = true);

enum class axion_RequestEnd { Ok, Exhausted, ConnectionLost, Cancelled };

struct axion_RequestOutcome {
    axion_RequestEnd end = axion_RequestEnd::Exhausted;
    mb_Bytes data;        // Ok: the data of the good reply
    int badReplies = 0;   // tries whose reply was bad
    std::string error;    // ConnectionLost: the link's text of the last failed send
};

// The bad-reply retries: tries until a reply is good or `maxTries` replies were bad (Exhausted);
// a try that ends with ConnectionLost or Cancelled ends the request so at once.
axion_RequestOutcome axion_MakeRequest(const axion_RequestContext& ctx, const axion_Request& request,
                                       axion_OnSendFailure rule, int maxTries = axion_ERRMAX);

// The shape of every connection-lost exit: the error box `title` / axion_CONNECTION_LOST_TEXT,
// then (scan and upload) resetConnectedSystemData, then the link closed. A failure to close is not
// reported further: the operation already ends as lost.
void axion_ConnectionLostExit(const axion_RequestContext& ctx, std::string_view title, bool emptyRecord);

// The firmware-version read on the link (one exchange, no retry, no pause, nothing shown), with the
// framing of the side the link has selected: the 10 characters of a good reply, or no value when
// neither side is selected (nothing sent), the send fails, the stop was requested or the reply is
// bad.
std::optional<std::string> axion_getIOfwVersionFromController(interface_Link& link, mb_MbClass& mb,
                                                              std::stop_token stop = {});
// The same through a context (its `block` runs the exchange); when the read failed on Ethernet, the
// connection the link dropped is made anew (no box), so the caller goes on with the link open.
std::optional<std::string> axion_getIOfwVersionFromController(const axion_RequestContext& ctx);

// Before an operation that starts on a connected controller (an upload, a download, a terminal):
// when an earlier exit left the selected side's port or socket closed, it is opened anew (unless
// another thread did so meanwhile). True when the side is open, so that a closed link is told
// apart from a controller that does not answer. The context's form runs the opening in `block`.
bool axion_ReopenClosedLink(interface_Link& link, std::stop_token stop = {});
bool axion_ReopenClosedLink(const axion_RequestContext& ctx);
