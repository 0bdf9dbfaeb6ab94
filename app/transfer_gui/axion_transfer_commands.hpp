// The main window's "UPLOAD\nTO UNIT" and "DOWNLOAD\nFROM UNIT" commands. Each checks what it
// must on the GUI thread (the connection, and for the upload the passcode, the shown program,
// shared sockets and bar codes and the operator's confirmation), opens the modal progress window
// and runs its job (app/transfer/axion_transfer_jobs.hpp) on a worker thread, which advances the
// bar and destroys the window when it ends.
//
// While a transfer runs the progress window holds the input grab and ignores the window
// manager's close request. Closing the main window stops the worker (orderly exit): a blocked
// exchange or pause is cut short and the job ends without further boxes.
//
// The passcode typed is masked and compared only; it is never shown, printed or logged.
#pragma once

#include "app/transfer/axion_transfer_constants.hpp"
#include "app/transfer/axion_transfer_jobs.hpp"
#include "foundation/worker.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/tk.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

class axion_MainWindow;

inline constexpr const char axion_PASSCODE_PROMPT[] =
    "The connected controller is passcode protected.\nPlease enter the passcode to proceed:";
inline constexpr const char axion_UPLOAD_CONFIRM_TITLE[] = "Upload to ZEM?";
inline constexpr const char axion_UPLOAD_CONFIRM_TEXT[] =
    "All programs, sequences, and general settings on the Vortel will be erased and replaced with the current "
    "Axion configuration. Do you want to continue?";
inline constexpr int axion_PROGRESS_MAXIMUM = 73;

class axion_TransferCommands {
public:
    // `pacing` replaces the clock and the sleep of the jobs' pauses (tests make them instant);
    // empty members: the worker sleeps on the steady clock, a stop cutting the sleep short. GUI
    // thread.
    explicit axion_TransferCommands(axion_MainWindow& win, axion::Pacing pacing = {});
    // Stops a running transfer (the event loop serving it until it has ended).
    ~axion_TransferCommands();
    axion_TransferCommands(const axion_TransferCommands&) = delete;
    axion_TransferCommands& operator=(const axion_TransferCommands&) = delete;

    void axion_UploadToUnitPopup();
    void axion_DownloadFromUnitPopup();

    // Whether a transfer's worker is running, and how the last one ended (none while it runs, or
    // when it was stopped or failed outside its job).
    bool running() const { return !worker_.done(); }
    std::optional<axion_TransferEnd> lastEnd() const;
    axion::Worker& worker() { return worker_; }

    // The progress window and its bar (kept after the window is destroyed).
    std::string popup;
    std::string progress;

private:
    class View;
    void openProgressWindow(const std::string& title);
    void closeProgressWindow();
    void start(axion_TransferEnd (*job)(const axion_RequestContext&, axion_TransferView&));

    axion_MainWindow& win_;
    axion::Pacing pacing_;
    // Declared before the worker: its stop hook raises this source, also from the worker's
    // destructor.
    std::stop_source stop_;
    axion::Worker worker_{"transfer"};
    tk::SavedGrab prevGrab_;
    tk::Command closeCmd_;
    std::shared_ptr<std::atomic<int>> lastEnd_;
};

// Builds the commands and adds the UPLOAD and DOWNLOAD buttons to the main window. Keep the result
// until the main loop has ended.
std::unique_ptr<axion_TransferCommands> axion_InstallTransferCommands(axion_MainWindow& win);
