// The polling thread against the test controller: passes per second over TCP compared with the
// rate its pauses allow (one exchange and one 10 ms pause per pass; target at least 98%); passes
// per second over TCP and over RTU (a pseudo-terminal paced at 9600 baud) with every reply good
// and with one reply in a hundred corrupted (target at least 97% of the clean rate on each link);
// the time a stop takes while the controller is silent; and the resident memory after 10 000
// results kept by the terminal (lines, curves and statistics), which should grow only with what is
// kept.
#include "app/monitor/curves.hpp"
#include "app/monitor/poll_requests.hpp"
#include "app/monitor/result_lines.hpp"
#include "app/monitor/update_terminal.hpp"
#include "support/test_controller.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::uint16_t> textRegisters(const std::string& text, int n) {
    std::vector<std::uint16_t> regs(n, 0);
    for (std::size_t i = 0; i < text.size() && i / 2 < regs.size(); ++i)
        regs[i / 2] |= static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[i]) << (i % 2 ? 0 : 8));
    return regs;
}

std::string record(int i) {
    return "BC" + std::to_string(i) + ",OK,12,Desc,M1,SN9,100,cNm,0.80,400,2,3,B,1,4," + std::to_string(95 + i % 10) +
           ",99,0,0,0,30,0,0,0,0,0,0,cNm,deg,rpm,s,05/03/2024 14:02:07,note";
}

long residentKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct NullView : axion_TerminalView {
    void showMessage(BoxKind, BoxParent, const std::string&, const std::string&) override {}
    void destroyWindow() override {}
    void setControllerVersion(const std::string&) override {}
    void appendLogLine(const std::string&, const std::string&) override {}
    void armSaveButtons(bool) override {}
    void setLamps(axion_LampBank, const std::vector<const char*>&) override {}
    void showStopLatch() override {}
    void setStatusLine(const std::string&) override {}
    void markCurvesUnsaved() override {}
    void redrawCharts(int, const std::string&) override {}
};

// Counts the polling thread's passes: each pass that ends as it should pauses once.
class PassCount {
public:
    axion::Pacing pacing() {
        axion::Pacing p;
        p.asked = [this](std::chrono::nanoseconds) {
            std::lock_guard lk(m_);
            ++passes_;
            last_ = Clock::now();
        };
        return p;
    }
    std::pair<long, Clock::time_point> read() {
        std::lock_guard lk(m_);
        return {passes_, last_};
    }

private:
    std::mutex m_;
    long passes_ = 0;
    Clock::time_point last_;
};

// One polling thread on its own link, and what it needs.
class Poller {
public:
    Poller(testsupport::TestController& ctl, bool serial) {
        interface_LinkOptions o;
        o.listPorts = [path = ctl.ptyPath()] { return std::vector<platform::SerialPortInfo>{{path, std::string("FTDI")}}; };
        o.tcpTimeout = 10s;   // far beyond the stop's wait below: only the stop ends a silent exchange
        link_ = std::make_unique<interface_Link>(o);
        if (serial) {
            link_->activateInterface(interface_USB_SERIAL);
            opened_ = link_->scanUsbSerial().opened;
        } else {
            link_->activateInterface(interface_ETHERNET);
            link_->setEthAddress("127.0.0.1", ctl.tcpPort());
            opened_ = link_->scanEthSocket();
        }
        ctx_ = std::make_unique<axion_PollingContext>(
            axion_PollingContext{*link_, mb_, view_, lists_, curves_, statistics_, remote_, warning_});
        ctx_->pacing = count_.pacing();
    }

    bool start() {
        if (!opened_) return false;
        auto source = std::make_shared<std::stop_source>();
        worker_.on_stop([source] { source->request_stop(); });
        worker_.start([this, source](const axion::StopToken& token) {
            axion_UpdateTerminal(*ctx_, token, source->get_token());
        });
        return true;
    }

    // Passes per second over `span`, from one pause to another.
    double rate(std::chrono::milliseconds warmUp, std::chrono::milliseconds span) {
        std::this_thread::sleep_for(warmUp);
        const auto [n0, t0] = count_.read();
        std::this_thread::sleep_for(span);
        const auto [n1, t1] = count_.read();
        return static_cast<double>(n1 - n0) / std::chrono::duration<double>(t1 - t0).count();
    }

    axion::Worker& worker() { return worker_; }
    axion_CurveBuffers& curves() { return curves_; }
    axion_ResultLists& lists() { return lists_; }
    axion_Statistics& statistics() { return statistics_; }

private:
    std::unique_ptr<interface_Link> link_;
    bool opened_ = false;
    mb_MbClass mb_;
    NullView view_;
    axion_CurveBuffers curves_;
    axion_ResultLists lists_{curves_};
    axion_Statistics statistics_;
    axion_RemoteButtons remote_;
    std::atomic<bool> warning_{true};
    PassCount count_;
    std::unique_ptr<axion_PollingContext> ctx_;
    axion::Worker worker_{"polling"};
};

} // namespace

int main() {
    testsupport::TestController::Options co;
    co.rtuBaud = 9600;
    testsupport::TestController ctl(co);
    ctl.setInputRegisters(688, textRegisters("01.00.07  ", 5));
    ctl.setInputRegisters(0, textRegisters(record(0), axion_RESULT_RECORD_REGISTERS));
    ctl.start();

    // Passes without a new result: one exchange each, but for the curve pass, which only pauses.
    // One reply in a hundred corrupted: the link refuses it and goes on.
    for (const bool serial : {false, true}) {
        const char* side = serial ? "RTU at 9600 baud" : "TCP";
        double rates[2] = {0, 0};
        std::size_t recoveries = 0;   // with corrupted replies: resync reads (RTU), new connections (TCP)
        for (const bool corrupted : {false, true}) {
            testsupport::TestController::SteadyFaults faults;
            faults.corruptEvery = corrupted ? 100 : 0;
            ctl.setSteadyFaults(faults);
            ctl.clearRequests();
            const int connections = ctl.tcpConnectionsAccepted();
            Poller p(ctl, serial);
            if (!p.start()) {
                std::fprintf(stderr, "bench_polling: no link to the test controller (%s)\n", side);
                return 1;
            }
            rates[corrupted] = p.rate(serial ? 1s : 300ms, serial ? 40s : 10s);
            p.worker().stop_and_wait();
            if (corrupted) {
                if (serial) {
                    for (const auto& r : ctl.requests()) recoveries += r[1] == 4 && r[2] == 0 && r[3] == 0 && r[5] < 125;
                } else {
                    recoveries = static_cast<std::size_t>(ctl.tcpConnectionsAccepted() - connections - 1);
                }
            }
            // The reply to the exchange the stop cut short still comes on the serial line; the
            // next run's link is a new one, which would take it for the reply to its first read.
            if (serial) std::this_thread::sleep_for(1s);
        }
        if (!serial) {
            const double allowed = 1.0 / std::chrono::duration<double>(axion_pollPause(mb_MB_TYPE_TCP)).count();
            std::printf("polling passes over TCP: %.1f per second; the pauses allow %.1f: %.1f%% (target >= 98%%)\n",
                        rates[0], allowed, 100.0 * rates[0] / allowed);
        }
        std::printf("polling passes over %s: %.2f per second, %.2f with 1%% of replies corrupted (%zu %s): %.1f%% "
                    "(target >= 97%%)\n",
                    side, rates[0], rates[1], recoveries, serial ? "resync reads" : "new connections",
                    100.0 * rates[1] / rates[0]);
    }
    ctl.setSteadyFaults({});

    // A stop while the controller is silent.
    Poller p(ctl, false);
    if (!p.start()) {
        std::fprintf(stderr, "bench_polling: no connection to the test controller\n");
        return 1;
    }
    std::this_thread::sleep_for(300ms);
    ctl.setSilent(true);
    const std::size_t before = ctl.requestCount();
    while (ctl.requestCount() == before) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    const auto s0 = Clock::now();
    p.worker().request_stop();
    while (!p.worker().done()) std::this_thread::sleep_for(100us);
    std::printf("stop while the controller is silent: ended after %.1f ms (target <= 100 ms)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
    p.worker().stop_and_wait();
    axion_CurveBuffers& curves = p.curves();
    axion_ResultLists& lists = p.lists();
    axion_Statistics& statistics = p.statistics();

    // 10 000 results kept, as the polling thread keeps them.
    std::vector<std::uint16_t> values(axion_CURVE_VALUES, 0);
    for (int s = 0; s < 100; ++s) {
        values[s] = static_cast<std::uint16_t>(s + 1);
        values[128 + s] = static_cast<std::uint16_t>(100 * s);
        values[256 + s] = static_cast<std::uint16_t>(3 * s + 1);
        values[384 + s] = static_cast<std::uint16_t>(100 * s);
    }
    curves.reset();
    lists.reset();
    statistics.reset();
    const long kb0 = residentKb();
    std::size_t keptBytes = 0;
    constexpr int kResults = 10000;
    for (int i = 1; i <= kResults; ++i) {
        const std::string text = record(i);
        std::vector<std::uint8_t> payload(axion_RESULT_RECORD_BYTES, 0);
        for (std::size_t k = 0; k < text.size() && k < payload.size(); ++k) payload[k] = static_cast<std::uint8_t>(text[k]);
        const axion_PrintStringPair pair = buildPrintStrings(payload);
        statistics.addResult(pair.resultStringTXT, false);
        lists.append(pair.resultStringTXT, pair.resultStringCSV);
        auto c = axion_buildCurves(values, UTILITY_UNIT_CNM);
        keptBytes += 2 * pair.resultStringTXT.size() + (pair.resultStringCSV ? pair.resultStringCSV->size() : 0) +
                     4 * c->samples() * sizeof(double);
        curves.append(std::move(*c), pair.resultStringTXT);
        if (i % 100 == 0) statistics._terminal_update_statistics();
    }
    const long kb1 = residentKb();
    std::printf("resident memory after %d results: %ld kB more (%.0f bytes per result; %.0f bytes of lines and "
                "samples kept per result)\n",
                kResults, kb1 - kb0, 1024.0 * static_cast<double>(kb1 - kb0) / kResults,
                static_cast<double>(keptBytes) / kResults);
    return 0;
}
