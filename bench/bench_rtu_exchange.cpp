// Time of one exchange over RTU at 9600 baud against the wire time of its request and reply.
// The test controller paces the line as a real one would: the request's wire time passes before
// the answer, whose bytes then leave one character (10 bits) apart. What the link adds on top of
// that is its own overhead; the target is at most 1.02 x the wire time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "link/interface_link.hpp"
#include "support/test_controller.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaud = 9600;
constexpr double kTarget = 1.02;

struct Case {
    const char* name;
    interface_Request request;
};

} // namespace

int main() {
    testsupport::TestController::Options co;
    co.rtuAnswerDelay = std::chrono::milliseconds(0);
    co.rtuBaud = kBaud;
    testsupport::TestController ctl(co);
    ctl.start();

    interface_LinkOptions o;
    o.listPorts = [&] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
    interface_Link link(o);
    if (!link.scanUsbSerial().opened) {
        std::fprintf(stderr, "bench_rtu_exchange: could not open the pseudo-terminal\n");
        return 1;
    }
    mb_MbClass mb;
    const std::vector<Case> cases{
        {"read 5 input registers", {mb_RD_IN, 688, 5, {}, std::nullopt, 55}},
        {"read 125 input registers", {mb_RD_IN, 0, 125, {}, std::nullopt, 55}},
        {"write 60 holding registers", {mb_WR_MULTI, 1000, 60, mb_Bytes(120, 0x11), std::nullopt, 55}},
        {"read 21 coils", {mb_RD_COILS, 0, 21, {}, std::nullopt, 55}},
    };
    constexpr int kRounds = 20;
    bool within = true;
    std::printf("RTU exchange at %d baud, %d rounds each (median)\n", kBaud, kRounds);
    for (const auto& c : cases) {
        std::vector<double> ms;
        std::size_t wireBytes = 0;
        for (int i = 0; i < kRounds + 2; ++i) {
            const auto t0 = Clock::now();
            const auto x = link.exchange(mb, c.request);
            const auto t1 = Clock::now();
            if (!x.responseOk) {
                std::fprintf(stderr, "bench_rtu_exchange: %s failed\n", c.name);
                return 1;
            }
            wireBytes = mb.aduBuf.size() + static_cast<std::size_t>(x.expectedBytes);
            if (i >= 2) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());  // 2 warm-up rounds
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        const double wire = 1000.0 * 10.0 * static_cast<double>(wireBytes) / kBaud;
        const double ratio = median / wire;
        within = within && ratio <= kTarget;
        std::printf("  %-28s %3zu bytes  wire %7.2f ms  exchange %7.2f ms  (min %7.2f)  ratio %.4f %s\n", c.name,
                    wireBytes, wire, median, ms.front(), ratio, ratio <= kTarget ? "ok" : "OVER TARGET");
    }
    std::printf("target: at most %.2f x the wire time: %s\n", kTarget, within ? "met" : "NOT met");
    return 0;
}
