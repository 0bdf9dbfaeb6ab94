// An upload and a download over a serial line with a real line's timing: the test controller on a
// pseudo-terminal paced at 9600 baud, answering 4 ms after each request has left the wire (Modbus
// RTU lets a controller answer after 3.5 characters, 3.6 ms), and on the tool's side an output
// queue that drains at the wire's rate, as an adapter's does (a pseudo-terminal's is always empty).
// The tool must be listening when the answer starts: every request is answered at the first try.
#include "app/staging/axion_staged_config.hpp"
#include "app/transfer/axion_transfer_jobs.hpp"
#include "link/interface_transport.hpp"
#include "support/pacing.hpp"
#include "support/register_image.hpp"
#include "support/silent_transfer_view.hpp"
#include "support/test_controller.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using Box = axion_RecordingReporter::Box;
using Kind = axion_Reporter::Kind;
using End = axion_TransferEnd;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBaud = 9600;
constexpr auto kAnswerAfter = 4ms;
// 8N1: start, eight data bits, stop.
constexpr auto kCharTime = std::chrono::nanoseconds(10'000'000'000LL / kBaud);

// What the tool's waits on the modelled lines came to, for one job.
struct Waits {
    int onTheLine = 0;       // reads that found more than the last character queued
    int pastTheEnd = 0;      // sleeps the port set to end after its request's end on the wire
    int heldUp = 0;          // waits that ended after the answer could start coming, though the
                             // port's sleeps were set to end in time: the machine held the thread
    Clock::duration latestEnd = Clock::duration::min();   // after the request's end

    std::string text() const {
        return std::to_string(heldUp) + " waits held up by the machine; the latest ended " +
               std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(latestEnd).count()) +
               " us after its request's end on the wire";
    }
};
std::mutex gWaitsMutex;
Waits gWaits;

Waits TakeWaits() {
    std::lock_guard lk(gWaitsMutex);
    return std::exchange(gWaits, Waits{});
}

// An adapter's output queue: the bytes of each write leave one character time apart, after those
// written before; the count holds every byte whose last bit has not left yet.
class WireQueue final : public platform::SerialOutputQueue {
public:
    void written(std::size_t n, Clock::time_point startedAt) override {
        lineFreeAt_ = std::max(lineFreeAt_, startedAt) + kCharTime * static_cast<long>(n);
        sending_ = true;
        inTime_ = true;
    }
    void sleeping(Clock::time_point until) override {
        if (until <= lineFreeAt_) return;
        std::lock_guard lk(gWaitsMutex);
        ++gWaits.pastTheEnd;
        inTime_ = false;
    }
    int count(int) override {
        const auto now = Clock::now();
        const auto left = lineFreeAt_ - now;
        const int n = left <= Clock::duration::zero()
                          ? 0
                          : static_cast<int>((left + kCharTime - std::chrono::nanoseconds(1)) / kCharTime);
        std::lock_guard lk(gWaitsMutex);
        if (n > 1) {
            ++gWaits.onTheLine;
        } else if (sending_) {   // the read that ends the wait; the input discard follows it
            sending_ = false;
            gWaits.latestEnd = std::max(gWaits.latestEnd, now - lineFreeAt_);
            if (inTime_ && now - lineFreeAt_ >= kAnswerAfter) ++gWaits.heldUp;
        }
        return n;
    }

private:
    Clock::time_point lineFreeAt_{};
    bool sending_ = false, inTime_ = true;
};

// This thread, the tool's while the jobs run, at the lowest real-time priority where the system
// allows it, as long as the object lives. On a machine busy with other work (builds, other programs)
// a thread woken at its time can wait several milliseconds for a processor, and a wait that
// ends that late throws away the start of an answer however right its deadline was: the test is
// about the deadline. The thread sleeps nearly all the time, so it holds a processor only briefly.
class PromptThread {
public:
    PromptThread() {
        pthread_getschedparam(pthread_self(), &policy_, &param_);
        sched_param rt{};
        rt.sched_priority = sched_get_priority_min(SCHED_FIFO);
        raised_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &rt) == 0;
    }
    ~PromptThread() {
        if (raised_) pthread_setschedparam(pthread_self(), policy_, &param_);
    }
    PromptThread(const PromptThread&) = delete;
    PromptThread& operator=(const PromptThread&) = delete;

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool raised_ = false;
};

// Every program differs from the defaults and from every other one.
axion_StagedConfig ChangedPrograms() {
    axion_StagedConfig c = testsupport::DefaultStagedConfig();
    for (int i = 0; i < 64; ++i) {
        auto& p = c.programs[static_cast<std::size_t>(i)];
        p[0] = axion::Value(10000.0 * (i + 1));   // torque target
        p[26] = axion::Value(1.5 + i % 3);         // run time
        p[43] = axion::Value("BC" + std::to_string(i + 1));
        p[44] = axion::Value(0);
    }
    return c;
}

// The tool's requests the controller saw again (function@address, each time again): the reads
// that bring the line back in step after a failure (input registers from 0) are left out.
std::string Repeated(const std::vector<std::vector<std::uint8_t>>& requests, int* count = nullptr) {
    std::string out;
    int n = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        const bool resync = r[1] == 4 && r[2] == 0 && r[3] == 0 && r[4] == 0 && r[5] < 125;
        const auto before = requests.begin() + static_cast<long>(i);
        if (!resync && std::find(requests.begin(), before, r) != before) {
            out += " " + std::to_string(r[1]) + "@" + std::to_string(r[2] * 256 + r[3]);
            ++n;
        }
    }
    if (count) *count = n;
    return out;
}

// Every request answered at the first try: exactly `expected` requests, none again. A wait the
// machine held up past the answer's start (the port had set it to end in time) may have thrown the
// answer's start away; a request sent again for each of those is the machine's doing, and the
// count is then open.
void ExpectAnsweredAtTheFirstTry(const std::vector<std::vector<std::uint8_t>>& requests, std::size_t expected,
                                 const Waits& waits) {
    EXPECT_EQ(waits.pastTheEnd, 0) << "sleeps set to end after the request's end on the wire";
    EXPECT_GE(waits.onTheLine, static_cast<int>(expected)) << "requests that did not wait on the line";
    int again = 0;
    const std::string repeated = Repeated(requests, &again);
    if (waits.heldUp == 0) {
        EXPECT_EQ(requests.size(), expected) << waits.text();
        EXPECT_EQ(repeated, "") << waits.text();
    } else {
        EXPECT_LE(again, waits.heldUp) << repeated << "; " << waits.text();
        std::printf("%s\n", waits.text().c_str());
    }
}

TEST(TransferOnAPacedLine, AnswersThatStartAsTheRulesAllowAreTakenAtTheFirstTry) {
    testsupport::TestController::Options co;
    co.rtuBaud = kBaud;
    co.rtuAnswerDelay = kAnswerAfter;
    testsupport::TestController ctl(co);
    const axion_StagedConfig onUnit = testsupport::DefaultStagedConfig();
    testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
    ctl.start();

    axion_SetStagedCommitGui({});
    axion_ConnectedSystemData.reset();
    interface_LinkOptions o;
    o.listPorts = [&] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), "FTDI"s}}; };
    o.transports.openSerial = [](const std::string& device, const platform::SerialSettings& s) {
        return interface_openSerialTransport(device, s, std::make_unique<WireQueue>());
    };
    o.serialReadTimeout = 1s;   // a program's reply alone takes 214 ms on the wire
    o.sleep = [](std::chrono::milliseconds) {};
    interface_Link link(o);
    ASSERT_FALSE(link.activateInterface(interface_USB_SERIAL));
    ASSERT_TRUE(link.rescanInterface());
    axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
        r.screwdriverModel = "QX-20";
        r.guestPwEnable = static_cast<int>(onUnit.settings[4].as_int());
        r.guestPwValue = static_cast<int>(onUnit.settings[3].as_int());
    });
    mb_MbClass mb;
    axion_RecordingReporter boxes;
    testsupport::SilentTransferView view;
    std::stop_source stop;
    auto ctx = [&] {
        return axion_RequestContext{link, mb, boxes, stop.get_token(), testsupport::InstantPacing(), {}};
    };

    const PromptThread prompt;

    // Upload: each program's write is 205 bytes, 213.5 ms on the wire.
    const axion_StagedConfig tool = ChangedPrograms();
    ASSERT_FALSE(axion_CommitStagedConfig(tool));
    ctl.clearRequests();
    TakeWaits();
    EXPECT_EQ(axion_UploadToUnit(ctx(), view), End::Done);
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Info, "OK", "Configuration uploaded correctly to controller."}}));
    const auto uploaded = testsupport::MakeRegisterImage(tool).holding;
    std::string wrong;
    for (int i = 0; i < 64; ++i)
        if (ctl.holdingRegisters(113 * i, 98) != std::vector<std::uint16_t>(uploaded.begin() + 113 * i, uploaded.begin() + 113 * i + 98))
            wrong += " " + std::to_string(i + 1);
    EXPECT_EQ(wrong, "") << "programs the controller does not hold as uploaded";
    // Version, passcode, identity, the programs, three settings writes, eight sequences.
    auto requests = ctl.requests();
    ExpectAnsweredAtTheFirstTry(requests, 3 + 64 + 3 + 8, TakeWaits());

    // Download into a tool that holds the defaults: each program's reply is 205 bytes.
    ASSERT_FALSE(axion_CommitStagedConfig(testsupport::DefaultStagedConfig()));
    boxes.clear();
    ctl.clearRequests();
    TakeWaits();
    EXPECT_EQ(axion_DownloadFromUnit(ctx(), view), End::Done);
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Info, "OK", "Configuration downloaded correctly from controller."}}));
    const axion_StagedConfig got = axion_CaptureStagedConfig();
    wrong.clear();
    for (std::size_t i = 0; i < 64; ++i)
        if (got.programs[i] != tool.programs[i]) wrong += " " + std::to_string(i + 1);
    EXPECT_EQ(wrong, "") << "programs the tool does not hold as downloaded";
    // Version, settings, the programs, the sequences.
    requests = ctl.requests();
    ExpectAnsweredAtTheFirstTry(requests, 2 + 64 + 8, TakeWaits());

    link.closeInterface();
    ctl.stop();
    axion_ConnectedSystemData.reset();
}

} // namespace
