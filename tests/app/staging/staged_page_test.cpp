// Commits of a whole configuration shown on the program page: the page shows the stored program
// in the new unit, saving it unedited keeps every torque exact, and a refused configuration
// touches neither a store nor a field.
#include "app/configfile/axion_configfile.hpp"
#include "app/configfile_commands.hpp"
#include "app/staging/axion_staged_config.hpp"
#include "app/staging/axion_staged_page.hpp"

#include "catalogues/progs_dict.hpp"
#include "programs/progs_checks.hpp"
#include "programs/progs_gui.hpp"
#include "settings/opts.hpp"
#include "support/gui_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using axion::Value;

namespace {

// Builds a toplevel with a frame holding the program page, and binds staged commits to that page
// so that a commit updates what it shows.
class StagedPage : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        reset();
        top = tk::child_path(".", "main");
        tk::call({"toplevel", top});
        tk::call({"wm", "geometry", top, "1400x900+30+30"});
        frame = top + ".f";
        tk::call({"frame", frame});
        tk::call({"grid", frame, "-row", 0, "-column", 0});
        page = std::make_unique<progs_ProgGui>(frame, top);
        // The page's limits are set before it is bound to commits.
        page->setPrgLimits();
        axion_BindStagedCommitToPage(page.get());
        tk::update();
    }
    void TearDown() override {
        EXPECT_EQ(caught(), std::vector<std::string>{});
        // The page is unbound before it is destroyed, so no later commit can reach a deleted page.
        axion_BindStagedCommitToPage(nullptr);
        page.reset();
        GuiTest::TearDown();
        reset();
    }
    // Does the same as the other file's store reset, but leaves the commit hooks to the bind and
    // unbind calls.
    static void reset() {
        progs_ResetPrograms();
        opts_Options.ResetToDefault();
        progs_TorqueLimitInd = 0;
        for (auto& s : seqs_Sequences) s.assign(seqs_SequenceValues{});
    }

    // Every field's text and every label the page shows.
    std::vector<std::string> pageTexts() {
        // The first entry is the shown program number; then come a text and a label for each
        // parameter widget.
        std::vector<std::string> out{progs_CurrentProgramUpdVar->get()};
        for (const auto& e : page->progsParamsWdg) {
            out.push_back(e->updateVar->get());
            out.push_back(e->labelTxtVar->get());
        }
        return out;
    }
    std::string text(const guiElementDictPtr& d) {
        // A dictionary's index is the position of its widget; at() throws if the page has no such
        // widget.
        return page->progsParamsWdg.at(static_cast<std::size_t>(d->index.value()))->updateVar->get();
    }
    std::string label(const guiElementDictPtr& d) {
        return page->progsParamsWdg.at(static_cast<std::size_t>(d->index.value()))->labelTxtVar->get();
    }

    std::string top, frame;
    std::unique_ptr<progs_ProgGui> page;
};

// The eight torque rows with values that no two-decimal text in kgf.cm, lbf.in or ozf.in gives
// back: what a controller's registers hold (whole ten-thousandths of a cN.m).
const std::pair<guiElementDictPtr*, long long> kTorques[] = {
    {&progsdict_TorqueTargDict, 70000},      {&progsdict_TorqueMaxDict, 123457},
    {&progsdict_TorqueMinDict, 33333},       {&progsdict_StartAtValDict, 12345},
    {&progsdict_DownshiftTorqueDict, 4321},  {&progsdict_RevTorqueDict, 98765},
    {&progsdict_RunningTorqueMinDict, 1111}, {&progsdict_RunningTorqueMaxDict, 55555},
};

// Gives all 64 programs the same eight torques and then sets the unit, so any program the page
// shows has known torques.
axion_StagedConfig withTorques(int unit) {
    axion_StagedConfig c = axion_CaptureStagedConfig();
    for (auto& p : c.programs)
        for (const auto& [d, v] : kTorques) p[static_cast<std::size_t>((*d)->index.value())] = Value(v);
    axion_SetStagedUnit(c, unit);
    return c;
}

} // namespace

TEST_F(StagedPage, AfterACommitInAnyUnitSavingThePageUneditedKeepsEveryTorque) {
    // Each pass commits in a new unit; the loop resets the page to program 1 at its end.
    for (int unit : {1, 2, 3}) {
        SCOPED_TRACE(unit);
        const axion_StagedConfig c = withTorques(unit);
        ASSERT_FALSE(axion_CommitStagedConfig(c));
        EXPECT_EQ(label(progsdict_TorqueTargDict), std::string("Torque Target ") + progs_TorqueUnitSuffix(unit));
        if (unit == 1) {
            // 70000 is 7 cN.m, and 7 / 9.80665 is 0.7138, shown with two decimals as "0.71".
            EXPECT_EQ(text(progsdict_TorqueTargDict), "0.71");   // 7 cN.m in kgf.cm
        }

        // Saved through the selector's arrow (a real click): program 1 is saved, program 2 shown.
        tk::call({"event", "generate", page->progSelNum->btnInc, "<Enter>"});
        // A press and release on the increment arrow, after an enter, is what makes the page save
        // program 1 and show program 2.
        tk::call({"event", "generate", page->progSelNum->btnInc, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", page->progSelNum->btnInc, "<ButtonRelease-1>", "-x", 2, "-y", 2});
        gui::pump();
        ASSERT_EQ(page->shownProgram(), 2);
        // Saves program 2 unedited, so both saved programs must keep their exact register values.
        ASSERT_TRUE(page->SaveCurrent());
        for (int n : {1, 2})
            for (const auto& [d, v] : kTorques)
                EXPECT_EQ(progs_Program(n).value((*d)->index.value()).as_double(), static_cast<double>(v))
                    << "program " << n << ", " << (*d)->r_wdgName();
        // Back to program 1 for the next unit.
        progs_CurrentProgramUpdVar->set(1);
        // Loads program 1 again, so the next unit's commit is checked from the same starting page.
        page->LoadNewProg();
    }
    // An edited torque is taken as typed.
    page->progsParamsWdg[0]->updateVar->set("0.5");
    ASSERT_TRUE(page->SaveCurrent());
    // Compared with the stored form of "0.5" in unit 3, not with the earlier 70000.
    EXPECT_EQ(progs_Program(1).value(0), *progs_TextToStored(*progsdict_TorqueTargDict, "0.5", 3));
    EXPECT_NE(progs_Program(1).value(0), Value(70000));
}

TEST_F(StagedPage, ARefusedConfigurationTouchesNoStoreAndNoField) {
    // Shows program 5, the same program whose description the bad configuration changes, so a
    // partial commit would show up on the page.
    progs_CurrentProgramUpdVar->set(5);
    page->LoadNewProg();
    const std::vector<std::string> shown = pageTexts();
    const axion_StagedConfig before = axion_CaptureStagedConfig();

    axion_StagedConfig c = withTorques(1);
    c.programs[4][static_cast<std::size_t>(progsdict_DescProgDict->index.value())] = Value("Downloaded");
    c.sequences[3].prgSeqsLinks[5] = 3;   // one bad byte at the very end of the checks
    const auto refused = axion_CommitStagedConfig(c);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->field, "Sequence D, step 6 transition");
    // Runs any queued GUI work before the page's texts are compared.
    gui::pump();
    EXPECT_EQ(pageTexts(), shown);
    const axion_StagedConfig after = axion_CaptureStagedConfig();
    EXPECT_EQ(after.programs, before.programs);
    EXPECT_EQ(after.settings, before.settings);
    EXPECT_EQ(after.sequences, before.sequences);
    // The staged unit 1 was never applied, so the unit is still the default 0.
    EXPECT_EQ(progs_TorqueLimitInd.load(), 0);
}

TEST_F(StagedPage, AWorkersCommitIsShownOnTheGuiThread) {
    progs_CurrentProgramUpdVar->set(3);
    page->LoadNewProg();
    axion_StagedConfig c = withTorques(0);
    c.programs[2][static_cast<std::size_t>(progsdict_DescProgDict->index.value())] = Value("From the controller");
    // Written by the worker and read by the GUI loop, so it is atomic.
    std::atomic<bool> done{false};
    std::optional<axion_StagedConfigError> result;
    std::thread worker([&] {
        result = axion_CommitStagedConfig(c);
        done = true;
    });
    // Keeps the GUI loop running until the worker's commit returns, so that any step the commit
    // hands to the GUI thread can run in the meantime.
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(text(progsdict_DescProgDict), "From the controller");
    // In unit 0, 70000 is shown as "7.0".
    EXPECT_EQ(text(progsdict_TorqueTargDict), "7.0");
    // The commit refreshes the fields but keeps program 3 shown.
    EXPECT_EQ(progs_CurrentProgramUpdVar->get(), "3");
}

// A configuration file holds programs beyond the page's limits: once it is open, every one of the
// 64 programs is within them, not only the one shown (as after a download).
TEST_F(StagedPage, OpeningAFileHoldsEveryProgramWithinThePageLimits) {
    const std::size_t ramp = static_cast<std::size_t>(progsdict_RampDict->index.value());
    axion_StagedConfig file = axion_CaptureStagedConfig();
    // Every ramp is below the page's range, and program 64's ramp is above it.
    for (auto& p : file.programs) p[ramp] = Value(0.0);
    file.programs[63][ramp] = Value(9.9);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("axion_limits_" + std::to_string(::getpid()) + ".zem");
    {
        const utility_ByteList img = axion_ConfigFileImage(file);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), static_cast<long>(img.size()));
    }
    // The scripted dialog answers the file prompt with the path written above.
    auto op = std::make_shared<dialogs::ScriptedService>();
    dialogs::set_service(op);
    op->push_input(path.string());
    axion_ConfigFileServices services;
    services.capture = [] { return axion_CaptureStagedConfig(); };
    services.commit = [](const axion_StagedConfig& cfg) { return axion_CommitStagedConfig(cfg); };
    // Opening the file captures the stores, reads the image and commits it through the services
    // given.
    axion_OpenZemFile(services);
    std::filesystem::remove(path);

    ASSERT_TRUE(op->last());
    EXPECT_EQ(op->last()->text, "Setup file loaded correctly.");
    // 0.0 comes back as 0.3 and 9.9 as 3.0 in every program, not only in the one shown.
    for (int n = 1; n <= 63; ++n) EXPECT_EQ(progs_Program(n).value(static_cast<int>(ramp)), Value(0.3)) << "program " << n;
    EXPECT_EQ(progs_Program(64).value(static_cast<int>(ramp)), Value(3.0));
    EXPECT_EQ(text(progsdict_RampDict), "0.3");
}
