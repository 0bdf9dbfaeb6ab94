#include "app/transfer/axion_transfer_jobs.hpp"

#include "app/staging/axion_staged_config.hpp"
#include "app/transfer/axion_program_block.hpp"
#include "foundation/worker.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <utility>

namespace {

constexpr std::chrono::milliseconds SAVE_PAUSE{50};        // after saving the shown program
constexpr std::chrono::milliseconds AFTER_PROGRAMS_PAUSE{50};
constexpr const char ERROR_TITLE[] = "Error";
constexpr const char WARNING_TITLE[] = "Warning";

using Kind = axion_Reporter::Kind;

void throwIfStopped(const axion_RequestContext& ctx) {
    if (ctx.stop.stop_requested()) throw axion::Cancelled("transfer stopped");
}

// A box, unless the job is being ended: then no box is raised any more.
void box(const axion_RequestContext& ctx, Kind kind, const std::string& title, const std::string& text) {
    throwIfStopped(ctx);
    ctx.reporter.show(kind, title, text);
}

void closeLink(const axion_RequestContext& ctx) {
    try {
        ctx.run([&] { ctx.link.closeInterface(); });
    } catch (const std::exception&) {
        // The job ends either way; a link that fails to close is closed as far as it goes.
    }
}

void pause(const axion_RequestContext& ctx, std::chrono::milliseconds d) {
    ctx.pause(d);
    throwIfStopped(ctx);
}

// The firmware check both jobs start with. False: refused, the exit done.
bool checkVersion(const axion_RequestContext& ctx, axion_TransferView& view) {
    const std::optional<std::string> version = axion_getIOfwVersionFromController(ctx);
    throwIfStopped(ctx);
    if (!axion_IsFwVersionCompatible(version)) {
        resetConnectedSystemData();
        box(ctx, Kind::Error, axion_COMMUNICATION_ERROR_TITLE, axion_FwVersionErrorText(version, AXION_VERSIONS_STRING));
        closeLink(ctx);
        return false;
    }
    axion_ConnectedSystemData.setControllerVersion(*version);
    view.showVersion(*version);
    return true;
}

std::string transferFailedText(const char* what, const std::exception& e) {
    return std::string("The ") + what + " failed and was not completed:\n" + e.what();
}

// ------------------------------------------------------------------------------------------
// Upload

struct UploadBlocks {
    std::array<utility_ByteList, axion_STAGED_PROGRAMS> programs;
    std::array<axion_Request, 3> settings;
    std::array<utility_ByteList, seqs_SeqsNum> sequences;
};

UploadBlocks encode(const axion_StagedConfig& cfg) {
    UploadBlocks b;
    for (int i = 0; i < axion_STAGED_PROGRAMS; ++i)
        b.programs[static_cast<std::size_t>(i)] = axion_ProgramBlock(cfg.programs[static_cast<std::size_t>(i)], i + 1);
    b.settings = axion_SettingsBlockWrites(cfg.settings);
    for (int k = 0; k < seqs_SeqsNum; ++k)
        b.sequences[static_cast<std::size_t>(k)] = seqs_SequenceBlock(cfg.sequences[static_cast<std::size_t>(k)], k);
    return b;
}

// One of the two single settings writes: one try, no pause, no reconnection; false when it did
// not come back good.
bool singleWrite(const axion_RequestContext& ctx, const axion_Request& r) {
    const axion_TryResult t = axion_TryRequest(ctx, r, axion_OnSendFailure::Stop, false);
    if (t.end == axion_TryEnd::Cancelled) throw axion::Cancelled("transfer stopped");
    return t.end == axion_TryEnd::Good;
}

// The re-reads before the first write, with the stop on send failure. No value: the exit is done.
std::optional<mb_Bytes> reRead(const axion_RequestContext& ctx, const axion_Request& r, const char* exhaustedText,
                               bool closeOnExhausted, axion_TransferEnd& end, axion_TransferEnd exhaustedEnd) {
    axion_RequestOutcome o = axion_MakeRequest(ctx, r, axion_OnSendFailure::Stop);
    switch (o.end) {
    case axion_RequestEnd::Ok: return std::move(o.data);
    case axion_RequestEnd::Cancelled: throw axion::Cancelled("transfer stopped");
    case axion_RequestEnd::ConnectionLost:
        throwIfStopped(ctx);
        axion_ConnectionLostExit(ctx, axion_COMMUNICATION_ERROR_TITLE, true);
        end = axion_TransferEnd::ConnectionLost;
        return std::nullopt;
    case axion_RequestEnd::Exhausted: break;
    }
    box(ctx, Kind::Error, axion_COMMUNICATION_ERROR_TITLE, exhaustedText);
    resetConnectedSystemData();
    if (closeOnExhausted) closeLink(ctx);
    end = exhaustedEnd;
    return std::nullopt;
}

// A block write with the bad-reply retries and the reconnection on send failure.
axion_RequestEnd blockWrite(const axion_RequestContext& ctx, const axion_Request& r) {
    const axion_RequestOutcome o = axion_MakeRequest(ctx, r, axion_OnSendFailure::Reconnect);
    if (o.end == axion_RequestEnd::Cancelled) throw axion::Cancelled("transfer stopped");
    if (o.end == axion_RequestEnd::ConnectionLost) {
        throwIfStopped(ctx);
        axion_ConnectionLostExit(ctx, axion_COMMUNICATION_ERROR_TITLE, true);
    }
    return o.end;
}

axion_TransferEnd upload(const axion_RequestContext& ctx, axion_TransferView& view) {
    int bar = 0;
    auto step = [&] { view.progress(++bar); };
    view.progress(bar);

    // Passcode, as the controller holds it now.
    axion_TransferEnd end = axion_TransferEnd::Failed;
    const auto pw = reRead(ctx, axion_PasscodeRead(), axion_CONTROLLER_DATA_FAILED_TEXT, true, end,
                           axion_TransferEnd::PasscodeFailed);
    if (!pw) return end;
    if (!axion_ConnectedSystemData.snapshot().passcodeMatches(axion_DecodePasscode(*pw).value)) {
        box(ctx, Kind::Error, axion_PASSCODE_TITLE, axion_PASSCODE_WRONG_TEXT);
        resetConnectedSystemData();
        closeLink(ctx);
        return axion_TransferEnd::PasscodeChanged;
    }

    // Identity, and the screwdriver's limits on every stored program.
    const auto idData = reRead(ctx, axion_IdentityRead(), axion_SCREWDRIVER_DATA_FAILED_TEXT, false, end,
                               axion_TransferEnd::IdentityFailed);
    if (!idData) return end;
    try {
        const axion_ScrewdriverIdentity id = axion_DecodeIdentity(*idData);
        if (!axion_IsQxScrewdriver(id.model)) throw std::runtime_error("not a screwdriver of the QX line");
        axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
            r.screwdriverModel = id.model;
            r.screwdriverSN = id.serial;
        });
        view.showIdentity(id);
        view.fitProgramLimits();
    } catch (const axion::Cancelled&) {
        throw;
    } catch (const std::exception&) {
        box(ctx, Kind::Error, axion_COMMUNICATION_ERROR_TITLE, axion_SCREWDRIVER_DATA_FAILED_TEXT);
        resetConnectedSystemData();
        return axion_TransferEnd::IdentityFailed;
    }

    // The shown program into the store. A field without a valid value stops the upload before
    // anything is written: sending the other programs with this one half-saved would put a
    // configuration on the controller that the operator never saw.
    const axion_TransferView::ShownSave saved = view.saveShownProgram();
    ctx.mark();   // the pause comes whole after the save
    pause(ctx, SAVE_PAUSE);
    if (saved.invalidLabel || saved.error) {
        const std::string text = saved.invalidLabel
                                     ? "Invalid value for \" " + *saved.invalidLabel + "\", program: " +
                                           std::to_string(saved.program)
                                     : "Program " + std::to_string(saved.program) + ": " + *saved.error;
        box(ctx, Kind::Error, ERROR_TITLE, text);
        return axion_TransferEnd::ShownInvalid;
    }
    // The program just saved is held within the limits like the others before it is sent.
    view.fitProgramLimits();

    // What is sent: the stores as they stand now, every block encoded before the first write.
    const axion_StagedConfig cfg = axion_CaptureStagedConfig();
    UploadBlocks blocks;
    try {
        blocks = encode(cfg);
    } catch (const axion_BlockError& e) {
        box(ctx, Kind::Error, ERROR_TITLE,
            "Invalid value for " + e.field + ": " + e.reason + "\nUpload procedure aborted.");
        return axion_TransferEnd::ValueRefused;
    }

    for (int i = 0; i < axion_STAGED_PROGRAMS; ++i) {
        switch (blockWrite(ctx, axion_ProgramWrite(i, blocks.programs[static_cast<std::size_t>(i)]))) {
        case axion_RequestEnd::Ok: break;
        case axion_RequestEnd::ConnectionLost: return axion_TransferEnd::ConnectionLost;
        default:
            box(ctx, Kind::Error, axion_COMUNICATION_ERROR_TITLE, axion_WRITE_PROGRAM_FAILED_TEXT + std::to_string(i + 1));
            closeLink(ctx);
            return axion_TransferEnd::ProgramFailed;
        }
        step();
    }
    pause(ctx, AFTER_PROGRAMS_PAUSE);

    // Settings: the two single writes decide whether the third is tried at all.
    bool failed = !singleWrite(ctx, blocks.settings[0]);
    if (!failed) failed = !singleWrite(ctx, blocks.settings[1]);
    if (!failed) {
        switch (blockWrite(ctx, blocks.settings[2])) {
        case axion_RequestEnd::Ok: break;
        case axion_RequestEnd::ConnectionLost: return axion_TransferEnd::ConnectionLost;
        default: failed = true;
        }
    }
    if (failed) {
        box(ctx, Kind::Error, axion_COMUNICATION_ERROR_TITLE, axion_WRITE_OPTIONS_FAILED_TEXT);
        closeLink(ctx);
        return axion_TransferEnd::SettingsFailed;
    }
    step();

    for (int k = 0; k < seqs_SeqsNum; ++k) {
        switch (blockWrite(ctx, axion_SequenceWrite(k, blocks.sequences[static_cast<std::size_t>(k)]))) {
        case axion_RequestEnd::Ok: break;
        case axion_RequestEnd::ConnectionLost: return axion_TransferEnd::ConnectionLost;
        default:
            box(ctx, Kind::Error, axion_COMUNICATION_ERROR_TITLE, axion_WRITE_SEQUENCES_FAILED_TEXT);
            closeLink(ctx);
            return axion_TransferEnd::SequencesFailed;
        }
        step();
    }

    pause(ctx, axion_RtuPause);
    step();
    view.reloadShownProgram();
    box(ctx, Kind::Info, axion_UPLOAD_OK_TITLE, axion_UPLOAD_OK_TEXT);
    return axion_TransferEnd::Done;
}

// ------------------------------------------------------------------------------------------
// Download

void stripTrailingNuls(std::string& s) {
    const std::size_t e = s.find_last_not_of('\0');
    s.erase(e == std::string::npos ? 0 : e + 1);
}

std::string joined(const std::vector<int>& v, const char* sep) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + std::to_string(v[i]);
    return s;
}

// A read with the reconnection on send failure; the connection-lost exit is done here.
axion_RequestEnd blockRead(const axion_RequestContext& ctx, const axion_Request& r, int maxTries, mb_Bytes& data) {
    axion_RequestOutcome o = axion_MakeRequest(ctx, r, axion_OnSendFailure::Reconnect, maxTries);
    if (o.end == axion_RequestEnd::Cancelled) throw axion::Cancelled("transfer stopped");
    if (o.end == axion_RequestEnd::ConnectionLost) {
        throwIfStopped(ctx);
        axion_ConnectionLostExit(ctx, axion_COMUNICATION_ERROR_TITLE, false);
    }
    data = std::move(o.data);
    return o.end;
}

axion_TransferEnd refused(const axion_RequestContext& ctx, const std::string& what) {
    box(ctx, Kind::Error, ERROR_TITLE,
        "The controller holds a value this tool cannot take: " + what + "\nNothing was downloaded.");
    return axion_TransferEnd::ValueRefused;
}

axion_TransferEnd download(const axion_RequestContext& ctx, axion_TransferView& view) {
    int bar = 0;
    auto step = [&] { view.progress(++bar); };
    view.progress(bar);

    // Decoded into a copy of what the stores hold now: the settings the controller does not keep
    // and the in-use marks stay as they are.
    axion_StagedConfig cfg = axion_CaptureStagedConfig();
    mb_Bytes data;

    switch (blockRead(ctx, axion_SettingsRead(), axion_ERRMAX, data)) {
    case axion_RequestEnd::Ok: break;
    case axion_RequestEnd::ConnectionLost: return axion_TransferEnd::ConnectionLost;
    default:
        box(ctx, Kind::Error, axion_COMUNICATION_ERROR_TITLE, axion_READ_SETTINGS_FAILED_TEXT);
        closeLink(ctx);
        return axion_TransferEnd::SettingsFailed;
    }
    step();
    try {
        axion_DecodeSettingsBlock(data, cfg);
    } catch (const axion_BlockError& e) {
        return refused(ctx, e.what());
    }

    // A program is read up to five times.
    for (int i = 0; i < axion_STAGED_PROGRAMS; ++i) {
        switch (blockRead(ctx, axion_ProgramRead(i), axion_ERRMAX + 1, data)) {
        case axion_RequestEnd::Ok: break;
        case axion_RequestEnd::ConnectionLost: return axion_TransferEnd::ConnectionLost;
        default:
            box(ctx, Kind::Error, axion_COMUNICATION_ERROR_TITLE, axion_ReadProgramFailedText(i + 1));
            closeLink(ctx);
            return axion_TransferEnd::ProgramFailed;
        }
        step();
        try {
            std::vector<axion::Value> values = axion_DecodeProgramBlock(data, i + 1);
            // Texts lose their filling NULs, so the bar-code checks see the codes as they are.
            for (axion::Value& v : values)
                if (v.is_text()) {
                    std::string t = v.as_text();
                    stripTrailingNuls(t);
                    v = axion::Value(t);
                }
            cfg.programs[static_cast<std::size_t>(i)] = std::move(values);
        } catch (const axion_BlockError& e) {
            return refused(ctx, e.what());
        }
    }

    // Sequences: the bad replies count over the whole phase.
    int errCnt = 0;
    for (int k = 0; k < seqs_SeqsNum;) {
        const axion_TryResult t = axion_TryRequest(ctx, axion_SequenceRead(k), axion_OnSendFailure::Reconnect);
        if (t.end == axion_TryEnd::Cancelled) throw axion::Cancelled("transfer stopped");
        if (t.end == axion_TryEnd::ConnectionLost) {
            throwIfStopped(ctx);
            axion_ConnectionLostExit(ctx, axion_COMUNICATION_ERROR_TITLE, false);
            return axion_TransferEnd::ConnectionLost;
        }
        if (t.end == axion_TryEnd::Bad) {
            if (++errCnt >= axion_ERRMAX) {
                box(ctx, Kind::Error, axion_COMUNICATION_ERROR_TITLE, axion_READ_SEQUENCES_FAILED_TEXT);
                closeLink(ctx);
                return axion_TransferEnd::SequencesFailed;
            }
            continue;
        }
        step();
        seqs_SequenceValues& q = cfg.sequences[static_cast<std::size_t>(k)];
        try {
            seqs_DecodeSequenceBlock(t.exchange.payload, q, k);
        } catch (const axion_BlockError& e) {
            return refused(ctx, e.what());
        }
        // A step is in use exactly when the controller holds a program for it.
        for (int s = 0; s < seqs_StepsNum; ++s)
            q.enable[static_cast<std::size_t>(s)] = q.prgSeqs[static_cast<std::size_t>(s)] != 0;
        stripTrailingNuls(q.seqBarCode);
        ++k;
    }

    // The program the page shows is stored as the page shows it: its texts lose their trailing
    // blanks, tabs and line ends too. The other programs keep theirs until the operator edits them.
    const int shown = view.shownProgram();
    if (shown >= 1 && shown <= axion_STAGED_PROGRAMS)
        for (axion::Value& v : cfg.programs[static_cast<std::size_t>(shown - 1)])
            if (v.is_text()) {
                std::string t = v.as_text();
                t.erase(std::min(t.size(), t.find_last_not_of(std::string(" \t\r\n\0", 5)) + 1));
                v = axion::Value(t);
            }

    // The closing checks judge the configuration before its commit, so that switching off an
    // invalid combination is part of the one commit. It is switched off only when neither
    // duplicate check has spoken first (then the combination stays as downloaded).
    const std::vector<int> sockets = view.socketDuplicates(cfg);
    const std::vector<int> barcodes = sockets.empty() ? view.barcodeDuplicates(cfg) : std::vector<int>{};
    const bool switchedOff = sockets.empty() && barcodes.empty() && axion_SwitchOffInvalidCombination(cfg);

    // One commit: stores, unit, the shown page and every program held within its limits together.
    throwIfStopped(ctx);
    if (const auto e = axion_CommitStagedConfig(cfg)) return refused(ctx, e->message());
    view.closeProgress();

    if (!sockets.empty()) {
        box(ctx, Kind::Warning, WARNING_TITLE,
            "Error: Programs [" + joined(sockets, ", ") +
                "] have duplicate ZOCK/RLX sockets selected.\nAn invalid configuration has been downloaded.");
        return axion_TransferEnd::Done;
    }
    if (!barcodes.empty()) {
        box(ctx, Kind::Warning, ERROR_TITLE,
            "Warning: Programs " + joined(barcodes, ", ") +
                " have the same barcode set.\nAn invalid configuration has been downloaded.");
        return axion_TransferEnd::Done;
    }
    if (switchedOff) {
        box(ctx, Kind::Warning, WARNING_TITLE,
            "Warning: Invalid REMOTE PRG - REMOTE SEQ - ZOCKBOX - BARCODE combination downloaded.\n"
            "Those parameter will be truned off to prevent the defining of an invalid configuration.\n"
            "The remaining parameters like Torques, Angles, Speeds, etc. will be kept as downloaded.");
        return axion_TransferEnd::Done;
    }
    box(ctx, Kind::Info, axion_UPLOAD_OK_TITLE, axion_DOWNLOAD_OK_TEXT);
    return axion_TransferEnd::Done;
}

template <class Body>
axion_TransferEnd guarded(const axion_RequestContext& ctx, axion_TransferView& view, const char* what, Body body) {
    axion_TransferEnd end = axion_TransferEnd::Failed;
    try {
        // An earlier exit may have closed the link: a closed link is no controller to check.
        if (!axion_ReopenClosedLink(ctx)) {
            throwIfStopped(ctx);
            view.closeProgress();
            box(ctx, Kind::Error, axion_NO_CONTROLLER_TITLE, axion_NO_CONTROLLER_TEXT);
            return axion_TransferEnd::NotConnected;
        }
        if (!checkVersion(ctx, view)) {
            view.closeProgress();
            return axion_TransferEnd::VersionRefused;
        }
        end = body(ctx, view);
    } catch (const axion::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        // Never silent: the operator learns that the controller may now hold only part of it.
        view.closeProgress();
        box(ctx, Kind::Error, ERROR_TITLE, transferFailedText(what, e));
        return axion_TransferEnd::Failed;
    }
    view.closeProgress();
    return end;
}

} // namespace

std::string axion_ReadProgramFailedText(int progNumber) {
    return "Failed to get Program Data " + std::to_string(progNumber) + ".\nExiting Now";
}

axion_TransferEnd axion_UploadToUnit(const axion_RequestContext& ctx, axion_TransferView& view) {
    return guarded(ctx, view, "upload", upload);
}

axion_TransferEnd axion_DownloadFromUnit(const axion_RequestContext& ctx, axion_TransferView& view) {
    return guarded(ctx, view, "download", download);
}
