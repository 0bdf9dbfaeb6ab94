/*
 * Implements the program store: per-row conversion between stored values and field texts by the
 * row's content kind ("Values", "Float", "Int", "Text"), and the 64 programs built at static
 * initialisation. A load runs LoadTexts (copy under the lock, convert outside it) and then
 * NoteShown, which records the texts handed to the page and marks the program as shown. Saves
 * convert texts to Pending entries and pass them to commit, which skips any row of the shown
 * program whose text still equals the recorded one. Replacing the whole list bumps generation_, so
 * texts made from an older list are never recorded as shown.
 */
#include "programs/progs_store.hpp"

#include "catalogues/progs_dict.hpp"
#include "foundation/utility.hpp"

#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

using axion::Value;
using axion::ValueError;

// Indexed by progs_TorqueLimitInd and by every `unitInd` argument; unitCode checks the range.
const std::array<int, 4> progs_UnitMeasures{UTILITY_UNIT_CNM, UTILITY_UNIT_KGFCM, UTILITY_UNIT_LBFIN,
                                            UTILITY_UNIT_OZIN};
std::atomic<int> progs_TorqueLimitInd{0};
std::vector<std::unique_ptr<progs_ProgData>> progs_Programs;

namespace {

// The number of the program last passed to NoteShown, 0 for none; commit compares it with its own
// program number.
std::atomic<int> g_shownProgram{0};

// Bounds-checked catalogue lookup, used by checkRow and SaveText before any lock is taken.
const guiElementDict& rowAt(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= progsdict_Dictionaries.size())
        throw std::out_of_range("catalogue position " + std::to_string(row) + " is not a program row");
    return *progsdict_Dictionaries[static_cast<std::size_t>(row)];
}

bool isTorque(const guiElementDict& row) { return progsdict_IsValATorque(row.index.value()); }

// Only these two kinds treat an empty text as "nothing to store".
bool isNumberRow(const std::string& content) { return content == "Int" || content == "Float"; }

// Throws std::out_of_range for anything but 0 to 3.
int unitCode(int unitInd) {
    if (unitInd < 0 || unitInd >= static_cast<int>(progs_UnitMeasures.size()))
        throw std::out_of_range("torque unit index " + std::to_string(unitInd) + " is not 0 to 3");
    return progs_UnitMeasures[static_cast<std::size_t>(unitInd)];
}

// A whole number held as an integer or as a whole-valued double (a file or a download may give
// either); anything else cannot stand for a position or a count.
std::int64_t wholeNumber(const Value& v) {
    if (auto n = axion::whole_of(v)) return *n;
    throw ValueError("'" + v.str() + "' is not a whole number");
}

// Rejects texts, empty values, NaN and infinities before a Float row is formatted.
double finiteNumber(const Value& v) {
    if (!v.is_number()) throw ValueError("'" + v.str() + "' is not a number");
    double d = v.as_double();
    if (!std::isfinite(d)) throw ValueError("'" + v.str() + "' is not a finite number");
    return d;
}

// Throws axion::ValueError when the whole text does not read as a number.
double readDouble(const std::string& text) {
    auto d = axion::parse_double(text);
    if (!d) throw ValueError("could not convert string to float: '" + text + "'");
    return *d;
}

std::int64_t readInt(const std::string& text) {
    auto i = axion::parse_int(text);
    if (!i) throw ValueError("invalid literal for int() with base 10: '" + text + "'");
    return *i;
}

// The decimals of a field: written with the row's format and read back.
double roundedLikeField(double v, int decVals) { return readDouble(axion::format_decimals(v, decVals)); }



} // namespace

// ---------------------------------------------------------------------------------------------
// Stored form of torques

Value progs_CombineTorqueVal(const Value& val, int valInd) {
    // Example: 0.57 cN.m becomes 5700.0; non-torque rows pass through untouched.
    if (!progsdict_IsValATorque(valInd)) return val;
    return Value(val.as_double() * 10000.0);
}

Value progs_UncombineTorqueVal(const Value& value, int valInd) {
    if (!progsdict_IsValATorque(valInd)) return value;
    return Value(value.as_double() / 10000.0);
}

// An integer left by a download is returned as it is; only a double goes through truncate_scaled.
std::int64_t progs_StoredTorqueToInt(const Value& stored) {
    if (stored.is_int()) return stored.as_int();
    if (!stored.is_double()) throw ValueError("'" + stored.str() + "' is not a stored torque");
    return axion::truncate_scaled(stored.as_double(), 0);
}

// ---------------------------------------------------------------------------------------------
// One row

std::string progs_StoredToText(const guiElementDict& row, const Value& value, int unitInd) {
    const std::string content = row.r_wdgContent();
    if (content == "Values") {
        // The position must be whole and inside the options; a row without options counts as
        // having none, so every position throws.
        const std::int64_t pos = wholeNumber(value);
        const std::size_t n = row.opts ? row.opts->size() : 0;
        if (pos < 0 || static_cast<std::size_t>(pos) >= n)
            throw std::out_of_range("option position " + std::to_string(pos) + " is not one of the " +
                                    std::to_string(n) + " options");
        return (*row.opts)[static_cast<std::size_t>(pos)];
    }
    if (content == "Float") {
        const double d = finiteNumber(value);
        // Stored form to cN.m, then to the shown unit, then rounded to two decimals: stored 5700.0
        // in unit 0 gives 0.57 cN.m and the text "0.57".
        if (isTorque(row)) {
            const int to = unitCode(unitInd);
            const double cNm = progs_UncombineTorqueVal(Value(d), row.index.value()).as_double();
            const double shown = utility_conversion_FromTo(Value(cNm), UTILITY_UNIT_CNM, to).as_double();
            return axion::format_shortest(utility_approx_float(shown, 2, UTILITY_APPROX_ROUND));
        }
        return axion::format_shortest(roundedLikeField(d, row.r_decVals()));
    }
    if (content == "Text") {
        if (!value.is_text()) throw ValueError("'" + value.str() + "' is not a text");
        const std::string& t = value.as_text();
        // The length 5 keeps the NUL in the set of stripped characters; a text of only such
        // characters gives "".
        const std::size_t end = t.find_last_not_of(std::string(" \t\r\n\0", 5));
        return end == std::string::npos ? std::string() : t.substr(0, end + 1);
    }
    // Accepts a whole-valued double as well as an integer; 7.5 throws.
    if (content == "Int") return std::to_string(wholeNumber(value));
    throw std::logic_error("row " + row.r_wdgName() + " has no known content kind");
}

std::optional<Value> progs_TextToStored(const guiElementDict& row, const std::string& text, int unitInd) {
    const std::string content = row.r_wdgContent();
    // An empty number field stores nothing; the caller decides what that means.
    if (isNumberRow(content) && text.empty()) return std::nullopt;
    if (content == "Float") {
        const double d = readDouble(text);
        // Read in the shown unit, converted to cN.m, then brought to the stored form without
        // rounding.
        if (isTorque(row)) {
            const int from = unitCode(unitInd);
            const Value cNm = utility_conversion_FromTo(Value(d), from, UTILITY_UNIT_CNM);
            return progs_CombineTorqueVal(cNm, row.index.value());
        }
        // Rounded to the row's decimals, so the stored number matches what the field can show.
        return Value(roundedLikeField(d, row.r_decVals()));
    }
    if (content == "Int") return Value(readInt(text));
    if (content == "Text") return Value(text);
    // The first option equal to the text gives its position; no match gives no value.
    if (content == "Values") {
        if (row.opts)
            for (std::size_t k = 0; k < row.opts->size(); ++k)
                if ((*row.opts)[k] == text) return Value(static_cast<long long>(k));
        return std::nullopt;
    }
    throw std::logic_error("row " + row.r_wdgName() + " has no known content kind");
}

// ---------------------------------------------------------------------------------------------
// One program



progs_ProgData::progs_ProgData(int progNumber, const std::vector<std::string>& rowTexts) : progNumber(progNumber) {
    const std::size_t n = progsdict_Dictionaries.size();
    // Exactly one text per catalogue row is required, in catalogue order.
    if (rowTexts.size() != n)
        throw std::invalid_argument("a program needs " + std::to_string(n) + " row texts, not " +
                                    std::to_string(rowTexts.size()));
    const int descRow = progsdict_DescProgDict->index.value();
    const int screwsRow = progsdict_NrScrewsDict->index.value();
    values_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        const std::string& t = rowTexts[i];
        const std::string content = d.r_wdgContent();
        Value v;
        // Torque texts are read as cN.m here, whatever unit the page shows; other floats are
        // rounded to two decimals rather than the row's decVals.
        if (content == "Float")
            v = isTorque(d) ? progs_CombineTorqueVal(Value(readDouble(t)), static_cast<int>(i))
                            : Value(roundedLikeField(readDouble(t), 2));
        else if (content == "Int")
            v = Value(readInt(t));
        else if (content == "Text")
            v = Value(t);
        else if (content == "Values") {
            // The unit index does not matter for an option row.
            auto pos = progs_TextToStored(d, t, 0);
            if (!pos) throw ValueError("'" + t + "' is not an option of " + d.r_wdgName());
            v = *pos;
        } else
            throw std::logic_error("row " + d.r_wdgName() + " has no known content kind");

        // Whatever the texts say, the description becomes "Program N" and the number of screws
        // becomes N.
        if (static_cast<int>(i) == descRow) v = Value("Program " + std::to_string(progNumber));
        if (static_cast<int>(i) == screwsRow) v = Value(progNumber);
        values_.push_back(std::move(v));
    }
    // Every shown text starts out unknown, so the first save of each row always writes.
    shownText_.resize(n);
}

// Throws std::out_of_range for a position outside the catalogue.
void progs_ProgData::checkRow(int row) { rowAt(row); }

progs_ProgData::Values progs_ProgData::valuesArray() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    // Returns a copy, so a caller never holds a reference into the guarded list.
    return values_;
}

void progs_ProgData::setValuesArray(Values values) {
    if (values.size() != progsdict_Dictionaries.size())
        throw std::invalid_argument("a program holds " + std::to_string(progsdict_Dictionaries.size()) +
                                    " values, not " + std::to_string(values.size()));
    std::lock_guard<axion::tracked_mutex> lk(m_);
    values_ = std::move(values);
    // The bump makes NoteShown ignore any LoadTexts result made from the previous list.
    ++generation_;
    for (auto& s : shownText_) s.reset();
}

Value progs_ProgData::value(int row) const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return values_.at(static_cast<std::size_t>(row));
}

void progs_ProgData::setValue(int row, Value v) {
    // Checked before locking; the at() below would also throw.
    checkRow(row);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    values_.at(static_cast<std::size_t>(row)) = std::move(v);
    // The page's text no longer describes this value.
    shownText_.at(static_cast<std::size_t>(row)).reset();
}

void progs_ProgData::modify(const std::function<void(Values&)>& fn) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    Values copy = values_;
    fn(copy);
    if (copy.size() != values_.size())
        throw std::invalid_argument("a program holds " + std::to_string(values_.size()) + " values");
    for (std::size_t i = 0; i < copy.size(); ++i)
        if (!(copy[i] == values_[i]) || copy[i].kind() != values_[i].kind()) shownText_[i].reset();
    values_ = std::move(copy);
}

progs_LoadTexts progs_ProgData::LoadTexts(int unitInd) const {
    progs_LoadTexts out;
    Values values;
    {
        std::lock_guard<axion::tracked_mutex> lk(m_);
        // The copy and its generation are taken together under the lock; the conversion below runs
        // without it.
        values = values_;
        out.generation = generation_;
    }
    out.texts.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        try {
            out.texts.push_back(progs_StoredToText(d, values[i], unitInd));
        } catch (const std::exception& e) {
            // A row that cannot be shown gets its catalogue default, and its position and reason
            // go into badRows.
            out.texts.push_back(d.r_default().str());
            out.badRows.push_back({static_cast<int>(i), e.what()});
        }
    }
    return out;
}

void progs_ProgData::NoteShown(const progs_LoadTexts& shown) {
    {
        std::lock_guard<axion::tracked_mutex> lk(m_);
        for (auto& s : shownText_) s.reset();
        // Texts from a replaced list or of the wrong length record nothing; bad rows stay unknown,
        // so saving them always writes.
        if (shown.generation == generation_ && shown.texts.size() == values_.size()) {
            std::vector<bool> bad(values_.size(), false);
            for (const auto& b : shown.badRows) bad.at(static_cast<std::size_t>(b.row)) = true;
            for (std::size_t i = 0; i < values_.size(); ++i)
                if (!bad[i]) shownText_[i] = shown.texts[i];
        }
    }
    // Set even when nothing was recorded, so later saves of this program still compare against the
    // (cleared) texts.
    g_shownProgram = progNumber;
}

std::vector<bool> progs_ProgData::commit(const std::vector<Pending>& rows) {
    std::vector<bool> written;
    written.reserve(rows.size());
    // Read before the lock; NoteShown writes it after releasing its own lock.
    const bool shownHere = g_shownProgram == progNumber;
    std::lock_guard<axion::tracked_mutex> lk(m_);
    for (const auto& p : rows) {
        auto& shownText = shownText_.at(static_cast<std::size_t>(p.row));
        // What the page shows is a view of the stored value: a torque rounded in the shown unit, a
        // text without its trailing blanks. Unless the operator changed the text, the stored value
        // stays exactly as it is.
        if (shownHere && shownText && *shownText == p.text) {
            written.push_back(false);
            continue;
        }
        values_.at(static_cast<std::size_t>(p.row)) = p.value;
        shownText = p.text;
        written.push_back(true);
    }
    return written;
}

int progs_ProgData::SaveText(int row, const std::string& text, int unitInd, bool* stored) {
    const guiElementDict& d = rowAt(row);
    if (stored) *stored = false;
    // An empty number field returns its position and leaves `stored` false.
    if (isNumberRow(d.r_wdgContent()) && text.empty()) return row;
    auto v = progs_TextToStored(d, text, unitInd);
    // An option text that matches no option returns progs_SaveValueOk without storing anything.
    if (!v) return progs_SaveValueOk;
    auto w = commit({Pending{row, std::move(*v), text, isTorque(d)}});
    // `stored` reports whether commit wrote the row, for any row kind.
    if (stored) *stored = w.front();
    return progs_SaveValueOk;
}









int progs_ProgData::SaveTexts(const std::vector<std::string>& texts, int unitInd, std::vector<int>* torquesSaved) {
    if (texts.size() != progsdict_Dictionaries.size())
        throw std::invalid_argument("a program needs " + std::to_string(progsdict_Dictionaries.size()) +
                                    " row texts, not " + std::to_string(texts.size()));
    // Ends as the position of the last empty number field, or progs_SaveValueOk when there is
    // none.
    int result = progs_SaveValueOk;
    std::vector<Pending> pending;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        try {
            const std::string& text = texts[i];
            if (isNumberRow(d.r_wdgContent()) && text.empty()) {
                result = static_cast<int>(i);
                continue;
            }
            auto v = progs_TextToStored(d, text, unitInd);
            // Rows without a value (unmatched option texts) are left out of the commit.
            if (v) pending.push_back(Pending{static_cast<int>(i), std::move(*v), text, isTorque(d)});
        } catch (...) {
            // The first failing row stops the walk; its exception is kept to be rethrown after the
            // commit.
            failure = std::current_exception();
            break;
        }
    }
    // Rows converted before the failure are committed; later rows are never read.
    commit(pending);
    // Lists every converted torque row, whether or not commit wrote it.
    if (torquesSaved)
        for (const auto& p : pending)
            if (p.torque) torquesSaved->push_back(p.row);
    if (failure) std::rethrow_exception(failure);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Store helpers

progs_ProgData::Values progs_DefaultValues(int progNumber) {
    std::vector<std::string> texts;
    texts.reserve(progsdict_Dictionaries.size());
    for (const auto& d : progsdict_Dictionaries) texts.push_back(d->r_default().str());
    // A temporary program reuses the constructor's parsing and its name and screw-count overrides.
    return progs_ProgData(progNumber, texts).valuesArray();
}

void progs_BuildPrograms() {
    // Only an empty store is built, so a second call adds nothing.
    if (!progs_Programs.empty()) return;
    std::vector<std::string> texts;
    for (const auto& d : progsdict_Dictionaries) texts.push_back(d->r_default().str());
    // Program N is placed at position N - 1, as progs_Program expects.
    for (int n = 1; n <= progs_ProgramsNum; ++n) progs_Programs.push_back(std::make_unique<progs_ProgData>(n, texts));
}

void progs_ResetPrograms() {
    progs_BuildPrograms();
    // setValuesArray bumps each generation and clears the shown texts, so no earlier load still
    // counts.
    for (const auto& p : progs_Programs) p->setValuesArray(progs_DefaultValues(p->progNumber));
    g_shownProgram = 0;
}

std::string progs_FieldName(const guiElementDict& row) {
    std::string l = row.r_labelTxt();
    // Everything from the first " [" on is dropped, then the leading blanks.
    const std::size_t unit = l.find(" [");
    if (unit != std::string::npos) l.erase(unit);
    const std::size_t b = l.find_first_not_of(' ');
    return b == std::string::npos ? l : l.substr(b);
}

int progs_ShownProgram() { return g_shownProgram.load(); }

progs_ProgData& progs_Program(int number) {
    // Accepts 1 to the number of programs built; 0 and negative numbers throw as well.
    if (number < 1 || static_cast<std::size_t>(number) > progs_Programs.size())
        throw std::out_of_range("program " + std::to_string(number) + " is not in the store");
    return *progs_Programs[static_cast<std::size_t>(number) - 1];
}



namespace {
// The 64 programs exist from start-up on, at the catalogue's defaults (the catalogue's records are
// built before this file's statics: see progsdict_detail::Loader).
const bool g_programsBuilt = (progs_BuildPrograms(), true);
} // namespace
