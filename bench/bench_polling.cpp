// The polling thread over TCP against the test controller: passes per second compared with the
// rate its pauses allow (one exchange and one 10 ms pause per pass; target at least 98%), the time
// a stop takes while the controller is silent, and the resident memory after 10 000 results kept
// by the terminal (lines, curves and statistics), which should grow only with what is kept.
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
#include <stop_token>
#include <string>
#include <thread>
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

} // namespace

int main() {
    testsupport::TestController ctl;
    ctl.setInputRegisters(688, textRegisters("01.00.07  ", 5));
    ctl.setInputRegisters(0, textRegisters(record(0), axion_RESULT_RECORD_REGISTERS));
    ctl.start();

    interface_LinkOptions o;
    o.tcpTimeout = 10s;
    interface_Link link(o);
    link.activateInterface(interface_ETHERNET);
    link.setEthAddress("127.0.0.1", ctl.tcpPort());
    if (!link.scanEthSocket()) {
        std::fprintf(stderr, "bench_polling: no connection to the test controller\n");
        return 1;
    }

    mb_MbClass mb;
    NullView view;
    axion_CurveBuffers curves;
    axion_ResultLists lists(curves);
    axion_Statistics statistics;
    axion_RemoteButtons remote;
    std::atomic<bool> warning{true};
    axion_PollingContext ctx{link, mb, view, lists, curves, statistics, remote, warning};

    axion::Worker worker("polling");
    auto source = std::make_shared<std::stop_source>();
    worker.on_stop([source] { source->request_stop(); });
    worker.start([&](const axion::StopToken& token) { axion_UpdateTerminal(ctx, token, source->get_token()); });

    // Passes without a new result: one exchange each, but for the curve pass, which only pauses
    // (3 requests per 4 passes).
    std::this_thread::sleep_for(300ms);
    const std::size_t r0 = ctl.requestCount();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(3s);
    const std::size_t r1 = ctl.requestCount();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rate = static_cast<double>(r1 - r0) * 4.0 / 3.0 / seconds;
    const double allowed = 1.0 / std::chrono::duration<double>(axion_pollPause(mb_MB_TYPE_TCP)).count();
    std::printf("polling passes over TCP: %.1f per second; the pauses allow %.1f: %.1f%% (target >= 98%%)\n", rate,
                allowed, 100.0 * rate / allowed);

    // A stop while the controller is silent.
    ctl.setSilent(true);
    const std::size_t before = ctl.requestCount();
    while (ctl.requestCount() == before) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    const auto s0 = Clock::now();
    worker.request_stop();
    while (!worker.done()) std::this_thread::sleep_for(100us);
    std::printf("stop while the controller is silent: ended after %.1f ms (target <= 100 ms)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
    worker.stop_and_wait();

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
