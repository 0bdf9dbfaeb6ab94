/*
 * Encodes one program's 55 values into its 196-byte block and decodes a block back into values,
 * both driven by a row table built once from the program catalogue. readRows gives each catalogue
 * row a kind, a register count, a bit, decimals, options or a width. The Writer walks rows 0 to 47
 * in order, gathers the switches into one flag word written with the bit-12 row, then writes the
 * running-torque tail in its own arrangement. The decoder walks the same rows with a moving byte
 * offset, checks that it lands on register 88, and rebuilds the seven tail values from the mode
 * pair.
 */
#include "app/transfer/axion_program_block.hpp"

#include "app/transfer/axion_register_map.hpp"
#include "catalogues/progs_dict.hpp"
#include "foundation/config.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

using axion::Value;

namespace {

using K = axion_RowKind;

// The catalogue's label as messages name the field: no leading blanks, no unit (the page shows
// torques in the operator's unit).
std::string fieldName(const std::string& label) {
    // A label of only blanks gives an empty name, because find_first_not_of returns npos and the
    // min clamps it to the size; everything from " [cNm]" on is cut, so "  Torque [cNm]" becomes
    // "Torque".
    std::string n = label.substr(std::min(label.size(), label.find_first_not_of(' ')));
    const auto unit = n.find(" [cNm]");
    if (unit != std::string::npos) n.erase(unit);
    return n;
}

// How each catalogue row travels, read from the row itself: its registers (`span`), its bit of
// the flag word, its decimals, its options, its text width (`maxVal`).
std::vector<axion_ProgramRow> readRows() {
    // The tail indices 48 to 54 and the block layout assume exactly 55 rows, so a catalogue of
    // another size stops with a logic_error at the first use of the table.
    if (progsdict_Dictionaries.size() != static_cast<std::size_t>(axion_PROGRAM_ROWS))
        throw std::logic_error("the program catalogue holds " + std::to_string(progsdict_Dictionaries.size()) +
                               " rows instead of 55");
    std::vector<axion_ProgramRow> rows;
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        // Every row starts as a Whole number of `span` registers (1 when the row has none); the
        // branches below change that, and a row whose content matches none of them stays Whole.
        axion_ProgramRow r{fieldName(d.r_labelTxt()), K::Whole, d.span.value_or(1), 0, 0, 0, 0};
        const std::string content = d.r_wdgContent();
        // The torque test comes first, so a torque row is Torque whatever its content says.
        if (progsdict_IsValATorque(static_cast<int>(i))) {
            r.kind = K::Torque;
        } else if (content == "Values" && d.bit) {
            // A Values row with a bit is a switch: it takes no registers of its own and has two
            // options.
            r.kind = K::Flag;
            r.regs = 0;
            r.bit = *d.bit;
            r.options = 2;
        } else if (content == "Values") {
            r.kind = K::Option;
            r.options = d.opts ? static_cast<int>(d.opts->size()) : 0;
        } else if (content == "Float") {
            r.kind = K::Scaled;
            r.decVals = d.r_decVals();
        } else if (content == "Text") {
            r.kind = K::Text;
            r.regs = 0;
            // A text row without maxVal gets width 0 and so adds no bytes to the block.
            r.chars = static_cast<int>(d.maxVal.value_or(0));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

const std::vector<axion_ProgramRow>& rowTable() {
    // Built on the first call and kept for the process; initialisation of the static is
    // thread-safe, and if readRows throws, the next call tries again.
    static const std::vector<axion_ProgramRow> rows = readRows();
    return rows;
}

constexpr int kRtMode = 48, kRtTimeMin = 49, kRtTimeMax = 50, kRtAngleMin = 51, kRtAngleMax = 52,
              kRtTorqueMin = 53, kRtTorqueMax = 54;
constexpr int kLastFlagBit = 12;   // the flag word goes out with the last switch, Rotation

// Running-torque mode position -> registers 88 and 89.
constexpr std::array<std::array<int, 2>, 5> kModePairs{{{2, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 1}}};

std::string fieldOf(int progNumber, int row) {
    // `row` is used as an index without a check, so it must be 0 to 54.
    return "Program " + std::to_string(progNumber) + ", " + rowTable()[static_cast<std::size_t>(row)].name;
}

// The value shown in a message: a torque in cN.m, as the operator entered it.
std::string shown(const axion_ProgramRow& r, const Value& v) {
    // A stored torque is divided by 10000 for the message, so 5700 is shown as 0.57 in cN.m;
    // everything else, including a torque that is not a number, is shown quoted through str().
    if (r.kind == K::Torque && v.is_number()) return axion::format_shortest(v.as_double() / 10000.0) + " cN.m";
    return "'" + v.str() + "'";
}

class Writer {
public:
    // The Writer keeps a reference to `values`, so it must not outlive the list; it is used once,
    // through build().
    Writer(const std::vector<Value>& values, int progNumber) : v_(values), prog_(progNumber) {}

    utility_ByteList build() {
        out_.reserve(axion_PROGRAM_BLOCK_BYTES);
        for (int j = 0; j < axion_PROGRAM_RUNNING_TORQUE_FIRST; ++j) row(j);
        // Rows 0 to 47 go out in catalogue order, then tail() writes rows 48 to 54 in the block's
        // own arrangement.
        tail();
        // The length depends only on the row table, so a mismatch here means the catalogue's
        // spans, widths and bits do not add up to 98 registers, not that the values are bad.
        if (out_.size() != static_cast<std::size_t>(axion_PROGRAM_BLOCK_BYTES))
            throw std::logic_error("the program block came out " + std::to_string(out_.size()) + " bytes long");
        return std::move(out_);
    }

private:
    [[noreturn]] void refuse(int j, const std::string& reason) const { throw axion_BlockError(fieldOf(prog_, j), reason); }

    const Value& at(int j) const {
        const Value& v = v_[static_cast<std::size_t>(j)];
        // An empty value is refused before any kind check, so every message about an empty field
        // reads the same.
        if (v.is_empty()) refuse(j, "the field has no value");
        return v;
    }

    std::int64_t whole(int j) const {
        const Value& v = at(j);
        auto w = axion::whole_of(v);
        // whole_of gives no value for a fraction or a non-number, so for example 2.5 in a Whole or
        // Option row is refused here.
        if (!w) refuse(j, shown(rowTable()[static_cast<std::size_t>(j)], v) + " is not a whole number");
        return *w;
    }

    // The number a Torque or Scaled row sends, truncated as written.
    std::int64_t scaled(int j) const {
        const axion_ProgramRow& r = rowTable()[static_cast<std::size_t>(j)];
        const Value& v = at(j);
        if (!v.is_number()) refuse(j, shown(r, v) + " is not a number");
        // Torques are scaled with 0 or 2 decimals depending on CONFIG_SEND_AND_SAVE_CNM; Scaled
        // rows use the catalogue's decVals.
        const int dec = r.kind == K::Torque ? (CONFIG_SEND_AND_SAVE_CNM ? 0 : 2) : r.decVals;
        try {
            return utility_fromFloatToIntVal(v, dec);
        } catch (const axion::ValueError&) {
            // refuse is [[noreturn]], so the function needs no return after the catch.
            refuse(j, shown(r, v) + " does not fit its register");
        }
    }

    void put(int j, std::int64_t n, int regs) {
        // One register holds 0 to 65535, two hold 0 to 4294967295; each register appends two
        // bytes.
        const std::int64_t max = regs == 2 ? 0xFFFFFFFFLL : 0xFFFFLL;
        if (n < 0 || n > max) {
            const axion_ProgramRow& r = rowTable()[static_cast<std::size_t>(j)];
            // For example, a one-register value scaled to 70000 is refused with "(sent as 70000, 0
            // to 65535)".
            refuse(j, shown(r, v_[static_cast<std::size_t>(j)]) + " does not fit its register" +
                          (regs == 2 ? "s" : "") + " (sent as " + std::to_string(n) + ", 0 to " +
                          std::to_string(max) + ")");
        }
        utility_appendValBytes(n, 2 * regs, out_);
    }

    void row(int j) {
        const axion_ProgramRow& r = rowTable()[static_cast<std::size_t>(j)];
        switch (r.kind) {
        case K::Torque:
        case K::Scaled:
            put(j, scaled(j), r.regs);
            break;
        case K::Whole:
        case K::Option:
            put(j, whole(j), r.regs);
            break;
        case K::Flag:
            // Switches only set bits in flags_; nothing is appended until the row with bit 12,
            // which appends the whole word as one register.
            if (whole(j) != 0) flags_ |= 1u << r.bit;
            if (r.bit == kLastFlagBit) utility_appendValBytes(flags_, 2, out_);
            break;
        case K::Text: {
            const Value& v = at(j);
            if (!v.is_text()) refuse(j, shown(r, v) + " is not a text");
            // Texts are byte strings (one character 0-255 per byte); a longer one is cut to its
            // field so the block keeps its 98 registers.
            const std::string& t = v.as_text();
            // A 16-byte field holding "AB" sends 'A', 'B' and fourteen zero bytes; a 20-character
            // text sends only its first 16.
            for (int i = 0; i < r.chars; ++i)
                out_.push_back(static_cast<std::size_t>(i) < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
            break;
        }
        }
    }

    void tail() {
        // The mode row stores a position 0 to 4, while the block holds a register pair; position 2
        // (Time-Peak), for instance, goes out as 0 then 1.
        const std::int64_t mode = whole(kRtMode);
        if (mode < 0 || mode >= static_cast<std::int64_t>(kModePairs.size()))
            refuse(kRtMode, "mode " + std::to_string(mode) + " is not one of its 5 options");
        put(kRtMode, kModePairs[static_cast<std::size_t>(mode)][0], 1);
        put(kRtMode, kModePairs[static_cast<std::size_t>(mode)][1], 1);
        // The tail order differs from the catalogue's: angles (registers 90, 91) come before times
        // (92, 93), and each torque limit takes two registers (94 to 97).
        put(kRtAngleMin, whole(kRtAngleMin), 1);
        put(kRtAngleMax, whole(kRtAngleMax), 1);
        put(kRtTimeMin, scaled(kRtTimeMin), 1);
        put(kRtTimeMax, scaled(kRtTimeMax), 1);
        put(kRtTorqueMin, scaled(kRtTorqueMin), 2);
        put(kRtTorqueMax, scaled(kRtTorqueMax), 2);
    }

    const std::vector<Value>& v_;
    int prog_;
    unsigned flags_ = 0;
    utility_ByteList out_;
};

// Repeated multiplication gives exact powers of ten for the small decimal counts used here;
// dividing by such a power keeps, for example, register 3 with one decimal as the double closest
// to 0.3.
double pow10(int n) {
    double p = 1.0;
    for (int i = 0; i < n; ++i) p *= 10.0;
    return p;
}

} // namespace

// The span stays valid for the whole process because the table is a function static.
std::span<const axion_ProgramRow> axion_ProgramRows() { return rowTable(); }

utility_ByteList axion_ProgramBlock(const std::vector<Value>& values, int progNumber) {
    // The count is checked before any row is built, so a short or long list never reaches the
    // Writer's indexing.
    if (values.size() != rowTable().size())
        throw axion_BlockError("Program " + std::to_string(progNumber),
                               "the program holds " + std::to_string(values.size()) + " values instead of 55");
    return Writer(values, progNumber).build();
}

std::vector<Value> axion_DecodeProgramBlock(std::span<const std::uint8_t> data, int progNumber) {
    if (data.size() != static_cast<std::size_t>(axion_PROGRAM_BLOCK_BYTES))
        throw axion_BlockError("Program " + std::to_string(progNumber),
                               "the block holds " + std::to_string(data.size()) + " bytes instead of 196");
    std::vector<Value> out;
    out.reserve(rowTable().size());
    std::size_t at = 0;
    // Reads `regs` registers at the current offset and moves past them.
    auto take = [&](int regs) {
        const std::int64_t v = utility_getValFrombytes(data, at, 2 * regs);
        at += static_cast<std::size_t>(2 * regs);
        return v;
    };

    for (int j = 0; j < axion_PROGRAM_RUNNING_TORQUE_FIRST; ++j) {
        const axion_ProgramRow& r = rowTable()[static_cast<std::size_t>(j)];
        switch (r.kind) {
        case K::Torque:
        case K::Whole:
            out.emplace_back(take(r.regs));
            break;
        case K::Option: {
            const std::int64_t pos = take(r.regs);
            // A position equal to the option count is already out of range: with 3 options only 0,
            // 1 and 2 pass.
            if (pos >= r.options)
                throw axion_BlockError(fieldOf(progNumber, j), "option " + std::to_string(pos) + " is not one of its " +
                                                                   std::to_string(r.options) + " options");
            out.emplace_back(pos);
            break;
        }
        case K::Scaled:
            // The decimal the register stands for (3 -> 0.3, not 0.30000000000000004).
            out.emplace_back(static_cast<double>(take(r.regs)) / pow10(r.decVals));
            break;
        case K::Flag: {
            // Every flag row reads the word at the current offset without moving; only the bit-12
            // row steps past it, which matches the writer only while the flag rows sit together
            // with bit 12 last.
            const auto word = utility_getValFrombytes(data, at, 2);
            out.emplace_back(static_cast<std::int64_t>((word >> r.bit) & 1));
            if (r.bit == kLastFlagBit) at += 2;
            break;
        }
        case K::Text:
            // The whole field is kept with its zero padding, so a 16-byte name "AB" comes back as
            // "AB" followed by fourteen NULs.
            out.emplace_back(std::string(reinterpret_cast<const char*>(data.data() + at), static_cast<std::size_t>(r.chars)));
            at += static_cast<std::size_t>(r.chars);
            break;
        }
    }
    // After rows 0 to 47 the offset must stand at register 88 (byte 176); otherwise the row table
    // and the block layout disagree.
    if (at != 2 * axion_PROGRAM_TAIL_OFFSET) throw std::logic_error("program block layout out of step");

    // From here on, registers are read at fixed offsets instead of the moving one.
    auto reg = [&](int offset) { return utility_getValFrombytes(data, 2 * static_cast<std::size_t>(offset), 2); };
    const std::int64_t a = reg(88), b = reg(89);
    int mode = -1;
    for (std::size_t m = 0; m < kModePairs.size(); ++m)
        if (kModePairs[m][0] == a && (m == 0 || kModePairs[m][1] == b)) mode = static_cast<int>(m);
    if (mode < 0)
        throw axion_BlockError(fieldOf(progNumber, kRtMode),
                               "mode pair " + std::to_string(a) + ", " + std::to_string(b) + " is none of its 5 modes");

    // Both window times use the decimals of row 49.
    const double timeScale = pow10(rowTable()[kRtTimeMin].decVals);
    const bool angleMode = mode == 3 || mode == 4;
    out.emplace_back(static_cast<std::int64_t>(mode));
    // Values are appended in catalogue order 48 to 54 (mode, time min, time max, angle min, angle
    // max, torque min, torque max); the window the mode does not use takes its defaults, not the
    // registers.
    out.emplace_back(angleMode ? 0.0 : static_cast<double>(reg(92)) / timeScale);
    out.emplace_back(angleMode ? 2.0 : static_cast<double>(reg(93)) / timeScale);
    out.emplace_back(angleMode ? reg(90) : std::int64_t{0});
    out.emplace_back(angleMode ? reg(91) : std::int64_t{900});
    // The running-torque limits are read as two-register whole numbers, like the other stored
    // torques.
    out.emplace_back(utility_getValFrombytes(data, 2 * 94, 4));
    out.emplace_back(utility_getValFrombytes(data, 2 * 96, 4));
    return out;
}
