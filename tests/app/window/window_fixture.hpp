// A main window built afresh for each test, with the stores at their defaults, no serial port
// listed and a scripted operator that also notes whether each input dialog masked what is typed.
#pragma once

#include "app/window/axion_main_window.hpp"
#include "programs/progs_store.hpp"
#include "settings/opts.hpp"
#include "support/gui_fixture.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MaskNotingService : public dialogs::ScriptedService {
public:
    std::optional<std::string> ask_string(const std::string& title, const std::string& prompt, bool masked,
                                          const std::string& parent) override {
        maskedAnswers.push_back(masked);
        return ScriptedService::ask_string(title, prompt, masked, parent);
    }
    std::vector<bool> maskedAnswers;
};

class MainWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        operatorAnswers = std::make_shared<MaskNotingService>();
        boxes = operatorAnswers;
        dialogs::set_service(boxes);
        progs_ResetPrograms();
        progs_TorqueLimitInd = 0;
        opts_Options.replace(opts_OptsData::defaultList(opts_HEADER_DEFAULT));
    }
    void TearDown() override {
        EXPECT_EQ(caught(), std::vector<std::string>{});
        win.reset();
        tk::call({"wm", "withdraw", "."});
        GuiTest::TearDown();
    }

    void build(axion_MainWindowOptions o = {}) {
        o.linkOptions.listPorts = [] { return std::vector<platform::SerialPortInfo>{}; };
        win = axion_BuildMainWindow(std::move(o));
        tk::update();
    }

    // A click on "Scan Now" `button` of `w`; returns once the scan's worker has ended and the
    // window has taken its end in.
    static void scanWith(axion_MainWindow& w, const std::string& button) {
        click(button);
        ASSERT_TRUE(gui::pump_until([&] { return !w.scanHandler->scanning(); }, std::chrono::seconds(20)));
    }

    static std::string cget(const std::string& w, const char* opt) { return tk::call({w, "cget", opt}); }
    // "-column 0 -row 2 ..." as a map of option to value.
    static std::map<std::string, std::string> gridInfo(const std::string& w) {
        const auto l = tk::eval({"grid", "info", w}).list();
        std::map<std::string, std::string> m;
        for (std::size_t i = 0; i + 1 < l.size(); i += 2) m[l[i]] = l[i + 1];
        return m;
    }

    std::unique_ptr<axion_MainWindow> win;
    std::shared_ptr<MaskNotingService> operatorAnswers;
};
