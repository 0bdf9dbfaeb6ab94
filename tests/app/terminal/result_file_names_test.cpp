// The result files under names beyond ASCII: the save dialog's answer reaches the file system as
// the operator chose it (Tk's dialog, the terminal's dialog service and the result-file engine
// together), into folders so named, and a box that names a file shows the name as chosen.
#include "app/terminal/terminal_install.hpp"
#include "charts/result_file_system.hpp"
#include "charts/result_files_engine.hpp"
#include "support/gui_fixture.hpp"
#include "support/scratch.hpp"
#include "support/tk_dialogs.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class TwoResults : public charts_ResultSource {
public:
    void readLines(const std::function<void(const charts_LinesView&)>& read) override { read({text, csv}); }
    void readGraphs(const std::function<void(const charts_GraphsView&)>& read) override {
        read({curves, text, "TORQUE [cNm]"});
    }
    std::vector<std::string> text{"1 OK 98.0\r\n", "2 OK 99.0\r\n"};
    std::vector<std::optional<std::string>> csv{std::nullopt, std::nullopt};
    std::vector<charts_ResultCurves> curves{{{0, 10}, {0, 1.5}, {0, 5}, {0, 1.5}, false},
                                            {{0, 10}, {0, 2.5}, {0, 5}, {0, 2.5}, false}};
};

std::string content(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// UTF-8 names: é, ü, the euro sign and Cyrillic letters.
const char* const kNames[] = {"r\xC3\xA9sultat.txt", "a b \xC3\xBC \xE2\x82\xAC-log.txt", "rep\xE2\x82\xAC" "rt.txt",
                              "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.csv"};
const char* const kFolders[] = {"", "R\xC3\xA9sultats", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B"};

class ResultFileNames : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        dialogs_ = std::make_unique<testsupport::TkDialogs>();
    }
    void TearDown() override {
        dialogs_.reset();
        GuiTest::TearDown();
    }
    testsupport::Scratch dir{"axion_names"};
    std::unique_ptr<testsupport::TkDialogs> dialogs_;
    TwoResults source;
    charts_PosixFileSystem fs_;
    axion_ResultFiles files{fs_, source, dir.path()};
    axion_DialogFilesUi ui;
    axion_Statistics statistics;
};

TEST_F(ResultFileNames, EachResultFileIsSavedUnderExactlyTheNameChosen) {
    struct Kind {
        const char* what;
        const char* okText;
        std::function<bool()> save;
    };
    const Kind kinds[] = {
        {"log", charts_TextLogSaved, [&] { return files.axion_SaveStringPrint(ui); }},
        {"graphs CSV", charts_TextCsvSaved,
         [&] { return files.axion_SaveChartsAsCsv(ui) == charts_SaveOutcome::Written; }},
        {"statistics report", charts_TextStatisticsSaved, [&] { return files.axion_SaveStatistics(ui, statistics); }},
    };
    for (const char* folder : kFolders) {
        if (*folder) fs::create_directories(dir.path() / folder);
        for (const auto& kind : kinds) {
            for (const char* name : kNames) {
                const fs::path chosen = dir.path() / folder / (std::string(kind.what) + " " + name);
                dialogs_->clearBoxes();
                dialogs_->answer(chosen);
                ASSERT_TRUE(kind.save()) << kind.what << " " << chosen;
                EXPECT_TRUE(fs::is_regular_file(chosen)) << kind.what << " " << chosen;
                EXPECT_NE(content(chosen).find("2 OK 99.0"), std::string::npos) << kind.what << " " << chosen;
                EXPECT_EQ(dialogs_->boxes(), std::vector<std::string>{kind.okText}) << kind.what;
            }
        }
    }
    // Nothing was written under another name: each folder holds exactly the names chosen.
    for (const char* folder : kFolders) {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir.path() / folder))
            if (e.is_regular_file()) ++n;
        EXPECT_EQ(n, std::size(kinds) * std::size(kNames)) << folder;
    }
}

TEST_F(ResultFileNames, ANameWhoseLatin1FormNamesAnotherFileLeavesThatFileAsItWas) {
    // "rep?rt.txt" is what "rep€rt.txt" becomes when its characters are squashed to Latin-1.
    const fs::path other = dir.path() / "rep?rt.txt";
    const std::string earlier = "thirty bytes of earlier data!\n";
    std::ofstream(other, std::ios::binary) << earlier;
    const fs::path chosen = dir.path() / "rep\xE2\x82\xAC" "rt.txt";
    const std::function<bool()> saves[] = {
        [&] { return files.axion_SaveStringPrint(ui); },
        [&] { return files.axion_SaveChartsAsCsv(ui) == charts_SaveOutcome::Written; },
        [&] { return files.axion_SaveStatistics(ui, statistics); },
    };
    for (const auto& save : saves) {
        fs::remove(chosen);
        dialogs_->answer(chosen);
        ASSERT_TRUE(save());
        EXPECT_EQ(content(other), earlier);
        EXPECT_TRUE(fs::is_regular_file(chosen));
    }
}

// A name whose bytes the system's encoding cannot read ("bad\xff.txt") is listed by Tk's dialog
// as a string whose valid form names another file ("bad\xc3\xbf.txt"): choosing it saves
// nothing, neither file changes, and the operator is told in one box, the dialog's, which says
// why (a report's "Unable to save report file!" after it would add nothing). A cancelled report
// dialog still gets that box.
TEST_F(ResultFileNames, ANameTheDialogCannotShowAsItIsSavesNothing) {
    const fs::path unreadable = dir / "bad\xff.txt";
    const fs::path lookalike = dir / "bad\xc3\xbf.txt";
    const std::string earlier = "thirty bytes of earlier data!\n";
    struct Kind {
        const char* what;
        std::function<bool()> save;
        std::vector<std::string> boxesWhenCancelled;
    };
    const Kind kinds[] = {
        {"log", [&] { return files.axion_SaveStringPrint(ui); }, {charts_TextUnableToSaveReport}},
        {"graphs CSV", [&] { return files.axion_SaveChartsAsCsv(ui) == charts_SaveOutcome::Written; }, {}},
        {"statistics report", [&] { return files.axion_SaveStatistics(ui, statistics); },
         {charts_TextUnableToSaveReport}},
        {"log autosave switch", [&] { return files.axion_ToggleAutoSaveStringPrint(ui).on; },
         {charts_TextUnableToSaveReport}},
        {"graphs autosave switch", [&] { return files.axion_ToggleAutoSaveGraphsCSV(ui).on; }, {}},
    };
    for (const bool withLookalike : {false, true}) {
        std::ofstream(unreadable, std::ios::binary) << earlier;
        if (withLookalike) std::ofstream(lookalike, std::ios::binary) << earlier;
        for (const auto& kind : kinds) {
            dialogs_->clearBoxes();
            dialogs_->answer(unreadable);
            EXPECT_FALSE(kind.save()) << kind.what;
            const auto boxes = dialogs_->boxes();
            ASSERT_EQ(boxes.size(), 1u) << kind.what;
            EXPECT_NE(boxes[0].find("bad\xc3\xbf.txt"), std::string::npos) << boxes[0];
            EXPECT_EQ(content(unreadable), earlier) << kind.what;
            if (withLookalike) {
                EXPECT_EQ(content(lookalike), earlier) << kind.what;
            }
            EXPECT_EQ(dir.entries().size(), withLookalike ? 2u : 1u) << kind.what;
        }
    }
    for (const auto& kind : kinds) {
        dialogs_->clearBoxes();
        dialogs_->answer("");   // cancelled
        EXPECT_FALSE(kind.save()) << kind.what;
        EXPECT_EQ(dialogs_->boxes(), kind.boxesWhenCancelled) << kind.what;
    }
}

TEST_F(ResultFileNames, ABoxAboutAFileNamesItAsChosen) {
    // A folder that does not exist: the failure's box names the file as the operator chose it.
    const fs::path chosen = dir.path() / "\xD0\x9D\xD0\xB5\xD1\x82" / "rep\xE2\x82\xAC" "rt.txt";
    dialogs_->answer(chosen);
    EXPECT_FALSE(files.axion_SaveStringPrint(ui));
    const auto boxes = dialogs_->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(std::string(charts_TextUnableToSaveReport) + "\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(chosen.native()), std::string::npos) << boxes[0];

    // The autosave switch's tooltip text names its file as chosen too.
    const fs::path log = dir.path() / "\xD0\x9B\xD0\xBE\xD0\xB3 \xC3\xA9\xE2\x82\xAC.txt";
    dialogs_->answer(log);
    const charts_AutosaveState on = files.axion_ToggleAutoSaveStringPrint(ui);
    ASSERT_TRUE(on.on);
    EXPECT_EQ(on.path, axion::SysText(log));
    EXPECT_TRUE(fs::is_regular_file(log));
}

} // namespace
