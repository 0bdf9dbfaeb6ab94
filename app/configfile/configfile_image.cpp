/*
 * Turns a staged configuration into the 15072-byte file image and reads one back, both driven by
 * the same two field tables: kProgramRecord for each 224-byte program record and kSettingsBlock
 * for bytes 30 to 223. The writer walks the header, the settings, the sequence blocks A to H and
 * programs 1 to 64 in file order. It only appends, so each field's offset is implied by the widths
 * before it, and a final size check catches tables that drift. The reader first scans every
 * table-indexing byte with firstBadTableByte, then copies `base` and overwrites what the file
 * carries.
 */
#include "app/configfile/axion_configfile.hpp"
#include "app/configfile/configfile_layout.hpp"
#include "sequences/seqs_rules.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

using axion::Value;

namespace configfile {

namespace {

constexpr Field T(int off, int row, const char* name) { return {off, 4, Rule::Torque, row, name}; }
constexpr Field I(int off, int width, int row, const char* name) { return {off, width, Rule::Int, row, name}; }
constexpr Field O(int off, int width, int row, const char* name, int options) {
    return {off, width, Rule::Option, row, name, options};
}
// S defaults to one decimal read back times 0.1, so a Ramp of 2.5 is stored as 25 and 25 reads
// back as 2.5. Compensation overrides this with three decimals and 0.001.
constexpr Field S(int off, int row, const char* name, int decVals = 1, double multiplier = 0.1) {
    return {off, 4, Rule::Scaled, row, name, 0, decVals, multiplier};
}
constexpr Field X(int off, int width, int row, const char* name) { return {off, width, Rule::Text, row, name}; }
constexpr Field Z(int off, int width) { return {off, width, Rule::Zero}; }
constexpr Field F(const axion_FileOnlyByte& b, const char* name) {
    return {b.recordOffset, b.eepByteSpan, Rule::FileOnly, -1, name};
}

// Offsets are within the record and run without gaps: each field starts where the previous one
// ends, the Z rows fill unused bytes, and the widths add to 224, which the appending writer relies
// on. Row 18 (ROW_ZOCK_ONOFF) has no field here, so reading keeps base's value for it. Rows 10 and
// 49 to 52 have no field of their own either; they are filled through the downshift slot and the
// two window words.
const Field kProgramRecord[] = {
    T(0, 0, "Torque Target"),
    T(4, 1, "Torque Max"),
    T(8, 2, "Torque Min"),
    I(12, 4, 3, "Angle Target"),
    I(16, 4, 4, "Angle Max"),
    I(20, 4, 5, "Angle Min"),
    T(24, 6, "Starting At Value"),
    I(28, 4, 7, "Final Speed"),
    I(32, 4, 8, "Downshift Speed"),
    {36, 4, Rule::DownshiftSlot, ROW_DOWNSHIFT_TORQUE, "Downshift Torque/Angle"},
    O(40, 1, 12, "TA Control", 2),
    O(41, 1, ROW_DOWNSHIFT_MODE, "Downshift Mode", 3),
    O(42, 1, 13, "Angle Count Starting At", 3),
    O(43, 1, 14, "Ramp On/Off", 2),
    O(44, 1, 15, "Run Time On/Off", 2),
    O(45, 1, 16, "Min Time On/Off", 2),
    O(46, 1, 17, "Max Time On/Off", 2),
    S(47, 25, "Ramp"),
    S(51, 26, "Run Time"),
    S(55, 27, "Min Time"),
    S(59, 28, "Max Time"),
    O(63, 1, 29, "Prevaling Torque (PVT)", 3),
    S(64, 30, "PVT Time"),
    I(68, 4, 31, "PVT Angle"),
    I(72, 4, 32, "Reverse Speed"),
    T(76, 33, "Reverse Torque"),
    O(80, 1, 34, "Pre-Tightening Reverse", 3),
    S(81, 35, "Pre-Tight Rev Time"),
    I(85, 4, 36, "Pre-Tight Rev Angle"),
    S(89, 37, "Pre-Tight Rev Delay"),
    F(progsdict_PreRevDelayOnOffDict, "Pre-Rev Delay On/Off"),
    O(94, 1, 38, "Auto-Reverse Post-Tightening", 3),
    S(95, 39, "Auto-Rev Time"),
    I(99, 4, 40, "Auto-Rev Angle"),
    Z(103, 3),
    S(106, 41, "Auto-Rev Delay"),
    F(progsdict_AutoRevDelayOnOffDict, "Auto-Rev Delay On/Off"),
    O(111, 1, 19, "Serial Print On/Off", 2),
    O(112, 1, 42, "Serial Print", 6),
    F(progsdict_Pivo05DriverDict, "Pivo05 Driver"),
    Z(114, 3),
    X(117, 16, 43, "Bar Code"),
    O(133, 4, 44, "ZOCK88/RLX880", 9),
    O(137, 1, 20, "Press Ok", 2),
    O(138, 1, 21, "Press Esc", 2),
    O(139, 1, 22, "Error Lever", 2),
    O(140, 1, 23, "Defix Allow", 2),
    O(141, 1, 24, "Rotation", 2),
    I(142, 4, 45, "Number of Screws"),
    X(146, 30, 46, "Description"),
    S(176, 47, "Compensation", 3, 0.001),
    O(180, 1, ROW_RT_MODE, "Running Torque (RT)", 5),
    {181, 2, Rule::WindowStart, -1, "RT Window Start"},
    {183, 2, Rule::WindowEnd, -1, "RT Window End"},
    T(185, 53, "RT Torque Min"),
    T(189, 54, "RT Torque Max"),
    Z(193, 31),
};

// Offsets are within the file, from 30 to 223. `row` is the settings index less one, because
// element 0 of the settings list holds the key code: Language (row 0) is element 1 and Unit (row
// 17) is element 18.
const Field kSettingsBlock[] = {
    O(30, 2, 0, "Language", 6),
    O(32, 1, 1, "Time Mode", 2),
    I(33, 2, 2, "Passcode"),
    Z(35, 2),
    O(37, 1, 3, "Passcode Enable", 2),
    O(38, 1, 4, "Cmd Ok-Esc-Reset", 3),
    O(39, 1, 5, "Program Selection", 4),
    O(40, 1, 6, "Sequence Selection", 4),
    O(41, 1, 19, "Reverse Mode", 2),
    O(42, 1, 7, "Reset Type", 4),
    O(43, 1, 8, "Barcode Mode", 6),
    O(44, 1, 9, "ZOCK88/RLX880", 3),
    Z(45, 65),
    O(110, 1, 10, "Connection Error Msg", 2),
    O(111, 1, 11, "Fast Pivo 06", 2),
    O(112, 1, 12, "Buzzer Sounds", 2),
    O(113, 1, 13, "Results Format", 2),
    X(114, 25, 14, "Station Name"),
    Z(139, 61),
    {200, 1, Rule::SequenceLetter, 15, "Nr Sequence", 8},
    I(201, 1, 16, "Nr Program"),
    O(202, 1, SETTING_UNIT, "Unit", UNIT_COUNT),
    Z(203, 7),
    O(210, 1, 18, "Screw Mode", 2),
    Z(211, 13),
};

} // namespace

std::span<const Field> programRecord() { return kProgramRecord; }
std::span<const Field> settingsBlock() { return kSettingsBlock; }

// Modes 1, 2, 5 and 6 put window times in the two words, while 3, 4 and every mode from 7 up put
// angles. Mode 0 or a negative mode puts nothing, so the writer zeroes the words and the reader
// leaves the window rows alone.
WindowKind windowKind(long long m) {
    if (m == 1 || m == 2 || m == 5 || m == 6) return WindowKind::Times;
    if (m == 3 || m == 4 || m >= 7) return WindowKind::Angles;
    return WindowKind::None;
}

} // namespace configfile

using namespace configfile;

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

const char* const kSequenceLetters = "ABCDEFGH";

// Runs `fn`, turning a failure into one that names the field; the name is only made then.
template <class Name, class Fn>
void named(Name&& field, Fn&& fn) {
    // The name lambda runs only inside the handler, so the field's name is built only when
    // appending fails. Any std::exception becomes a std::runtime_error prefixed with that name,
    // e.g. "Program 3, Ramp: ...".
    try {
        fn();
    } catch (const std::exception& e) {
        throw std::runtime_error(field() + ": " + e.what());
    }
}

void appendZeros(int n, utility_ByteList& out) { out.insert(out.end(), static_cast<std::size_t>(n), 0); }

// Texts are byte strings already (one character per byte), so a character never exceeds 255.
void appendText(const Value& v, int width, bool cut, utility_ByteList& out) {
    // An empty value leaves `text` empty, which writes `width` zero bytes.
    std::string text;
    if (v.is_text())
        text = v.as_text();
    else if (!v.is_empty())
        throw axion::ValueError("a number where a text belongs");
    // A text that is too long is refused unless `cut` is set, which only the sequence barcode
    // does; then the first `width` characters are kept.
    if (text.size() > static_cast<std::size_t>(width)) {
        if (!cut)
            throw utility_RangeError(std::to_string(text.size()) + " characters do not fit its " +
                                     std::to_string(width) + " bytes");
        text.resize(static_cast<std::size_t>(width));
    }
    out.insert(out.end(), text.begin(), text.end());
    appendZeros(width - static_cast<int>(text.size()), out);
}

// Gives the whole part with no decimals; torques and sequence step times go through this.
std::int64_t wholeOf(const Value& v) { return utility_fromFloatToIntVal(v, 0); }

// A number in a field of `width` bytes. The file holds 2- and 4-byte fields unsigned, so a value
// below 0 or above the field's largest would come back as another number: refused, never cut to
// its low bits. A 1-byte field refuses the same itself.
void appendNumber(std::int64_t n, int width, utility_ByteList& out) {
    if (width == 2 || width == 4) {
        // For width 2 the largest value is 65535, so 70000 or -1 is refused rather than wrapped.
        const std::int64_t max = (std::int64_t{1} << (8 * width)) - 1;
        if (n < 0 || n > max)
            throw utility_RangeError(std::to_string(n) + " does not fit its " + std::to_string(width) +
                                     " bytes (0 to " + std::to_string(max) + ")");
    }
    utility_appendEepromBytes(n, width, out);
}

void appendNumber(const Value& v, int width, utility_ByteList& out) { appendNumber(v.as_int(), width, out); }

// The name of a program field for the operator: the shared downshift slot is named by what it
// carries.
std::string programFieldName(const Field& f, const std::vector<Value>& values) {
    if (f.rule == Rule::DownshiftSlot)
        return values[ROW_DOWNSHIFT_MODE] == Value(DOWNSHIFT_MODE_ANGLE_IN_SLOT) ? "Downshift Angle" : "Downshift Torque";
    return f.name;
}

void appendProgramField(const Field& f, const std::vector<Value>& values, utility_ByteList& out) {
    switch (f.rule) {
    case Rule::Torque:
        // Torques keep only their whole part, written as a 4-byte unsigned number.
        appendNumber(wholeOf(values[f.row]), f.width, out);
        break;
    case Rule::Int:
    case Rule::Option:
        appendNumber(values[f.row], f.width, out);
        break;
    case Rule::Scaled:
        // The value is scaled by 10^decVals first, e.g. a Max Time of 1.5 with one decimal becomes
        // 15.
        appendNumber(utility_fromFloatToIntVal(values[f.row], f.decVals), f.width, out);
        break;
    case Rule::Text:
        appendText(values[f.row], f.width, false, out);
        break;
    case Rule::Zero:
        appendZeros(f.width, out);
        break;
    case Rule::FileOnly:
        // The three file-only fields are each one byte wide, so one zero byte keeps the following
        // offsets in place.
        out.push_back(0);
        break;
    case Rule::DownshiftSlot:
        // Mode 2 puts the downshift angle in the slot, and any other mode puts the torque's whole
        // part. The row not written does not reach the file, and the reader sets it to 0.
        if (values[ROW_DOWNSHIFT_MODE] == Value(DOWNSHIFT_MODE_ANGLE_IN_SLOT))
            appendNumber(values[ROW_DOWNSHIFT_ANGLE], f.width, out);
        else
            appendNumber(wholeOf(values[ROW_DOWNSHIFT_TORQUE]), f.width, out);
        break;
    case Rule::WindowStart:
    case Rule::WindowEnd: {
        const bool start = f.rule == Rule::WindowStart;
        // Both words take the same kind, chosen by the running-torque mode. E.g. mode 1 with a
        // minimum time of 0.25 writes 250 in the start word, while mode 3 writes the minimum angle
        // as it is.
        switch (windowKind(values[ROW_RT_MODE].as_int())) {
        case WindowKind::Times:
            appendNumber(
                utility_fromFloatToIntVal(values[start ? ROW_RT_WINDOW_MIN_TIME : ROW_RT_WINDOW_MAX_TIME],
                                          WINDOW_TIME_DECVALS),
                f.width, out);
            break;
        case WindowKind::Angles:
            appendNumber(values[start ? ROW_RT_WINDOW_ANGLE_MIN : ROW_RT_WINDOW_ANGLE_MAX], f.width, out);
            break;
        case WindowKind::None:
            appendZeros(f.width, out);
            break;
        }
        break;
    }
    case Rule::SequenceLetter:
        // No program field has this rule; it belongs to the settings block.
        break;
    }
}

void appendSettingsField(const Field& f, const std::vector<Value>& settings, utility_ByteList& out) {
    // Gaps need no settings element, so they return before the lookup.
    if (f.rule == Rule::Zero) return appendZeros(f.width, out);
    // Element 0 holds the key code, which the writer ignores; each field maps to element row + 1.
    const Value& v = settings[static_cast<std::size_t>(f.row) + 1];
    switch (f.rule) {
    case Rule::Text:
        appendText(v, f.width, false, out);
        break;
    case Rule::SequenceLetter:
        // The file counts sequences from 1, so position 2 (sequence C) is written as 3.
        appendNumber(v.as_int() + 1, f.width, out);
        break;
    default:
        appendNumber(v, f.width, out);
        break;
    }
}

} // namespace

utility_ByteList axion_ConfigFileImage(const axion_StagedConfig& cfg) {
    // This is checked before indexing, because the settings fields read elements 1 to 20 of the
    // 21.
    if (cfg.settings.size() != static_cast<std::size_t>(SETTINGS_ELEMENTS))
        throw std::runtime_error("Settings: " + std::to_string(cfg.settings.size()) + " elements, not " +
                                 std::to_string(SETTINGS_ELEMENTS));
    utility_ByteList out;
    out.reserve(axion_CONFIG_FILE_SIZE);

    // The header always carries the writer's key code; element 0 of the settings is not used here.
    appendNumber(ZEM_1A_KEYCODE_v36, 2, out);
    appendZeros(static_cast<int>(axion_CONFIG_FILE_SETTINGS_OFFSET) - 2, out);

    for (const Field& f : settingsBlock())
        named([&] { return std::string(f.name); }, [&] { appendSettingsField(f, cfg.settings, out); });

    // Each 64-byte block holds a 16-byte barcode, cut if longer, followed by one run of program
    // bytes, one of transition bytes and one of whole-number time bytes, one byte per step; the
    // reader expects those runs at 16, 32 and 48.
    for (int s = 0; s < seqs_SeqsNum; ++s) {
        const seqs_SequenceValues& q = cfg.sequences[static_cast<std::size_t>(s)];
        const auto seq = [s] { return std::string("Sequence ") + kSequenceLetters[s]; };
        named([&] { return seq() + ", barcode"; }, [&] { appendText(Value(q.seqBarCode), 16, true, out); });
        for (int i = 0; i < seqs_StepsNum; ++i)
            named([&] { return seq() + ", step " + std::to_string(i + 1) + " program"; },
                  [&] { appendNumber(q.prgSeqs[i], 1, out); });
        for (int i = 0; i < seqs_StepsNum; ++i)
            named([&] { return seq() + ", step " + std::to_string(i + 1) + " transition"; },
                  [&] { appendNumber(q.prgSeqsLinks[i], 1, out); });
        for (int i = 0; i < seqs_StepsNum; ++i)
            named([&] { return seq() + ", step " + std::to_string(i + 1) + " time"; },
                  [&] { appendNumber(utility_fromFloatToIntVal(q.prgSeqsLinkTime[i], 0), 1, out); });
    }

    for (int p = 0; p < axion_STAGED_PROGRAMS; ++p) {
        const std::vector<Value>& values = cfg.programs[static_cast<std::size_t>(p)];
        const auto prog = [p] { return "Program " + std::to_string(p + 1); };
        // This is checked before any field of this program is appended, since the fields index
        // `values` by row up to 54.
        if (values.size() != static_cast<std::size_t>(PROGRAM_ROWS))
            throw std::runtime_error(prog() + ": " + std::to_string(values.size()) + " values, not " +
                                     std::to_string(PROGRAM_ROWS));
        for (const Field& f : programRecord())
            named([&] { return prog() + ", " + programFieldName(f, values); }, [&] { appendProgramField(f, values, out); });
    }

    // Only a table whose widths no longer add up lands here, so it is a logic error rather than a
    // refusal of the configuration.
    if (out.size() != axion_CONFIG_FILE_SIZE)
        throw std::logic_error("configuration image of " + std::to_string(out.size()) + " bytes");
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reader
//
// Every byte that indexes a table is checked before anything is read; the reading that follows
// cannot fail.

namespace {

// Reads at the given offset and width through the utility's decoder for this file kind. Callers
// pass only offsets that the size check has made reachable.
std::int64_t numberAt(std::span<const std::uint8_t> image, std::size_t at, int width) {
    return utility_getValFrombytes(image, at, width, UTILITY_BYTES_SOURCE_ZEMFILE);
}

std::string textAt(std::span<const std::uint8_t> image, std::size_t at, int width) {
    // The string keeps every byte of the field, the zero padding included, so its length is always
    // `width`.
    const auto first = image.subspan(at, static_cast<std::size_t>(width));
    return std::string(first.begin(), first.end());
}

std::span<const std::uint8_t> sequenceBlock(std::span<const std::uint8_t> image, int s) {
    // Sequence s starts at 224 + 64 s, so sequence C (s = 2) starts at 352.
    return image.subspan(axion_CONFIG_FILE_SEQUENCES_OFFSET + axion_CONFIG_FILE_SEQUENCE_SIZE * static_cast<std::size_t>(s),
                         axion_CONFIG_FILE_SEQUENCE_SIZE);
}

std::span<const std::uint8_t> programRecordOf(std::span<const std::uint8_t> image, int p) {
    // Program p starts at 736 + 224 p; program 64 (p = 63) spans 14848 to 15071, the file's last
    // byte.
    return image.subspan(axion_CONFIG_FILE_PROGRAMS_OFFSET + axion_CONFIG_FILE_PROGRAM_SIZE * static_cast<std::size_t>(p),
                         axion_CONFIG_FILE_PROGRAM_SIZE);
}

// The file counts the sequence letters from 1; a 0 is taken as the first letter.
std::int64_t letterPosition(std::int64_t n) { return n > 0 ? n - 1 : 0; }

// Valid positions are 0 to options - 1, so Unit, with 4 options, refuses 4.
std::optional<std::string> optionFault(std::int64_t position, int options) {
    if (position >= 0 && position < options) return std::nullopt;
    return "option " + std::to_string(position) + " is not one of its " + std::to_string(options) + " options";
}

// Returns the first bad byte in file order: settings, then sequences A to H, then programs 1 to
// 64. Numbers, texts and the window words are not checked and are read as found.
std::optional<axion_StagedConfigError> firstBadTableByte(std::span<const std::uint8_t> image) {
    for (const Field& f : settingsBlock()) {
        std::int64_t position;
        // The sequence letter is turned into its position first, so a stored 0 or 1 both give
        // position 0, while 9 gives 8, beyond its 8 options.
        if (f.rule == Rule::Option)
            position = numberAt(image, static_cast<std::size_t>(f.offset), f.width);
        else if (f.rule == Rule::SequenceLetter)
            position = letterPosition(numberAt(image, static_cast<std::size_t>(f.offset), f.width));
        else
            continue;
        if (auto fault = optionFault(position, f.options)) return axion_StagedConfigError{f.name, *fault};
    }
    for (int s = 0; s < seqs_SeqsNum; ++s) {
        const auto block = sequenceBlock(image, s);
        for (int i = 0; i < seqs_StepsNum; ++i) {
            const auto step = [&] { return std::string("Sequence ") + kSequenceLetters[s] + ", step " + std::to_string(i + 1); };
            // Offsets 16 and 32 in the block are where the writer put the step programs and
            // transitions. Program 0 marks an unused step, so 0 to 64 pass.
            const int program = block[16 + i];
            const int link = block[32 + i];
            if (program > SEQUENCE_PROGRAM_MAX)
                return axion_StagedConfigError{step() + " program", "program " + std::to_string(program) +
                                                                        " is beyond program " +
                                                                        std::to_string(SEQUENCE_PROGRAM_MAX)};
            if (link >= TRANSITION_CODES)
                return axion_StagedConfigError{step() + " transition",
                                               "code " + std::to_string(link) + " is not Time, Ok or Auto"};
        }
    }
    for (int p = 0; p < axion_STAGED_PROGRAMS; ++p) {
        const auto rec = programRecordOf(image, p);
        for (const Field& f : programRecord()) {
            // Only option fields are checked here; the sequence letter does not occur in a program
            // record.
            if (f.rule != Rule::Option) continue;
            if (auto fault = optionFault(numberAt(rec, static_cast<std::size_t>(f.offset), f.width), f.options))
                return axion_StagedConfigError{"Program " + std::to_string(p + 1) + ", " + f.name, *fault};
        }
    }
    return std::nullopt;
}

// Torques and options come back as the raw number; Int fields go through the same evaluator with
// factor 1.
Value readProgramNumber(const Field& f, std::int64_t n) {
    switch (f.rule) {
    case Rule::Scaled:
        // E.g. a stored Compensation of 1005 with multiplier 0.001 and 3 decimals reads back as
        // 1.005.
        return utility_evalMultipliedValue(Value(n), f.multiplier, "Float", f.decVals);
    case Rule::Int:
        return utility_evalMultipliedValue(Value(n), 1.0, "Int");
    default:
        return Value(n);
    }
}

void readProgram(std::span<const std::uint8_t> rec, std::vector<Value>& values) {
    // `values` starts as base's program, so rows the record does not carry keep base's values; a
    // shorter list is grown to 55 rows first.
    values.resize(static_cast<std::size_t>(PROGRAM_ROWS));
    std::int64_t windowStart = 0, windowEnd = 0;
    for (const Field& f : programRecord()) {
        const std::size_t at = static_cast<std::size_t>(f.offset);
        switch (f.rule) {
        case Rule::Zero:
        case Rule::FileOnly:
            break;
        case Rule::Text:
            values[f.row] = Value(textAt(rec, at, f.width));
            break;
        case Rule::DownshiftSlot:
            // The slot is stored as the torque for now and sorted out after the loop, once the
            // downshift mode is known.
            values[ROW_DOWNSHIFT_TORQUE] = Value(numberAt(rec, at, f.width));
            break;
        case Rule::WindowStart:
            // The window words are held until the loop ends, because their meaning depends on the
            // running-torque mode.
            windowStart = numberAt(rec, at, f.width);
            break;
        case Rule::WindowEnd:
            windowEnd = numberAt(rec, at, f.width);
            break;
        default:
            values[f.row] = readProgramNumber(f, numberAt(rec, at, f.width));
            break;
        }
    }
    // The slot was read as a torque; the downshift mode says whether it held the angle.
    if (values[ROW_DOWNSHIFT_MODE] == Value(DOWNSHIFT_MODE_ANGLE_IN_SLOT)) {
        values[ROW_DOWNSHIFT_ANGLE] = values[ROW_DOWNSHIFT_TORQUE];
        values[ROW_DOWNSHIFT_TORQUE] = Value(0);
    } else {
        // The angle was not in the file, so it is set to 0.
        values[ROW_DOWNSHIFT_ANGLE] = Value(0);
    }
    // Times and Angles each fill only their own two rows; the other pair, and all four rows for
    // mode 0, keep base's values. E.g. mode 1 with 250 in the start word gives a minimum time of
    // 0.25.
    switch (windowKind(values[ROW_RT_MODE].as_int())) {
    case WindowKind::Times:
        values[ROW_RT_WINDOW_MIN_TIME] =
            utility_evalMultipliedValue(Value(windowStart), WINDOW_TIME_MULTIPLIER, "Float", WINDOW_TIME_DECVALS);
        values[ROW_RT_WINDOW_MAX_TIME] =
            utility_evalMultipliedValue(Value(windowEnd), WINDOW_TIME_MULTIPLIER, "Float", WINDOW_TIME_DECVALS);
        break;
    case WindowKind::Angles:
        values[ROW_RT_WINDOW_ANGLE_MIN] = utility_evalMultipliedValue(Value(windowStart), 1.0, "Int");
        values[ROW_RT_WINDOW_ANGLE_MAX] = utility_evalMultipliedValue(Value(windowEnd), 1.0, "Int");
        break;
    case WindowKind::None:
        break;
    }
}

void readSettings(std::span<const std::uint8_t> image, int keyCode, axion_StagedConfig& cfg) {
    // Element 0 takes the key code read from the header; each other field goes to element row + 1,
    // and gap fields are skipped.
    cfg.settings.resize(static_cast<std::size_t>(SETTINGS_ELEMENTS));
    cfg.settings[0] = Value(keyCode);
    for (const Field& f : settingsBlock()) {
        if (f.rule == Rule::Zero) continue;
        const std::size_t at = static_cast<std::size_t>(f.offset);
        Value& element = cfg.settings[static_cast<std::size_t>(f.row) + 1];
        if (f.rule == Rule::Text)
            element = Value(textAt(image, at, f.width));
        else if (f.rule == Rule::SequenceLetter)
            element = Value(letterPosition(numberAt(image, at, f.width)));
        else
            element = Value(numberAt(image, at, f.width));
    }
    // The unit index is copied out of element 18, so the staged configuration's unit follows the
    // file.
    cfg.torqueUnitInd = static_cast<int>(cfg.settings[static_cast<std::size_t>(SETTING_UNIT) + 1].as_int());
}

void readSequence(std::span<const std::uint8_t> block, seqs_SequenceValues& q) {
    // The barcode keeps all 16 bytes, zero padding included.
    q.seqBarCode = textAt(block, 0, 16);
    for (int i = 0; i < seqs_StepsNum; ++i) {
        q.prgSeqs[i] = block[16 + i];
        q.enable[i] = q.prgSeqs[i] != 0;
        q.prgSeqsLinks[i] = block[32 + i];
        // The time is worked out from both the step's program byte and its time byte at offset 48.
        q.prgSeqsLinkTime[i] = seqs_LoadedTimeTenths(block[16 + i], block[48 + i]);
    }
}

} // namespace

std::variant<axion_StagedConfig, axion_ConfigFileRefusal> axion_ReadConfigFileImage(std::span<const std::uint8_t> image,
                                                                                   const axion_StagedConfig& base) {
    using Kind = axion_ConfigFileRefusal::Kind;
    // Any size other than the current layout or the older one means this is not a configuration
    // file.
    if (image.size() != axion_CONFIG_FILE_SIZE && image.size() != axion_CONFIG_FILE_OLD_SIZE)
        return axion_ConfigFileRefusal{Kind::Format, -1, {}};
    // The older layout is refused as a conversion even when its key code is 5 or more; the key
    // code is still reported.
    const int keyCode = static_cast<int>(numberAt(image, 0, 2));
    if (image.size() == axion_CONFIG_FILE_OLD_SIZE || keyCode < axion_CONFIG_FILE_MIN_KEYCODE)
        return axion_ConfigFileRefusal{Kind::Conversion, keyCode, {}};
    // All table bytes are checked before `base` is copied, so a refused file produces no partial
    // configuration.
    if (auto bad = firstBadTableByte(image)) return axion_ConfigFileRefusal{Kind::Field, keyCode, std::move(*bad)};

    // A copy of `base`, so whatever the file does not carry keeps base's value.
    axion_StagedConfig cfg = base;
    readSettings(image, keyCode, cfg);
    for (int s = 0; s < seqs_SeqsNum; ++s) readSequence(sequenceBlock(image, s), cfg.sequences[static_cast<std::size_t>(s)]);
    for (int p = 0; p < axion_STAGED_PROGRAMS; ++p) readProgram(programRecordOf(image, p), cfg.programs[static_cast<std::size_t>(p)]);
    return cfg;
}
