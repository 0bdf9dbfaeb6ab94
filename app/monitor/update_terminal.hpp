// The polling thread of the terminal (axion_UpdateTerminal) and the result lists it fills.
//
// The thread runs on an axion::Worker; every exchange goes through the link's exchange() with the
// worker's stop token, so a stop request ends a blocked exchange and a pause at once, even while
// the controller stays silent. It reaches the window only through axion_TerminalView. Its pauses
// run on a timeline (foundation/timeline.hpp): each lasts from the end of the exchange before it,
// or from the previous pause's deadline when no exchange came between (the curve pass without a
// new result), so the passes keep the pace the pauses set.
//
// Shared state and its guards:
//  - the result lines (axion_ResultLists): its own tracked mutex, held only to append or to let
//    a file writer build its text;
//  - the curves (axion_CurveBuffers): the curve lock, taken only inside the buffers for an
//    append or a copy. The curve blocks are read from the link before it is taken, and it is
//    never held across a pause, an exchange or a call to the view;
//  - the statistics (axion_Statistics), the result files (axion_ResultFiles) and the remote
//    buttons: their own locks or atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/monitor/local_clock.hpp"
#include "app/monitor/remote_ctrls.hpp"
#include "app/monitor/terminal_view.hpp"
#include "charts/curve_buffers.hpp"
#include "charts/result_files_engine.hpp"
#include "charts/result_statistics.hpp"
#include "foundation/timeline.hpp"
#include "foundation/tracked_mutex.hpp"
#include "foundation/worker.hpp"
#include "link/interface_link.hpp"
#include "link/mb.hpp"

// axion_PrintStrings and axion_PrintStringsInCSVFormat: line k of each belongs to result k + 1 of
// the log. The polling thread appends; the result files read them (and the curves of `curves`)
// through charts_ResultSource.
class axion_ResultLists : public charts_ResultSource {
public:
    explicit axion_ResultLists(axion_CurveBuffers& curves) : curves_(curves) {}

    void reset();
    // Returns the number of lines now held.
    std::size_t append(std::string text, std::optional<std::string> csv);
    std::size_t size() const;
    std::vector<std::string> printStrings() const;

    void readLines(const std::function<void(const charts_LinesView&)>& read) override;
    void readGraphs(const std::function<void(const charts_GraphsView&)>& read) override;

private:
    axion_CurveBuffers& curves_;
    mutable axion::tracked_mutex m_;
    std::vector<std::string> text_;
    std::vector<std::optional<std::string>> csv_;
};

// What one run of the polling thread works with. Everything referenced outlives the run.
struct axion_PollingContext {
    interface_Link& link;
    mb_MbClass& mb;   // the shared frame builder, used only inside the link's turn
    axion_TerminalView& view;
    axion_ResultLists& lists;
    axion_CurveBuffers& curves;
    axion_Statistics& statistics;
    axion_RemoteButtons& remote;
    // show_remoteCtrl_warning: set when the terminal opens, cleared once the warning was shown.
    std::atomic<bool>& remoteWarningPending;
    // Autosave of the log and the graphs; both may be null (no files).
    axion_ResultFiles* files = nullptr;
    charts_FilesUi* filesUi = nullptr;
    // The connection record: the version read at start, and its reset on a failed start.
    std::function<void(const std::string&)> storeControllerVersion = {};
    std::function<void()> resetConnectedSystemData = {};
    // The unit code read at start, for the tool to make it the torque unit (it is posted to the
    // GUI thread, where the one unit path stores it and redraws the page).
    std::function<void(int)> storeUnitCode = {};
    axion_LocalClock clock = axion_localNow;
    // The clock and the sleep of the pauses; an empty sleep: the worker's (a stop cuts it short).
    axion::Pacing pacing = {};
};

// The thread body. `token` is the worker's. `close` is the terminal's close request: it ends a
// blocked exchange at once and the thread at its next step, through its close exit (the window
// destroyed; on Ethernet the socket opened anew, which a close before the polling began does for
// either side after closing the link). `ending` is raised with the worker's stop only (the program
// ending): it cuts that reopening short, and a worker's stop skips it. The worker's stop must
// raise `close` too. Never throws: an error that ends the thread is shown on the status line (the
// window stays and closes normally).
void axion_UpdateTerminal(const axion_PollingContext& ctx, const axion::StopToken& token, std::stop_token close,
                          std::stop_token ending = {});
