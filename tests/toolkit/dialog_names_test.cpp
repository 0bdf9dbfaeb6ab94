// A file dialog's answer names the file the operator saw, or it is refused. Tcl reads a name whose
// bytes its system encoding cannot read (0xff in UTF-8) as characters of their own, so Tk's dialog
// lists "bad\xff.txt" as "bad\u00ff.txt", whose valid form is another name: such an answer is
// refused with a box, as if cancelled. Run in the C locale and in a UTF-8 one (CMakeLists.txt).
#include "support/gui_fixture.hpp"
#include "support/scratch.hpp"
#include "support/tk_dialogs.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string content(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DialogNames : public GuiTest {
protected:
    using Ask = std::function<std::optional<tk::SysText>()>;
    struct Kind {
        const char* what;
        Ask ask;
    };
    const Kind kinds[2] = {{"save", [] { return dialogs::asksaveasfilename({}); }},
                           {"open", [] { return dialogs::askopenfilename({}); }}};

    // Tk's dialogs in place of the fixture's scripted operator.
    void SetUp() override {
        GuiTest::SetUp();
        tk_.emplace();
    }
    void TearDown() override {
        tk_.reset();
        GuiTest::TearDown();
    }
    std::optional<testsupport::TkDialogs> tk_;
    testsupport::TkDialogs& tkDialogs() { return *tk_; }
    testsupport::Scratch dir{"axion_dialog_names"};
};

// "bad\xff.txt" as the dialog lists it: its bytes through Tcl's system encoding.
const char* const kUnreadable = "bad\xff.txt";
// The valid name that the listed string turns back into.
const char* const kLookalike = "bad\xc3\xbf.txt";

TEST_F(DialogNames, AnAnswerThatMayNameAnotherFileOfItsFolderIsRefused) {
    ASSERT_EQ(tk::call({"encoding", "system"}), "utf-8");
    struct Case {
        const char* what;
        std::vector<fs::path> files;   // in the folder, each holding its own name
        fs::path chosen;               // as the dialog lists it
    };
    const fs::path folder = dir.path() / "d\xff";
    const Case cases[] = {
        {"a name Tcl cannot read", {dir / kUnreadable}, dir / kUnreadable},
        {"its valid lookalike beside it, the one", {dir / kUnreadable, dir / kLookalike}, dir / kLookalike},
        {"its valid lookalike beside it, the other", {dir / kUnreadable, dir / kLookalike}, dir / kUnreadable},
        {"a new name in a folder Tcl cannot read", {folder / "x.txt"}, folder / "new.txt"},
        {"a file in a folder Tcl cannot read", {folder / "x.txt"}, folder / "x.txt"},
    };
    for (const Case& c : cases) {
        for (const Kind& kind : kinds) {
            fs::remove_all(dir.path());
            for (const fs::path& f : c.files) {
                fs::create_directories(f.parent_path());
                std::ofstream(f, std::ios::binary) << f.filename().native();
            }
            tkDialogs().clearBoxes();
            tkDialogs().answer(c.chosen);
            const auto answer = kind.ask();
            EXPECT_FALSE(answer.has_value()) << kind.what << ", " << c.what << ": " << answer->bytes();
            const auto boxes = tkDialogs().boxes();
            ASSERT_EQ(boxes.size(), 1u) << kind.what << ", " << c.what;
            // The box names the file as the operator saw it.
            EXPECT_NE(boxes[0].find(tk::sys_to_utf8(tk::SysText(c.chosen))), std::string::npos) << boxes[0];
            for (const fs::path& f : c.files) EXPECT_EQ(content(f), f.filename().native()) << c.what;
        }
    }
}

// Names that name one file each go through as their bytes: new names, valid names beyond ASCII
// (the lookalike too when nothing else shows as it), and names beside an unreadable one.
TEST_F(DialogNames, OrdinaryNamesAreTakenAsTheyAre) {
    std::ofstream(dir / "other\xfe.txt") << "x";
    std::ofstream(dir / kLookalike) << "x";
    for (const fs::path& chosen : {dir / "new.txt", dir / "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.txt", dir / kLookalike,
                                   dir / "other.txt", dir.path() / "new folder" / "x.txt"}) {
        for (const Kind& kind : kinds) {
            tkDialogs().clearBoxes();
            tkDialogs().answer(chosen);
            const auto answer = kind.ask();
            ASSERT_TRUE(answer.has_value()) << kind.what << " " << chosen;
            EXPECT_EQ(answer->bytes(), chosen.native()) << kind.what;
            EXPECT_TRUE(tkDialogs().boxes().empty()) << kind.what << " " << chosen;
        }
    }
}

} // namespace
