// The general settings of the controller, held for the whole run in one record: `opts_Options`.
//
// The record is a list of 21 values: a 16-bit header word, then one value per general setting in
// the order of the settings catalogue (setting `index` k lives in element k + 1). A value is the
// option position for a selector, the number for the passcode and the program number, and the
// text for the station name; a panel save that could not convert a field may leave its raw text.
//
// The Unit element (opts_ELEM_UNITSEL) of the process's record opts_Options is not kept here: it is
// the program store's torque unit, progs_TorqueLimitInd, read and written through the record, so
// the unit has one place. Such a record refuses (std::invalid_argument, nothing changed) a Unit
// that is no unit position 0 to 3. A record made by a caller keeps its own Unit element.
//
// The GUI thread, the transfer workers and the polling thread all use the one record, so every
// access goes through the record's lock: a reader always sees each element whole, and the
// whole-list operations (snapshot, replace, update) see or make the 21 elements at one instant.
// Callers never get a reference into the list. None of the operations waits on the GUI thread, so
// they are safe to call from anywhere; `update` runs its function under the lock, and that function
// must not use the record again nor wait on the GUI thread.
#pragma once

#include "foundation/tracked_mutex.hpp"

#include "foundation/value.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

inline constexpr std::size_t opts_ELEMENT_COUNT = 21;
inline constexpr int opts_HEADER_DEFAULT = 8;   // header word of a new record
inline constexpr int opts_HEADER_RESET = 10;    // header word after ResetToDefault

// Elements that the record's own rules read (element = catalogue index + 1).
inline constexpr std::size_t opts_ELEM_HEADER = 0;
inline constexpr std::size_t opts_ELEM_GUESTPWSET = 3;
inline constexpr std::size_t opts_ELEM_GUESTPWEN = 4;
inline constexpr std::size_t opts_ELEM_REMOTEPRG = 6;
inline constexpr std::size_t opts_ELEM_REMOTESEQ = 7;
inline constexpr std::size_t opts_ELEM_BARCODEMODE = 9;
inline constexpr std::size_t opts_ELEM_ZOCKBRENLO = 10;
inline constexpr std::size_t opts_ELEM_STATIONNAME = 15;
inline constexpr std::size_t opts_ELEM_UNITSEL = 18;
inline constexpr std::size_t opts_ELEM_SCREWMODE = 19;

// The element that holds the setting of catalogue `index`.
constexpr std::size_t opts_ElementOf(int index) { return static_cast<std::size_t>(index) + 1; }

// The defaults as the record set them at construction or at the last ResetToDefault. They are kept
// for reference only: the live values are those of the list.
struct opts_NamedFields {
    axion::Value data_16_0, language, timerMode, guestPwSet, guestPwEn, cmdSelect, remotePrg, remoteSeq,
        rstMode, barCodeMode, zockBrenlo, lockWithoutConnection, fastPivo05, buzzerSound, printStringFormat,
        stationName, nrSeq, nrPrg, unitSel, screwMode, TTM;
};

class opts_OptsData {
public:
    using List = std::vector<axion::Value>;

    // Header word 8, then every setting at its default. With `unit`, the Unit element is that
    // variable (its current value is kept).
    opts_OptsData();
    explicit opts_OptsData(std::atomic<int>* unit);
    opts_OptsData(const opts_OptsData&) = delete;
    opts_OptsData& operator=(const opts_OptsData&) = delete;

    std::size_t size() const { return opts_ELEMENT_COUNT; }

    // One element, read or replaced whole; an element outside 0..20 throws std::out_of_range.
    axion::Value get(std::size_t element) const;
    void set(std::size_t element, axion::Value v);
    // The same, reached through a catalogue index (element index + 1).
    axion::Value getSetting(int index) const { return get(opts_ElementOf(index)); }
    void setSetting(int index, axion::Value v) { set(opts_ElementOf(index), std::move(v)); }

    // The whole list (arrayValue) as one consistent copy, and its replacement by a list of exactly
    // 21 values (std::invalid_argument otherwise; the record is then unchanged).
    List snapshot() const;
    void replace(List values);

    // Edits the whole list in one step: `fn` works on a copy that replaces the list when it returns.
    // A throwing `fn`, or one that leaves a size other than 21 (std::invalid_argument), changes
    // nothing.
    void update(const std::function<void(List&)>& fn);

    // Program Selection, Sequence Selection, Barcode Mode and socket-tray mode to Manual / Off, and
    // Screw Mode to Program; nothing else changes.
    void TurnOff_RemoteSeq_RemotePrg_ZOCK_BarCodeMode();
    // Whether program selection, sequence selection, barcode mode, socket-tray mode and screw mode
    // fit together (five elements read at one instant). Changes nothing.
    bool Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode() const;
    // A fresh default list whose header word is 10.
    void ResetToDefault();

    opts_NamedFields namedFields() const;

    // The default list with the given header word.
    static List defaultList(int header);

private:
    // The Unit element of `l` into the unit variable, after checking it (before anything changes).
    void checkUnit(const List& l) const;
    void storeUnit(const List& l);
    void showUnit(List& l) const;

    std::atomic<int>* unit_ = nullptr;
    mutable axion::tracked_mutex m_;
    List arrayValue_;
    opts_NamedFields fields_;
};

// The validity rule on five element values, for callers that hold them already.
bool opts_CheckCombination(const axion::Value& remotePrg, const axion::Value& remoteSeq,
                           const axion::Value& barCodeMode, const axion::Value& zockBrenlo,
                           const axion::Value& screwMode);

// The one settings record of the process.
extern opts_OptsData opts_Options;
