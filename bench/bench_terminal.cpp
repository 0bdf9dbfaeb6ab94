// How long the terminal's event loop keeps a GUI event waiting while a polling job streams 1 000
// results into the window through its view, with the lamp, button and chart updates of every
// pass. A prober thread asks the GUI thread for a round trip every few milliseconds; the target
// is a round trip under 50 ms at all times while results arrive at full polling speed.
#include "app/monitor/io_tables.hpp"
#include "app/terminal/terminal_popup.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Result {
    double maxMs = 0, p99Ms = 0, medianMs = 0;
    std::size_t probes = 0;
    double streamSeconds = 0;
};

Result run(std::chrono::microseconds pace) {
    std::shared_ptr<axion_TerminalView> view;
    axion_TerminalHooks hooks;
    hooks.controllerConnected = [] { return true; };
    hooks.selectedInterface = [] { return 0; };
    hooks.markCurvesUnsaved = [] {};
    hooks.redrawCharts = [](int, const std::string&) {};
    hooks.startPolling = [&](std::shared_ptr<axion_TerminalView> v, std::function<void()>) { view = std::move(v); };
    axion_TerminalPopup popup(".");
    popup.setHooks(hooks);
    popup.open();
    gui::pump();
    tk::update();

    std::atomic<bool> done{false};
    std::vector<double> rounds;
    std::thread prober([&] {
        while (!done) {
            const auto t0 = Clock::now();
            gui::call([] {});
            rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(2ms);
        }
    });
    const auto start = Clock::now();
    std::thread producer([&] {
        const std::vector<std::uint8_t> bits{0x35, 0x90, 0x0f};
        // One result per cycle of the four polling phases (result, curves, inputs, coils), each
        // pass followed by its pause: every record a new result, the busiest the job can be.
        for (int k = 1; k <= 1000; ++k) {
            view->appendLogLine(std::to_string(k) +
                                    ")  2026-12-14 13:00:00  P01  Target: 100.00 cNm  ST:OK  T: 99.87 cNm  A: 123.4 deg\n",
                                k % 7 ? "ok" : "nok");
            view->armSaveButtons(k > 1);
            view->showStopLatch();
            if (pace.count() > 0) std::this_thread::sleep_for(pace);
            view->markCurvesUnsaved();
            view->redrawCharts(k - 1, "result line");
            view->showStopLatch();
            if (pace.count() > 0) std::this_thread::sleep_for(pace);
            view->setLamps(axion_LampBank::Inputs, axion_lampColours(axion_InputsGraphic, bits));
            view->showStopLatch();
            if (pace.count() > 0) std::this_thread::sleep_for(pace);
            view->setLamps(axion_LampBank::Coils, axion_lampColours(axion_CoilsGraphic, bits));
            view->showStopLatch();
            if (pace.count() > 0) std::this_thread::sleep_for(pace);
        }
        gui::call([] {});  // every update queued before this one has run
        done = true;
    });
    gui::pump_until([&] { return done.load(); }, 120s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    producer.join();
    // The prober may be waiting on the GUI thread: let it come back.
    gui::pump_until([&] { return false; }, 20ms);
    prober.join();

    Result r;
    r.streamSeconds = seconds;
    r.probes = rounds.size();
    std::sort(rounds.begin(), rounds.end());
    if (!rounds.empty()) {
        r.maxMs = rounds.back();
        r.medianMs = rounds[rounds.size() / 2];
        r.p99Ms = rounds[std::min(rounds.size() - 1, rounds.size() * 99 / 100)];
    }
    return r;
}

} // namespace

int main() {
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_terminal: needs a display (run it under xvfb-run): %s\n", e.what());
        return 1;
    }
    tk::call({"wm", "withdraw", "."});
    dialogs::set_service(std::make_shared<dialogs::ScriptedService>());

    // At the pace of the polling passes on Ethernet (the pause after each pass; the exchanges
    // themselves only slow it down), which is what the target is set for.
    const Result r = run(10000us);
    const bool ok = r.maxMs < 50.0;
    std::printf("terminal, 1000 results at full polling speed: %.2f s, %zu round trips, median %.2f ms, p99 %.2f ms, "
                "max %.2f ms; target max < 50 ms: %s\n",
                r.streamSeconds, r.probes, r.medianMs, r.p99Ms, r.maxMs, ok ? "met" : "MISSED");
    // For reference only: the same calls with no pause at all, more than any polling can make.
    // Every queued update runs before a later event, so a round trip waits for the backlog.
    const Result flood = run(0us);
    std::printf("terminal, 1000 results with no pause (reference): %.2f s, longest round trip %.2f ms\n",
                flood.streamSeconds, flood.maxMs);
    return ok ? 0 : 2;
}
