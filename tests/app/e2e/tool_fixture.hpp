// The tool as start-up builds it (axion_Tool) against the test controller, with the helpers that
// drive it as the operator does: clicks, keys typed into fields, a scan over TCP.
#pragma once

#include "app/axion_tool.hpp"
#include "app/terminal/terminal_install.hpp"
#include "app/terminal/terminal_popup.hpp"
#include "app/terminal/terminal_teardown.hpp"
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_register_map.hpp"
#include "link/interface_dict.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"
#include "../window/window_fixture.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ToolTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        axion_ConnectedSystemData.reset();
        onUnit = testsupport::DefaultStagedConfig();
    }
    // Loads `onUnit` into the controller, starts it and builds the tool.
    void startTool() {
        testsupport::MakeRegisterImage(onUnit).loadInto(ctl);
        if (curve) ctl.setInputRegisters(axion_CURVE_START, *curve);
        ctl.start();

        axion_MainWindowOptions o;
        o.linkOptions = linkOptions();
        o.scanSleep = [](std::chrono::milliseconds) {};
        tool = std::make_unique<axion_Tool>(std::move(o));
        tk::call({"wm", "deiconify", "."});
        tk::update();
    }
    // The link panel's port lister and time-outs: the controller's pseudo-terminal is the one
    // port, short time-outs and no pauses between tries. A test that needs others overrides it.
    virtual interface_LinkOptions linkOptions() {
        using namespace std::chrono_literals;
        interface_LinkOptions l;
        l.listPorts = [this] {
            return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}};
        };
        l.serialReadTimeout = 1s;
        l.tcpTimeout = 1s;
        l.sleep = [](std::chrono::milliseconds) {};
        return l;
    }
    void TearDown() override {
        closeTerminalForTest();
        tool.reset();
        MainWindowTest::TearDown();
        ctl.stop();
        axion_ConnectedSystemData.reset();
    }

    axion_MainWindow& w() { return *tool->win; }
    bgui_GuiElement& pageField(const guiElementDictPtr& d) {
        return *w().axion_ProgGui->progsParamsWdg.at(static_cast<std::size_t>(d->index.value()));
    }
    std::vector<std::string> pageIdentity() {
        const auto& page = *w().axion_ProgGui;
        return {page.ScrewdriverModel->updateVar->get(), page.ScrewdriverSN->updateVar->get(),
                page.ControllerVersion->updateVar->get()};
    }

    void scanEthernet() {
        auto& panel = *w().axion_InterfGui;
        panel.selected->set(interface_ETHERNET);
        panel.activateInterface();
        panel.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set("127.0.0.1");
        panel.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->set(ctl.tcpPort());
        tk::update();
        scanWith(w(), panel.btnEthScan);
    }

    // Brings the notebook page that holds `w` to the front with a click on its tab, as the
    // operator does before typing into it.
    static void showPageOf(const std::string& w) {
        std::string page = w;
        for (std::string up = tk::call({"winfo", "parent", page}); !up.empty(); up = tk::call({"winfo", "parent", up})) {
            if (tk::call({"winfo", "class", up}) == "TNotebook") {
                const std::string index = tk::call({up, "index", page});
                tk::call({"update", "idletasks"});
                const int width = tk::eval({"winfo", "width", up}).as_int();
                for (int x = 1; x < width; x += 3) {
                    if (tk::call({up, "identify", "tab", x, 8}) != index) continue;
                    tk::call({"event", "generate", up, "<ButtonPress-1>", "-x", x, "-y", 8});
                    release(up, x, 8);
                    tk::update();
                    ASSERT_EQ(tk::call({up, "select"}), page);
                    return;
                }
                FAIL() << "no tab of " << page;
            }
            page = up;
        }
    }

    // Replaces what the entry shows by typing: the old text is erased key by key, the new one
    // typed, then Return.
    static void type(const std::string& entry, const std::string& text) {
        showPageOf(entry);
        focusOn(entry);
        ASSERT_EQ(tk::call({"focus"}), entry);
        tk::call({entry, "icursor", "end"});
        const int old = static_cast<int>(tk::call({entry, "get"}).size());
        for (int i = 0; i < old; ++i) key(entry, "BackSpace");
        for (char c : text) key(entry, c == ' ' ? "space" : c == '.' ? "period" : std::string(1, c));
        key(entry, "Return");
        gui::pump();
    }
    static void key(const std::string& w, const std::string& keysym) {
        tk::call({"event", "generate", w, "<KeyPress>", "-keysym", keysym});
        tk::call({"event", "generate", w, "<KeyRelease>", "-keysym", keysym});
    }

    void waitForTransfer() {
        using namespace std::chrono_literals;
        ASSERT_TRUE(gui::pump_until([&] { return !tool->transfers->running(); }, 20s));
        gui::pump();
    }

    std::vector<std::uint16_t> holding(int start, int n) { return ctl.holdingRegisters(start, n); }
    static std::vector<std::uint16_t> area(const std::vector<std::uint16_t>& regs, int start, int n) {
        return std::vector<std::uint16_t>(regs.begin() + start, regs.begin() + start + n);
    }

    // The polling's reads of the newest result, over either transport.
    std::size_t resultReads() const {
        std::size_t n = 0;
        for (const auto& r : ctl.requests()) {
            const std::size_t at = r.size() == 12 ? 7 : 1;   // TCP header, or the RTU slave address
            if ((r.size() == 12 || r.size() == 8) && r[at] == 4 && r[at + 1] == 0 && r[at + 2] == 0 &&
                r[at + 4] == axion_RESULT_AREA.count)
                ++n;
        }
        return n;
    }

    axion_StagedConfig onUnit;
    std::optional<std::vector<std::uint16_t>> curve;   // input registers of the curve block
    testsupport::TestController ctl;
    std::unique_ptr<axion_Tool> tool;
};
