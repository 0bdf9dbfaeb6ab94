/*
 * Checks a staged configuration field by field against the program, settings and sequence
 * catalogues, stores it, and reads it back from the stores. A commit first validates, then copies
 * the GUI binding out under its mutex. It then runs the store and the page refresh as one step, on
 * the GUI thread when a binding is set and on the caller's thread otherwise. The binding (g_gui)
 * is the only state shared between threads here.
 */
#include "app/staging/axion_staged_config.hpp"

#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "catalogues/seqs_dict.hpp"
#include "programs/progs_store.hpp"
#include "sequences/seqs_rules.hpp"
#include "settings/opts.hpp"
#include "settings/opts_fields.hpp"

#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace {

using axion::Value;
using Error = std::optional<axion_StagedConfigError>;

// Guards g_gui only. A commit copies the binding out and releases the lock before running, so a
// rebind on the GUI thread is never blocked by a commit waiting there.
std::mutex g_guiMutex;
axion_StagedCommitGui g_gui;

Error fail(std::string field, std::string reason) { return axion_StagedConfigError{std::move(field), std::move(reason)}; }

// Strips leading spaces only; trailing ones stay. A label made only of spaces comes back
// unchanged.
std::string trimmedLabel(const guiElementDict& d) {
    std::string l = d.r_labelTxt();
    const std::size_t b = l.find_first_not_of(' ');
    return b == std::string::npos ? l : l.substr(b);
}

// The value must be of the int kind, and both bounds are inclusive. With lo equal to hi this is an
// equality test, as for the unit.
bool isWhole(const Value& v, std::int64_t lo, std::int64_t hi) {
    return v.is_int() && v.as_int() >= lo && v.as_int() <= hi;
}

// The limit is truncated to int for the text: length 20 with maxVal 16 gives "is 20 characters
// long, at most 16 are allowed".
std::string tooLong(std::size_t len, double max) {
    return "is " + std::to_string(len) + " characters long, at most " + std::to_string(static_cast<int>(max)) +
           " are allowed";
}

// The row count must match the program catalogue. Each value must then survive conversion to its
// shown text, and Text rows with a maxVal are also held to that length. The first failing row is
// returned.
Error checkProgram(int number, const std::vector<Value>& values, int unitInd) {
    const std::string prog = "Program " + std::to_string(number);
    if (values.size() != progsdict_Dictionaries.size())
        return fail(prog, "holds " + std::to_string(values.size()) + " values, not " +
                              std::to_string(progsdict_Dictionaries.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        const std::string field = prog + ", " + progs_FieldName(d);
        // What cannot be shown on the page cannot be stored: option positions, kinds, finite numbers.
        try {
            progs_StoredToText(d, values[i], unitInd);
        } catch (const std::exception& e) {
            // The conversion's own exception message becomes the operator's reason.
            return fail(field, e.what());
        }
        if (d.r_wdgContent() == "Text" && d.maxVal && values[i].as_text().size() > static_cast<std::size_t>(*d.maxVal))
            return fail(field, tooLong(values[i].as_text().size(), *d.maxVal));
    }
    return std::nullopt;
}

// The list length and the header word are checked first. Each settings catalogue row k is then
// checked at its own element, opts_ElementOf(k), by its widget content; rows of any other content
// pass unchecked.
Error checkSettings(const std::vector<Value>& s, int unitInd) {
    if (s.size() != opts_ELEMENT_COUNT)
        return fail("Settings", "hold " + std::to_string(s.size()) + " values, not " + std::to_string(opts_ELEMENT_COUNT));
    if (!isWhole(s[opts_ELEM_HEADER], 0, 0xFFFF))
        return fail("Settings, header word", "'" + s[opts_ELEM_HEADER].str() + "' is no 16-bit whole number");
    for (std::size_t k = 0; k < optsdict_Dictionaries.size(); ++k) {
        const guiElementDict& d = *optsdict_Dictionaries[k];
        const Value& v = s[opts_ElementOf(static_cast<int>(k))];
        const std::string field = "Settings, " + trimmedLabel(d);
        const std::string content = d.r_wdgContent();
        if (content == "Values") {
            // A row without options gives n = 0, so the range 0 to -1 refuses every value. With 3
            // options the positions 0 to 2 pass.
            const std::int64_t n = d.opts ? static_cast<std::int64_t>(d.opts->size()) : 0;
            if (!isWhole(v, 0, n - 1))
                return fail(field, "'" + v.str() + "' is not one of the " + std::to_string(n) + " option positions");
        } else if (content == "Int") {
            // The allowed range comes from the row's span, taken as 1 when the row has none.
            const opts_IntRange r = opts_IntFieldRange(d.span.value_or(1));
            if (!isWhole(v, r.lo, r.hi))
                return fail(field, "'" + v.str() + "' is no whole number from " + std::to_string(r.lo) + " to " +
                                       std::to_string(r.hi));
        } else if (content == "Text") {
            if (!v.is_text()) return fail(field, "'" + v.str() + "' is not a text");
            if (d.maxVal && v.as_text().size() > static_cast<std::size_t>(*d.maxVal))
                return fail(field, tooLong(v.as_text().size(), *d.maxVal));
        }
    }
    const Value& unit = s[opts_ELEM_UNITSEL];
    // The settings' Unit must equal the torque unit exactly, because store() relies on the
    // settings carrying it.
    if (!isWhole(unit, unitInd, unitInd))
        return fail("Settings, " + trimmedLabel(*optsdict_UnnitSelDict),
                    "'" + unit.str() + "' differs from the torque unit " + std::to_string(unitInd));
    return std::nullopt;
}

Error checkSequence(int k, const seqs_SequenceValues& q) {
    // letters.at throws for a k past the catalogue's letters rather than naming a wrong sequence.
    const std::vector<std::string>& letters = *seqsdict_CurrentSeqsDict->opts;
    const std::string seq = "Sequence " + letters.at(static_cast<std::size_t>(k));
    // With no maxVal on the barcode row, 16 characters is the limit.
    const double barcodeMax = seqsdict_BarcodeEntryDict->maxVal.value_or(16);
    if (q.seqBarCode.size() > static_cast<std::size_t>(barcodeMax))
        return fail(seq + ", barcode", tooLong(q.seqBarCode.size(), barcodeMax));
    for (int i = 0; i < seqs_StepsNum; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const std::string step = seq + ", step " + std::to_string(i + 1);
        if (q.prgSeqs[s] < seqs_PRG_MIN || q.prgSeqs[s] > seqs_PRG_MAX)
            return fail(step + " program", std::to_string(q.prgSeqs[s]) + " is not a program number from 0 to 64");
        if (q.prgSeqsLinks[s] < seqs_TR_TIME || q.prgSeqsLinks[s] > seqs_TR_AUTO)
            return fail(step + " transition", std::to_string(q.prgSeqsLinks[s]) + " is not a transition code 0 to 2");
        const double t = q.prgSeqsLinkTime[s];
        // The isfinite test is needed because NaN fails both range comparisons and would otherwise
        // pass.
        if (!std::isfinite(t) || t < seqs_TIME_MIN_TENTHS || t > seqs_TIME_MAX_TENTHS)
            return fail(step + " time", seqs_timeTextFromTenths(t) + " s is outside 0.3 to 10.0 s");
    }
    return std::nullopt;
}

// Writes without checking, so it is reached only after axion_ValidateStagedConfig passed. Programs
// are built before any is written.
void store(const axion_StagedConfig& cfg) {
    progs_BuildPrograms();
    for (int n = 1; n <= axion_STAGED_PROGRAMS; ++n)
        progs_Program(n).setValuesArray(cfg.programs[static_cast<std::size_t>(n - 1)]);
    // The settings' Unit is the torque unit: replacing the settings stores it (checked equal above).
    opts_Options.replace(cfg.settings);
    progs_TorqueLimitInd = cfg.torqueUnitInd;
    for (int k = 0; k < seqs_SeqsNum; ++k)
        seqs_Sequences[static_cast<std::size_t>(k)].assign(cfg.sequences[static_cast<std::size_t>(k)]);
}

} // namespace

void axion_SetStagedUnit(axion_StagedConfig& cfg, int torqueUnitInd) {
    cfg.torqueUnitInd = torqueUnitInd;
    // A settings list too short to hold the Unit keeps only torqueUnitInd. checkSettings then
    // refuses it on its length.
    if (cfg.settings.size() > opts_ELEM_UNITSEL) cfg.settings[opts_ELEM_UNITSEL] = Value(torqueUnitInd);
}

// Works on a scratch record, so the stores stay untouched. When the combination already passes,
// the answer is false and cfg is left as it was.
bool axion_SwitchOffInvalidCombination(axion_StagedConfig& cfg) {
    opts_OptsData record;
    record.replace(cfg.settings);
    if (record.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode()) return false;
    record.TurnOff_RemoteSeq_RemotePrg_ZOCK_BarCodeMode();
    cfg.settings = record.snapshot();
    return true;
}

axion_StagedConfig axion_CaptureStagedConfig() {
    axion_StagedConfig cfg;
    progs_BuildPrograms();
    for (int n = 1; n <= axion_STAGED_PROGRAMS; ++n)
        cfg.programs[static_cast<std::size_t>(n - 1)] = progs_Program(n).valuesArray();
    cfg.settings = opts_Options.snapshot();
    // The unit is read from the settings' Unit element; at() throws when the snapshot is too short
    // to hold it.
    cfg.torqueUnitInd = static_cast<int>(cfg.settings.at(opts_ELEM_UNITSEL).as_int());
    for (int k = 0; k < seqs_SeqsNum; ++k)
        cfg.sequences[static_cast<std::size_t>(k)] = seqs_Sequences[static_cast<std::size_t>(k)].values();
    return cfg;
}

std::optional<axion_StagedConfigError> axion_ValidateStagedConfig(const axion_StagedConfig& cfg) {
    // The unit is checked first, because every program check formats its values in this unit.
    if (cfg.torqueUnitInd < 0 || cfg.torqueUnitInd >= static_cast<int>(progs_UnitMeasures.size()))
        return fail("Torque unit", std::to_string(cfg.torqueUnitInd) + " is no unit position 0 to 3");
    for (int n = 1; n <= axion_STAGED_PROGRAMS; ++n)
        if (auto e = checkProgram(n, cfg.programs[static_cast<std::size_t>(n - 1)], cfg.torqueUnitInd)) return e;
    if (auto e = checkSettings(cfg.settings, cfg.torqueUnitInd)) return e;
    for (int k = 0; k < seqs_SeqsNum; ++k)
        if (auto e = checkSequence(k, cfg.sequences[static_cast<std::size_t>(k)])) return e;
    return std::nullopt;
}

std::optional<axion_StagedConfigError> axion_CommitStagedConfig(const axion_StagedConfig& cfg) {
    // Nothing is stored unless the whole configuration validates.
    if (auto e = axion_ValidateStagedConfig(cfg)) return e;
    axion_StagedCommitGui gui;
    {
        std::lock_guard<std::mutex> lk(g_guiMutex);
        gui = g_gui;
    }
    // The step captures cfg and gui by reference, so runOnGuiThread must finish it before
    // returning, as a waiting call does.
    auto step = [&] {
        store(cfg);
        if (gui.refreshShownPage) gui.refreshShownPage();
    };
    if (gui.runOnGuiThread)
        gui.runOnGuiThread(step);
    else
        step();
    return std::nullopt;
}

// A binding with empty members unbinds: a commit then stores on the caller's thread and refreshes
// no page.
void axion_SetStagedCommitGui(axion_StagedCommitGui gui) {
    std::lock_guard<std::mutex> lk(g_guiMutex);
    g_gui = std::move(gui);
}
