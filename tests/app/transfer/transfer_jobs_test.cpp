// The upload and download jobs against the test controller, over TCP and RTU: the register image
// an upload leaves, a download's round trip through the stores in every torque unit, and every
// exit with its box, the record and the link as they are left.
#include "app/staging/axion_staged_config.hpp"
#include "app/transfer/axion_transfer_jobs.hpp"
#include "foundation/worker.hpp"
#include "programs/progs_store.hpp"
#include "settings/opts.hpp"
#include "support/pacing.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using Fault = testsupport::TestController::Fault;
using Box = axion_RecordingReporter::Box;
using Kind = axion_Reporter::Kind;
using End = axion_TransferEnd;
using Regs = std::vector<std::uint16_t>;

namespace {

constexpr Fault kNone = Fault::Delay;   // a reply as it should be, among faulty ones
constexpr int kAreaEnd = 7278 + 48 * 8;  // past the last sequence block
const std::string kLost = "Connection interrupted, please check your connection.\nExiting now.";

class RecordingView : public axion_TransferView {
public:
    void progress(int v) override {
        bar.push_back(v);
        if (onProgress) onProgress(v);
    }
    void showVersion(const std::string& v) override { calls.push_back("version " + v); }
    void showIdentity(const axion_ScrewdriverIdentity& id) override { calls.push_back("identity " + id.model); }
    void fitProgramLimits() override {
        calls.push_back("limits");
        if (failLimits) throw std::runtime_error("limits failed");
    }
    ShownSave saveShownProgram() override {
        calls.push_back("save");
        if (failSave) throw std::runtime_error("page gone");
        return shownSave;
    }
    void reloadShownProgram() override { calls.push_back("reload"); }
    std::vector<int> socketDuplicates(const axion_StagedConfig&) override { return sockets; }
    std::vector<int> barcodeDuplicates(const axion_StagedConfig&) override { return barcodes; }
    void closeProgress() override { closed = true; }

    std::vector<int> bar;
    std::vector<std::string> calls;
    std::function<void(int)> onProgress;
    ShownSave shownSave{1, std::nullopt, std::nullopt};
    std::vector<int> sockets, barcodes;
    bool failLimits = false, failSave = false;
    bool closed = false;
};

// A configuration that differs from the defaults in every kind of field.
axion_StagedConfig ChangedConfig(int unit) {
    axion_StagedConfig c = testsupport::DefaultStagedConfig();
    for (int i = 0; i < 64; ++i) {
        auto& p = c.programs[static_cast<std::size_t>(i)];
        p[0] = axion::Value(10000.0 * (i + 1));   // torque target
        p[26] = axion::Value(1.5 + i % 3);         // run time
        p[14] = axion::Value(i % 2);               // ramp switch
        p[43] = axion::Value("BC" + std::to_string(i + 1));
        p[44] = axion::Value(0);
        p[48] = axion::Value(i % 5);               // running-torque mode
    }
    c.settings[1] = axion::Value(2);    // language
    c.settings[2] = axion::Value(0);    // time mode: a download always sets it to 0
    c.settings[3] = axion::Value(4321); // passcode
    c.settings[4] = axion::Value(1);
    c.settings[16] = axion::Value(3);   // sequence D
    c.settings[17] = axion::Value(12);
    c.settings[19] = axion::Value(1);   // screw mode Sequence
    axion_SetStagedUnit(c, unit);
    for (int k = 0; k < 8; ++k) {
        auto& q = c.sequences[static_cast<std::size_t>(k)];
        q.seqBarCode = "SEQ" + std::to_string(k);
        for (int s = 0; s < 16; ++s) {
            q.prgSeqs[static_cast<std::size_t>(s)] = s < 3 + k ? (k * 7 + s) % 64 + 1 : 0;
            q.enable[static_cast<std::size_t>(s)] = s < 3 + k;
            q.prgSeqsLinks[static_cast<std::size_t>(s)] = s % 3;
            q.prgSeqsLinkTime[static_cast<std::size_t>(s)] = 3 + s * 5;
        }
    }
    return c;
}

class TransferJobs : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        axion_SetStagedCommitGui({});
        ASSERT_FALSE(axion_CommitStagedConfig(testsupport::DefaultStagedConfig()));
        axion_ConnectedSystemData.reset();
    }
    void TearDown() override {
        ctl.stop();
        axion_ConnectedSystemData.reset();
    }

    bool rtu() const { return GetParam() == interface_USB_SERIAL; }

    // The controller holds `onUnit`; the tool is connected to it as a scan would leave it.
    void start(const axion_StagedConfig& onUnit, const testsupport::ControllerIdentity& id = {}) {
        testsupport::MakeRegisterImage(onUnit, id).loadInto(ctl);
        ctl.start();
        interface_LinkOptions o;
        o.listPorts = [this] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), "FTDI"s}}; };
        o.serialReadTimeout = 200ms;
        o.tcpTimeout = 200ms;
        o.lateReplyWindow = lateReplyWindow;
        o.sleep = [](std::chrono::milliseconds) {};
        link = std::make_unique<interface_Link>(o);
        link->setEthAddress("127.0.0.1", ctl.tcpPort());
        open();
        axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
            r.screwdriverModel = "QX-20";
            r.guestPwEnable = static_cast<int>(onUnit.settings[4].as_int());
            r.guestPwValue = static_cast<int>(onUnit.settings[3].as_int());
        });
        ctl.clearRequests();
    }

    // The controller holds the defaults and the tool a changed configuration with the
    // controller's passcode. Returns the area as an upload of it leaves it: exactly the tool's
    // image, except register 7244 (screw mode Sequence writes 7243 only) and 7232.
    Regs startUpload() {
        const axion_StagedConfig onUnit = testsupport::DefaultStagedConfig();
        axion_StagedConfig tool = ChangedConfig(2);
        tool.settings[3] = onUnit.settings[3];
        tool.settings[4] = onUnit.settings[4];
        start(onUnit);
        EXPECT_FALSE(axion_CommitStagedConfig(tool));
        const Regs before = area();
        Regs expected = testsupport::MakeRegisterImage(tool).holding;
        expected.resize(kAreaEnd);
        expected[7244] = before[7244];
        expected[7232] = before[7232];
        return expected;
    }

    // The selected side opened, as a scan leaves it.
    void open() {
        ASSERT_FALSE(link->activateInterface(GetParam()));
        ASSERT_TRUE(link->rescanInterface());
        ASSERT_TRUE(link->checkInterfaceStatus());
    }

    axion_RequestContext ctx() {
        return axion_RequestContext{*link, mb, boxes, stop.get_token(), testsupport::InstantPacing(), {}};
    }
    End upload() { return axion_UploadToUnit(ctx(), view); }
    End download() { return axion_DownloadFromUnit(ctx(), view); }
    // Open as far as the tool is concerned: on USB the port stays open after replies timed out.
    bool linkOpen() { return rtu() ? link->serialPortOpen() : link->checkInterfaceStatus(); }
    Regs area() const { return ctl.holdingRegisters(0, kAreaEnd); }

    testsupport::TestController ctl;
    std::chrono::milliseconds lateReplyWindow{0};   // the link's default unless a test sets it
    std::unique_ptr<interface_Link> link;
    mb_MbClass mb;
    axion_RecordingReporter boxes;
    RecordingView view;
    std::stop_source stop;
};

INSTANTIATE_TEST_SUITE_P(Links, TransferJobs, ::testing::Values(interface_ETHERNET, interface_USB_SERIAL),
                         [](const auto& i) { return i.param == interface_ETHERNET ? "Tcp"s : "Rtu"s; });

std::vector<int> OneTo(int n, int from = 1) {
    std::vector<int> v;
    for (int i = from; i <= n; ++i) v.push_back(i);
    return v;
}

TEST_P(TransferJobs, UploadWritesEveryBlockAndTheSettingsInTheirOrder) {
    const Regs expected = startUpload();

    EXPECT_EQ(upload(), End::Done);
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Info, "OK", "Configuration uploaded correctly to controller."}}));
    std::vector<int> bar = OneTo(74, 0);
    EXPECT_EQ(view.bar, bar);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"version 01.00.25\0\0"s, "identity QX-20", "limits", "save", "limits", "reload"}));
    EXPECT_TRUE(view.closed);

    EXPECT_EQ(area(), expected);

    // The three settings writes, in their order, between the programs and the sequences.
    const auto reqs = ctl.requests();
    ASSERT_EQ(reqs.size(), 3u + 64 + 3 + 8);
    auto startOf = [&](const std::vector<std::uint8_t>& f) {
        const std::size_t o = rtu() ? 2 : 8;
        return f[o] * 256 + f[o + 1];
    };
    EXPECT_EQ(startOf(reqs[67]), 7245);
    EXPECT_EQ(startOf(reqs[68]), 7243);
    EXPECT_EQ(startOf(reqs[69]), 7233);
    EXPECT_EQ(ctl.holdingRegisters(7243, 1)[0], 4);
    EXPECT_TRUE(link->checkInterfaceStatus());
    EXPECT_TRUE(axion_ConnectedSystemData.connected());
}

// A download into a fresh tool restores every store: uploading it again writes the same image.
TEST_P(TransferJobs, DownloadRestoresEveryStoreInEveryTorqueUnit) {
    for (int unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        SetUp();
        const axion_StagedConfig onUnit = ChangedConfig(unit);
        if (unit == 0) start(onUnit);
        else {
            testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
            axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
                r.guestPwEnable = 1;
                r.guestPwValue = 4321;
            });
        }
        boxes.clear();
        view.bar.clear();
        EXPECT_EQ(download(), End::Done);
        EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Info, "OK", "Configuration downloaded correctly from controller."}}));
        EXPECT_EQ(view.bar, OneTo(73, 0));
        EXPECT_EQ(progs_TorqueLimitInd.load(), unit);
        const axion_StagedConfig got = axion_CaptureStagedConfig();
        EXPECT_EQ(got.sequences, onUnit.sequences);
        EXPECT_EQ(got.programs[4][43], axion::Value("BC5"s));

        // Wipe what the upload writes, then upload what was downloaded.
        const Regs image = area();
        ctl.setHoldingRegisters(0, Regs(7232, 0));
        ctl.setHoldingRegisters(7278, Regs(48 * 8, 0));
        ctl.setHoldingRegisters(7243, Regs{0, 0, 0, 0, 0});
        EXPECT_EQ(upload(), End::Done);
        Regs expected = image;
        expected[7244] = 0;
        EXPECT_EQ(area(), expected);
    }
}

struct ExitCase {
    const char* name;
    std::vector<Fault> faults;   // version, passcode, identity, then the writes or reads
    End end;
    Box box;
    bool recordEmptied;
    bool linkOpen;
    // Blocks the controller holds afterwards (programs, then sequences); a block answered with an
    // exception was taken all the same.
    int written;
};

std::vector<Fault> Then(int none, std::vector<Fault> f) {
    std::vector<Fault> v(static_cast<std::size_t>(none), kNone);
    v.insert(v.end(), f.begin(), f.end());
    return v;
}
std::vector<Fault> Times(int n, Fault f) { return std::vector<Fault>(static_cast<std::size_t>(n), f); }

TEST_P(TransferJobs, EveryUploadExitGivesItsBoxAndLeavesRecordAndLinkAsItSays) {
    const Fault lost = rtu() ? Fault::Drop : Fault::Close;
    const Box lostBox{Kind::Error, "Communication Error", kLost};
    const std::vector<ExitCase> cases = {
        {"passcode: send failed", Then(1, {lost}), End::ConnectionLost, lostBox, true, false, 0},
        {"passcode: four bad replies", Then(1, Times(4, Fault::Exception)), End::PasscodeFailed,
         {Kind::Error, "Communication Error", "Failed to get Controller Data.\nPlease check your connection."}, true, false, 0},
        {"identity: four bad replies", Then(2, Times(4, Fault::Exception)), End::IdentityFailed,
         {Kind::Error, "Communication Error", "Failed to get Screwdriver Data.\nScan again or try a different interface."},
         true, true, 0},
        {"program 10: four bad replies", Then(3 + 9, Times(4, Fault::Exception)), End::ProgramFailed,
         {Kind::Error, "Comunication Error", "Failed To Write Program 10"}, false, false, 10},
        {"program 10: the fourth reply good", Then(3 + 9, Times(3, Fault::Exception)), End::Done,
         {Kind::Info, "OK", "Configuration uploaded correctly to controller."}, false, true, 72},
        {"first settings write bad", Then(3 + 64, {Fault::Exception}), End::SettingsFailed,
         {Kind::Error, "Comunication Error", "Failed To Write Options"}, false, false, 64},
        {"third settings write exhausted", Then(3 + 64 + 2, Times(4, Fault::Exception)), End::SettingsFailed,
         {Kind::Error, "Comunication Error", "Failed To Write Options"}, false, false, 64},
        {"sequence C: four bad replies", Then(3 + 64 + 3 + 2, Times(4, Fault::Exception)), End::SequencesFailed,
         {Kind::Error, "Comunication Error", "Failed To Write Sequences"}, false, false, 67},
    };
    const axion_StagedConfig onUnit = testsupport::DefaultStagedConfig();
    start(onUnit);
    axion_StagedConfig tool = ChangedConfig(0);
    tool.settings[3] = onUnit.settings[3];
    tool.settings[4] = onUnit.settings[4];
    ASSERT_FALSE(axion_CommitStagedConfig(tool));
    const Regs toolImage = testsupport::MakeRegisterImage(tool).holding;
    const auto record = axion_ConnectedSystemData.snapshot();
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (rtu() && c.end == End::ConnectionLost) continue;   // a pseudo-terminal does not fail a send
        testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
        axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) { r = record; });
        if (!link->checkInterfaceStatus()) open();
        boxes.clear();
        ctl.clearFaults();
        for (Fault f : c.faults) ctl.pushFault(f);
        EXPECT_EQ(upload(), c.end);
        const auto shown = boxes.boxes();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.box);
        EXPECT_EQ(axion_ConnectedSystemData.connected(), !c.recordEmptied);
        EXPECT_EQ(linkOpen(), c.linkOpen);
        int written = 0;
        for (int i = 0; i < 64; ++i)
            written += ctl.holdingRegisters(113 * i, 98) == Regs(toolImage.begin() + 113 * i, toolImage.begin() + 113 * i + 98);
        for (int k = 0; k < 8; ++k)
            written += ctl.holdingRegisters(7278 + 48 * k, 32) ==
                       Regs(toolImage.begin() + 7278 + 48 * k, toolImage.begin() + 7278 + 48 * k + 32);
        EXPECT_EQ(written, c.written);
    }
}

// A controller that sends a copy of one reply in ten shortly after it (35 ms on Ethernet, where it
// answers in 30 ms, so the copy meets the next request; 240 ms on the serial line) and refuses
// every fifth write with exception 4, storing nothing. The uploads run at the pace of the real
// pauses. A copy taken for a later write's reply must never count as that write stored: every
// program an upload went past is stored, and it says "uploaded correctly" only when the whole
// configuration is; otherwise it ends with an error box.
TEST_P(TransferJobs, AnUploadNeverGoesPastAWriteThatWasRefused) {
    const Regs expected = startUpload();
    const axion_StagedConfig onUnit = testsupport::DefaultStagedConfig();
    const auto record = axion_ConnectedSystemData.snapshot();

    testsupport::TestController::SteadyFaults faults;
    faults.copyEvery = 10;
    faults.copyAfter = rtu() ? 240ms : 35ms;
    faults.refuseWriteEvery = 5;
    ctl.setSteadyFaults(faults);
    if (!rtu()) ctl.setReplyDelay(30ms);
    int pastThePrograms = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("upload " + std::to_string(round + 1));
        testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
        axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) { r = record; });
        if (!link->checkInterfaceStatus()) open();
        boxes.clear();
        const End end = axion_UploadToUnit(axion_RequestContext{*link, mb, boxes, stop.get_token(), {}, {}}, view);
        const auto shown = boxes.boxes();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().kind, end == End::Done ? Kind::Info : Kind::Error) << shown.back().text;
        int passed = 0;   // programs the upload went past
        if (end == End::Done || end == End::SettingsFailed || end == End::SequencesFailed) {
            passed = 64;
            ++pastThePrograms;
        } else if (end == End::ProgramFailed) {
            passed = std::stoi(shown.back().text.substr(shown.back().text.rfind(' ') + 1)) - 1;
        }
        const Regs got = area();
        std::string missing;
        for (int i = 0; i < passed; ++i)
            if (!std::equal(got.begin() + 113 * i, got.begin() + 113 * i + 98, expected.begin() + 113 * i))
                missing += " " + std::to_string(i + 1);
        EXPECT_EQ(missing, "") << "programs taken as stored but not stored";
        if (end == End::Done) {
            EXPECT_TRUE(got == expected);
        }
    }
    EXPECT_GT(pastThePrograms, 0);
}

TEST_P(TransferJobs, UploadStopsBeforeAnyWriteOnAChangedPasscodeAnOtherScrewdriverOrAnInvalidShownProgram) {
    axion_StagedConfig onUnit = testsupport::DefaultStagedConfig();
    onUnit.settings[3] = axion::Value(77);
    testsupport::ControllerIdentity id;
    id.model = "ZX-20";
    start(onUnit, id);
    axion_ConnectedSystemData.update([](axion_ConnectionRecord& r) { r.guestPwValue = 78; });
    EXPECT_EQ(upload(), End::PasscodeChanged);
    EXPECT_EQ(boxes.boxes().back(), (Box{Kind::Error, "Passcode Lock", "Incorrect passcode, cannot proceed with the upload."}));
    EXPECT_FALSE(link->checkInterfaceStatus());
    EXPECT_FALSE(axion_ConnectedSystemData.connected());

    open();
    axion_ConnectedSystemData.update([](axion_ConnectionRecord& r) { r.guestPwEnable = 0; r.guestPwValue = 77; });
    EXPECT_EQ(upload(), End::IdentityFailed);
    EXPECT_EQ(boxes.boxes().back().text, "Failed to get Screwdriver Data.\nScan again or try a different interface.");
    EXPECT_TRUE(link->checkInterfaceStatus());

    testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
    axion_ConnectedSystemData.update([](axion_ConnectionRecord& r) { r.guestPwEnable = 0; r.guestPwValue = 77; });
    view.shownSave = {7, "   Ramp"s, std::nullopt};
    ctl.clearRequests();
    EXPECT_EQ(upload(), End::ShownInvalid);
    EXPECT_EQ(boxes.boxes().back(), (Box{Kind::Error, "Error", "Invalid value for \"    Ramp\", program: 7"}));
    EXPECT_EQ(ctl.requestCount(), 3u);   // version, passcode, identity

    // A value that does not fit its field is refused with nothing written, never wrapped.
    view.shownSave = {1, std::nullopt, std::nullopt};
    auto cfg = axion_CaptureStagedConfig();
    cfg.programs[20][10] = axion::Value(70000);   // downshift angle: one register
    progs_Program(21).setValuesArray(cfg.programs[20]);
    ctl.clearRequests();
    EXPECT_EQ(upload(), End::ValueRefused);
    EXPECT_EQ(ctl.requestCount(), 3u);
    EXPECT_NE(boxes.boxes().back().text.find("Program 21"), std::string::npos);
}

TEST_P(TransferJobs, VersionRefusedEmptiesTheRecordBeforeItsBoxAndClosesTheLink) {
    testsupport::ControllerIdentity id;
    id.fwVersion = "01.01.25\0\0"s;
    start(testsupport::DefaultStagedConfig(), id);
    std::optional<bool> connectedAtBox;
    boxes.onShow = [&](const Box&) { connectedAtBox = axion_ConnectedSystemData.connected(); };
    for (bool up : {true, false}) {
        open();
        axion_ConnectedSystemData.update([](axion_ConnectionRecord& r) { r.guestPwEnable = 0; });
        EXPECT_EQ(up ? upload() : download(), End::VersionRefused);
        EXPECT_EQ(boxes.boxes().back(),
                  (Box{Kind::Error, "Communication Error", axion_FwVersionErrorText("01.01.25\0\0"s, AXION_VERSIONS_STRING)}));
        EXPECT_EQ(connectedAtBox, false);
        EXPECT_FALSE(link->checkInterfaceStatus());
    }
}

TEST_P(TransferJobs, AFailedOrRefusedDownloadLeavesEveryStoreAsItWas) {
    const Fault lost = rtu() ? Fault::Drop : Fault::Close;
    struct Case {
        const char* name;
        std::vector<Fault> faults;   // version, settings, programs, sequences
        std::function<void(testsupport::TestController&)> image;
        End end;
        Box box;
        bool linkOpen;
    };
    const std::vector<Case> cases = {
        {"settings: four bad replies", Then(1, Times(4, Fault::Exception)), {}, End::SettingsFailed,
         {Kind::Error, "Comunication Error", "Failed to get General Settings data.\nExiting Now."}, false},
        {"program 5: five bad replies", Then(2 + 4, Times(5, Fault::Exception)), {}, End::ProgramFailed,
         {Kind::Error, "Comunication Error", "Failed to get Program Data 5.\nExiting Now"}, false},
        {"sequences: four bad replies over the phase", Then(66, {Fault::Exception, kNone, Fault::Exception, Fault::Exception,
                                                                 kNone, Fault::Exception}),
         {}, End::SequencesFailed, {Kind::Error, "Comunication Error", "Failed to get Sequences data.\nExiting Now."}, false},
        {"connection lost", Then(10, Times(4, lost)), {}, End::ConnectionLost, {Kind::Error, "Comunication Error", kLost}, false},
        {"language outside its options", {}, [](auto& c) { c.setHoldingRegisters(7233, {9}); }, End::ValueRefused, {}, true},
        {"transition code outside its table", {}, [](auto& c) { c.setHoldingRegisters(7278 + 48 * 3 + 16, {0x0700}); },
         End::ValueRefused, {}, true},
        {"running-torque mode pair of no mode", {}, [](auto& c) { c.setHoldingRegisters(113 * 7 + 88, {3, 0}); },
         End::ValueRefused, {}, true},
    };
    start(ChangedConfig(1));
    const axion_StagedConfig fresh = axion_CaptureStagedConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (rtu() && c.end == End::ConnectionLost) continue;   // a pseudo-terminal does not fail a send
        testsupport::MakeRegisterImage(ChangedConfig(1)).loadInto(ctl);
        if (c.image) c.image(ctl);
        if (!link->checkInterfaceStatus()) open();
        boxes.clear();
        ctl.clearFaults();
        for (Fault f : c.faults) ctl.pushFault(f);
        EXPECT_EQ(download(), c.end);
        ASSERT_FALSE(boxes.boxes().empty());
        if (c.end == End::ValueRefused)
            EXPECT_EQ(boxes.boxes().back().title, "Error");
        else
            EXPECT_EQ(boxes.boxes().back(), c.box);
        EXPECT_EQ(linkOpen(), c.linkOpen);
        EXPECT_TRUE(axion_ConnectedSystemData.connected());
        const axion_StagedConfig now = axion_CaptureStagedConfig();
        EXPECT_EQ(now.programs, fresh.programs);
        EXPECT_EQ(now.settings, fresh.settings);
        EXPECT_EQ(now.sequences, fresh.sequences);
    }
}

TEST_P(TransferJobs, DownloadRetriesAndClosingChecks) {
    axion_StagedConfig onUnit = ChangedConfig(0);
    start(onUnit);
    // Program 5 answered well at its fifth read; one bad sequence reply: read again.
    for (Fault f : Then(2 + 4, Times(4, Fault::Exception))) ctl.pushFault(f);
    view.barcodes = {3, 7};
    EXPECT_EQ(download(), End::Done);
    EXPECT_EQ(view.bar, OneTo(73, 0));
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Warning, "Error",
                                                "Warning: Programs 3, 7 have the same barcode set.\nAn invalid "
                                                "configuration has been downloaded."}}));
    EXPECT_TRUE(view.closed);

    // A step whose program byte is 0 is out of use, whatever the store said.
    seqs_SequenceValues q = axion_CaptureStagedConfig().sequences[0];
    q.enable.fill(true);
    seqs_Sequences[0].assign(q);
    view.barcodes.clear();
    boxes.clear();
    ctl.pushFault(kNone);
    ctl.pushFault(kNone);
    EXPECT_EQ(download(), End::Done);
    const seqs_SequenceValues got = axion_CaptureStagedConfig().sequences[0];
    for (int s = 0; s < 16; ++s) EXPECT_EQ(got.enable[static_cast<std::size_t>(s)], got.prgSeqs[static_cast<std::size_t>(s)] != 0);
    EXPECT_EQ(got.seqBarCode, "SEQ0");

    // A remote sequence selection in screw mode Program: switched off in the tool (not in the
    // controller) within the download's one commit, the warning, and no OK box.
    axion_StagedConfig invalid = onUnit;
    invalid.settings[7] = axion::Value(1);
    invalid.settings[19] = axion::Value(0);
    testsupport::MakeRegisterImage(invalid).loadInto(ctl);
    std::vector<bool> validAtCommit;
    axion_SetStagedCommitGui({[](const std::function<void()>& fn) { fn(); },
                              [&] { validAtCommit.push_back(opts_Options.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode()); }});
    boxes.clear();
    EXPECT_EQ(download(), End::Done);
    EXPECT_EQ(validAtCommit, std::vector<bool>{true});
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Warning");
    EXPECT_EQ(boxes.boxes()[0].text.rfind("Warning: Invalid REMOTE PRG - REMOTE SEQ - ZOCKBOX - BARCODE combination downloaded.\n", 0), 0u);
    EXPECT_TRUE(opts_Options.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode());
    EXPECT_EQ(ctl.holdingRegisters(7239, 1)[0], 1);

    // Shared bar codes speak first: the combination then stays as downloaded.
    view.barcodes = {3, 7};
    validAtCommit.clear();
    boxes.clear();
    EXPECT_EQ(download(), End::Done);
    EXPECT_EQ(validAtCommit, std::vector<bool>{false});
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Error");
    EXPECT_FALSE(opts_Options.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode());
    axion_SetStagedCommitGui({});
}

// Byte `at` (0 to 63) of sequence block `k` in the controller's registers (two bytes a register,
// the first in the high byte).
void SetSequenceByte(testsupport::TestController& c, int k, int at, std::uint8_t v) {
    const int reg = 7278 + 48 * k + at / 2;
    std::uint16_t r = c.holdingRegisters(reg, 1)[0];
    r = at % 2 == 0 ? static_cast<std::uint16_t>((r & 0x00FF) | (v << 8)) : static_cast<std::uint16_t>((r & 0xFF00) | v);
    c.setHoldingRegisters(reg, {r});
}

// A controller keeps anything in the time of a step out of use (0 here): the download takes it as
// 0.3 s. A step in use whose time the controller cannot run is refused, naming it.
TEST_P(TransferJobs, StepTimesOutsideTheirRangeCountOnlyForStepsInUse) {
    const axion_StagedConfig onUnit = ChangedConfig(0);
    start(onUnit);
    for (int k = 0; k < 8; ++k)
        for (int s = 3 + k; s < 16; ++s) SetSequenceByte(ctl, k, 48 + s, 0);
    EXPECT_EQ(download(), End::Done);
    const axion_StagedConfig got = axion_CaptureStagedConfig();
    for (int k = 0; k < 8; ++k)
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ(got.sequences[static_cast<std::size_t>(k)].prgSeqsLinkTime[static_cast<std::size_t>(s)],
                      s < 3 + k ? 3 + s * 5 : 3)
                << "sequence " << k << ", step " << s + 1;

    SetSequenceByte(ctl, 1, 48 + 2, 0);   // sequence B, step 3: in use
    boxes.clear();
    EXPECT_EQ(download(), End::ValueRefused);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("Sequence B, step 3 time: 0.0 s is outside 0.3 to 10.0 s"), std::string::npos)
        << boxes.boxes()[0].text;
    EXPECT_EQ(axion_CaptureStagedConfig().sequences, got.sequences);
}

// One program read's reply comes well after the read gave up: either in turn, the controller
// answering nothing meanwhile (Delay), or on its own time while the later reads are answered at
// once (Late), so it may land in the middle of any later read of the same shape. The link owes
// the reply for as long as this controller may be late (up to 2.5 s past the give-up here). The
// download stores every program's own values or fails with its box; it never reports success with
// another program's values.
TEST_P(TransferJobs, ALateProgramReplyIsNeverStoredAsAnotherProgram) {
    if (!rtu()) GTEST_SKIP() << "a TCP connection is dropped after a time-out: its late reply has nowhere to land";
    const axion_StagedConfig onUnit = ChangedConfig(0);
    lateReplyWindow = 3s;
    start(onUnit);
    ASSERT_EQ(download(), End::Done);
    const auto want = axion_CaptureStagedConfig().programs;
    for (int i = 1; i < 64; ++i) ASSERT_NE(want[static_cast<std::size_t>(i)][0], want[0][0]);
    const auto giveUp = 200ms;   // the read time-out of start()

    for (const Fault how : {Fault::Late, Fault::Delay}) {
        for (const auto past : {600ms, 900ms, 1200ms, 2500ms}) {
            {
                const int program = 20;
                SCOPED_TRACE((how == Fault::Late ? "late "s : "in turn "s) + std::to_string(past.count()) +
                             " ms past the give-up");
                ASSERT_FALSE(axion_CommitStagedConfig(testsupport::DefaultStagedConfig()));
                const auto before = axion_CaptureStagedConfig().programs;
                if (!link->checkInterfaceStatus()) open();
                // The controller first answers what the last case left queued.
                for (int i = 0; i < 20 && !link->exchange(mb, axion_LinkRequest(axion_FwVersionRead())).responseOk; ++i) {
                }
                boxes.clear();
                ctl.clearFaults();
                const auto t0 = std::chrono::steady_clock::now();
                for (Fault f : Then(2 + program - 1, {})) ctl.pushFault(f);
                ctl.pushFault(how, giveUp + past);
                const End end = download();
                const auto got = axion_CaptureStagedConfig().programs;
                const auto shown = boxes.boxes();
                if (end == End::Done) {
                    EXPECT_EQ(shown, (std::vector<Box>{{Kind::Info, "OK", axion_DOWNLOAD_OK_TEXT}}));
                    for (std::size_t i = 0; i < 64; ++i)
                        EXPECT_TRUE(got[i] == want[i]) << "program " << i + 1 << " holds the target "
                                                       << got[i][0].str() << " instead of " << want[i][0].str();
                } else {
                    ASSERT_FALSE(shown.empty());
                    EXPECT_EQ(shown.back().kind, Kind::Error);
                    EXPECT_TRUE(got == before);
                }
                // Let the late reply come and go before the next case.
                std::this_thread::sleep_until(t0 + giveUp + past + 100ms);
            }
        }
    }
}

TEST_P(TransferJobs, AnUnexpectedFailureShowsThatTheTransferFailedAndAStopEndsQuietly) {
    start(testsupport::DefaultStagedConfig());
    view.failSave = true;
    EXPECT_EQ(upload(), End::Failed);
    EXPECT_EQ(boxes.boxes().back().title, "Error");
    EXPECT_EQ(boxes.boxes().back().text.rfind("The upload failed", 0), 0u);
    EXPECT_TRUE(view.closed);

    boxes.clear();
    view.onProgress = [&](int v) {
        if (v == 10) stop.request_stop();
    };
    EXPECT_THROW(download(), axion::Cancelled);
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
