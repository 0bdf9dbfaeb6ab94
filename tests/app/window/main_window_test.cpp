// The main window under Xvfb: its widgets, texts and places, the action buttons other steps add,
// the icon that never stops start-up, and "OPEN MANUALS" against a recording launcher.
#include "app/window/axion_constants.hpp"
#include "platform/document_launcher.hpp"
#include "app/window/window_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A scratch folder removed with the object.
struct TempDir {
    // The folder made by mkdtemp in the constructor.
    fs::path path;
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array.
        char tmpl[] = "/tmp/axion_window_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload makes a failed removal silent instead of throwing from the
        // destructor.
        fs::remove_all(path, ec);
    }
    // By default the file holds a one-line PDF header, enough to stand for a manual.
    void write(const std::string& name, const std::string& bytes = "%PDF-1.4\n") const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
};

// Adds nothing to the base fixture; each test calls build itself, some with options.
class MainWindow : public MainWindowTest {};

TEST_F(MainWindow, BuildsTheWindowOfTheTool) {
    build();
    const axion_MainWindow& w = *win;
    EXPECT_EQ(tk::call({"wm", "title", "."}), "Axion QX V1.0");
    EXPECT_EQ(tk::eval({"wm", "resizable", "."}).list(), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(cget(".", "-background"), "white");
    // Row 0 of the root and row 1 of the left frame stay empty.
    EXPECT_TRUE(tk::eval({"grid", "slaves", ".", "-row", 0}).list().empty());
    EXPECT_TRUE(tk::eval({"grid", "slaves", w.axion_LeftFrame, "-row", 1}).list().empty());

    struct Place {
        std::string widget, parent, column, row, padx, pady, sticky;
    };
    // Each row is what grid info must report for one widget: parent, column, row, padx, pady and
    // sticky; a pady of "1 0" means 1 above and 0 below.
    const std::vector<Place> places = {
        {w.axion_MainFrame, ".", "0", "1", "0", "1 0", ""},
        {w.axion_LeftFrame, w.axion_MainFrame, "0", "0", "0", "0", "nesw"},
        {w.axion_RightFrame, w.axion_MainFrame, "1", "0", "0", "0", "nesw"},
        {w.axion_rightFrame_ProgLblFrame, w.axion_RightFrame, "0", "0", "10", "10", "nesw"},
        {w.axion_LeftFrame_Frame, w.axion_LeftFrame, "0", "0", "10", "10", "nesw"},
        {w.axion_SettingsLabelFrame, w.axion_LeftFrame, "0", "2", "10", "10", "esw"},
        {w.axion_ActionsLabelFrame, w.axion_LeftFrame, "0", "3", "10", "10", "esw"},
        {w.axion_LogoContainer, w.axion_LeftFrame, "0", "4", "0", "10 30", ""},
        {w.axion_BtnOpts, w.axion_SettingsLabelFrame, "0", "0", "4", "4", ""},
        {w.axion_BtnSeqs, w.axion_SettingsLabelFrame, "1", "0", "7", "4", ""},
        {w.axion_BtnOpenOpManual, w.axion_ActionsLabelFrame, "1", "3", "7", "4", ""},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.widget);
        auto g = gridInfo(p.widget);
        EXPECT_EQ(g["-in"], p.parent);
        EXPECT_EQ(g["-column"], p.column);
        EXPECT_EQ(g["-row"], p.row);
        EXPECT_EQ(g["-padx"], p.padx);
        EXPECT_EQ(g["-pady"], p.pady);
        EXPECT_EQ(g["-sticky"], p.sticky);
    }
    EXPECT_EQ(cget(w.axion_MainFrame, "-background"), "grey");

    EXPECT_EQ(cget(w.axion_SettingsLabelFrame, "-text"), "SETTINGS");
    EXPECT_EQ(cget(w.axion_ActionsLabelFrame, "-text"), "ACTIONS");
    EXPECT_EQ(tk::call({"ttk::style", "lookup", "TLabelframe.Label", "-font"}), "Calibri 11");
    EXPECT_EQ(tk::call({"ttk::style", "lookup", "TLabelframe.Label", "-foreground"}), "steelblue");

    for (const auto& [b, text] : std::vector<std::pair<std::string, std::string>>{
             {w.axion_BtnOpts, "GENERAL\nSETTINGS"},
             {w.axion_BtnSeqs, "SEQUENCE\nSETTINGS"},
             {w.axion_BtnOpenOpManual, "OPEN MANUALS"}}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cget(b, "-text"), text);
        EXPECT_EQ(cget(b, "-background"), "steelblue");
        EXPECT_EQ(cget(b, "-foreground"), "white");
        EXPECT_EQ(cget(b, "-font"), "Calibri 12");
        EXPECT_EQ(cget(b, "-width"), "22");
        EXPECT_EQ(cget(b, "-height"), "2");
    }
    // An action whose handler is not there yet has no button.
    EXPECT_TRUE(w.axion_BtnUpl.empty() && w.axion_BtnDnwl.empty() && w.axion_BtnOpen.empty());
    // Of the action buttons only OPEN MANUALS exists, so ACTIONS has one child.
    EXPECT_EQ(tk::eval({"winfo", "children", w.axion_ActionsLabelFrame}).list().size(), 1u);

    EXPECT_EQ(cget(w.axion_LogoContainer, "-image"), w.axion_Logo);
    // The logo is 238 pixels wide.
    EXPECT_EQ(tk::call({"image", "width", w.axion_Logo}), "238");
    EXPECT_EQ(tk::call({"image", "type", w.axion_ToggleImage_On}), "photo");
    EXPECT_EQ(tk::call({"image", "type", w.axion_ToggleImage_Off}), "photo");
    // The window icon was set because favicon.png was found and readable.
    EXPECT_TRUE(w.iconSet);

    // The program page and the link panel sit in their frames, USB chosen and nothing open.
    EXPECT_EQ(tk::call({"winfo", "parent", w.axion_ProgGui->progFrame}), w.axion_rightFrame_ProgLblFrame);
    EXPECT_EQ(tk::call({"winfo", "parent", w.axion_InterfGui->interfaceSelectionFrame}), w.axion_LeftFrame_Frame);
    EXPECT_EQ(w.axion_InterfGui->selected->get_int(), interface_USB_SERIAL);
    EXPECT_FALSE(w.axion_InterfGui->serialPortOpen());
    EXPECT_EQ(progs_CurrentProgramUpdVar->get(), "1");
}

TEST_F(MainWindow, FitsOnA1600By1200Screen) {
    build();
    // With every action button in place, as the finished tool shows them.
    for (auto a : {axion_MainAction::UploadToUnit, axion_MainAction::DownloadFromUnit, axion_MainAction::OpenTerminal})
        win->addActionButton(a, [] {});
    tk::call({"wm", "deiconify", "."});
    tk::update();
    EXPECT_LE(tk::eval({"winfo", "reqwidth", "."}).as_int(), 1600);
    EXPECT_LE(tk::eval({"winfo", "reqheight", "."}).as_int(), 1200);
    // Nothing is squeezed: the window gets the size its content asks for.
    EXPECT_EQ(tk::eval({"winfo", "width", "."}).as_int(), tk::eval({"winfo", "reqwidth", "."}).as_int());
    EXPECT_EQ(tk::eval({"winfo", "height", "."}).as_int(), tk::eval({"winfo", "reqheight", "."}).as_int());
}

// The actions are added in the reverse of their places, terminal first, and each still lands at
// its own column and row.
TEST_F(MainWindow, ActionButtonsTakeTheirPlacesInAnyOrder) {
    build();
    std::vector<std::string> ran;
    struct Case {
        axion_MainAction action;
        std::string text, column, row, padx;
    };
    const std::vector<Case> cases = {
        {axion_MainAction::OpenTerminal, "OPEN TERMINAL", "0", "3", "7"},
        {axion_MainAction::DownloadFromUnit, "DOWNLOAD\nFROM UNIT", "1", "1", "7"},
        {axion_MainAction::UploadToUnit, "UPLOAD\nTO UNIT", "0", "1", "4"},
    };
    std::vector<std::string> buttons;
    for (const auto& c : cases) {
        // The handler records its case's text, so invoking the buttons later shows which command
        // each one runs.
        const std::string b = win->addActionButton(c.action, [&ran, c] { ran.push_back(c.text); });
        SCOPED_TRACE(c.text);
        buttons.push_back(b);
        EXPECT_EQ(cget(b, "-text"), c.text);
        EXPECT_EQ(cget(b, "-width"), "22");
        auto g = gridInfo(b);
        EXPECT_EQ(g["-in"], win->axion_ActionsLabelFrame);
        EXPECT_EQ(g["-column"], c.column);
        EXPECT_EQ(g["-row"], c.row);
        EXPECT_EQ(g["-padx"], c.padx);
    }
    // The name returned for each action is also the one the window keeps in its field for it.
    EXPECT_EQ(win->axion_BtnOpen, buttons[0]);
    EXPECT_EQ(win->axion_BtnDnwl, buttons[1]);
    EXPECT_EQ(win->axion_BtnUpl, buttons[2]);
    // Rows 0 and 2 stay empty; the keyboard walks the buttons in the order of their places.
    EXPECT_TRUE(tk::eval({"grid", "slaves", win->axion_ActionsLabelFrame, "-row", 0}).list().empty());
    EXPECT_TRUE(tk::eval({"grid", "slaves", win->axion_ActionsLabelFrame, "-row", 2}).list().empty());
    // Created as terminal, download, upload, the children still come out as upload, download,
    // terminal, then manuals.
    EXPECT_EQ(tk::eval({"winfo", "children", win->axion_ActionsLabelFrame}).list(),
              (std::vector<std::string>{win->axion_BtnUpl, win->axion_BtnDnwl, win->axion_BtnOpen,
                                        win->axion_BtnOpenOpManual}));

    // invoke runs each command at once, so ran follows the invoke order.
    for (const auto& b : {win->axion_BtnUpl, win->axion_BtnDnwl, win->axion_BtnOpen}) tk::call({b, "invoke"});
    EXPECT_EQ(ran, (std::vector<std::string>{"UPLOAD\nTO UNIT", "DOWNLOAD\nFROM UNIT", "OPEN TERMINAL"}));

    // Adding an action again gives its one button the new command.
    ran.clear();
    // The second add returns the existing upload button's name rather than making another button.
    EXPECT_EQ(win->addActionButton(axion_MainAction::UploadToUnit, [&ran] { ran.push_back("again"); }), buttons[2]);
    tk::call({buttons[2], "invoke"});
    EXPECT_EQ(ran, std::vector<std::string>{"again"});
}

// The images of imgs/ copied to a scratch folder, one of them replaced.
TEST_F(MainWindow, AMissingOrUnreadableIconNeverStopsStartUp) {
    struct Case {
        const char* name;
        const char* file;           // the image changed
        std::optional<std::string> bytes;   // none: removed
        bool builds, iconSet;
    };
    // "all present" changes nothing: the check below skips the removal and the write for it.
    const std::vector<Case> cases = {
        {"icon missing", "favicon.png", std::nullopt, true, false},
        {"icon unreadable", "favicon.png", std::string("not an image"), true, false},
        {"all present", "favicon.png", std::nullopt, true, true},
        // Any other image is part of the window: without it there is no window to show.
        {"logo missing", "Vortel.png", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // "imgs" is relative, so the test must run from the folder that holds it.
        for (const auto& e : fs::directory_iterator("imgs")) fs::copy_file(e.path(), dir.path / e.path().filename());
        if (std::string(c.name) != "all present") {
            fs::remove(dir.path / c.file);
            if (c.bytes) dir.write(c.file, *c.bytes);
        }
        // The program store is emptied before each build so every case starts from the same state.
        progs_Programs.clear();
        axion_MainWindowOptions o;
        o.imagesDir = dir.path;
        if (c.builds) {
            build(o);
            EXPECT_EQ(win->iconSet, c.iconSet);
            EXPECT_TRUE(tk::exists(win->axion_ProgGui->progFrame));
            // The window is destroyed before the next case builds another.
            win.reset();
        } else {
            // Without the logo, building throws the Tcl error instead of returning a window.
            EXPECT_THROW(build(o), tk::TclError);
        }
    }
}

// Replaces the document launcher with one that records each path and returns launcherWorks;
// TearDown puts back an empty launcher.
class Manuals : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        platform::setDocumentLauncher([this](const axion::SysText& path) {
            opened.push_back(path.bytes());
            return launcherWorks;
        });
    }
    void TearDown() override {
        platform::setDocumentLauncher({});
        MainWindowTest::TearDown();
    }
    std::vector<std::string> opened;
    bool launcherWorks = true;
};

TEST_F(Manuals, OpensThePresentOnesAndNamesTheOthers) {
    const std::string ctrl = axion_MANUAL_CONTROLLER, soft = axion_MANUAL_SOFTWARE;
    struct Case {
        const char* name;
        bool ctrlThere, softThere, launcherWorks;
        std::vector<std::string> opened;              // file names, in order
        std::vector<std::string> named;               // names the box must hold; empty: no box
        std::vector<std::string> notNamed;
    };
    // opened lists the files the launcher must get, in order; named and notNamed are substrings
    // the one error box must and must not hold.
    const std::vector<Case> cases = {
        {"both there", true, true, true, {ctrl, soft}, {}, {}},
        {"controller manual missing", false, true, true, {soft}, {"not found", ctrl}, {soft}},
        {"software manual missing", true, false, true, {ctrl}, {"not found", soft}, {ctrl}},
        {"both missing", false, false, true, {}, {ctrl, soft}, {}},
        {"no viewer", true, true, false, {ctrl, soft}, {"could not be started", ctrl, soft}, {"not found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.ctrlThere) dir.write(ctrl);
        if (c.softThere) dir.write(soft);
        axion_MainWindowOptions o;
        o.manualsDir = dir.path;
        progs_Programs.clear();
        build(o);
        boxes->clear();
        opened.clear();
        // Set after build; the recording launcher reads it on every call.
        launcherWorks = c.launcherWorks;

        tk::call({win->axion_BtnOpenOpManual, "invoke"});

        std::vector<std::string> expected;
        // With manualsDir set, the launcher gets full paths inside the scratch folder.
        for (const auto& n : c.opened) expected.push_back((dir.path / n).string());
        EXPECT_EQ(opened, expected);
        const auto shown = boxes->shown();
        if (c.named.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, "error");
            EXPECT_EQ(shown[0].title, "Error");
            // For "no viewer", for example, the box names both manuals and "could not be started",
            // and does not say "not found".
            for (const auto& n : c.named) EXPECT_NE(shown[0].text.find(n), std::string::npos) << n;
            for (const auto& n : c.notNamed) EXPECT_EQ(shown[0].text.find(n), std::string::npos) << n;
        }
        win.reset();
    }
}

// Without a manualsDir, the paths handed over are the bare file names, read from the working
// directory.
TEST_F(Manuals, GoToTheViewerByTheirBareNamesFromTheWorkingDirectory) {
    TempDir dir;
    dir.write(axion_MANUAL_CONTROLLER);
    dir.write(axion_MANUAL_SOFTWARE);
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    axion_OpenPDFfiles();
    // The working directory is put back before the checks, so later tests run where they started.
    fs::current_path(before);
    EXPECT_EQ(opened, (std::vector<std::string>{axion_MANUAL_CONTROLLER, axion_MANUAL_SOFTWARE}));
    EXPECT_TRUE(boxes->shown().empty());
}

} // namespace
