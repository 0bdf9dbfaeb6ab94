// Puts the terminal into the running tool: the main window's "OPEN TERMINAL" button, the guards
// read from the link and the connection record, the polling worker, the statistics panel, the
// result files with their dialogs and boxes, and the graphs window.
#pragma once

#include "app/monitor/update_terminal.hpp"
#include "charts/result_files_engine.hpp"
#include "charts/result_statistics.hpp"

class axion_MainWindow;

// Call once on the GUI thread, after axion_BuildMainWindow; `win` lives until the event loop ends.
void axion_InstallTerminal(axion_MainWindow& win);
// Stops the polling worker and waits for its thread (the event loop turning meanwhile), so no
// thread outlives the window the hooks refer to. Call on the GUI thread before `win` goes.
void axion_UninstallTerminal();

// The process's terminal state that the installed hooks use (valid after axion_InstallTerminal).
axion_Statistics& axion_TerminalStatistics();
axion_ResultLists& axion_TerminalResults();
axion_ResultFiles& axion_TerminalFiles();

// The result files' dialogs and boxes through the dialog service: save dialogs titled as given,
// over the window whose control asked for them, and boxes over the terminal window (or over the
// graphs window while it is open). A ui for the graphs window's own controls puts its dialogs and
// boxes over the graphs window while it is open. Usable from any thread; each box waits for the
// operator.
class axion_DialogFilesUi : public charts_FilesUi {
public:
    enum class Opener { Terminal, Graphs };
    explicit axion_DialogFilesUi(Opener opener = Opener::Terminal) : opener_(opener) {}
    charts_SaveChoice askSaveFile(const charts_SaveDialog& dialog) override;
    void showBox(const charts_Box& box) override;

private:
    Opener opener_;
};
