// The UPLOAD and DOWNLOAD buttons of the main window against the test controller over TCP: the
// checks before anything is sent, the progress window while a transfer runs, the page and stores
// after it, and a stop that ends a transfer blocked on a silent controller.
#include "app/staging/axion_staged_config.hpp"
#include "app/staging/axion_staged_page.hpp"
#include "app/transfer/axion_connection.hpp"
#include "app/transfer_gui/axion_transfer_commands.hpp"
#include "link/interface_dict.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"
#include "../window/window_fixture.hpp"

#include <chrono>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// Each test gets a fresh main window wired to a test controller over loopback TCP, with the UPLOAD
// and DOWNLOAD commands installed on it.
class TransferCommands : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The shared connection record is cleared before the window is built and again after the
        // controller stops, so no test starts out connected because of an earlier one.
        axion_ConnectedSystemData.reset();
        onUnit = testsupport::DefaultStagedConfig();
        // The unit's image carries 4321 in settings[3] and 1 in settings[4]; the tests below type
        // 4321 as the passcode that lets the upload go ahead, and anything else is refused.
        onUnit.settings[3] = 4321;
        onUnit.settings[4] = 1;
        // The image is loaded before start so the controller answers with it from its first
        // request.
        testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
        ctl.start();
        axion_MainWindowOptions o;
        // No serial ports are listed, so the link can only be reached over Ethernet.
        o.linkOptions.listPorts = [] { return std::vector<platform::SerialPortInfo>{}; };
        // A 300 ms TCP time-out and do-nothing sleeps keep the scan and any failed wait short.
        o.linkOptions.tcpTimeout = 300ms;
        o.linkOptions.sleep = [](std::chrono::milliseconds) {};
        o.scanSleep = [](std::chrono::milliseconds) {};
        win = axion_BuildMainWindow(std::move(o));
        // The staged commit is bound to this page here and unbound with nullptr in TearDown,
        // before the base fixture destroys the window.
        axion_BindStagedCommitToPage(win->axion_ProgGui.get());
        // Installing the commands is what gives the window its UPLOAD and DOWNLOAD buttons; the
        // first test checks that both exist.
        commands = axion_InstallTransferCommands(*win);
        // The root is shown so the progress window can be made viewable and take the grab that a
        // test checks.
        tk::call({"wm", "deiconify", "."});
        tk::update();
    }
    void TearDown() override {
        // The commands go first, then the binding, then the window; the controller is stopped only
        // after the window that talks to it is gone.
        commands.reset();
        axion_BindStagedCommitToPage(nullptr);
        MainWindowTest::TearDown();
        ctl.stop();
        axion_ConnectedSystemData.reset();
    }

    // Connects as an operator would, through the Ethernet panel and its Scan button; the boxes and
    // request count are cleared afterwards, so tests see only what their own clicks cause.
    void connect() {
        auto& panel = *win->axion_InterfGui;
        panel.selected->set(interface_ETHERNET);
        panel.activateInterface();
        panel.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set("127.0.0.1");
        panel.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->set(ctl.tcpPort());
        tk::update();
        scanWith(*win, panel.btnEthScan);
        ASSERT_TRUE(axion_ConnectedSystemData.connected());
        boxes->clear();
        ctl.clearRequests();
    }

    void waitForTransfer() {
        // Runs the event loop until the worker ends, for at most 20 s; the extra pump handles what
        // the end of the transfer queued, such as the result box and the popup's removal.
        ASSERT_TRUE(gui::pump_until([&] { return !commands->running(); }, 20s));
        gui::pump();
    }

    axion_StagedConfig onUnit;
    testsupport::TestController ctl;
    std::unique_ptr<axion_TransferCommands> commands;
};

TEST_F(TransferCommands, NothingIsSentWithoutAConnectionTheRightPasscodeOrTheOperatorsYes) {
    ASSERT_FALSE(win->axion_BtnUpl.empty());
    ASSERT_FALSE(win->axion_BtnDnwl.empty());
    for (const std::string& b : {win->axion_BtnUpl, win->axion_BtnDnwl}) {
        boxes->clear();
        click(b);
        // Without a connection each button shows the same error box and no progress window is
        // made.
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->title, "Comunication Error");
        EXPECT_EQ(boxes->last()->text, "No controller connected.\nClick 'Scan Now' to connect.");
        EXPECT_TRUE(commands->popup.empty());
    }

    connect();
    // Cancelled, wrong and not a number: refused alike; every time the dialog masked the entry.
    for (std::optional<std::string> typed : {std::optional<std::string>(), std::optional("4322"s), std::optional("43x"s)}) {
        boxes->clear();
        operatorAnswers->push_input(typed);
        click(win->axion_BtnUpl);
        // Each attempt shows two boxes: the passcode prompt and the refusal.
        ASSERT_EQ(boxes->shown().size(), 2u);
        EXPECT_EQ(boxes->shown()[0].title, "Passcode Lock");
        EXPECT_EQ(boxes->shown()[0].text,
                  "The connected controller is passcode protected.\nPlease enter the passcode to proceed:");
        EXPECT_EQ(boxes->shown()[1].text, "Incorrect passcode, cannot proceed with the upload.");
    }
    // One entry per attempt: all three prompts hid what was typed.
    EXPECT_EQ(operatorAnswers->maskedAnswers, (std::vector<bool>{true, true, true}));

    // Two programs share a bar code: the upload is refused with their numbers.
    auto p3 = progs_Program(3).valuesArray();
    p3[43] = axion::Value("SAME"s);
    progs_Program(3).setValuesArray(p3);
    auto p7 = progs_Program(7).valuesArray();
    p7[43] = axion::Value("SAME"s);
    progs_Program(7).setValuesArray(p7);
    boxes->clear();
    operatorAnswers->push_input("4321"s);
    click(win->axion_BtnUpl);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, "Error: Programs 3, 7 have the same barcode set.\nUpload procedure aborted.");
    // Program 7 gets a different bar code again so the next case is not refused for the duplicate.
    p7[43] = axion::Value("OTHER"s);
    progs_Program(7).setValuesArray(p7);

    // The operator says no.
    boxes->clear();
    operatorAnswers->push_input("4321"s);
    // The passcode is right but the confirmation is answered no: the request count, cleared by
    // connect, stays 0.
    operatorAnswers->push_answer("no");
    click(win->axion_BtnUpl);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Upload to ZEM?");
    EXPECT_TRUE(commands->popup.empty());
    EXPECT_EQ(ctl.requestCount(), 0u);
}

TEST_F(TransferCommands, UploadRunsBehindAModalProgressWindowThatIgnoresItsCloseRequest) {
    connect();
    operatorAnswers->push_input("4321"s);
    click(win->axion_BtnUpl);
    ASSERT_TRUE(commands->running());
    const std::string popup = commands->popup;
    ASSERT_TRUE(tk::exists(popup));
    EXPECT_EQ(tk::call({"wm", "title", popup}), "Uploading");
    EXPECT_EQ(tk::call({"grab", "current"}), popup);
    EXPECT_EQ(tk::call({"wm", "resizable", popup}), "0 0");
    EXPECT_EQ(cget(commands->progress, "-maximum"), "73");
    EXPECT_EQ(cget(commands->progress, "-length"), "250");
    EXPECT_EQ(cget(commands->progress, "-mode"), "determinate");

    // The window manager's close request while the transfer runs: the window stays.
    tk::call({tk::call({"wm", "protocol", popup, "WM_DELETE_WINDOW"})});
    EXPECT_TRUE(tk::exists(popup));

    waitForTransfer();
    EXPECT_EQ(commands->lastEnd(), axion_TransferEnd::Done);
    EXPECT_FALSE(tk::exists(popup));
    EXPECT_NE(tk::call({"grab", "current"}), popup);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "OK");
    EXPECT_EQ(boxes->last()->text, "Configuration uploaded correctly to controller.");
    // 78 requests in all, counted from the clear in connect.
    EXPECT_EQ(ctl.requestCount(), 3u + 64 + 3 + 8);
}

TEST_F(TransferCommands, DownloadReplacesTheStoresAndShowsTheDownloadedProgram) {
    auto changed = onUnit;
    changed.programs[0][0] = axion::Value(123400.0);   // 12.34 cN.m
    axion_SetStagedUnit(changed, 2);
    // The controller, already started in SetUp, gets the changed image, so the download reads
    // program 1 with 123400.
    testsupport::MakeRegisterImage(changed).loadInto(ctl);
    connect();
    click(win->axion_BtnDnwl);
    EXPECT_EQ(tk::call({"wm", "title", commands->popup}), "Downloading");
    waitForTransfer();
    EXPECT_EQ(commands->lastEnd(), axion_TransferEnd::Done);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, "Configuration downloaded correctly from controller.");
    EXPECT_EQ(progs_TorqueLimitInd.load(), 2);
    // Program 1 of the stores holds programs[0] of the image.
    EXPECT_EQ(progs_Program(1).valuesArray()[0], axion::Value(123400));
    // 12.34 cN.m in lbf.in with two decimals.
    EXPECT_EQ(win->axion_ProgGui->progsParamsWdg[0]->updateVar->get(), "1.09");
    EXPECT_FALSE(tk::exists(commands->popup));
}

// What closing the main window does to a running transfer: the stop request ends it at once, also
// when it waits for a controller that does not answer, and no box follows.
TEST_F(TransferCommands, AStopEndsATransferBlockedOnASilentControllerWithoutABox) {
    connect();
    // Silenced only after connect, so the scan itself still succeeded.
    ctl.setSilent(true);
    click(win->axion_BtnDnwl);
    ASSERT_TRUE(commands->running());
    // Waits until the download has sent its first request, so the stop reaches a transfer blocked
    // on its read.
    ASSERT_TRUE(ctl.waitForRequests(1, 2s));
    // The same stop request that closing the main window makes; the 300 ms time-out is not waited
    // out, as all_done is polled right after.
    axion::Worker::request_stop_all();
    ASSERT_TRUE(gui::pump_until([] { return axion::Worker::all_done(); }, 5s));
    EXPECT_FALSE(commands->running());
    EXPECT_EQ(boxes->shown().size(), 0u);
    EXPECT_EQ(caught(), std::vector<std::string>{});
}

} // namespace
