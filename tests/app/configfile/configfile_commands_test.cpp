// The save and open commands: their dialogs, checks and boxes, over fake stores.
#include "app/configfile/axion_configfile.hpp"
#include "app/configfile_commands.hpp"
#include "config_fixture.hpp"
#include "support/file_faults.hpp"
#include "programs/progs_store.hpp"
#include "sequences/seqs_store.hpp"
#include "support/gui_fixture.hpp"
#include "support/tk_dialogs.hpp"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

using axion::Value;
using cfgtest::defaultConfig;

namespace {

// Index into a program's value vector that these tests fill with barcode texts.
constexpr int kBarcode = 43;

// Records the file requests as well as the boxes.
class RecordingOperator : public dialogs::ScriptedService {
public:
    // Each file request is kept before the scripted answer is returned, so the tests can check the
    // title, extension and filter that the commands asked for.
    std::optional<axion::SysText> save_file(const dialogs::FileRequest& req) override {
        requests.push_back(req);
        return ScriptedService::save_file(req);
    }
    std::optional<axion::SysText> open_file(const dialogs::FileRequest& req) override {
        requests.push_back(req);
        return ScriptedService::open_file(req);
    }
    std::vector<dialogs::FileRequest> requests;
};

// Fake stores behind axion_ConfigFileServices. Its lambdas capture this, so a FakeStores must stay
// in place for as long as the services built from it are in use. Each case that needs a fresh
// state builds its own.
struct FakeStores {
    // Starts at the catalogue defaults, and a successful commit replaces it, so a later capture
    // returns what was last committed.
    axion_StagedConfig live = defaultConfig();
    bool shownProgramStored = true;
    int shownProgramSaves = 0;
    std::vector<axion_StagedConfig> commits;
    // When set, every commit returns this error and records nothing.
    std::optional<axion_StagedConfigError> refuseCommit;
    std::vector<int> headerWords;
    std::vector<int> sockets;

    // Each call records what the command did: shown-program saves, commits, header words.
    // saveShownProgram reports shownProgramStored, and socketCheck returns the programs listed in
    // sockets.
    axion_ConfigFileServices services() {
        axion_ConfigFileServices s;
        s.saveShownProgram = [this] { ++shownProgramSaves; return shownProgramStored; };
        s.capture = [this] { return live; };
        s.commit = [this](const axion_StagedConfig& cfg) -> std::optional<axion_StagedConfigError> {
            // A refused commit leaves commits and live untouched, which the refused-commit test
            // relies on.
            if (refuseCommit) return refuseCommit;
            commits.push_back(cfg);
            live = cfg;
            return std::nullopt;
        };
        s.setHeaderWord = [this](int w) { headerWords.push_back(w); };
        s.socketCheck = [this] { return sockets; };
        return s;
    }
};

// Whole file as bytes. A path that cannot be opened yields an empty vector rather than an error.
std::vector<std::uint8_t> contentOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    // Creates or truncates the file. No write error is checked, since the test paths are in the
    // scratch folder.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Box reduced to what the tests compare. operator<< lets gtest print both sides when a comparison
// fails.
struct Box {
    std::string kind, title, text;
    friend bool operator==(const Box&, const Box&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Box& b) {
        return o << b.kind << " \"" << b.title << "\" \"" << b.text << "\"";
    }
};

class ConfigFileCommands : public GuiTest {
protected:
    // Installs the recording operator as the dialog service, so boxes and file requests from the
    // commands land in op instead of on screen.
    void SetUp() override {
        GuiTest::SetUp();
        op = std::make_shared<RecordingOperator>();
        dialogs::set_service(op);
    }
    std::vector<Box> shown() const {
        std::vector<Box> out;
        // The text of the "save" and "open" entries is blanked, so the expected lists compare only
        // their kind and title.
        for (const auto& s : op->shown()) out.push_back({s.kind, s.title, s.kind == "save" || s.kind == "open" ? "" : s.text});
        return out;
    }
    // Asserts that exactly one file request was made, with no preset file name and a single ".zem"
    // filter.
    void expectZemRequest(const char* title) const {
        ASSERT_EQ(op->requests.size(), 1u);
        const auto& r = op->requests[0];
        EXPECT_EQ(r.title, title);
        EXPECT_EQ(r.defaultextension, ".zem");
        EXPECT_TRUE(r.initialfile.empty());
        ASSERT_EQ(r.filetypes.size(), 1u);
        EXPECT_EQ(r.filetypes[0].label, "zem files");
        EXPECT_EQ(r.filetypes[0].pattern, ".zem");
    }

    std::shared_ptr<RecordingOperator> op;
    FakeStores stores;
    testsupport::Scratch dir{"axion_cfgfile"};
};

const Box kSaved{"info", "OK", "Setup file saved correctly."};
const Box kLoaded{"info", "OK", "Setup file loaded correctly."};

} // namespace

// Saving stores the shown program once, writes header word 10, writes the image of the captured
// configuration to the chosen path, and commits nothing.
TEST_F(ConfigFileCommands, SaveWritesTheWholeConfigurationAfterStoringTheShownProgram) {
    // Programs without a barcode, or with 16 NULs, share nothing.
    stores.live.programs[0][kBarcode] = std::string(16, '\0');
    stores.live.programs[1][kBarcode] = std::string(16, '\0');
    const auto path = dir / "line.zem";
    op->push_input(path.string());
    axion_SaveUsbFile(stores.services());

    EXPECT_EQ(stores.shownProgramSaves, 1);
    EXPECT_EQ(stores.headerWords, std::vector<int>{10});
    EXPECT_EQ(contentOf(path), axion_ConfigFileImage(stores.live));
    EXPECT_EQ(shown(), (std::vector<Box>{{"save", "Save As", ""}, kSaved}));
    expectZemRequest("Save As");
    EXPECT_TRUE(stores.commits.empty());
}

// The shown-program save and header word 10 happen before the dialog, so a cancel at the dialog
// still leaves both done, while no file appears in the scratch folder.
TEST_F(ConfigFileCommands, CancellingTheSaveWritesNothingYetKeepsTheCommitAndTheHeader) {
    axion_SaveUsbFile(stores.services());
    EXPECT_EQ(stores.shownProgramSaves, 1);
    EXPECT_EQ(stores.headerWords, std::vector<int>{10});
    EXPECT_EQ(shown(), (std::vector<Box>{{"save", "Save As", ""}}));
    EXPECT_TRUE(dir.entries().empty());
}

// Each failed check stops the save before the header word and before any file request. A failed
// shown-program save adds no box of its own here.
TEST_F(ConfigFileCommands, SaveStopsBeforeTheDialogAtAFailedCheck) {
    struct Case {
        const char* what;
        std::function<void(FakeStores&)> set;
        std::vector<Box> boxes;
    };
    const std::vector<Case> cases = {
        {"no shown program", [](FakeStores& s) { s.shownProgramStored = false; }, {}},
        {"shared sockets", [](FakeStores& s) { s.sockets = {3, 7}; },
         {{"error", "Error", "Error: Programs [3, 7] have duplicate ZOCK/RLX sockets selected.\nSave procedure aborted."}}},
        {"shared barcodes",
         [](FakeStores& s) {
             // Program indices 2 and 6 share one text and 9 and 11 another. The box merges both
             // pairs into one list of 1-based numbers: 3, 7, 10, 12.
             s.live.programs[2][kBarcode] = "X1";
             s.live.programs[6][kBarcode] = "X1";
             s.live.programs[9][kBarcode] = "Y";
             s.live.programs[11][kBarcode] = "Y";
         },
         {{"error", "Error", "Error: Programs 3, 7, 10, 12 have the same barcode set.\nSave procedure aborted."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh stores per case, so one case's change does not carry into the next.
        FakeStores s;
        c.set(s);
        // Clears both the boxes and the file requests, so each case's expectations see only its
        // own command.
        op->clear();
        op->requests.clear();
        axion_SaveUsbFile(s.services());
        EXPECT_EQ(shown(), c.boxes);
        EXPECT_TRUE(s.headerWords.empty());
        EXPECT_TRUE(op->requests.empty());
    }
}

TEST_F(ConfigFileCommands, SaveReportsAValueThatDoesNotFitAndAFailedWrite) {
    // 26 characters are refused for the station name, yet 25 round-trip in the full-width test
    // below. The box begins with the field name, followed by a reason.
    stores.live.settings[15] = std::string(26, 'n');   // station name
    axion_SaveUsbFile(stores.services());
    ASSERT_EQ(op->shown().size(), 1u);
    EXPECT_EQ(op->shown()[0].title, "Error");
    EXPECT_EQ(op->shown()[0].text.rfind("Error saving ZEM file:\nStation Name: ", 0), 0u) << op->shown()[0].text;

    // A 4-byte field that cannot hold the value: refused before the dialog, naming program and
    // field, so no file is written.
    FakeStores negative;
    negative.live.programs[4][11] = 2;    // downshift mode Off: the slot carries the angle
    negative.live.programs[4][10] = -5;   // downshift angle
    op->clear();
    axion_SaveUsbFile(negative.services());
    ASSERT_EQ(op->shown().size(), 1u);
    EXPECT_EQ(op->shown()[0].text.rfind("Error saving ZEM file:\nProgram 5, Downshift Angle: ", 0), 0u)
        << op->shown()[0].text;
    EXPECT_TRUE(op->requests.empty());

    FakeStores fine;
    op->clear();
    // A path inside a folder that does not exist: the dialog succeeds, the write fails, and the
    // second box names the path.
    op->push_input((dir / "no-such-folder" / "a.zem").string());
    axion_SaveUsbFile(fine.services());
    const auto boxes = op->shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].kind, "error");
    EXPECT_EQ(boxes[1].text.rfind("Error saving ZEM file:\n", 0), 0u);
    EXPECT_NE(boxes[1].text.find("no-such-folder"), std::string::npos) << boxes[1].text;
}

// A save that cannot be made shows the box and leaves what was at the path as it was: an earlier
// file when the disk is full part-way, a named pipe, a folder.
TEST_F(ConfigFileCommands, AFailedSaveShowsTheBoxAndLeavesThePathAsItWas) {
    // Three paths that must survive a failed save: a plain file with earlier content, a FIFO, and
    // a directory.
    const std::string earlier = (dir / "earlier.zem").string();
    filetest::makeFile(earlier, "the earlier configuration", 0600);
    const std::string pipe = (dir / "pipe.zem").string();
    // mkfifo is POSIX, so this test needs a POSIX file system.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = (dir / "folder.zem").string();
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path, reason;
        bool full;
    };
    // The full-disk case expects the reason strerror(EFBIG) after the path. The FIFO and directory
    // cases expect a refusal that leaves them as they are.
    const std::vector<Case> cases = {
        {earlier, earlier + ": " + std::strerror(EFBIG), true},
        {pipe, pipe + ": this is a named pipe, not a plain file; it was left as it is", false},
        {folder, folder + ": this is a folder, not a plain file; it was left as it is", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        op->clear();
        op->push_input(c.path);
        {
            std::optional<filetest::FileSizeLimit> limit;
            // The limit lives only inside this block, so it is lifted before the next case.
            // Writing past 4096 bytes then fails part-way through the image.
            if (c.full) limit.emplace(4096);   // a disk that fills up part-way through the file
            axion_SaveUsbFile(stores.services());
        }
        EXPECT_EQ(shown(), (std::vector<Box>{{"save", "Save As", ""}, {"error", "Error", "Error saving ZEM file:\n" + c.reason}}));
    }
    EXPECT_EQ(filetest::contentOf(earlier), "the earlier configuration");
    struct stat st {};
    EXPECT_TRUE(::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Only the three planted names remain, so a failed save leaves no other file behind in the
    // folder.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"earlier.zem", "folder.zem", "pipe.zem"}));
}

// A save through a symbolic link replaces the file it leads to; the link stays a link.
TEST_F(ConfigFileCommands, ASaveThroughALinkReplacesItsTarget) {
    std::filesystem::create_directory(dir / "line4");
    const std::string real = (dir / "line4" / "setup.zem").string();
    filetest::makeFile(real, "old", 0600);
    // The link target is relative, so it resolves against the folder that holds current.zem.
    std::filesystem::create_symlink("line4/setup.zem", dir / "current.zem");
    op->push_input((dir / "current.zem").string());
    axion_SaveUsbFile(stores.services());
    EXPECT_EQ(shown(), (std::vector<Box>{{"save", "Save As", ""}, kSaved}));
    EXPECT_TRUE(filetest::isLink((dir / "current.zem").string()));
    EXPECT_EQ(contentOf(real), axion_ConfigFileImage(stores.live));
    // The replaced target keeps its 0600 mode rather than taking a new file's default mode.
    EXPECT_EQ(filetest::modeOf(real), 0600u);
}

TEST_F(ConfigFileCommands, OpenCommitsTheWholeFileOnce) {
    axion_StagedConfig file = defaultConfig();
    // Settings element 18 set to 3 comes back as torqueUnitInd 3 in the commit, so opening derives
    // the unit from that element.
    file.settings[18] = 3;   // in.oz
    // A value outside the defaults proves that program rows come from the file, not from the live
    // stores.
    file.programs[4][0] = 123400;
    const auto path = dir / "in.zem";
    writeFile(path, axion_ConfigFileImage(file));
    op->push_input(path.string());
    axion_OpenZemFile(stores.services());

    ASSERT_EQ(stores.commits.size(), 1u);
    EXPECT_EQ(stores.commits[0].torqueUnitInd, 3);
    EXPECT_EQ(stores.commits[0].programs[4][0], Value(123400));
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""}, kLoaded}));
    expectZemRequest("Open");
}

TEST_F(ConfigFileCommands, OpenRefusesABadFileAndCommitsNothing) {
    const std::vector<std::uint8_t> good = axion_ConfigFileImage(defaultConfig());
    // Copies the good image and applies one change, so each case differs from a valid file in
    // exactly one way.
    auto with = [&](std::function<void(std::vector<std::uint8_t>&)> f) {
        auto img = good;
        f(img);
        return img;
    };
    const Box format{"error", "File format", "The file selected does not appear to be a proper ZEM file."};
    const Box conversion{"error", "File conversion",
                         "This ZEM file comes from an older version of the Vortel.\nConversion was attempted and failed."};
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> content;   // none: no such file
        std::optional<Box> box;                              // none: an "Error opening" box, prefix below
        std::string prefix = "";
    };
    // The good image is 15072 bytes, so one byte fewer or more is refused as not a ZEM file. A
    // first byte of 4, or a file cut to 13024 bytes, is refused as a failed conversion instead.
    const std::vector<Case> cases = {
        {"15071 bytes", with([](auto& i) { i.pop_back(); }), format},
        {"15073 bytes", with([](auto& i) { i.push_back(0); }), format},
        {"key code 4", with([](auto& i) { i[0] = 4; }), conversion},
        {"older record layout", std::vector<std::uint8_t>(good.begin(), good.begin() + 13024), conversion},
        {"a byte beyond its table", with([](auto& i) { i[736 + 4 * 224 + 41] = 7; }), std::nullopt,
         "Error opening ZEM file:\nProgram 5, Downshift Mode: "},
        {"no such file", std::nullopt, std::nullopt, "Error opening ZEM file:\nCannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "bad.zem";
        // Removing first keeps a previous case's file from turning the "no such file" case into a
        // read.
        std::filesystem::remove(path);
        if (c.content) writeFile(path, *c.content);
        op->clear();
        op->push_input(path.string());
        axion_OpenZemFile(stores.services());
        const auto boxes = shown();
        // Every case shows exactly two boxes: the open dialog and one error. No success box
        // follows a refusal.
        ASSERT_EQ(boxes.size(), 2u);
        if (c.box) {
            EXPECT_EQ(boxes[1], *c.box);
        } else {
            EXPECT_EQ(boxes[1].title, "Error");
            EXPECT_EQ(boxes[1].text.rfind(c.prefix, 0), 0u) << boxes[1].text;
        }
        EXPECT_TRUE(stores.commits.empty());
    }

    op->clear();
    // Nothing was pushed as an answer, so the scripted dialog returns no path. That counts as a
    // cancel: only the dialog entry is shown, and no commit is made.
    axion_OpenZemFile(stores.services());   // cancelled
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""}}));
    EXPECT_TRUE(stores.commits.empty());
}

TEST_F(ConfigFileCommands, OpenSwitchesOffAnInvalidSelectionAfterAWarning) {
    axion_StagedConfig file = defaultConfig();
    file.settings[9] = 3;   // barcode mode On SEQ, while the screw mode is Program
    file.settings[6] = 1;   // program selection CN5
    file.settings[2] = 1;   // unrelated settings stay as loaded
    const auto path = dir / "combo.zem";
    writeFile(path, axion_ConfigFileImage(file));
    op->push_input(path.string());
    axion_OpenZemFile(stores.services());

    const Box warning{"warning", "Warning",
                      "Warning: Invalid REMOTE PRG - REMOTE SEQ - ZOCKBOX - BARCODE combination loaded.\n"
                      "Those parameter will be truned off to prevent the defining of an invalid configuration.\n"
                      "The remaining parameters like Torques, Angles, Speeds, etc. will be kept as loaded."};
    // The warning comes before the success box, and the file is still committed once.
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""}, warning, kLoaded}));
    ASSERT_EQ(stores.commits.size(), 1u);
    const auto& s = stores.commits[0].settings;
    // Elements 6, 7, 9, 10 and 19 are zeroed together, while element 2, outside the combination,
    // keeps its loaded value 1.
    for (int e : {6, 7, 9, 10, 19}) EXPECT_EQ(s[static_cast<std::size_t>(e)], Value(0)) << "element " << e;
    EXPECT_EQ(s[2], Value(1));
}

TEST_F(ConfigFileCommands, OpenWarnsAboutSharedBarcodesAfterLoading) {
    axion_StagedConfig file = defaultConfig();
    file.programs[2][kBarcode] = "SAME";
    file.programs[6][kBarcode] = "SAME";
    const auto path = dir / "codes.zem";
    writeFile(path, axion_ConfigFileImage(file));
    op->push_input(path.string());
    axion_OpenZemFile(stores.services());

    // Unlike saving, opening with shared barcodes still commits. The warning follows the success
    // box instead of replacing it.
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""},
                                         kLoaded,
                                         {"warning", "Warning",
                                          "Warning: Programs 3, 7 have the same barcode set.\nAn invalid zem file has been opened"}}));
    EXPECT_EQ(stores.commits.size(), 1u);
}

// The stores behind the real capture and commit: a file the tool has just written, with every
// text as long as its field, opens again and gives back what was saved.
TEST_F(ConfigFileCommands, AFileJustWrittenOpensThroughTheRealCommitWithFullWidthTexts) {
    // These stores are global, so they are reset before, between and after the round trip to keep
    // other tests unaffected.
    auto resetStores = [] {
        progs_ResetPrograms();
        opts_Options.ResetToDefault();
        progs_TorqueLimitInd = 0;
        for (auto& q : seqs_Sequences) q.assign(seqs_SequenceValues{});
    };
    resetStores();
    cfgtest::numberProgramRows();
    // index.value() needs numberProgramRows to have run first. A row without a position would
    // throw here.
    const int barcodeRow = progsdict_PrgBarCodeDict->index.value(), descRow = progsdict_DescProgDict->index.value();
    progs_Program(4).setValue(barcodeRow, Value(std::string(16, 'B')));
    progs_Program(5).setValue(descRow, Value(std::string(30, 'd')));
    opts_Options.set(15, Value(std::string(25, 's')));   // station name
    seqs_SequenceValues b;
    b.seqBarCode = std::string(16, 'q');
    seqs_Sequences[1].assign(b);

    // Only capture, commit and setHeaderWord are set. saveShownProgram and socketCheck stay as
    // axion_ConfigFileServices defaults them.
    axion_ConfigFileServices real;
    real.capture = [] { return axion_CaptureStagedConfig(); };
    real.commit = [](const axion_StagedConfig& cfg) { return axion_CommitStagedConfig(cfg); };
    real.setHeaderWord = [](int w) { opts_Options.set(opts_ELEM_HEADER, Value(w)); };
    const auto path = dir / "full.zem";
    op->push_input(path.string());
    axion_SaveUsbFile(real);
    ASSERT_EQ(shown(), (std::vector<Box>{{"save", "Save As", ""}, kSaved}));

    // Resetting between save and open makes every value checked below come from the file alone.
    resetStores();
    op->clear();
    op->push_input(path.string());
    axion_OpenZemFile(real);
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""}, kLoaded}));
    // The texts come back whole, and what the stores hold now writes the same file again.
    EXPECT_EQ(progs_Program(4).value(barcodeRow), Value(std::string(16, 'B')));
    EXPECT_EQ(progs_Program(5).value(descRow), Value(std::string(30, 'd')));
    EXPECT_EQ(opts_Options.get(15), Value(std::string(25, 's')));
    EXPECT_EQ(seqs_Sequences[1].values().seqBarCode, std::string(16, 'q'));
    // Capturing again and imaging it reproduces the file byte for byte, so nothing was truncated
    // or padded on the way in.
    EXPECT_EQ(axion_ConfigFileImage(axion_CaptureStagedConfig()), contentOf(path));
    resetStores();
}

TEST_F(ConfigFileCommands, OpenReportsARefusedCommit) {
    const auto path = dir / "ok.zem";
    writeFile(path, axion_ConfigFileImage(defaultConfig()));
    // The box text is the open prefix, then the field, ": ", and the reason from the refused
    // commit.
    stores.refuseCommit = axion_StagedConfigError{"Sequence A, step 2 time", "255 is beyond 100 tenths"};
    op->push_input(path.string());
    axion_OpenZemFile(stores.services());
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""},
                                         {"error", "Error",
                                          "Error opening ZEM file:\nSequence A, step 2 time: 255 is beyond 100 tenths"}}));
}

// A file may hold anything in the time of a step out of use (0 here): it loads as 0.3 s. A step in
// use with a time the controller cannot run refuses the file, naming the step, before any warning
// about the settings (here an invalid combination as well).
TEST_F(ConfigFileCommands, StepTimesOutsideTheirRangeCountOnlyForStepsInUse) {
    axion_StagedConfig file = defaultConfig();
    file.settings[9] = 3;   // barcode mode On SEQ, while the screw mode is Program
    file.settings[6] = 1;
    std::vector<std::uint8_t> img = axion_ConfigFileImage(file);
    for (int k = 0; k < 8; ++k)
        for (int s = 1; s < 16; ++s) img[224 + 64 * static_cast<std::size_t>(k) + 48 + static_cast<std::size_t>(s)] = 0;
    const auto path = dir / "times.zem";
    writeFile(path, img);
    op->push_input(path.string());
    axion_OpenZemFile(stores.services());
    ASSERT_EQ(stores.commits.size(), 1u);
    for (const auto& q : stores.commits[0].sequences)
        for (double t : q.prgSeqsLinkTime) EXPECT_EQ(t, 3.0);
    // Dialog, the combination warning, and the success box.
    ASSERT_EQ(shown().size(), 3u);
    EXPECT_EQ(shown()[1].title, "Warning");

    // Byte 0 of the second block, which the expected message names as sequence B, step 1.
    img[224 + 64 + 48] = 0;   // sequence B, step 1: runs program 1
    writeFile(path, img);
    op->clear();
    op->push_input(path.string());
    axion_OpenZemFile(stores.services());
    EXPECT_EQ(shown(), (std::vector<Box>{{"open", "Open", ""},
                                         {"error", "Error",
                                          "Error opening ZEM file:\nSequence B, step 1 time: 0.0 s is outside 0.3 to 10.0 s"}}));
    // Still one commit, the one from the first open, so the refused file committed nothing and
    // showed no warning.
    EXPECT_EQ(stores.commits.size(), 1u);
}

// Names beyond ASCII, through Tk's own dialogs as the commands call them: the file is written and
// read under exactly the name chosen, into a folder so named, a file whose name is that name
// squashed to Latin-1 stays as it was, and a box names the file as chosen.
TEST_F(ConfigFileCommands, TheFileIsSavedAndOpenedUnderExactlyTheNameChosen) {
    // Real Tk dialogs with a scripted answer, so the chosen path passes through Tk's own string
    // handling before reaching the commands.
    testsupport::TkDialogs tkDialogs;
    const std::string earlier = "thirty bytes of earlier data!\n";
    // The empty folder name means the scratch folder itself. The other two are names beyond ASCII.
    for (const char* folder : {"", "R\xC3\xA9sultats", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B"}) {
        std::filesystem::create_directories(dir.path() / folder);
        // The planted file has the squashed form of one of the names below. It is checked after
        // all saves in that folder to prove that no save wrote to it.
        std::ofstream(dir.path() / folder / "rep?rt.zem", std::ios::binary) << earlier;
        for (const char* name : {"r\xC3\xA9glage.zem", "\xC3\xBC \xE2\x82\xAC.zem", "rep\xE2\x82\xAC" "rt.zem",
                                 "\xD0\xA1\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xBA.zem"}) {
            const std::filesystem::path chosen = dir.path() / folder / name;
            tkDialogs.clearBoxes();
            tkDialogs.answer(chosen);
            axion_SaveUsbFile(stores.services());
            EXPECT_EQ(contentOf(chosen), axion_ConfigFileImage(stores.live)) << chosen;
            EXPECT_EQ(tkDialogs.boxes(), std::vector<std::string>{"Setup file saved correctly."}) << chosen;

            tkDialogs.clearBoxes();
            tkDialogs.answer(chosen);
            // Cleared per name, so the count of one proves that this open committed.
            stores.commits.clear();
            axion_OpenZemFile(stores.services());
            EXPECT_EQ(stores.commits.size(), 1u) << chosen;
            EXPECT_EQ(tkDialogs.boxes(), std::vector<std::string>{"Setup file loaded correctly."}) << chosen;
        }
        std::ifstream in(dir.path() / folder / "rep?rt.zem", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier) << folder;
    }

    // A file that cannot be written or read (in a folder that is not there): the box names it as
    // chosen, not as its bytes read one character each.
    const std::filesystem::path missing = dir.path() / "\xD0\x9D\xD0\xB5\xD1\x82" / "r\xC3\xA9glage \xE2\x82\xAC.zem";
    struct Failing {
        const char* what;
        std::function<void()> command;
        const char* prefix;
    };
    const Failing failing[] = {
        {"save", [&] { axion_SaveUsbFile(stores.services()); }, "Error saving ZEM file:\n"},
        {"open", [&] { axion_OpenZemFile(stores.services()); }, "Error opening ZEM file:\n"},
    };
    for (const auto& f : failing) {
        tkDialogs.clearBoxes();
        tkDialogs.answer(missing);
        stores.commits.clear();
        f.command();
        const auto boxes = tkDialogs.boxes();
        ASSERT_EQ(boxes.size(), 1u) << f.what;
        EXPECT_EQ(boxes[0].rfind(f.prefix, 0), 0u) << boxes[0];
        // native() is the path's byte string, so the box must hold the name in the same bytes as
        // chosen.
        EXPECT_NE(boxes[0].find(missing.native()), std::string::npos) << boxes[0];
        EXPECT_TRUE(stores.commits.empty()) << f.what;
    }
}

// A name Tk's dialog lists as another name's string (bytes the system's encoding cannot read,
// "bad\xff.zem" shown as "bad\u00ff.zem", whose valid form is "bad\xc3\xbf.zem"): neither save nor
// open goes on, neither file changes, no other file is made and nothing is loaded.
TEST_F(ConfigFileCommands, ANameTheDialogCannotShowAsItIsIsNeitherSavedNorOpened) {
    testsupport::TkDialogs tkDialogs;
    const std::filesystem::path unreadable = dir / "bad\xff.zem";
    const std::filesystem::path lookalike = dir / "bad\xc3\xbf.zem";
    const auto image = axion_ConfigFileImage(stores.live);
    writeFile(unreadable, image);
    writeFile(lookalike, image);
    // The same four checks run for save and for open, against both the undecodable name and its
    // lookalike.
    for (const auto& [what, command] :
         {std::pair<const char*, std::function<void()>>{"save", [&] { axion_SaveUsbFile(stores.services()); }},
          {"open", [&] { axion_OpenZemFile(stores.services()); }}}) {
        for (const auto& chosen : {unreadable, lookalike}) {
            tkDialogs.clearBoxes();
            tkDialogs.answer(chosen);
            command();
            const auto boxes = tkDialogs.boxes();
            ASSERT_EQ(boxes.size(), 1u) << what;
            // Both choices produce a box that holds the lookalike form, so the command stops with
            // a message instead of going on under either name.
            EXPECT_NE(boxes[0].find("bad\xc3\xbf.zem"), std::string::npos) << boxes[0];
            EXPECT_EQ(contentOf(unreadable), image) << what;
            EXPECT_EQ(contentOf(lookalike), image) << what;
            // Still exactly the two planted files, so neither command made another file.
            EXPECT_EQ(dir.entries().size(), 2u) << what;
            EXPECT_TRUE(stores.commits.empty()) << what;
        }
    }
}
