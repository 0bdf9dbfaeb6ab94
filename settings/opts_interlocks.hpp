// The step tables of the general-settings panel's six interlocked fields, as pure functions: the
// texts the fields show and the released arrow go in; the texts to write and the fields to enable
// or disable come out. The panel only reads its fields, calls one of these and applies the result.
//
// Every comparison and every text set is an option text of the settings catalogue; the tables
// steer the panel toward combinations that the record's validity rule accepts: a remote selection
// other than "Manual" only in its own screw mode, a PR or SEQ barcode mode only with "Barcode" in
// the matching selection and screw mode, and socket-tray "On SEQ" only in screw mode "Sequence".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which arrow of a stepper was released: "btnDec" (left, previous option), "btnInc" (right, next
// option), or any other name piece.
enum class opts_Arrow { Dec, Inc, Other };

// The arrow named by a button's Tk path: the last path component split at "_", second piece. No
// value when the name has no "_" (nothing then steps).
std::optional<opts_Arrow> opts_ArrowOfWidget(std::string_view path);

// The texts the interlocked fields show when a release arrives.
struct opts_InterlockTexts {
    std::string guestPwEn = "Off";
    std::string remotePrg = "Manual";
    std::string remoteSeq = "Manual";
    std::string barCode = "Off";
    std::string zockBrenlo = "Off";
    std::string screwMode = "Program";
};

// What a release does to one field: a new text, a new enable state, both or neither.
struct opts_FieldChange {
    std::optional<std::string> text;
    std::optional<bool> enabled;
    bool operator==(const opts_FieldChange&) const = default;
    bool empty() const { return !text && !enabled; }
};

// What a release does to the panel. Fields the handlers never touch are not listed; nrSeq and
// nrPrg are only enabled or disabled, guestPwSet likewise.
struct opts_InterlockChanges {
    opts_FieldChange guestPwEn, guestPwSet, remotePrg, remoteSeq, barCode, zockBrenlo, screwMode, nrSeq, nrPrg;
    bool operator==(const opts_InterlockChanges&) const = default;
    bool empty() const;
};

// Passcode Enable: "Off" <-> "On" whichever arrow; Passcode enabled exactly when "On". Any other
// text ignores the release.
opts_InterlockChanges opts_StepGuestPwEn(const opts_InterlockTexts& t);

// Screw Mode: the left arrow selects "Program", the right one "Sequence"; the selections, Nr
// Sequence, Nr Program, Barcode Mode and the socket-tray mode follow on every release.
opts_InterlockChanges opts_StepScrewMode(const opts_InterlockTexts& t, opts_Arrow arrow);

// Program Selection and Sequence Selection, the twins. `options` is the field's option list
// (Manual, CN5 TCP Protocol, ZOCK88/RLX880, Barcode). "Barcode" is never entered or left by the
// arrows; outside its own screw mode a selection stays "Manual"; "ZOCK88/RLX880" forces the
// socket-tray mode and greys it, anything else frees it at "Off". A text that is none of the four
// options is not stepped at all.
opts_InterlockChanges opts_StepRemotePrg(const opts_InterlockTexts& t, opts_Arrow arrow,
                                         const std::vector<std::string>& options);
opts_InterlockChanges opts_StepRemoteSeq(const opts_InterlockTexts& t, opts_Arrow arrow,
                                         const std::vector<std::string>& options);

// The socket-tray mode: steps Off / On PR / On SEQ, is held at the value a "ZOCK88/RLX880"
// selection forces, and refuses "On SEQ" outside screw mode "Sequence". Enables nothing.
opts_InterlockChanges opts_StepZockBrenlo(const opts_InterlockTexts& t, opts_Arrow arrow);

// Barcode Mode: steps within the modes the screw mode allows; a PR or SEQ mode puts "Barcode"
// into the matching selection and greys it, "Off" or "On SN" frees a selection that showed it.
opts_InterlockChanges opts_StepBarcode(const opts_InterlockTexts& t, opts_Arrow arrow);
