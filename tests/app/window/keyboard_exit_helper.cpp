// The tool's start-up and orderly exit (as app/main.cpp runs them) after one field's on-screen
// keyboard was used, left open or closed again, when the main window is closed the way a window
// manager closes it. It must end with status 0 and say nothing.
//   keyboard_exit_helper torque|text|address open|closed
#include "app/axion_tool.hpp"
#include "catalogues/progs_dict.hpp"
#include "link/interface_dict.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include "support/wm_close.hpp"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    const std::string field = argc > 1 ? argv[1] : "";
    const std::string state = argc > 2 ? argv[2] : "";
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keyboard_exit_helper: %s\n", e.what());
        return 2;
    }
    axion_MainWindowOptions o;
    o.linkOptions.listPorts = [] { return std::vector<platform::SerialPortInfo>{}; };
    auto tool = std::make_unique<axion_Tool>(std::move(o));
    tk::update();

    bgui_GuiElement* el = nullptr;
    int layout = -1;
    auto& page = *tool->win->axion_ProgGui;
    if (field == "torque") {
        el = page.progsParamsWdg.at(static_cast<std::size_t>(progsdict_TorqueTargDict->index.value())).get();
        layout = keyboard_NUMPAD;
    } else if (field == "text") {
        el = page.progsParamsWdg.at(static_cast<std::size_t>(progsdict_DescProgDict->index.value())).get();
        layout = keyboard_QWERTY;
    } else if (field == "address") {
        el = tool->win->axion_InterfGui->ethWdgs.at(interfacedict_ETH_IP_IND).get();
        layout = keyboard_NUMPAD_MULTIPOINT;
    }
    if (!el || el->withKeyboard != layout) return 3;
    el->openWidgetKeyboard();
    tk::update();
    if (el->popup.empty() || !tk::exists(el->popup)) return 4;
    if (state == "closed") {
        el->closeWidgetKeyboard();
        if (tk::exists(el->popup)) return 5;
    }

    tk::Command closer = tk::make_void_command(
        [](const std::vector<std::string>&) { testsupport::close_root_as_a_window_manager_would(); });
    tk::call({"after", 100, closer.name()});
    gui::run_until_closed();
    closer.reset();
    tool.reset();
    tk::teardown();
    return 0;
}
