// The two transfer jobs: the upload of the whole configuration (64 program blocks, the three
// settings writes, 8 sequence blocks) and its download. Each runs on a worker thread behind the
// modal progress window and reaches the GUI only through an axion_TransferView (the GUI carries
// each call to its thread; tests record them), its boxes through the context's reporter.
//
// The upload writes a copy captured from the stores after the limits were applied and the shown
// program saved, and encodes every block before the first write: a value that does not fit its
// field stops it with a box and nothing written. The download decodes into a staged
// configuration and commits it once at the end, so a failed or refused download leaves every
// store as it was.
//
// No lock is held while a box or a view call waits. A stop request (the main window closing)
// ends either job at its next step without a box: it throws axion::Cancelled.
#pragma once

#include "app/staging/axion_staged_config.hpp"
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_request.hpp"

#include <optional>
#include <string>
#include <vector>

// Exit texts of the jobs.
inline constexpr const char axion_UPLOAD_OK_TITLE[] = "OK";
inline constexpr const char axion_UPLOAD_OK_TEXT[] = "Configuration uploaded correctly to controller.";
inline constexpr const char axion_DOWNLOAD_OK_TEXT[] = "Configuration downloaded correctly from controller.";
inline constexpr const char axion_PASSCODE_TITLE[] = "Passcode Lock";
inline constexpr const char axion_PASSCODE_WRONG_TEXT[] = "Incorrect passcode, cannot proceed with the upload.";
inline constexpr const char axion_CONTROLLER_DATA_FAILED_TEXT[] =
    "Failed to get Controller Data.\nPlease check your connection.";
inline constexpr const char axion_SCREWDRIVER_DATA_FAILED_TEXT[] =
    "Failed to get Screwdriver Data.\nScan again or try a different interface.";
inline constexpr const char axion_WRITE_PROGRAM_FAILED_TEXT[] = "Failed To Write Program ";   // + number
inline constexpr const char axion_WRITE_OPTIONS_FAILED_TEXT[] = "Failed To Write Options";
inline constexpr const char axion_WRITE_SEQUENCES_FAILED_TEXT[] = "Failed To Write Sequences";
inline constexpr const char axion_READ_SETTINGS_FAILED_TEXT[] = "Failed to get General Settings data.\nExiting Now.";
inline constexpr const char axion_READ_SEQUENCES_FAILED_TEXT[] = "Failed to get Sequences data.\nExiting Now.";
// "Failed to get Program Data {0}.\nExiting Now"
std::string axion_ReadProgramFailedText(int progNumber);

// Where a job meets the GUI. Every call may wait for the GUI thread; none is made with a lock held.
class axion_TransferView {
public:
    virtual ~axion_TransferView() = default;
    // The progress bar's value (maximum 73; an upload ends at 74).
    virtual void progress(int value) = 0;
    // The compatible firmware version into the page's "Controller Firmware" field.
    virtual void showVersion(const std::string& version) = 0;
    // Upload: the re-read identity into the page's fields.
    virtual void showIdentity(const axion_ScrewdriverIdentity& identity) = 0;
    // Upload: the page's limits for the torque unit, and every stored program held within them.
    virtual void fitProgramLimits() = 0;
    // Upload: the page's fields stored into the program they show.
    struct ShownSave {
        int program = 0;
        std::optional<std::string> invalidLabel;   // the row whose field holds no value
        std::optional<std::string> error;          // a field whose text is no value of its kind
    };
    virtual ShownSave saveShownProgram() = 0;
    // Upload: the shown program loaded again from the store (as sent).
    virtual void reloadShownProgram() = 0;
    // Download: the number (1 to 64) of the program the page shows; 0 when no page shows one.
    virtual int shownProgram() { return 0; }
    // Download: the numbers of the programs of `cfg`, the configuration about to be committed,
    // that share a socket / a bar code (each once, ascending).
    virtual std::vector<int> socketDuplicates(const axion_StagedConfig& cfg) = 0;
    virtual std::vector<int> barcodeDuplicates(const axion_StagedConfig& cfg) = 0;
    // The progress window destroyed (its grab given back). Called once a job no longer needs it;
    // calling it again does nothing.
    virtual void closeProgress() = 0;
};

// How a job ended (the box it showed says the same to the operator).
enum class axion_TransferEnd {
    Done,              // upload: OK box; download: committed (OK box or a closing warning)
    VersionRefused,    // version missing or incompatible: record emptied, link closed
    ConnectionLost,    // connection-lost box, link closed
    PasscodeFailed,    // upload: passcode registers unreadable; record emptied, link closed
    PasscodeChanged,   // upload: "Passcode Lock"; record emptied, link closed
    IdentityFailed,    // upload: identity unreadable / not QX / limits failed; record emptied, link open
    ShownInvalid,      // upload: the shown program could not be saved; nothing written
    ValueRefused,      // a value that does not fit (upload) or a controller byte outside its table
                       // (download): box, nothing written / stored, link open
    ProgramFailed,     // block exhausted: box, link closed
    SettingsFailed,
    SequencesFailed,
    Failed,            // an unexpected failure: "transfer failed" box, link open
    NotConnected,      // the link was closed and could not be opened again: no-controller box,
                       // nothing sent
};

// The jobs. `ctx.stop` comes from the worker (a stop cuts a pause short); the pauses run on
// `ctx.timeline`.
axion_TransferEnd axion_UploadToUnit(const axion_RequestContext& ctx, axion_TransferView& view);
axion_TransferEnd axion_DownloadFromUnit(const axion_RequestContext& ctx, axion_TransferView& view);
