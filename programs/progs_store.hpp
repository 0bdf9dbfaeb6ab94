// The program store: the controller's 64 tightening programs, held for the life of the process,
// and the moves of one program's values between the store and the program page's value holders.
//
// A program's `valuesArray` holds one axion::Value per row of the program catalogue
// (progsdict_Dictionaries), at the row's position:
//   torque rows (progsdict_IsValATorque)  the torque in cN.m times 10000, a double, not rounded
//                                         (a download may leave the register's integer instead);
//   other "Float" rows                    the number in its own unit (seconds, a factor);
//   "Int" rows                            a whole number;
//   "Values" rows                         the position of the chosen option;
//   "Text" rows                           the text (a download may leave trailing NULs).
//
// Everything here works without Tk (library `programs_store`), except the moves between a
// program and the catalogue rows' value holders (LoadAllValues, SaveValue, SaveAllValues, the
// holder-reading constructor and progs_CurrentProgram), which the `programs` library defines.
//
// Threads: the GUI thread loads and saves the page; transfer workers save and load the shown
// program and replace whole value lists. Each program guards its values with a mutex of its own:
// readers get copies, writers replace entries or the whole list under the lock, so nobody ever
// sees half a list. The lock is never held while a value holder or another Tk object is used:
// holders are read first, then the values are written under the lock (and the other way round
// for a load).
#pragma once

#include "foundation/tracked_mutex.hpp"

#include "foundation/value.hpp"
#include "toolkit/gui_element_dict.hpp"
#include "toolkit/tk/holder.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class bgui_GuiElement;

// ---------------------------------------------------------------------------------------------
// Module state

inline constexpr int progs_ProgramsNum = 64;
// Result of a save in which every row was stored; any other result is a catalogue position.
inline constexpr int progs_SaveValueOk = 100;
// Torque unit code for each value of progs_TorqueLimitInd: cN.m, kgf.cm, lbf.in, ozf.in.
extern const std::array<int, 4> progs_UnitMeasures;

// Index (0 to 3) into progs_UnitMeasures of the torque unit the page shows. The one place that
// holds the unit: the settings record's Unit element (opts_ELEM_UNITSEL of opts_Options) reads and
// writes this variable. Written by the connection, the settings window and a staged
// configuration's commit, read by every thread.
extern std::atomic<int> progs_TorqueLimitInd;

// The value holder of the page's program selector: the shown program's number as text. Null
// until the program page creates it.
extern tk::HolderPtr progs_CurrentProgramUpdVar;

class progs_ProgData;
// Program N at position N - 1. The 64 programs are built at start-up from the catalogue's
// defaults; the program page only binds to them. Nothing removes one, so references to them stay
// valid.
extern std::vector<std::unique_ptr<progs_ProgData>> progs_Programs;

// ---------------------------------------------------------------------------------------------
// Stored form of torques

// A torque in cN.m brought to its stored form (times 10000.0, a double) when `valInd` is a torque
// row; any other value comes back unchanged. A torque that is not a number throws
// axion::ValueError.
axion::Value progs_CombineTorqueVal(const axion::Value& val, int valInd);
// The reverse: a stored torque as cN.m (divided by 10000.0, a double).
axion::Value progs_UncombineTorqueVal(const axion::Value& value, int valInd);

// A stored torque as the whole number the controller receives: ten-thousandths of a cN.m, the
// integer part of the value as written (5699.999999999999, which is 0.57 cN.m, gives 5700).
// Throws axion::ValueError for a text, an empty value or a value beyond 64 bits.
std::int64_t progs_StoredTorqueToInt(const axion::Value& stored);

// ---------------------------------------------------------------------------------------------
// One row's value between its stored form and the text its field shows (no Tk involved)

// The text the field of `row` shows for the stored `value`, with torques in the unit at position
// `unitInd` of progs_UnitMeasures rounded to two decimals, other decimals by the row's `decVals`,
// texts without trailing blanks, tabs, line ends and NULs, options by their text. Throws when the
// value cannot be shown: an option position outside the options, a value of the wrong kind for
// its row (a text in a number row, a fraction in a whole-number row), a non-finite number, or a
// `unitInd` outside 0 to 3 for a torque.
std::string progs_StoredToText(const guiElementDict& row, const axion::Value& value, int unitInd);

// What the text `text` of the field of `row` stores, torques read in the unit `unitInd`:
// no value when nothing is to be stored (an empty number field, an option text that is none of
// the options). Throws axion::ValueError when a number field holds no number of its kind, and
// std::out_of_range when `unitInd` is outside 0 to 3 for a torque.
std::optional<axion::Value> progs_TextToStored(const guiElementDict& row, const std::string& text, int unitInd);

// ---------------------------------------------------------------------------------------------
// Loads

// The texts of one program as the page would show them: one per catalogue row; a row whose
// stored value cannot be shown holds its catalogue default, and its position and the reason are
// listed in `badRows`.
struct progs_LoadTexts {
    struct BadRow {
        int row;
        std::string reason;
    };
    std::vector<std::string> texts;
    std::vector<BadRow> badRows;
    std::uint64_t generation = 0;   // of the values the texts were made from
};

// ---------------------------------------------------------------------------------------------
// One program

class progs_ProgData {
public:
    using Values = std::vector<axion::Value>;

    // Program `progNumber` (1 to 64) with the texts that the catalogue rows' value holders show
    // now (progsdict_InitModule has set them): GUI thread or through it (one round trip).
    explicit progs_ProgData(int progNumber);
    // The same from the texts of the rows, one per catalogue row (no Tk involved). Throws when a
    // text does not read as its row's kind.
    progs_ProgData(int progNumber, const std::vector<std::string>& rowTexts);
    progs_ProgData(const progs_ProgData&) = delete;
    progs_ProgData& operator=(const progs_ProgData&) = delete;

    const int progNumber;

    // --- the stored values, whole or one entry at a time; a position outside the list throws
    //     std::out_of_range ---
    Values valuesArray() const;
    // Replaces the whole list (the download, the configuration-file reader): it must hold one
    // entry per catalogue row (std::invalid_argument otherwise, nothing changes).
    void setValuesArray(Values values);
    axion::Value value(int row) const;
    void setValue(int row, axion::Value v);
    // Read-check-write of the whole list under the lock (the clamping of stored programs). `fn`
    // works on a copy that replaces the list when it returns; a throwing `fn` or one that changes
    // the number of entries changes nothing. `fn` must not touch Tk or this program again.
    void modify(const std::function<void(Values&)>& fn);

    // --- page moves ---
    // Shows this program in the catalogue rows' value holders, in one round trip to the GUI
    // thread when called from a worker. Every row is checked before any
    // holder is written, so the page never shows parts of two programs: a row whose stored value
    // cannot be shown shows its default, and the operator is told the program and the rows
    // (a warning box). Errors are not passed on (a load never fails towards its caller); they are
    // written to standard output as well. `guiElements` is not used.
    void LoadAllValues();
    template <class Elements>
    void LoadAllValues(const Elements&) { LoadAllValues(); }

    // Stores one row from its value holder and returns progs_SaveValueOk, or the row's position
    // when its number field is empty (nothing stored). While the page shows this program (it was
    // the last one loaded), a row whose text is still the text the page was given keeps its
    // stored value, so showing a program never changes it (a torque in another unit, a text whose
    // trailing blanks the page does not show): only an edit does. A torque row resets
    // `guiElement`'s change mark (null: none). A text that is no number of its row's kind throws
    // axion::ValueError, an invalid unit index std::out_of_range; the stored value stays.
    int SaveValue(const guiElementDict& dictionary, bgui_GuiElement* guiElement);
    // Every row in catalogue order (the holders read in one round trip to the GUI thread), row i
    // with guiElements[i] (a missing or null entry: no change
    // mark to reset). Returns progs_SaveValueOk, or the position of the last empty number field.
    // An error ends the walk and passes on: the rows before it stay stored, the later ones are not.
    int SaveAllValues(std::span<bgui_GuiElement* const> guiElements);
    int SaveAllValues(const std::vector<std::unique_ptr<bgui_GuiElement>>& guiElements);

    // --- the same without Tk ---
    // The texts this program's values show in unit `unitInd` (the first half of a load).
    progs_LoadTexts LoadTexts(int unitInd) const;
    // Notes the texts of `shown` as the ones on the page and this program as the one the
    // page shows (the second half of a load). A list replaced since `shown` was made is not
    // noted: its values were never shown.
    void NoteShown(const progs_LoadTexts& shown);
    // Stores `text` into row `row` as SaveValue does, torques read in unit `unitInd`; returns
    // progs_SaveValueOk or `row`. `stored` (when given) tells whether a torque row was written.
    int SaveText(int row, const std::string& text, int unitInd, bool* stored = nullptr);
    // Stores one text per catalogue row as SaveAllValues does (progs_SaveValueOk, or the position of
    // the last empty number field; an error ends the walk, the rows before it stay stored).
    // `torquesSaved` (when given) receives the torque rows whose text was taken.
    int SaveTexts(const std::vector<std::string>& texts, int unitInd, std::vector<int>* torquesSaved = nullptr);

private:
    struct Pending {
        int row;
        axion::Value value;
        std::string text;   // the field's text it was read from
        bool torque;
    };
    // Writes converted rows under the lock; returns, per entry, whether it was written.
    std::vector<bool> commit(const std::vector<Pending>& rows);
    static void checkRow(int row);

    mutable axion::tracked_mutex m_;
    Values values_;
    // Per row, the text the page was last given (by a load or a save); none where the page's text
    // is unknown or describes no stored value (a row shown with its default).
    std::vector<std::optional<std::string>> shownText_;
    std::uint64_t generation_ = 0;   // counts replacements of the whole list
};

// ---------------------------------------------------------------------------------------------
// Store helpers

// The values of a new program `progNumber`: the catalogue's defaults, its name and its number of
// screws (no Tk involved).
progs_ProgData::Values progs_DefaultValues(int progNumber);
// Builds programs 1 to progs_ProgramsNum from the catalogue's defaults when the store is empty
// (start-up does it once); does nothing otherwise.
void progs_BuildPrograms();
// Every program back to its defaults, and no program shown (tests, and a fresh start).
void progs_ResetPrograms();
// A row's name for the operator: its label without leading blanks and without its unit suffix
// ("   Downshift Torque [cNm]" -> "Downshift Torque").
std::string progs_FieldName(const guiElementDict& row);
// The number of the program last loaded into the page (0 before the first load).
int progs_ShownProgram();
// Program `number` (1 to the number of programs); std::out_of_range for any other.
progs_ProgData& progs_Program(int number);
// The program whose number the selector shows; null when the selector does not exist or shows no
// number of a stored program. Reads a holder: do not call it while holding a lock.
progs_ProgData* progs_CurrentProgram();
