/*
 * Decides how the six interlocked general settings react to an arrow press or a fresh load,
 * working only on the texts the fields show. Each step function takes those texts and returns an
 * opts_InterlockChanges: new texts and enable states for the fields it touches, with every other
 * entry left empty for the panel to skip. Program and Sequence Selection share one rule,
 * stepRemote, which a Twin fills with the texts and member pointers of one selection.
 */
#include "settings/opts_interlocks.hpp"

#include "catalogues/opts_dict.hpp"

#include <algorithm>

namespace {

bool isPrMode(const std::string& s) { return s == OPTSDICT_BARCODEMODE_ONPR || s == OPTSDICT_BARCODEMODE_ON_SNPR; }
bool isSeqMode(const std::string& s) {
    return s == OPTSDICT_BARCODEMODE_ONSEQ || s == OPTSDICT_BARCODEMODE_ON_SNSEQ;
}

void setText(opts_FieldChange& f, std::string text) { f.text = std::move(text); }
void setEnabled(opts_FieldChange& f, bool on) { f.enabled = on; }

// What differs between Program Selection and Sequence Selection.
struct Twin {
    // Member pointers let stepRemote read one selection's shown text and write that selection's
    // change without naming which selection it is.
    opts_FieldChange opts_InterlockChanges::*field;
    const char* off;
    const char* zock;
    const char* bc;
    const char* ownScrewMode;
    const char* forcedTray;
    std::string opts_InterlockTexts::*text;
};

opts_InterlockChanges stepRemote(const Twin& tw, const opts_InterlockTexts& t, opts_Arrow arrow,
                                 const std::vector<std::string>& options) {
    opts_InterlockChanges out;
    const std::string& cur = t.*tw.text;
    auto it = std::find(options.begin(), options.end(), cur);
    // A text no option matches, or a name piece that is no arrow, is not stepped at all.
    if (it == options.end() || arrow == opts_Arrow::Other) return out;
    std::string result;
    // The barcode option is held whichever arrow was pressed.
    if (cur == tw.bc) {
        result = cur;   // only Barcode Mode moves a selection into or out of "Barcode"
    } else if (arrow == opts_Arrow::Dec) {
        // Dec stops at the off option or at the first option, so the arrow never passes that end.
        result = (cur == tw.off || it == options.begin()) ? cur : *(it - 1);
    } else {
        // Inc stops at the socket-tray option or at the last option.
        result = (cur == tw.zock || it + 1 == options.end()) ? cur : *(it + 1);
    }
    // Outside its own screw mode a selection is forced to off, whatever the arrow did; for
    // example, Sequence Selection while the screw mode is Program.
    if (t.screwMode != tw.ownScrewMode) result = tw.off;

    // Choosing the socket-tray option forces the tray mode to the matching on-text and locks it.
    // Any other result frees the tray mode and sets it to Off.
    if (result == tw.zock) {
        setText(out.zockBrenlo, tw.forcedTray);
        setEnabled(out.zockBrenlo, false);
    } else {
        setEnabled(out.zockBrenlo, true);
        setText(out.zockBrenlo, OPTSDICT_ZOCKBRENLO_OFF);
    }
    setText(out.*tw.field, result);
    return out;
}

} // namespace

// Takes the last path component and the piece between its first and second underscores. So
// ".p.f_btnInc_2" gives Inc, ".p.f_x" gives Other, and a name with no underscore gives no value.
std::optional<opts_Arrow> opts_ArrowOfWidget(std::string_view path) {
    auto dot = path.rfind('.');
    std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
    auto us = name.find('_');
    if (us == std::string_view::npos) return std::nullopt;
    std::string_view piece = name.substr(us + 1);
    piece = piece.substr(0, piece.find('_'));
    if (piece == "btnDec") return opts_Arrow::Dec;
    if (piece == "btnInc") return opts_Arrow::Inc;
    return opts_Arrow::Other;
}

bool opts_InterlockChanges::empty() const {
    return guestPwEn.empty() && guestPwSet.empty() && remotePrg.empty() && remoteSeq.empty() && barCode.empty() &&
           zockBrenlo.empty() && screwMode.empty() && nrSeq.empty() && nrPrg.empty();
}

opts_InterlockChanges opts_StepGuestPwEn(const opts_InterlockTexts& t) {
    opts_InterlockChanges out;
    // Toggles between On and Off, enabling the passcode field only for On. Any other text yields
    // an empty change.
    if (t.guestPwEn == "Off") {
        setText(out.guestPwEn, "On");
        setEnabled(out.guestPwSet, true);
    } else if (t.guestPwEn == "On") {
        setText(out.guestPwEn, "Off");
        setEnabled(out.guestPwSet, false);
    }
    return out;
}

opts_InterlockChanges opts_StepScrewMode(const opts_InterlockTexts& t, opts_Arrow arrow) {
    std::string result;
    // From Program, only Inc moves to Sequence. From any other text, Inc gives Sequence and Dec
    // gives Program.
    if (t.screwMode == OPTSDICT_SCREWMODE_PRG)
        result = arrow == opts_Arrow::Dec ? OPTSDICT_SCREWMODE_PRG : OPTSDICT_SCREWMODE_SEQ;
    else
        result = arrow == opts_Arrow::Inc ? OPTSDICT_SCREWMODE_SEQ : OPTSDICT_SCREWMODE_PRG;

    opts_InterlockChanges out;
    setText(out.screwMode, result);
    // Each mode enables its own selection and number field and greys the other's. It resets the
    // other selection to off, and turns Off a barcode or tray mode that names the other mode.
    if (result == OPTSDICT_SCREWMODE_PRG) {
        setEnabled(out.remotePrg, true);
        setEnabled(out.nrSeq, false);
        setEnabled(out.nrPrg, true);
        setText(out.remoteSeq, OPTSDICT_REMOTESEQ_OFF);
        setEnabled(out.remoteSeq, false);
        if (isSeqMode(t.barCode)) setText(out.barCode, OPTSDICT_BARCODEMODE_OFF);
        if (t.zockBrenlo == OPTSDICT_ZOCKBRENLO_ONSEQ) {
            setText(out.zockBrenlo, OPTSDICT_ZOCKBRENLO_OFF);
            setEnabled(out.zockBrenlo, true);
        }
    } else {
        setEnabled(out.remoteSeq, true);
        setEnabled(out.nrSeq, true);
        setEnabled(out.nrPrg, false);
        setText(out.remotePrg, OPTSDICT_REMOTEPRG_OFF);
        setEnabled(out.remotePrg, false);
        if (isPrMode(t.barCode)) setText(out.barCode, OPTSDICT_BARCODEMODE_OFF);
        if (t.zockBrenlo == OPTSDICT_ZOCKBRENLO_ONPR) {
            setText(out.zockBrenlo, OPTSDICT_ZOCKBRENLO_OFF);
            setEnabled(out.zockBrenlo, true);
        }
    }
    return out;
}

opts_InterlockChanges opts_StepRemotePrg(const opts_InterlockTexts& t, opts_Arrow arrow,
                                         const std::vector<std::string>& options) {
    // A static Twin for Program Selection: its own screw mode is Program, and its forced tray text
    // is the program on-text.
    static const Twin prg{&opts_InterlockChanges::remotePrg, OPTSDICT_REMOTEPRG_OFF, OPTSDICT_REMOTEPRG_ZOCK,
                          OPTSDICT_REMOTEPRG_BC,             OPTSDICT_SCREWMODE_PRG, OPTSDICT_ZOCKBRENLO_ONPR,
                          &opts_InterlockTexts::remotePrg};
    return stepRemote(prg, t, arrow, options);
}

opts_InterlockChanges opts_StepRemoteSeq(const opts_InterlockTexts& t, opts_Arrow arrow,
                                         const std::vector<std::string>& options) {
    static const Twin seq{&opts_InterlockChanges::remoteSeq, OPTSDICT_REMOTESEQ_OFF, OPTSDICT_REMOTESEQ_ZOCK,
                          OPTSDICT_REMOTESEQ_BC,             OPTSDICT_SCREWMODE_SEQ, OPTSDICT_ZOCKBRENLO_ONSEQ,
                          &opts_InterlockTexts::remoteSeq};
    return stepRemote(seq, t, arrow, options);
}

opts_InterlockChanges opts_StepZockBrenlo(const opts_InterlockTexts& t, opts_Arrow arrow) {
    const std::string& cur = t.zockBrenlo;
    // Starts from Off, so an Other arrow or an unknown text turns tray mode Off. Dec turns ONSEQ
    // into ONPR; Inc turns OFF into ONPR and turns ONPR or ONSEQ into ONSEQ.
    std::string result = OPTSDICT_ZOCKBRENLO_OFF;
    if (arrow == opts_Arrow::Dec) {
        if (cur == OPTSDICT_ZOCKBRENLO_ONSEQ) result = OPTSDICT_ZOCKBRENLO_ONPR;
    } else if (arrow == opts_Arrow::Inc) {
        if (cur == OPTSDICT_ZOCKBRENLO_OFF) result = OPTSDICT_ZOCKBRENLO_ONPR;
        else if (cur == OPTSDICT_ZOCKBRENLO_ONPR || cur == OPTSDICT_ZOCKBRENLO_ONSEQ)
            result = OPTSDICT_ZOCKBRENLO_ONSEQ;
    }
    // A selection on its socket-tray option overrides the arrow, with Program Selection checked
    // first.
    if (t.remotePrg == OPTSDICT_REMOTEPRG_ZOCK) result = OPTSDICT_ZOCKBRENLO_ONPR;
    else if (t.remoteSeq == OPTSDICT_REMOTESEQ_ZOCK) result = OPTSDICT_ZOCKBRENLO_ONSEQ;
    // ONSEQ is allowed only in Sequence screw mode. For example, in Program mode with ONPR shown,
    // Inc would give ONSEQ and is reverted to ONPR.
    if (result == OPTSDICT_ZOCKBRENLO_ONSEQ && t.screwMode != OPTSDICT_SCREWMODE_SEQ) result = cur;

    opts_InterlockChanges out;
    setText(out.zockBrenlo, result);
    return out;
}

opts_InterlockChanges opts_StepBarcode(const opts_InterlockTexts& t, opts_Arrow arrow) {
    const std::string& cur = t.barCode;
    const bool prgMode = t.screwMode == OPTSDICT_SCREWMODE_PRG;
    const bool seqMode = t.screwMode == OPTSDICT_SCREWMODE_SEQ;
    const bool dec = arrow == opts_Arrow::Dec, inc = arrow == opts_Arrow::Inc;

    // OFF and ONSN step into each other. ONSN with Inc moves to the program or sequence option for
    // the screw mode. Each pair steps between its two options, with Dec from the first falling to
    // ONSN. A pair option shown under the other screw mode drops to ONSN.
    std::string result = OPTSDICT_BARCODEMODE_OFF;   // the tables' blank cells
    if (cur == OPTSDICT_BARCODEMODE_OFF) {
        if (inc) result = OPTSDICT_BARCODEMODE_ONSN;
    } else if (cur == OPTSDICT_BARCODEMODE_ONSN) {
        if (inc) result = prgMode ? OPTSDICT_BARCODEMODE_ONPR : OPTSDICT_BARCODEMODE_ONSEQ;
    } else if (isPrMode(cur)) {
        if (seqMode) result = OPTSDICT_BARCODEMODE_ONSN;
        else if (cur == OPTSDICT_BARCODEMODE_ONPR) {
            if (dec) result = OPTSDICT_BARCODEMODE_ONSN;
            else if (inc) result = OPTSDICT_BARCODEMODE_ON_SNPR;
        } else {
            if (dec) result = OPTSDICT_BARCODEMODE_ONPR;
            else if (inc) result = OPTSDICT_BARCODEMODE_ON_SNPR;
        }
    } else if (isSeqMode(cur)) {
        if (prgMode) result = OPTSDICT_BARCODEMODE_ONSN;
        else if (cur == OPTSDICT_BARCODEMODE_ONSEQ) {
            if (dec) result = OPTSDICT_BARCODEMODE_ONSN;
            else if (inc) result = OPTSDICT_BARCODEMODE_ON_SNSEQ;
        } else {
            if (dec) result = OPTSDICT_BARCODEMODE_ONSEQ;
            else if (inc) result = OPTSDICT_BARCODEMODE_ON_SNSEQ;
        }
    }
    // A result that names a screw mode not in force keeps the current text. For example, ONSN with
    // Inc, when the screw mode is neither Program nor Sequence, would give ONSEQ and stays ONSN.
    if ((isSeqMode(result) && !seqMode) || (isPrMode(result) && !prgMode)) result = cur;

    opts_InterlockChanges out;
    setText(out.barCode, result);
    // A program or sequence barcode option forces that selection to its barcode text and locks it;
    // ONPR, for instance, sets Program Selection to REMOTEPRG_BC.
    if (isSeqMode(result)) {
        setText(out.remoteSeq, OPTSDICT_REMOTESEQ_BC);
        setEnabled(out.remoteSeq, false);
    } else if (isPrMode(result)) {
        setText(out.remotePrg, OPTSDICT_REMOTEPRG_BC);
        setEnabled(out.remotePrg, false);
    }
    // Leaving the pair options sets any selection still on its barcode text back to off and
    // enables it again.
    if (result == OPTSDICT_BARCODEMODE_OFF || result == OPTSDICT_BARCODEMODE_ONSN) {
        if (t.remotePrg == OPTSDICT_REMOTEPRG_BC) {
            setText(out.remotePrg, OPTSDICT_REMOTEPRG_OFF);
            setEnabled(out.remotePrg, true);
        }
        if (t.remoteSeq == OPTSDICT_REMOTESEQ_BC) {
            setText(out.remoteSeq, OPTSDICT_REMOTESEQ_OFF);
            setEnabled(out.remoteSeq, true);
        }
    }
    return out;
}
