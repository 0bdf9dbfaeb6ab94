// Ends what an opened terminal left running in a GUI test: the polling job (the event loop turning
// until it has ended), the graphs window and the terminal window. GUI thread.
#pragma once

#include "app/terminal/terminal_popup.hpp"
#include "charts/graphs_window.hpp"
#include "toolkit/tk/gui_thread.hpp"

#include <chrono>

inline void closeTerminalForTest() {
    if (axion_terminal().polling()) {
        axion_terminal().hooks().requestStop();
        gui::pump_until([] { return !axion_terminal().polling(); }, std::chrono::seconds(5));
    }
    axion_CloseChartsPopup();
    if (auto* w = axion_terminal().window()) w->destroy();
    gui::pump();
}
