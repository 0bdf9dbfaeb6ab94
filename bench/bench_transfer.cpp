// A full upload and a full download against the test controller, over TCP on 127.0.0.1 and over
// RTU on a pseudo-terminal paced at 9600 baud, timed against their floor: the pauses the request
// policy prescribes (after each exchange, after saving the shown program, after the program
// blocks, before the upload's last step) and, on RTU, the wire time of every request and reply.
//
// No program reaches that floor: a timer wakes a little after its deadline, and each pause that
// follows an exchange starts from that late wake. So the same pauses are also slept alone, in the
// same run, on the same thread and timeline and from the same moments (a pause after an exchange
// from the end of the one before, a pause after a pause from its deadline), and the transfer is
// timed against that, with the wire time added on RTU: what is left is the tool's own cost.
// Target: elapsed at most 1.01 x the pauses slept alone (plus the wire time) on both links.
#include "app/transfer/axion_transfer_jobs.hpp"
#include "foundation/timeline.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaud = 9600;
constexpr double kTarget = 1.01;

double msOf(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One pause as the transfer asked for it, and whether its timeline was marked (an exchange or a
// box ended) since the pause before.
struct AskedPause {
    std::chrono::nanoseconds d;
    bool afterMark;
};

// Sleeps `pauses` one after the other on a timeline of this thread, as the transfer did but with
// nothing between them; returns the time taken (ms).
double sleptAlone(const std::vector<AskedPause>& pauses) {
    axion::Timeline alone;
    const auto t0 = Clock::now();
    for (const AskedPause& p : pauses) {
        if (p.afterMark) alone.mark();
        alone.pause(p.d);
    }
    return msOf(Clock::now() - t0);
}

class NoView : public axion_TransferView {
public:
    void progress(int) override {}
    void showVersion(const std::string&) override {}
    void showIdentity(const axion_ScrewdriverIdentity&) override {}
    void fitProgramLimits() override {}
    ShownSave saveShownProgram() override { return {1, std::nullopt, std::nullopt}; }
    void reloadShownProgram() override {}
    std::vector<int> socketDuplicates(const axion_StagedConfig&) override { return {}; }
    std::vector<int> barcodeDuplicates(const axion_StagedConfig&) override { return {}; }
    void closeProgress() override {}
};

class QuietReporter : public axion_Reporter {
public:
    void show(Kind, const std::string& title, const std::string& text) override { last = title + ": " + text; }
    std::string last;
};

// Wire time of the requests the controller saw and of their replies, at kBaud with 10 bits a byte.
double wireMs(const std::vector<std::vector<std::uint8_t>>& requests) {
    std::size_t bytes = 0;
    for (const auto& f : requests) {
        const int fc = f[1];
        const int n = f[4] * 256 + f[5];
        bytes += f.size() + static_cast<std::size_t>(fc == mb_WR_MULTI ? 8 : 5 + 2 * n);
    }
    return 1000.0 * 10.0 * static_cast<double>(bytes) / kBaud;
}

bool run(int side) {
    testsupport::TestController::Options co;
    co.rtuAnswerDelay = std::chrono::milliseconds(0);
    co.rtuBaud = kBaud;
    testsupport::TestController ctl(co);
    const axion_StagedConfig cfg = testsupport::DefaultStagedConfig();
    testsupport::MakeRegisterImage(cfg).loadInto(ctl);
    ctl.start();

    interface_LinkOptions o;
    o.listPorts = [&] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
    interface_Link link(o);
    link.setEthAddress("127.0.0.1", ctl.tcpPort());
    link.activateInterface(side);
    if (!link.rescanInterface()) {
        std::fprintf(stderr, "bench_transfer: could not open the link\n");
        return false;
    }
    axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
        r.guestPwEnable = static_cast<int>(cfg.settings[4].as_int());
        r.guestPwValue = static_cast<int>(cfg.settings[3].as_int());
    });

    mb_MbClass mb;
    QuietReporter reporter;
    NoView view;
    double pausedMs = 0;
    std::vector<AskedPause> asked;
    bool marked = false;
    // The tool's own clock and sleep. The pauses asked for are counted, and whether the timeline
    // was marked before each: a mark is what reads the clock (bar a timeline's very first pause).
    axion::Pacing pacing;
    pacing.now = [&] {
        marked = true;
        return Clock::now();
    };
    pacing.asked = [&](std::chrono::nanoseconds d) {
        pausedMs += std::chrono::duration<double, std::milli>(d).count();
        asked.push_back({d, marked});
        marked = false;
    };
    // The time spent in the link (exchanges and reopenings), which the floor does not count on TCP.
    double linkMs = 0;
    auto block = [&](const std::function<void()>& fn) {
        const auto b0 = Clock::now();
        fn();
        linkMs += std::chrono::duration<double, std::milli>(Clock::now() - b0).count();
    };
    const axion_RequestContext ctx{link, mb, reporter, {}, pacing, block};
    const bool rtu = side == interface_USB_SERIAL;
    bool within = true;
    for (const char* what : {"upload", "download"}) {
        pausedMs = 0;
        linkMs = 0;
        asked.clear();
        ctl.clearRequests();
        const auto t0 = Clock::now();
        const axion_TransferEnd end =
            std::string(what) == "upload" ? axion_UploadToUnit(ctx, view) : axion_DownloadFromUnit(ctx, view);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (end != axion_TransferEnd::Done) {
            std::fprintf(stderr, "bench_transfer: %s did not complete: %s\n", what, reporter.last.c_str());
            return false;
        }
        const double wire = rtu ? wireMs(ctl.requests()) : 0.0;
        const double floor = pausedMs + wire;
        const double ratio = elapsed / floor;
        const double alone = sleptAlone(asked);
        const double aloneRatio = elapsed / (alone + wire);
        within = within && aloneRatio <= kTarget;
        std::printf("  %-4s %-8s %3zu requests  pauses %7.1f ms  wire %8.1f ms  floor %8.1f ms  elapsed %8.1f ms  "
                    "ratio %.4f (in the link %.1f ms)\n",
                    rtu ? "RTU" : "TCP", what, ctl.requestCount(), pausedMs, wire, floor, elapsed, ratio, linkMs);
        std::printf("  %-4s %-8s %3zu pauses slept alone %7.1f ms%s: elapsed %.4f x %s\n", rtu ? "RTU" : "TCP", what,
                    asked.size(), alone, rtu ? " (+ wire)" : "", aloneRatio, aloneRatio <= kTarget ? "ok" : "OVER TARGET");
    }
    return within;
}

} // namespace

int main(int argc, char** argv) {
    // "tcp" as the argument: the Ethernet link only (the RTU runs take half a minute each).
    const bool tcpOnly = argc > 1 && std::string(argv[1]) == "tcp";
    std::printf("Full upload and download against the test controller (RTU at %d baud)\n", kBaud);
    bool within = run(interface_ETHERNET);
    if (!tcpOnly) within = run(interface_USB_SERIAL) && within;
    std::printf("target: at most %.2f x the pauses slept alone: %s\n", kTarget, within ? "met" : "NOT met");
    return 0;
}
