// A full upload and a full download against the test controller, over TCP on 127.0.0.1 and over
// RTU on a pseudo-terminal paced at 9600 baud, timed against their floor: the pauses the request
// policy prescribes (after each exchange, after saving the shown program, after the program
// blocks, before the upload's last step) and, on RTU, the wire time of every request and reply.
//
// No program reaches that floor: a timer wakes a little after its deadline, and each pause that
// follows an exchange starts from that late wake. So the same pauses are also slept alone, in the
// same run, on the same thread and timeline and from the same moments (a pause after an exchange
// from the end of the one before, a pause after a pause from its deadline), and the transfer is
// timed against that. Nor can a program answer itself: every request travels to the controller and
// its reply back. On RTU that is the wire time, added to the pauses slept alone; on TCP a bare
// blocking client sends the same request frames to the same controller, in the same run, with the
// same pauses slept between them where the transfer slept them, and the transfer is timed against
// that. What is left is the tool's own cost.
// Target: elapsed at most 1.01 x the pauses slept alone plus the wire time (RTU), or the pauses
// slept alone with a bare client's round trips between them (TCP).
#include "app/transfer/axion_transfer_jobs.hpp"
#include "foundation/timeline.hpp"
#include "support/register_image.hpp"
#include "support/silent_transfer_view.hpp"
#include "support/test_controller.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaud = 9600;
constexpr double kTarget = 1.01;
constexpr int kTcpRuns = 5;

double msOf(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One pause as the transfer asked for it, and whether its timeline was marked (an exchange or a
// box ended) since the pause before; or, with `requestsBefore` set, a call into the link that ended
// when the controller had seen that many requests of the transfer.
struct Step {
    std::chrono::nanoseconds d{};
    bool afterMark = false;
    std::optional<std::size_t> requestsBefore;
};

// A blocking TCP client of the controller at 127.0.0.1:`port`, which sends a request frame and
// waits until its reply is whole, with nothing of the tool in between.
class BareClient {
public:
    explicit BareClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        const int one = 1;
        ok_ = fd_ >= 0 && ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
              ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~BareClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool ok() const { return ok_; }
    void roundTrip(const std::vector<std::uint8_t>& request) {
        std::uint8_t reply[260];
        ok_ = ok_ && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
              readAll(reply, 6);
        const std::size_t len = static_cast<std::size_t>(reply[4]) << 8 | reply[5];
        ok_ = ok_ && len <= sizeof reply - 6 && readAll(reply + 6, len);
    }

private:
    bool readAll(std::uint8_t* p, std::size_t n) {
        for (std::size_t done = 0; done < n;) {
            const ssize_t got = ::recv(fd_, p + done, n - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    int fd_;
    bool ok_ = false;
};

// Sleeps the pauses of `steps` one after the other on a timeline of this thread, as the transfer
// did; with `client`, its round trips of `requests` where the transfer called the link, and
// nothing else between them. Returns the time taken (ms), negative when a round trip failed.
double sleptAlone(const std::vector<Step>& steps, BareClient* client = nullptr,
                  const std::vector<std::vector<std::uint8_t>>& requests = {}) {
    axion::Timeline alone;
    std::size_t sent = 0;
    const auto t0 = Clock::now();
    for (const Step& p : steps) {
        if (p.requestsBefore) {
            for (; client && sent < *p.requestsBefore && sent < requests.size(); ++sent) client->roundTrip(requests[sent]);
            continue;
        }
        if (p.afterMark) alone.mark();
        alone.pause(p.d);
    }
    const double ms = msOf(Clock::now() - t0);
    return client && !client->ok() ? -1 : ms;
}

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
    testsupport::SilentTransferView view;
    double pausedMs = 0;
    std::vector<Step> steps;
    std::size_t pauses = 0;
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
        steps.push_back({d, marked, std::nullopt});
        ++pauses;
        marked = false;
    };
    // The time spent in the link (exchanges and reopenings), which the floor does not count on TCP.
    double linkMs = 0;
    auto block = [&](const std::function<void()>& fn) {
        const auto b0 = Clock::now();
        fn();
        linkMs += std::chrono::duration<double, std::milli>(Clock::now() - b0).count();
        steps.push_back({{}, false, ctl.requestCount()});
    };
    const axion_RequestContext ctx{link, mb, reporter, {}, pacing, block};
    const bool rtu = side == interface_USB_SERIAL;
    bool within = true;
    // A second's run on a virtual machine wanders by a percent from one run to the next (a timer
    // waking late, a thread woken late after a pause): the target is judged on the median of a few
    // runs on TCP, where a run takes a second. RTU, at half a minute a run, is steady to a tenth of
    // that and runs once.
    const int runs = rtu ? 1 : kTcpRuns;
    for (const char* what : {"upload", "download"}) {
        std::vector<double> judged;
        for (int n = 0; n < runs; ++n) {
            pausedMs = 0;
            linkMs = 0;
            steps.clear();
            pauses = 0;
            ctl.clearRequests();
            const auto t0 = Clock::now();
            const axion_TransferEnd end =
                std::string(what) == "upload" ? axion_UploadToUnit(ctx, view) : axion_DownloadFromUnit(ctx, view);
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (end != axion_TransferEnd::Done) {
                std::fprintf(stderr, "bench_transfer: %s did not complete: %s\n", what, reporter.last.c_str());
                return false;
            }
            const auto requests = ctl.requests();
            const double wire = rtu ? wireMs(requests) : 0.0;
            const double floor = pausedMs + wire;
            const double ratio = elapsed / floor;
            const double alone = sleptAlone(steps);
            const double aloneRatio = elapsed / (alone + wire);
            std::printf("  %-4s %-8s %3zu requests  pauses %7.1f ms  wire %8.1f ms  floor %8.1f ms  elapsed %8.1f ms  "
                        "ratio %.4f (in the link %.1f ms)\n",
                        rtu ? "RTU" : "TCP", what, requests.size(), pausedMs, wire, floor, elapsed, ratio, linkMs);
            if (rtu) {
                judged.push_back(aloneRatio);
                std::printf("  RTU  %-8s %3zu pauses slept alone %7.1f ms (+ wire): elapsed %.4f x\n", what, pauses,
                            alone, aloneRatio);
                continue;
            }
            // The pauses again, with the round trips of a bare client where the transfer called the
            // link: the controller holds the image it is written again.
            BareClient client(ctl.tcpPort());
            const double bare = client.ok() ? sleptAlone(steps, &client, requests) : -1;
            if (bare < 0) {
                std::fprintf(stderr, "bench_transfer: the controller did not answer the bare client\n");
                return false;
            }
            judged.push_back(elapsed / bare);
            std::printf("  TCP  %-8s %3zu pauses slept alone %7.1f ms (elapsed %.4f x), with a bare client's %zu "
                        "round trips between them %7.1f ms: elapsed %.4f x\n",
                        what, pauses, alone, aloneRatio, requests.size(), bare, judged.back());
        }
        std::sort(judged.begin(), judged.end());
        const double median = judged[judged.size() / 2];
        within = within && median <= kTarget;
        std::printf("  %-4s %-8s median of %d: elapsed %.4f x the pauses slept alone%s: %s\n", rtu ? "RTU" : "TCP",
                    what, runs, median, rtu ? " (+ wire)" : " with a bare client's round trips",
                    median <= kTarget ? "ok" : "OVER TARGET");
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
    std::printf("target: at most %.2f x the pauses slept alone, with the wire time (RTU) or a bare client's round "
                "trips (TCP): %s\n",
                kTarget, within ? "met" : "NOT met");
    return 0;
}
