/*
 * Holds the controller's settings as a list of 21 values guarded by a mutex, with a named-field
 * record beside it that only construction and ResetToDefault set. When built with an atomic unit,
 * the Unit element is mirrored into it: reads take the atomic's value, and each whole-list write
 * is checked on a copy and swapped in before the atomic is stored. opts_CheckCombination decides
 * whether the remote program, remote sequence, barcode, zockBrenlo and screw-mode settings fit
 * together.
 */
#include "settings/opts.hpp"

#include "catalogues/opts_dict.hpp"
#include "programs/progs_store.hpp"

#include <stdexcept>
#include <string>

namespace {

// The record's defaults, as the settings block and the configuration file expect them. The station
// name differs from the catalogue row's default on purpose: this one is what the panel shows after
// a load and what the configuration file stores.
opts_NamedFields defaultFields(int header) {
    opts_NamedFields f;
    f.data_16_0 = header;
    f.language = 0;
    f.timerMode = 0;
    f.guestPwSet = 0;
    f.guestPwEn = 0;
    f.cmdSelect = 0;
    f.remotePrg = 0;
    f.remoteSeq = 0;
    f.rstMode = 0;
    f.barCodeMode = 0;
    f.zockBrenlo = 0;
    f.lockWithoutConnection = 0;
    f.fastPivo05 = 0;
    f.buzzerSound = 1;
    f.printStringFormat = 1;
    f.stationName = std::string("VORTEL WORKSTATION");
    f.nrSeq = 0;
    f.nrPrg = 1;
    f.unitSel = 0;
    f.screwMode = 0;
    f.TTM = 0;
    return f;
}

opts_OptsData::List listOf(const opts_NamedFields& f) {
    // The list positions are the element numbers that get and set take, so this order must match
    // the opts_ELEM_ constants; it has 21 entries, the count replace and update insist on.
    return {f.data_16_0, f.language, f.timerMode, f.guestPwSet, f.guestPwEn, f.cmdSelect, f.remotePrg,
            f.remoteSeq, f.rstMode, f.barCodeMode, f.zockBrenlo, f.lockWithoutConnection, f.fastPivo05,
            f.buzzerSound, f.printStringFormat, f.stationName, f.nrSeq, f.nrPrg, f.unitSel, f.screwMode,
            f.TTM};
}

// A code matches only a whole number equal to it; a text or a decimal never does.
bool is(const axion::Value& v, int code) { return v.is_int() && v.as_int() == code; }

void checkElement(std::size_t element) {
    if (element >= opts_ELEMENT_COUNT)
        throw std::out_of_range("settings element " + std::to_string(element) + " outside 0..20");
}

} // namespace

opts_OptsData::opts_OptsData() : arrayValue_(defaultList(opts_HEADER_DEFAULT)), fields_(defaultFields(opts_HEADER_DEFAULT)) {}

// The atomic is not written here; it keeps its own value until the first set, replace, update or
// ResetToDefault, and get, snapshot and update already show that value.
opts_OptsData::opts_OptsData(std::atomic<int>* unit) : opts_OptsData() { unit_ = unit; }

void opts_OptsData::checkUnit(const List& l) const {
    if (!unit_) return;
    const axion::Value& u = l.at(opts_ELEM_UNITSEL);
    // Only a whole number from 0 up to below the size of progs_UnitMeasures passes; a text or
    // decimal Unit throws even when it reads as a number.
    if (!u.is_int() || u.as_int() < 0 || u.as_int() >= static_cast<std::int64_t>(progs_UnitMeasures.size()))
        throw std::invalid_argument("the settings' Unit '" + u.str() + "' is no torque unit position 0 to 3");
}

void opts_OptsData::storeUnit(const List& l) {
    if (unit_) unit_->store(static_cast<int>(l[opts_ELEM_UNITSEL].as_int()));
}

void opts_OptsData::showUnit(List& l) const {
    if (unit_) l[opts_ELEM_UNITSEL] = axion::Value(static_cast<long long>(unit_->load()));
}

opts_OptsData::List opts_OptsData::defaultList(int header) { return listOf(defaultFields(header)); }

axion::Value opts_OptsData::get(std::size_t element) const {
    checkElement(element);
    // The Unit comes from the atomic without taking m_, so it can differ from the Unit held in the
    // list.
    if (unit_ && element == opts_ELEM_UNITSEL) return axion::Value(static_cast<long long>(unit_->load()));
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return arrayValue_[element];
}

void opts_OptsData::set(std::size_t element, axion::Value v) {
    checkElement(element);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    // The change goes into a copy that is swapped in only after checkUnit, so a refused Unit
    // throws with the list and the atomic unchanged.
    List work = arrayValue_;
    work[element] = std::move(v);
    checkUnit(work);
    arrayValue_.swap(work);
    storeUnit(arrayValue_);
}

opts_OptsData::List opts_OptsData::snapshot() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    List l = arrayValue_;
    showUnit(l);
    return l;
}

void opts_OptsData::replace(List values) {
    if (values.size() != opts_ELEMENT_COUNT)
        throw std::invalid_argument("a settings list holds 21 values, not " + std::to_string(values.size()));
    // The size and Unit checks run before the lock, on the caller's own list.
    checkUnit(values);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    arrayValue_.swap(values);
    storeUnit(arrayValue_);
}

void opts_OptsData::update(const std::function<void(List&)>& fn) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    // fn edits a copy that already shows the live Unit, while m_ is held; if fn or a check throws,
    // the stored list stays as it was.
    List work = arrayValue_;
    showUnit(work);
    fn(work);
    if (work.size() != opts_ELEMENT_COUNT)
        throw std::invalid_argument("a settings list holds 21 values, not " + std::to_string(work.size()));
    checkUnit(work);
    arrayValue_.swap(work);
    storeUnit(arrayValue_);
}

void opts_OptsData::TurnOff_RemoteSeq_RemotePrg_ZOCK_BarCodeMode() {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    // Writes the five mode elements directly, without checkUnit or storeUnit, since the Unit
    // element is left alone.
    arrayValue_[opts_ELEM_REMOTEPRG] = OPTSDICT_REMOTEPRG_OFF_INTVAL;
    arrayValue_[opts_ELEM_REMOTESEQ] = OPTSDICT_REMOTESEQ_OFF_INTVAL;
    arrayValue_[opts_ELEM_BARCODEMODE] = OPTSDICT_BARCODEMODE_OFF_INTVAL;
    arrayValue_[opts_ELEM_ZOCKBRENLO] = OPTSDICT_ZOCKBRENLO_OFF_INTVAL;
    arrayValue_[opts_ELEM_SCREWMODE] = OPTSDICT_SCREWMODE_PRG_INTVAL;
}

bool opts_OptsData::Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode() const {
    axion::Value prg, seq, bc, zock, screw;
    {
        // Copies the five values under the lock and checks them after releasing it.
        std::lock_guard<axion::tracked_mutex> lk(m_);
        prg = arrayValue_[opts_ELEM_REMOTEPRG];
        seq = arrayValue_[opts_ELEM_REMOTESEQ];
        bc = arrayValue_[opts_ELEM_BARCODEMODE];
        zock = arrayValue_[opts_ELEM_ZOCKBRENLO];
        screw = arrayValue_[opts_ELEM_SCREWMODE];
    }
    return opts_CheckCombination(prg, seq, bc, zock, screw);
}

bool opts_CheckCombination(const axion::Value& remotePrg, const axion::Value& remoteSeq,
                           const axion::Value& barCodeMode, const axion::Value& zockBrenlo,
                           const axion::Value& screwMode) {
    // Because is() matches only whole numbers, a text or decimal in any of these values equals no
    // code; a text remoteSeq, for instance, counts as switched on and then needs screwMode SEQ and
    // remotePrg OFF.
    if (!is(remoteSeq, OPTSDICT_REMOTESEQ_OFF_INTVAL)) {
        if (!is(screwMode, OPTSDICT_SCREWMODE_SEQ_INTVAL) || !is(remotePrg, OPTSDICT_REMOTEPRG_OFF_INTVAL))
            return false;
    }
    if (!is(remotePrg, OPTSDICT_REMOTEPRG_OFF_INTVAL)) {
        if (!is(screwMode, OPTSDICT_SCREWMODE_PRG_INTVAL) || !is(remoteSeq, OPTSDICT_REMOTESEQ_OFF_INTVAL))
            return false;
    }
    if (is(barCodeMode, OPTSDICT_BARCODEMODE_ONSEQ_INTVAL) || is(barCodeMode, OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL)) {
        if (!is(remoteSeq, OPTSDICT_REMOTESEQ_BC_INTVAL) || !is(screwMode, OPTSDICT_SCREWMODE_SEQ_INTVAL))
            return false;
    } else if (is(barCodeMode, OPTSDICT_BARCODEMODE_ONPR_INTVAL) ||
               is(barCodeMode, OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL)) {
        if (!is(remotePrg, OPTSDICT_REMOTEPRG_BC_INTVAL) || !is(screwMode, OPTSDICT_SCREWMODE_PRG_INTVAL))
            return false;
    }
    if (is(zockBrenlo, OPTSDICT_ZOCKBRENLO_ONSEQ_INTVAL)) {
        if (!is(screwMode, OPTSDICT_SCREWMODE_SEQ_INTVAL)) return false;
    }
    return true;
}

void opts_OptsData::ResetToDefault() {
    // The reset takes opts_HEADER_RESET as the header where construction takes
    // opts_HEADER_DEFAULT, and it is the only method that also refreshes the named-field record.
    opts_NamedFields f = defaultFields(opts_HEADER_RESET);
    List l = listOf(f);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    arrayValue_.swap(l);
    storeUnit(arrayValue_);
    fields_ = std::move(f);
}

opts_NamedFields opts_OptsData::namedFields() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return fields_;
}

// The global settings mirror their Unit into progs_TorqueLimitInd.
opts_OptsData opts_Options(&progs_TorqueLimitInd);
