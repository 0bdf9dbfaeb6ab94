// The polling thread against the stand-in controller, over TCP (and RTU where the link matters):
// results become lines once each, statistics and lamps follow, the status line shows a lost link
// and no single bad reply, start failures end it with their box, an error ends it on the status
// line, and a stop or a close ends it while the controller stays silent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/monitor/connection_status.hpp"
#include "app/monitor/curves.hpp"
#include "app/monitor/poll_requests.hpp"
#include "app/monitor/update_terminal.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/utility.hpp"
#include "support/pacing.hpp"
#include "support/scratch.hpp"
#include "support/test_controller.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::TestController;

// A result record with target 100 cNm and final torque `torque`.
std::string record(const std::string& torque, const std::string& verdict = "OK") {
    return "BC77," + verdict + ",12,Desc,M1,SN9,100,cNm,0.80,400,2,3,B,1,4," + torque +
           ",99,0,0,0,30,0,0,0,0,0,0,cNm,deg,rpm,s,05/03/2024 14:02:07,note";
}

class RecordingView : public axion_TerminalView {
public:
    struct Box {
        std::string title, text;
    };
    void showMessage(BoxKind, BoxParent, const std::string& title, const std::string& text) override {
        std::lock_guard lk(m);
        boxes.push_back({title, text});
    }
    void destroyWindow() override { destroyed = true; }
    void setControllerVersion(const std::string& v) override {
        std::lock_guard lk(m);
        version = v;
    }
    void appendLogLine(const std::string& line, const std::string& tag) override {
        if (failOnLog) throw std::runtime_error("log widget gone");
        std::lock_guard lk(m);
        lines.push_back(tag + "|" + line);
    }
    void armSaveButtons(bool) override {}
    void setLamps(axion_LampBank bank, const std::vector<const char*>& colours) override {
        std::lock_guard lk(m);
        (bank == axion_LampBank::Inputs ? inputs : coils) = std::vector<std::string>(colours.begin(), colours.end());
    }
    void showStopLatch() override {}
    void showStatistics(const axion_StatisticsTexts& t) override {
        std::lock_guard lk(m);
        statistics = t;
    }
    void setStatusLine(const std::string& text) override {
        std::lock_guard lk(m);
        status = text;
        ++statusPosts;
    }
    void markCurvesUnsaved() override {}
    void redrawCharts(int, const std::string& line) override {
        std::lock_guard lk(m);
        chartLines.push_back(line);
    }

    template <class F>
    auto read(F f) {
        std::lock_guard lk(m);
        return f();
    }

    std::mutex m;
    std::vector<Box> boxes;
    std::vector<std::string> lines, chartLines, inputs, coils;
    std::string version, status;
    std::size_t statusPosts = 0;
    axion_StatisticsTexts statistics;
    std::atomic<bool> destroyed{false}, failOnLog{false};
};

// Waits for a condition; the bound is wide because a loaded machine (sanitizers, two cores) is slow,
// and a condition that holds ends the wait at once.
template <class P>
bool eventually(P p, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (p()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return p();
}

class Polling : public ::testing::Test {
protected:
    void SetUp() override {
        ctl.start();
        ctl.setInputRegisters(688, testsupport::TextRegisters("01.00.07  ", 5));
        ctl.setHoldingRegisters(axion_UNIT_REGISTER, {UTILITY_UNIT_CNM});
        std::vector<std::uint16_t> curve(axion_CURVE_VALUES, 0);
        const std::uint16_t angles[] = {0, 5, 10, 0, 15}, torques[] = {0, 10000, 20000, 25000, 30000};
        for (int s = 0; s < 5; ++s) {
            curve[s] = angles[s];
            curve[128 + s] = torques[s];
            curve[384 + s] = torques[s];
        }
        for (int s = 0; s < 128; ++s) curve[256 + s] = static_cast<std::uint16_t>(3 * s);
        ctl.setInputRegisters(axion_CURVE_BLOCK_START, curve);

        interface_LinkOptions o;
        o.tcpTimeout = 10s;   // far beyond any wait below: only the stop can end a silent exchange
        o.socketPause = 1ms;
        useLink(o);
    }
    // A new link with `o`, opened on the Ethernet side (or the serial side), and the context on it.
    void useLink(const interface_LinkOptions& o, bool serial = false) {
        ctx.reset();
        link = std::make_unique<interface_Link>(o);
        if (serial) {
            link->activateInterface(interface_USB_SERIAL);
            ASSERT_TRUE(link->scanUsbSerial().opened);
        } else {
            link->activateInterface(interface_ETHERNET);
            link->setEthAddress("127.0.0.1", ctl.tcpPort());
            ASSERT_TRUE(link->scanEthSocket());
        }
        ctx = std::make_unique<axion_PollingContext>(
            axion_PollingContext{*link, mb, view, lists, curves, statistics, remote, warning});
        ctx->storeUnitCode = [this](int code) { unitStored = code; };
        ctx->resetConnectedSystemData = [this] { recordReset = true; };
    }
    void TearDown() override { worker.stop_and_wait(); }

    // As the terminal runs it: the window's close raises `close` alone, the worker's stop both.
    std::shared_ptr<std::stop_source> startClosable() {
        auto close = std::make_shared<std::stop_source>();
        auto ending = std::make_shared<std::stop_source>();
        worker.on_stop([close, ending] {
            ending->request_stop();
            close->request_stop();
        });
        worker.start([this, close, ending](const axion::StopToken& token) {
            axion_UpdateTerminal(*ctx, token, close->get_token(), ending->get_token());
        });
        return close;
    }

    void start() {
        auto source = std::make_shared<std::stop_source>();
        worker.on_stop([source] { source->request_stop(); });
        worker.start([this, source](const axion::StopToken& token) {
            axion_UpdateTerminal(*ctx, token, source->get_token());
        });
    }

    std::size_t resultReads() const {
        mb_MbClass own;
        const mb_Bytes adu = axion_buildPollFrame(own, mb_MB_TYPE_TCP, axion_resultRecordRequest()).adu;
        std::size_t n = 0;
        for (const auto& r : ctl.requests())
            if (r.size() == adu.size() && std::equal(r.begin() + 2, r.end(), adu.begin() + 2)) ++n;
        return n;
    }
    // Shows `text` as the result record until the thread has read it twice.
    void serve(const std::string& text) {
        ctl.setInputRegisters(0, testsupport::TextRegisters(text, axion_RESULT_RECORD_REGISTERS));
        const std::size_t seen = resultReads();
        ASSERT_TRUE(eventually([&] { return resultReads() >= seen + 2; }));
    }
    std::vector<std::string> lines() { return view.read([&] { return view.lines; }); }

    TestController ctl;
    std::unique_ptr<interface_Link> link;
    mb_MbClass mb;
    RecordingView view;
    axion_CurveBuffers curves;
    axion_ResultLists lists{curves};
    axion_Statistics statistics;
    axion_RemoteButtons remote;
    std::atomic<bool> warning{true};
    std::atomic<int> unitStored{-1};
    std::atomic<bool> recordReset{false};
    std::unique_ptr<axion_PollingContext> ctx;
    axion::Worker worker{"polling"};
};

TEST_F(Polling, EachNewResultGivesOneLineWithItsCurvesAndTheFirstReadingOnlyTheReference) {
    ctl.setInputRegisters(0, testsupport::TextRegisters(record("98.0"), axion_RESULT_RECORD_REGISTERS));
    start();
    ASSERT_TRUE(eventually([&] { return resultReads() >= 2; }));
    EXPECT_EQ(view.read([&] { return view.version; }), "01.00.07  ");
    EXPECT_EQ(unitStored, UTILITY_UNIT_CNM);

    serve(record("97.3", "NOK"));   // R1
    serve(record("97.3", "NOK"));   // R1 again
    serve("");                      // an empty record
    serve(record("97.3", "NOK"));   // R1 after the empty record
    serve(record("99.5"));          // R2
    ASSERT_TRUE(eventually([&] { return curves.size() == 2; }));

    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].substr(0, 18), "nok|1)   BC: BC77 ");
    EXPECT_EQ(got[1].substr(0, 17), "ok|2)   BC: BC77 ");
    EXPECT_NE(got[1].find("T: 99.5cNm"), std::string::npos);
    EXPECT_EQ(lists.printStrings().size(), 2u);

    // Each result's curves sit at its own position, as built from the curve registers.
    const auto second = curves.entry(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->printString, lists.printStrings()[1]);
    curves.readGraphs([](const charts_GraphsView& g) {
        ASSERT_EQ(g.curves.size(), 2u);
        EXPECT_EQ(g.curves[1].angles, (std::vector<double>{0, 5, 10, 0, 15}));
        EXPECT_EQ(g.curves[1].times, (std::vector<double>{0, 3, 6, 9, 12}));
        EXPECT_EQ(g.curves[1].taTorques, (std::vector<double>{0, 100.0, 200.0, 250.0, 300.0}));
        EXPECT_EQ(g.torqueLabel, "TORQUE [cNm]");
    });
    const auto chartLines = view.read([&] { return view.chartLines; });
    ASSERT_EQ(chartLines.size(), 2u);
    EXPECT_EQ(chartLines[1].substr(0, 6), "2)BC: ");
}

TEST_F(Polling, StatisticsAndLampsFollowTheController) {
    ctl.setInputRegisters(0, testsupport::TextRegisters(record("50"), axion_RESULT_RECORD_REGISTERS));
    start();
    // The first reading is only the reference. A request seen by the controller may not have its
    // reply built yet; the second one comes after the thread took the first reply, "50".
    ASSERT_TRUE(eventually([&] { return resultReads() >= 2; }));
    for (const char* t : {"99", "100", "101"}) serve(record(t));
    ASSERT_TRUE(eventually([&] { return view.read([&] { return view.statistics.N; }) == "3"; }));
    const axion_StatisticsTexts s = view.read([&] { return view.statistics; });
    EXPECT_EQ(s.stdev, "1.0000");
    EXPECT_EQ(s.Cm, "1.67");
    EXPECT_EQ(s.Cmk, "1.67");

    // Lamps take the bits as they change: input 2 and coil 20 on, the rest off.
    std::vector<std::uint8_t> inputs(axion_NDiscreteInputs, 0), coils(axion_NCoils, 0);
    inputs[2] = 1;
    coils[20] = 1;
    ctl.setDiscreteInputs(0, inputs);
    ctl.setCoils(0, coils);
    ASSERT_TRUE(eventually([&] {
        return view.read([&] {
            return view.inputs.size() == 20 && view.inputs[2] == brenloGreen && view.coils.size() == 21 &&
                   view.coils[20] == brenloGreen;
        });
    }));
    EXPECT_EQ(view.read([&] { return view.inputs[0]; }), brenloGrey);
    inputs[2] = 0;
    inputs[12] = 1;   // STOP lights red
    ctl.setDiscreteInputs(0, inputs);
    ASSERT_TRUE(eventually([&] {
        return view.read([&] { return view.inputs[2] == brenloGrey && view.inputs[12] == brenloRed; });
    }));
}

TEST_F(Polling, HeldRemoteButtonsDriveTheCoilsAndALetGoLeverIsWrittenBackToZero) {
    start();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 4; }));
    remote.press(axion_RemoteLeverInd);
    // The first hold only warns, and the box ends the hold; the next hold writes while it lasts.
    ASSERT_TRUE(eventually([&] { return !warning; }));
    EXPECT_TRUE(eventually([&] { return !remote.held()[axion_RemoteLeverInd]; }));
    {
        const auto boxes = view.read([&] { return view.boxes; });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "WARNING");
    }
    EXPECT_EQ(ctl.coils(32, 1)[0], 0);
    remote.press(axion_RemoteLeverInd);
    ASSERT_TRUE(eventually([&] { return ctl.coils(32, 1)[0] == 1; }));
    EXPECT_EQ(view.read([&] { return view.boxes.size(); }), 1u);
    remote.release(axion_RemoteLeverInd);
    EXPECT_TRUE(eventually([&] { return ctl.coils(32, 1)[0] == 0; }));

    // ESC: written once per press, however long it is held.
    ctl.clearRequests();
    remote.press(axion_RemoteEscInd);
    ASSERT_TRUE(eventually([&] { return ctl.coils(35, 1)[0] == 1; }));
    ctl.setCoils(35, {0});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ctl.coils(35, 1)[0], 0);
    remote.release(axion_RemoteEscInd);
}

// The pauses on a clock of the test's own, where each exchange takes 1 ms: a pass with an
// exchange lasts that exchange and a whole pause after it, the curve pass without a new result
// lasts its pause alone, from the previous deadline; the passes add nothing else.
TEST_F(Polling, ThePassesKeepThePaceOfTheirPauses) {
    testsupport::FakePacing clock;
    clock.setTick(1ms);   // read once at the end of each exchange
    ctx->pacing = clock.pacing();
    start();
    ASSERT_TRUE(eventually([&] { return clock.deadlines().size() >= 13; }));
    worker.stop_and_wait();
    const std::vector<axion::PauseTime> deadlines = clock.deadlines();
    std::vector<std::chrono::milliseconds> passes;   // from one deadline to the next
    for (std::size_t i = 1; i < 13; ++i)
        passes.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(deadlines[i] - deadlines[i - 1]));
    // The first pause follows the result phase: then the curve, input, coil and result passes.
    const std::vector<std::chrono::milliseconds> cycle{10ms, 11ms, 11ms, 11ms};
    std::vector<std::chrono::milliseconds> expected;
    for (int k = 0; k < 3; ++k) expected.insert(expected.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(passes, expected);
    for (auto d : clock.asked()) EXPECT_EQ(d, 10ms);
}

TEST_F(Polling, AStopEndsThePollingWhileTheControllerIsSilent) {
    start();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));
    ctl.setSilent(true);
    const std::size_t before = ctl.requestCount();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() > before; }));   // a request now hangs
    std::this_thread::sleep_for(20ms);
    const std::uint64_t generation = link->generation();
    worker.request_stop();
    // The link would wait 10 s for the reply; the stop cuts the exchange short.
    EXPECT_TRUE(eventually([&] { return worker.done(); }, 6s));
    EXPECT_TRUE(view.read([&] { return view.boxes.empty(); }));
    // The program is ending: the link is not opened anew.
    EXPECT_EQ(link->generation(), generation);
}

// The terminal's close, whether it comes while the version is read (before the polling began)
// or in the middle of a pass, cuts the hanging exchange short, takes the window away without a
// box and leaves the socket open anew, as a scan leaves it: the reply the controller may still
// send can never meet the next request.
TEST_F(Polling, ACloseWhileTheControllerIsSilentLeavesTheLinkOpenAnew) {
    const struct {
        const char* name;
        std::size_t answeredFirst;
    } cases[] = {{"while the version is read", 0}, {"while polling", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctl.setSilent(false);
        ASSERT_TRUE(link->scanEthSocket());
        view.destroyed = false;
        ctl.clearRequests();
        if (c.answeredFirst == 0) ctl.setSilent(true);
        auto close = startClosable();
        ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= c.answeredFirst; }));
        ctl.setSilent(true);
        // Silent from the start, the first request already hangs (it may have been counted by now).
        const std::size_t before = c.answeredFirst == 0 ? 0 : ctl.requestCount();
        ASSERT_TRUE(eventually([&] { return ctl.requestCount() > before; }));   // a request now hangs
        const std::uint64_t generation = link->generation();

        close->request_stop();
        ASSERT_TRUE(eventually([&] { return worker.done(); }, 10s));
        worker.stop_and_wait();
        EXPECT_TRUE(view.destroyed);
        EXPECT_TRUE(view.read([&] { return view.boxes.empty(); }));
        EXPECT_FALSE(recordReset);
        EXPECT_EQ(link->generation(), generation + 1);
        EXPECT_TRUE(link->hasSocket() && !link->socketClosed());
        EXPECT_TRUE(link->checkInterfaceStatus());
    }
}

TEST_F(Polling, ALinkThatStaysDownIsReportedOnTheStatusLine) {
    ctx->clock = [] {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 14;
        t.tm_min = 2;
        t.tm_sec = 7;
        return t;
    };
    start();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));
    EXPECT_EQ(view.read([&] { return view.status; }), "");
    ctl.stop();   // the controller goes away: reconnection is refused
    EXPECT_TRUE(eventually([&] {
        return view.read([&] { return view.status; }) ==
               "Vortel ethernet connection lost at 2024-03-05 14:02:07. Reconnection may take up to a minute. "
               "Last reconnection attempt: 2024-03-05 14:02:07";
    })) << view.read([&] { return view.status; });
    // The polling keeps trying without flooding the window: the same text is posted once.
    const std::size_t posts = view.read([&] { return view.statusPosts; });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(view.read([&] { return view.statusPosts; }), posts);
    EXPECT_FALSE(worker.done());
}

// A controller that keeps the connection but stops answering: each time-out drops the socket and
// the reconnection makes a new one at once, so the link itself looks up. Two failed passes in a
// row count as down: the line shows the outage at the third pass, and its end once the
// controller answers again.
TEST_F(Polling, ASilentControllerIsOnTheStatusLineWithinThreePasses) {
    interface_LinkOptions o;
    o.tcpTimeout = 1s;   // a pass that fails lasts this long: the line is read well within it
    o.socketPause = 1ms;
    ASSERT_NO_FATAL_FAILURE(useLink(o));
    start();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));
    ctl.setSilent(true);
    const std::size_t before = ctl.requestCount();
    const auto status = [&] { return view.read([&] { return view.status; }); };
    ASSERT_TRUE(eventually([&] { return status().rfind("Vortel ethernet connection lost at ", 0) == 0; }, 5s))
        << status();
    // The two exchanges that timed out, and at most the next pass's, which comes after the line.
    EXPECT_LE(ctl.requestCount() - before, 3u);
    EXPECT_GE(ctl.tcpConnectionsAccepted(), 2);   // the socket was made anew meanwhile

    ctl.setSilent(false);
    EXPECT_TRUE(eventually([&] { return status().rfind("Vortel ethernet connection was lost between ", 0) == 0; }, 5s))
        << status();
}

// One bad reply among good ones, corrupted or refused, is no lost connection on either link: the
// status line stays empty (on Ethernet the connection the link dropped after it is made anew).
TEST_F(Polling, OneBadReplyShowsNoLossOnTheStatusLine) {
    using F = TestController::Fault;
    for (const bool serial : {true, false}) {
        for (const F fault : {serial ? F::BadCrc : F::WrongFunction, F::Exception}) {
            SCOPED_TRACE(std::string(serial ? "serial, " : "ethernet, ") + (fault == F::Exception ? "refused" : "corrupted"));
            worker.stop_and_wait();
            // The reply to the exchange the stop cut short still comes on the serial line: the
            // next link would find it there.
            std::this_thread::sleep_for(100ms);
            view.read([&] {
                view.status.clear();
                view.statusPosts = 0;
                return 0;
            });
            interface_LinkOptions o;
            o.listPorts = [this] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
            o.serialReadTimeout = o.tcpTimeout = 1s;
            ASSERT_NO_FATAL_FAILURE(useLink(o, serial));
            ctl.clearRequests();
            start();
            ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));
            ctl.clearRequests();
            ctl.pushFault(fault);
            ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 10; }));
            EXPECT_EQ(view.read([&] { return view.statusPosts; }), 0u) << view.read([&] { return view.status; });
        }
    }
}

// A controller that refuses every polled read (results, inputs, coils) with an exception reply
// over Ethernet: each refusal is a whole reply of the request's own transaction, so the
// connection stays; the polling does not make a new one on every pass.
TEST_F(Polling, AControllerRefusingEveryPolledReadKeepsOneConnection) {
    start();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));
    TestController::SteadyFaults refuse;
    refuse.refuseReadEvery = 1;
    ctl.setSteadyFaults(refuse);
    const std::size_t from = ctl.requestCount();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= from + 30; }));
    EXPECT_EQ(ctl.tcpConnectionsAccepted(), 1);
    ctl.setSteadyFaults({});
}

// A serial controller that refuses every resync read answers one result read after the time-out:
// that late reply arrives ahead of the refusal of the resync read that follows. It has come, so
// the refusal is the read's own and the line is back in step: the status line shows no loss.
TEST_F(Polling, ALateResultReplyAheadOfARefusedResyncReadShowsNoLoss) {
    worker.stop_and_wait();
    TestController::SteadyFaults refuse;
    refuse.refuseResyncReads = true;
    ctl.setSteadyFaults(refuse);
    interface_LinkOptions o;
    o.listPorts = [this] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
    o.serialReadTimeout = 400ms;
    useLink(o, true);
    start();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));
    ctl.pushFaultOn(mb_RD_IN, TestController::Fault::Delay, 550ms);
    const std::size_t from = ctl.requestCount();
    ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= from + 15; }));
    EXPECT_EQ(view.read([&] { return view.statusPosts; }), 0u) << view.read([&] { return view.status; });
    ctl.setSteadyFaults({});
}

// Pauses that run a step of the test on the polling thread before they sleep: the n-th pause
// (from 1) calls `at(n)` between two exchanges, so whatever it scripts on the controller falls
// on a known request. Without a new result the passes go result, curves (no exchange), inputs,
// coils, each followed by one pause: pause 4 comes before a result read, 6 before an input read,
// 7 before a coil read. A new result read at pass 5 gives pass 6 its eight curve blocks, each
// followed by its pause: pause 12 comes before the last block.
struct ScriptedPauses {
    std::function<void(int)> at;
    std::atomic<int> count{0};
    axion::Pacing pacing() {
        axion::Pacing p;
        p.sleep_until = [this](axion::PauseTime t) {
            const int n = ++count;
            if (at) at(n);
            std::this_thread::sleep_until(t);
            return true;
        };
        return p;
    }
};

// Stops the polling thread when a case ends, also through a failed assertion, before the script
// its pauses run goes out of scope.
struct StopAtEnd {
    axion::Worker& worker;
    ~StopAtEnd() { worker.stop_and_wait(); }
};

// One corrupted reply on each phase's request in turn is no lost connection, on either link: the
// status line stays empty. The result read is the one that tells: the curve pass after it
// exchanges nothing, and must not count the failure a second time.
TEST_F(Polling, OneBadReplyOnAnyPhaseShowsNoLossOnTheStatusLine) {
    using F = TestController::Fault;
    const struct {
        const char* phase;
        int faultAt;       // the pause before the request given the bad reply
        int newResultAt;   // the pause before a result read that finds a new result; 0: none
        axion_PollRequest request;
    } phases[] = {
        {"result read, no new result", 4, 0, axion_resultRecordRequest()},
        {"input lamps", 6, 0, axion_inputsRequest()},
        {"coil lamps", 7, 0, axion_coilsRequest()},
        {"last curve block", 12, 4, axion_curveBlockRequest(axion_CURVE_BLOCK_REQUESTS - 1)},
    };
    for (const bool serial : {true, false}) {
        for (const auto& c : phases) {
            SCOPED_TRACE(std::string(serial ? "serial, " : "ethernet, ") + c.phase);
            worker.stop_and_wait();
            // The reply to the exchange the stop cut short still comes on the serial line: the
            // next link would find it there.
            std::this_thread::sleep_for(100ms);
            view.read([&] {
                view.status.clear();
                view.statusPosts = 0;
                view.lines.clear();
                return 0;
            });
            ctl.setInputRegisters(0, testsupport::TextRegisters("", axion_RESULT_RECORD_REGISTERS));
            interface_LinkOptions o;
            o.listPorts = [this] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
            o.serialReadTimeout = o.tcpTimeout = 1s;
            o.socketPause = 1ms;
            ASSERT_NO_FATAL_FAILURE(useLink(o, serial));
            ScriptedPauses pauses;
            std::atomic<std::size_t> faulted{0};
            pauses.at = [&](int n) {
                if (n == c.newResultAt)
                    ctl.setInputRegisters(0, testsupport::TextRegisters(record("98.0"), axion_RESULT_RECORD_REGISTERS));
                if (n == c.faultAt) {
                    faulted = ctl.requestCount();
                    ctl.pushFault(serial ? F::BadCrc : F::WrongFunction);
                }
            };
            ctx->pacing = pauses.pacing();
            ctl.clearRequests();
            StopAtEnd stopAtEnd{worker};
            start();
            ASSERT_TRUE(eventually([&] { return pauses.count >= c.faultAt + 8; }));
            worker.stop_and_wait();
            EXPECT_EQ(view.read([&] { return view.statusPosts; }), 0u) << view.read([&] { return view.status; });

            // The bad reply fell on the phase's request.
            mb_MbClass own;
            const mb_Bytes adu = axion_buildPollFrame(own, serial ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP, c.request).adu;
            const auto requests = ctl.requests();
            ASSERT_LT(faulted.load(), requests.size());
            const std::size_t from = serial ? 0 : 2;   // past the transaction identifier
            EXPECT_TRUE(std::equal(requests[faulted].begin() + from, requests[faulted].end(), adu.begin() + from,
                                   adu.end()));
            EXPECT_EQ(lines().size(), c.newResultAt ? 1u : 0u);
        }
    }
}

// A pass that finds the port or socket closed shows the loss at once, on either link, not after
// the two failed passes a controller that stays silent takes: the controller goes away (serial:
// the adapter unplugged, its name gone) before a result read, that pass cannot reopen the link,
// and the next pass shows the line before its pause.
TEST_F(Polling, ASideFoundClosedIsShownAtThatPass) {
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "ethernet");
        worker.stop_and_wait();
        ctl.start();
        view.read([&] {
            view.status.clear();
            view.statusPosts = 0;
            return 0;
        });
        testsupport::Scratch dir("axion_unplug");
        const std::filesystem::path port = dir / "ttyUSB0";
        std::filesystem::create_symlink(ctl.ptyPath(), port);
        interface_LinkOptions o;
        o.listPorts = [port] { return std::vector<platform::SerialPortInfo>{{port.string(), std::string("FTDI")}}; };
        o.serialReadTimeout = o.tcpTimeout = 1s;
        o.socketPause = 1ms;
        ASSERT_NO_FATAL_FAILURE(useLink(o, serial));
        ScriptedPauses pauses;
        std::atomic<int> firstShownAt{0};   // the first pause after which the line was posted
        pauses.at = [&](int n) {
            if (n == 4) {   // before a result read
                std::filesystem::remove(port);
                ctl.stop();
            }
            if (firstShownAt == 0 && view.read([&] { return view.statusPosts; }) > 0) firstShownAt = n;
        };
        ctx->pacing = pauses.pacing();
        StopAtEnd stopAtEnd{worker};
        start();
        ASSERT_TRUE(eventually([&] { return pauses.count >= 10; }));
        worker.stop_and_wait();
        EXPECT_EQ(firstShownAt, 6) << view.read([&] { return view.status; });
        EXPECT_EQ(view.read([&] { return view.status; })
                      .rfind(std::string("Vortel ") + (serial ? "serial" : "ethernet") + " connection lost at ", 0),
                  0u);
    }
}

// The controller goes away and comes back. Serial: the adapter is unplugged, and a new
// pseudo-terminal comes back under the same name (a link in a scratch folder, as a device node
// would); the port stays listed throughout, as an enumeration that lags behind the unplugging, so
// while it is gone every reopening fails. Ethernet: nothing listens on the port, then the
// controller listens there again. The polling tries to reopen on every pass and takes up the
// results once the controller answers again.
TEST_F(Polling, TheLinkIsReopenedWhenTheControllerComesBack) {
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "ethernet");
        const std::string word = serial ? "serial" : "ethernet";
        worker.stop_and_wait();
        view.read([&] {
            view.lines.clear();
            view.status.clear();
            return 0;
        });
        testsupport::Scratch dir("axion_replug");
        const std::filesystem::path port = dir / "ttyUSB0";
        const auto plugIn = [&] {
            const std::filesystem::path tmp = dir / "next";
            std::filesystem::create_symlink(ctl.ptyPath(), tmp);
            std::filesystem::rename(tmp, port);
        };
        plugIn();
        interface_LinkOptions o;
        o.listPorts = [port] { return std::vector<platform::SerialPortInfo>{{port.string(), std::string("FTDI")}}; };
        o.serialReadTimeout = o.tcpTimeout = 300ms;
        o.socketPause = 1ms;
        ASSERT_NO_FATAL_FAILURE(useLink(o, serial));
        ctl.setInputRegisters(0, testsupport::TextRegisters(record("98.0"), axion_RESULT_RECORD_REGISTERS));
        ctl.clearRequests();
        start();
        const auto status = [&] { return view.read([&] { return view.status; }); };
        ASSERT_TRUE(eventually([&] { return ctl.requestCount() >= 6; }));

        // Unplugged, the name goes first: the pseudo-terminal's own name may be given to another
        // one meanwhile (another test's), which a reopening must never find.
        std::filesystem::remove(port);
        ctl.stop();
        ASSERT_TRUE(eventually([&] { return status().rfind("Vortel " + word + " connection lost at ", 0) == 0; }))
            << status();
        std::this_thread::sleep_for(300ms);
        ctl.setInputRegisters(0, testsupport::TextRegisters(record("99.5"), axion_RESULT_RECORD_REGISTERS));
        ctl.start();
        plugIn();
        EXPECT_TRUE(eventually([&] { return lines().size() == 1; }, 5s)) << status();
        EXPECT_TRUE(eventually([&] { return status().rfind("Vortel " + word + " connection was lost between ", 0) == 0; }))
            << status();
        EXPECT_FALSE(worker.done());
    }
}

TEST_F(Polling, AnErrorThatEndsThePollingIsShownOnTheStatusLine) {
    ctl.setInputRegisters(0, testsupport::TextRegisters(record("98"), axion_RESULT_RECORD_REGISTERS));
    view.failOnLog = true;
    start();
    ASSERT_TRUE(eventually([&] { return resultReads() >= 2; }));   // "98" is the reference
    ctl.setInputRegisters(0, testsupport::TextRegisters(record("99"), axion_RESULT_RECORD_REGISTERS));
    ASSERT_TRUE(eventually([&] { return worker.done(); }));
    const std::string status = view.read([&] { return view.status; });
    EXPECT_EQ(status, axion_pollingStoppedText("log widget gone"));
    EXPECT_FALSE(view.destroyed);   // the window stays, and closes as usual
}

TEST_F(Polling, AFailedStartShowsItsBoxResetsTheRecordAndClosesTheLink) {
    const struct {
        const char* name;
        std::string version;
        int unit;
        std::string textStart;
    } cases[] = {
        // The padding NULs stay out of the box; the blanks are the controller's own characters.
        {"incompatible version", "01.02.07  ", UTILITY_UNIT_CNM, "ZEM-QX controller version (01.02.07  ) is incompatible"},
        {"incompatible version padded with NULs", std::string("02.01.07\0\0", 10), UTILITY_UNIT_CNM,
         "ZEM-QX controller version (02.01.07) is incompatible"},
        {"unit N.m", "01.00.07  ", 4, "Failed to get Measurement Units Data from controller.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.boxes.clear();
        view.destroyed = false;
        recordReset = false;
        ASSERT_TRUE(link->scanEthSocket());
        ctl.setInputRegisters(688, testsupport::TextRegisters(c.version, 5));
        ctl.setHoldingRegisters(axion_UNIT_REGISTER, {static_cast<std::uint16_t>(c.unit)});
        start();
        ASSERT_TRUE(eventually([&] { return worker.done(); }));
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].title, "Communication Error");
        EXPECT_EQ(view.boxes[0].text.rfind(c.textStart, 0), 0u) << view.boxes[0].text;
        EXPECT_TRUE(view.destroyed);
        EXPECT_TRUE(recordReset);
        EXPECT_FALSE(link->checkInterfaceStatus());
    }
    EXPECT_EQ(unitStored, 4);   // the code read stays in the settings record
}

} // namespace
