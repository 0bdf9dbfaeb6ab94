#include "app/transfer/axion_request.hpp"

#include "app/transfer/axion_connection.hpp"

#include <exception>

axion::Pacing axion_StopPacing(axion::Pacing pacing, std::stop_token stop) {
    if (!pacing.sleep_until)
        pacing.sleep_until = [stop](axion::PauseTime t) { return axion::sleep_until_deadline(t, stop); };
    return pacing;
}

void axion_RequestContext::pause(std::chrono::milliseconds d) const { timeline.pause(d); }

void axion_RequestContext::run(const std::function<void()>& fn) const {
    if (block)
        block(fn);
    else
        fn();
}

interface_Request axion_LinkRequest(const axion_Request& r) {
    interface_Request q;
    q.fc = r.fc;
    q.startAddr = r.startAddr;
    q.nElems = r.nElems;
    q.data = r.data;
    q.byteCnt = r.byteCnt;
    q.rtuAddr = r.rtuAddr;
    return q;
}

namespace {

// On Ethernet the link drops the connection after a bad reply or a failed exchange, so that a late
// reply can never meet the next request. Where that is no lost connection to the caller, the
// connection is made anew at once (unless another thread did so already), without a box.
void reopenDropped(const axion_RequestContext& ctx, const interface_Exchange& x) {
    if (x.mbType != mb_MB_TYPE_TCP || !ctx.link.socketClosed() || ctx.stop.stop_requested()) return;
    ctx.run([&] { ctx.link.reconnect(x.generation, ctx.stop); });
}

} // namespace

axion_TryResult axion_TryRequest(const axion_RequestContext& ctx, const axion_Request& request,
                                 axion_OnSendFailure rule, bool pauseAfter) {
    const interface_Request req = axion_LinkRequest(request);
    axion_TryResult r;
    for (;;) {
        if (ctx.stop.stop_requested()) {
            r.end = axion_TryEnd::Cancelled;
            return r;
        }
        ctx.run([&] { r.exchange = ctx.link.exchange(ctx.mb, req, ctx.stop); });
        ctx.mark();
        ++r.sends;
        if (r.exchange.cancelled) {
            r.end = axion_TryEnd::Cancelled;
            return r;
        }
        if (!r.exchange.sendFailed) break;
        if (rule == axion_OnSendFailure::Stop || r.reconnections >= axion_TRYMAX) {
            r.end = axion_TryEnd::ConnectionLost;
            return r;
        }
        // The operator is warned once per try; the box comes between two turns on the link.
        if (r.reconnections == 0) {
            ctx.reporter.showwarning(axion_RECONNECT_TITLE, axion_RECONNECT_TEXT);
            ctx.mark();   // the pause before the reconnection comes whole after the box
        }
        ++r.reconnections;
        ctx.pause(axion_TryPause);
        if (ctx.stop.stop_requested()) {
            r.end = axion_TryEnd::Cancelled;
            return r;
        }
        // Whether it reopened shows in the next send. Another thread that met the same failure
        // may have reopened the link already: then it is not reopened twice.
        const std::uint64_t failed = r.exchange.generation;
        ctx.run([&] { ctx.link.reconnect(failed, ctx.stop); });
    }
    if (pauseAfter) ctx.pause(r.exchange.mbType == mb_MB_TYPE_RTU ? axion_RtuPause : axion_TcpPause);
    r.end = r.exchange.responseOk ? axion_TryEnd::Good : axion_TryEnd::Bad;
    // A bad reply is no failed send: the next try, or whoever comes next, finds the link open.
    if (r.end == axion_TryEnd::Bad) reopenDropped(ctx, r.exchange);
    return r;
}

axion_RequestOutcome axion_MakeRequest(const axion_RequestContext& ctx, const axion_Request& request,
                                       axion_OnSendFailure rule, int maxTries) {
    axion_RequestOutcome out;
    while (out.badReplies < maxTries) {
        axion_TryResult t = axion_TryRequest(ctx, request, rule);
        switch (t.end) {
        case axion_TryEnd::Good:
            out.end = axion_RequestEnd::Ok;
            out.data = std::move(t.exchange.payload);
            return out;
        case axion_TryEnd::Bad:
            ++out.badReplies;
            break;
        case axion_TryEnd::ConnectionLost:
            out.end = axion_RequestEnd::ConnectionLost;
            out.error = t.exchange.error;
            return out;
        case axion_TryEnd::Cancelled:
            out.end = axion_RequestEnd::Cancelled;
            return out;
        }
    }
    out.end = axion_RequestEnd::Exhausted;
    return out;
}

void axion_ConnectionLostExit(const axion_RequestContext& ctx, std::string_view title, bool emptyRecord) {
    ctx.reporter.showerror(std::string(title), axion_CONNECTION_LOST_TEXT);
    if (emptyRecord) resetConnectedSystemData();
    try {
        ctx.run([&] { ctx.link.closeInterface(); });
    } catch (const std::exception&) {
    }
}

std::optional<std::string> axion_getIOfwVersionFromController(interface_Link& link, mb_MbClass& mb,
                                                              std::stop_token stop) {
    const int selected = link.selected();
    if (selected != interface_USB_SERIAL && selected != interface_ETHERNET) return std::nullopt;
    const interface_Exchange x = link.exchange(mb, axion_LinkRequest(axion_FwVersionRead()), stop);
    if (x.cancelled || x.sendFailed || !x.responseOk) return std::nullopt;
    // The link judged the reply already; the version's own rule judges it once more and takes
    // its characters as they are.
    return axion_FwVersionFromReply(x.mbType, x.recvBuf, x.transactionId);
}

std::optional<std::string> axion_getIOfwVersionFromController(const axion_RequestContext& ctx) {
    const int selected = ctx.link.selected();
    if (selected != interface_USB_SERIAL && selected != interface_ETHERNET) return std::nullopt;
    interface_Exchange x;
    ctx.run([&] { x = ctx.link.exchange(ctx.mb, axion_LinkRequest(axion_FwVersionRead()), ctx.stop); });
    ctx.mark();
    if (x.cancelled) return std::nullopt;
    // A missing version ends nothing by itself: the caller goes on with the link as it was.
    if (!x.responseOk) {
        reopenDropped(ctx, x);
        return std::nullopt;
    }
    return axion_FwVersionFromReply(x.mbType, x.recvBuf, x.transactionId);
}

bool axion_ReopenClosedLink(interface_Link& link, std::stop_token stop) {
    // The generation first: a reopening by another thread after it was read is found by
    // reconnect() and not made twice.
    const std::uint64_t seen = link.generation();
    if (link.selectedSideOpen()) return true;
    if (stop.stop_requested()) return false;
    link.reconnect(seen, stop);
    return link.selectedSideOpen();
}

bool axion_ReopenClosedLink(const axion_RequestContext& ctx) {
    bool open = false;
    ctx.run([&] { open = axion_ReopenClosedLink(ctx.link, ctx.stop); });
    return open;
}
