/*
 * Builds the Modbus requests for the controller's register areas, and turns the settings and
 * sequence blocks into bytes and back. The read and write helpers fill an axion_Request,
 * axion_BuildFrame turns one into a frame on a given builder, and axion_CheckReply picks the check
 * by whether the request carries a byte count. Settings go out as three writes and come back as
 * one 32-byte block, mapped to elements of the 21-value settings list through a table built once
 * from the settings catalogue. The decoders work on a copy and replace the caller's data only
 * after the whole block has passed.
 */
#include "app/transfer/axion_register_map.hpp"

#include "catalogues/opts_dict.hpp"
#include "sequences/seqs_rules.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

using axion::Value;

namespace {

// A setting of the block: its element in the settings record, its name for the operator and the
// number of its options (0: a plain number, not a position), both read from the settings
// catalogue's row (element k is catalogue row k - 1).
struct SettingReg {
    int element;
    std::string name;
    int options;
};

std::vector<SettingReg> readBlockSettings() {
    std::vector<SettingReg> out;
    for (int e : axion_SETTINGS_BLOCK_ELEMENTS) {
        // at() throws for an element with no catalogue row; options are counted only for Values
        // rows that have an option list, so every other row counts as a plain number.
        const guiElementDict& d = *optsdict_Dictionaries.at(static_cast<std::size_t>(e - 1));
        const int options = d.r_wdgContent() == "Values" && d.opts ? static_cast<int>(d.opts->size()) : 0;
        out.push_back({e, d.r_labelTxt(), options});
    }
    return out;
}

// Registers 7233 to 7247, in register order.
const std::vector<SettingReg>& blockSettings() {
    // Built once at the first use; if reading throws, the table stays unbuilt and the next call
    // tries again.
    static const std::vector<SettingReg> rows = readBlockSettings();
    return rows;
}

constexpr int kPasscodeElement = 3;
constexpr int kTimeModeElement = 2;
constexpr int kNrSeqElement = 16;
constexpr int kNrPrgElement = 17;
constexpr int kUnitElement = 18;
constexpr int kScrewModeElement = 19;
constexpr int kScrewModeSequence = 1;   // OPTSDICT_SCREWMODE_SEQ_INTVAL

const SettingReg& settingOf(int element) {
    // Linear search over the block table; an element outside it is reported as logic_error, not as
    // axion_BlockError.
    for (const SettingReg& s : blockSettings())
        if (s.element == element) return s;
    throw std::logic_error("element " + std::to_string(element) + " is not in the settings block");
}

// One register of the settings block from element `element`, plus `add`. The passcode's value is
// never put into a message: the operator may not be the one who set it.
void appendSetting(const std::vector<Value>& settings, int element, int add, mb_Bytes& out) {
    const SettingReg& s = settingOf(element);
    // The list is indexed by element number, and at() guards the index even though callers check
    // the 21-value length first.
    const Value& v = settings.at(static_cast<std::size_t>(element));
    const bool secret = element == kPasscodeElement;
    auto w = axion::whole_of(v);
    if (!w)
        throw axion_BlockError(s.name, secret ? std::string("the value is not a whole number")
                                              : "'" + v.str() + "' is not a whole number");
    // `add` shifts the stored value to the register's count, so sequence index 2 goes out as 3;
    // the range is checked after the shift, but the message shows the value before it.
    const std::int64_t r = *w + add;
    if (r < 0 || r > 0xFFFF)
        throw axion_BlockError(s.name, secret ? std::string("the value does not fit its register (0 to 65535)")
                                              : std::to_string(*w) + " does not fit its register");
    utility_appendValBytes(r, 2, out);
}

void checkSettingsList(const std::vector<Value>& settings) {
    if (settings.size() != 21)
        throw std::invalid_argument("a settings list holds 21 values, not " + std::to_string(settings.size()));
}

axion_Request read(const axion_RegArea& a, std::optional<int> byteCnt) {
    axion_Request r;
    r.fc = a.fc;
    r.startAddr = a.start;
    r.nElems = a.count;
    // A byte count makes axion_CheckReply use the byte-count check; without one, the reply is
    // checked by function code and element count.
    r.byteCnt = byteCnt;
    return r;
}

axion_Request write(int start, mb_Bytes data) {
    axion_Request r;
    r.fc = mb_WR_MULTI;
    r.startAddr = start;
    // nElems counts registers of two bytes each; every block built in this file has an even byte
    // count.
    r.nElems = static_cast<int>(data.size() / 2);
    r.data = std::move(data);
    return r;
}

std::string stepField(int seqIndex, int step, const char* what) {
    // For example, seqIndex 2, step 0 and "time" give "Sequence C, step 1 time".
    return "Sequence " + axion_SequenceLetter(seqIndex) + ", step " + std::to_string(step + 1) + " " + what;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Areas and requests

int axion_ProgramBlockStart(int progIndex) {
    if (progIndex < 0 || progIndex >= axion_STAGED_PROGRAMS)
        throw std::out_of_range("program index " + std::to_string(progIndex) + " is not 0 to 63");
    // Program blocks begin at register 0 and sit axion_PROGRAM_STRIDE apart, so index 1 starts one
    // stride in.
    return axion_PROGRAM_STRIDE * progIndex;
}

int axion_SequenceBlockStart(int seqIndex) {
    if (seqIndex < 0 || seqIndex >= seqs_SeqsNum)
        throw std::out_of_range("sequence index " + std::to_string(seqIndex) + " is not 0 to 7");
    return axion_SEQUENCE_AREA_START + axion_SEQUENCE_STRIDE * seqIndex;
}

std::string axion_SequenceLetter(int seqIndex) {
    // An index out of range gives "?" instead of a throw.
    if (seqIndex < 0 || seqIndex >= seqs_SeqsNum) return "?";
    return std::string(1, static_cast<char>('A' + seqIndex));
}

// Identity, passcode and settings reads expect two bytes per register; the firmware-version read
// carries no byte count.
axion_Request axion_IdentityRead() { return read(axion_IDENTITY_AREA, 2 * axion_IDENTITY_AREA.count); }
axion_Request axion_FwVersionRead() { return read(axion_FWVERSION_AREA, std::nullopt); }
axion_Request axion_PasscodeRead() { return read(axion_PASSCODE_AREA, 2 * axion_PASSCODE_AREA.count); }
axion_Request axion_SettingsRead() { return read(axion_SETTINGS_AREA, 2 * axion_SETTINGS_AREA.count); }

axion_Request axion_ProgramRead(int progIndex) {
    // Program and sequence blocks are read as holding registers (mb_RD_HD) and checked against
    // their fixed byte counts.
    return read({mb_RD_HD, axion_ProgramBlockStart(progIndex), axion_PROGRAM_BLOCK_REGS}, axion_PROGRAM_BLOCK_BYTES);
}

axion_Request axion_SequenceRead(int seqIndex) {
    return read({mb_RD_HD, axion_SequenceBlockStart(seqIndex), axion_SEQUENCE_BLOCK_REGS},
                axion_SEQUENCE_BLOCK_BYTES);
}

axion_Request axion_ProgramWrite(int progIndex, const utility_ByteList& block) {
    // The length is checked before the index, so a wrong-length block is reported even when the
    // index is bad too.
    if (block.size() != static_cast<std::size_t>(axion_PROGRAM_BLOCK_BYTES))
        throw std::invalid_argument("a program block is 196 bytes, not " + std::to_string(block.size()));
    return write(axion_ProgramBlockStart(progIndex), block);
}

axion_Request axion_SequenceWrite(int seqIndex, const utility_ByteList& block) {
    if (block.size() != static_cast<std::size_t>(axion_SEQUENCE_BLOCK_BYTES))
        throw std::invalid_argument("a sequence block is 64 bytes, not " + std::to_string(block.size()));
    return write(axion_SequenceBlockStart(seqIndex), block);
}

mb_Bytes axion_BuildFrame(mb_MbClass& mb, int mbType, const axion_Request& request) {
    // Only the two multiple-write codes carry data in the PDU; every other code is sent with
    // address and count alone.
    if (request.fc == mb_WR_MULTI || request.fc == mb_WR_MULTI_COILS)
        mb.preparePdu(request.fc, request.startAddr, request.nElems, std::span<const std::uint8_t>(request.data));
    else
        mb.preparePdu(request.fc, request.startAddr, request.nElems);
    mb.prepareAdu(mbType, request.rtuAddr);
    // The frame is returned by value, a copy of the builder's buffer, so a later call on the same
    // builder leaves it unchanged.
    return mb.aduBuf;
}

int axion_ExpectedReplyBytes(int mbType, const axion_Request& request) {
    return mb_MbClass::getResponseExpectedBytes(mbType, request.fc, request.nElems);
}

bool axion_CheckReply(int mbType, const axion_Request& request, const std::optional<mb_Bytes>& reply,
                      int transactionId) {
    const int expected = axion_ExpectedReplyBytes(mbType, request);
    if (request.byteCnt)
        return mb_MbClass::checkMbResponse(mbType, request.rtuAddr, request.fc, *request.byteCnt, expected, reply,
                                           transactionId);
    return mb_MbClass::CheckResponse(mbType, request.fc, request.nElems, expected, request.rtuAddr, reply,
                                     transactionId);
}

mb_Bytes axion_ReplyData(int mbType, const mb_Bytes& reply) { return mb_MbClass::responseData(mbType, reply); }

// ---------------------------------------------------------------------------------------------
// Settings block

std::array<axion_Request, 3> axion_SettingsBlockWrites(const std::vector<Value>& settings) {
    checkSettingsList(settings);

    mb_Bytes first;
    // First write: unit, screw mode and element 20, one register each in this order, from the
    // first write area.
    for (int e : {kUnitElement, kScrewModeElement, 20}) appendSetting(settings, e, 0, first);

    // appendSetting above has already refused a screw mode that is not a whole number, so
    // screwMode holds a value here.
    const auto screwMode = axion::whole_of(settings[kScrewModeElement]);
    mb_Bytes second;
    int secondStart;
    // Only one counter is sent: in sequence mode the sequence number as index + 1 (index 0 goes
    // out as 1) to its area, otherwise the program number as stored to its own area.
    if (screwMode && *screwMode == kScrewModeSequence) {
        appendSetting(settings, kNrSeqElement, 1, second);
        secondStart = axion_SETTINGS_NRSEQ_AREA.start;
    } else {
        appendSetting(settings, kNrPrgElement, 0, second);
        secondStart = axion_SETTINGS_NRPRG_AREA.start;
    }

    mb_Bytes third;
    // Elements 1 to 10 share one write, the passcode (element 3) among them; its refusals never
    // carry its value.
    for (int e = 1; e <= 10; ++e) appendSetting(settings, e, 0, third);

    // All three writes are built before any is returned, so a refused element yields no write at
    // all.
    return {write(axion_SETTINGS_WRITE1_AREA.start, std::move(first)), write(secondStart, std::move(second)),
            write(axion_SETTINGS_WRITE3_AREA.start, std::move(third))};
}

void axion_DecodeSettingsBlock(std::span<const std::uint8_t> data, std::vector<Value>& settings) {
    checkSettingsList(settings);
    if (data.size() != static_cast<std::size_t>(axion_SETTINGS_BLOCK_BYTES))
        throw axion_BlockError("General settings", "the block holds " + std::to_string(data.size()) +
                                                       " bytes instead of 32");
    // All changes go to a copy; the caller's list is swapped in only after every register has
    // passed.
    std::vector<Value> out = settings;
    // The block's first register goes to element 0 unchecked; register r + 1 then goes to the
    // element of block-table entry r.
    out[0] = utility_getValFrombytes(data, 0, 2);
    for (std::size_t r = 0; r < blockSettings().size(); ++r) {
        const SettingReg& s = blockSettings()[r];
        std::int64_t v = utility_getValFrombytes(data, 2 * (r + 1), 2);
        if (s.element == kNrSeqElement) {
            // The register counts letters from 1; 0 is taken as "A" too.
            if (v > s.options)
                throw axion_BlockError(s.name, "sequence number " + std::to_string(v) + " is not 1 to 8");
            v = v > 0 ? v - 1 : 0;
        } else if (s.options > 0 && s.element != kTimeModeElement && v >= s.options) {
            throw axion_BlockError(s.name, "option " + std::to_string(v) + " is not one of its " +
                                               std::to_string(s.options) + " options");
        }
        out[static_cast<std::size_t>(s.element)] = v;
    }
    out[kTimeModeElement] = 0;
    settings.swap(out);
}

void axion_DecodeSettingsBlock(std::span<const std::uint8_t> data, axion_StagedConfig& cfg) {
    axion_DecodeSettingsBlock(data, cfg.settings);
    // as_int is reached only after the decode succeeded, so the unit index follows element 18 as
    // decoded.
    cfg.torqueUnitInd = static_cast<int>(cfg.settings[kUnitElement].as_int());
}

// ---------------------------------------------------------------------------------------------
// Sequence block

utility_ByteList seqs_SequenceBlock(const seqs_SequenceValues& seq, int seqIndex) {
    // Layout: 16 barcode bytes, then one byte per step for programs, for transitions and for
    // times; with 16 steps that is the 64 bytes the decoder expects.
    utility_ByteList out;
    out.reserve(axion_SEQUENCE_BLOCK_BYTES);
    // Characters after the 16th have no byte; the barcode field is 16 bytes wide.
    for (std::size_t i = 0; i < 16; ++i)
        out.push_back(i < seq.seqBarCode.size() ? static_cast<std::uint8_t>(seq.seqBarCode[i]) : 0);

    auto byteOf = [&](int v, int step, const char* what) {
        if (v < 0 || v > 255)
            throw axion_BlockError(stepField(seqIndex, step, what), std::to_string(v) + " does not fit its byte");
        return static_cast<std::uint8_t>(v);
    };
    for (int s = 0; s < seqs_StepsNum; ++s)
        out.push_back(seq.enable[s] ? byteOf(seq.prgSeqs[s], s, "program") : 0);
    // Transitions are only checked to fit a byte here; the decoder accepts only codes up to
    // seqs_TR_AUTO.
    for (int s = 0; s < seqs_StepsNum; ++s) out.push_back(byteOf(seq.prgSeqsLinks[s], s, "transition"));
    for (int s = 0; s < seqs_StepsNum; ++s) {
        std::int64_t tenths;
        try {
            // The decimal value as written: 2.9999999999999996 tenths read from a file is 3.
            tenths = utility_fromFloatToIntVal(seq.prgSeqsLinkTime[s], 0);
        } catch (const axion::ValueError&) {
            throw axion_BlockError(stepField(seqIndex, s, "time"), "the time is not a number");
        }
        // Times outside 3 to 100 tenths go out as 3 instead of being refused: 0 and 150 both send
        // 3.
        if (tenths < 3 || tenths > 100) tenths = 3;
        out.push_back(static_cast<std::uint8_t>(tenths));
    }
    return out;
}

void seqs_DecodeSequenceBlock(std::span<const std::uint8_t> data, seqs_SequenceValues& seq, int seqIndex) {
    if (data.size() != static_cast<std::size_t>(axion_SEQUENCE_BLOCK_BYTES))
        throw axion_BlockError("Sequence " + axion_SequenceLetter(seqIndex),
                               "the block holds " + std::to_string(data.size()) + " bytes instead of 64");
    // Every transition byte is checked before any field is copied, so a bad code leaves `seq`
    // untouched.
    for (int s = 0; s < seqs_StepsNum; ++s)
        if (data[32 + s] > seqs_TR_AUTO)
            throw axion_BlockError(stepField(seqIndex, s, "transition"),
                                   "code " + std::to_string(data[32 + s]) + " is not Time, Ok or Auto");
    seqs_SequenceValues out = seq;
    // All 16 barcode bytes are kept, NULs included.
    out.seqBarCode.assign(reinterpret_cast<const char*>(data.data()), 16);
    for (int s = 0; s < seqs_StepsNum; ++s) {
        out.prgSeqs[s] = data[16 + s];
        // A nonzero program byte turns the step on; a zero byte leaves the step's enable as it was
        // instead of turning it off.
        if (data[16 + s] != 0) out.enable[s] = true;
        out.prgSeqsLinks[s] = data[32 + s];
        // The time comes from both the step's program byte and its time byte.
        out.prgSeqsLinkTime[s] = seqs_LoadedTimeTenths(data[16 + s], data[48 + s]);
    }
    // The caller's sequence is replaced in one move at the end.
    seq = std::move(out);
}
