// The controller's register map as the tool sees it: which areas it reads and writes, with which
// function codes, how the general-settings block and the 64-byte sequence block are packed, and the
// requests built from them. The program block's layout is in axion_program_block.hpp.
//
// Addresses are protocol addresses (from 0), as they stand in a request's start-address field. A
// register travels high byte first; a two-register number high word first; a text one byte per
// character, the first of each pair in the high byte, zero-filled to its field; a byte field two
// values per register, the even byte in the high half. Every number is unsigned.
//
// Everything here is pure and stateless: the requests are plain values, and a frame is built on
// the frame builder the caller hands in (the shared one only under the link's lock).
#pragma once

#include "app/staging/axion_staged_config.hpp"
#include "app/transfer/axion_block_error.hpp"
#include "foundation/utility.hpp"
#include "foundation/value.hpp"
#include "link/mb.hpp"
#include "sequences/seqs_store.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Addresses and areas

// Slave address of every RTU request (TCP requests carry unit identifier 7, mb_TCP_UNIT_ID).
inline constexpr int axion_RTU_ADDR = 55;

// One area: function code, first register (or coil, or input) and count.
struct axion_RegArea {
    int fc;
    int start;
    int count;
};

// Input registers.
inline constexpr axion_RegArea axion_RESULT_AREA{mb_RD_IN, 0, 125};      // newest result, 250 ASCII bytes
inline constexpr axion_RegArea axion_IDENTITY_AREA{mb_RD_IN, 125, 15};   // model (8 bytes), serial (22 bytes)
inline constexpr int axion_IDENTITY_MODEL_BYTES = 8;
inline constexpr int axion_IDENTITY_SERIAL_BYTES = 22;
inline constexpr int axion_CURVE_START = 172;                            // 8 reads of 64 at 172 + 64 r
inline constexpr int axion_CURVE_READ_COUNT = 64;
inline constexpr int axion_CURVE_READS = 8;
inline constexpr axion_RegArea axion_FWVERSION_AREA{mb_RD_IN, 688, 5};   // 10 ASCII characters
inline constexpr int axion_FWVERSION_CHARS = 10;

// Holding registers: programs. Program i + 1 (i = 0 to 63) is one block of 98 registers at 113 i;
// the 15 registers after each block are not used.
inline constexpr int axion_PROGRAM_BLOCK_REGS = 98;
inline constexpr int axion_PROGRAM_UNUSED_REGS = 15;
inline constexpr int axion_PROGRAM_STRIDE = axion_PROGRAM_BLOCK_REGS + axion_PROGRAM_UNUSED_REGS;
inline constexpr int axion_PROGRAM_BLOCK_BYTES = 2 * axion_PROGRAM_BLOCK_REGS;
// First register of program index i (0 to 63); std::out_of_range for any other index.
int axion_ProgramBlockStart(int progIndex);

// Holding registers: the general-settings block, 7232 to 7247, one setting per register.
inline constexpr axion_RegArea axion_SETTINGS_AREA{mb_RD_HD, 7232, 16};          // the whole block (download)
inline constexpr axion_RegArea axion_PASSCODE_AREA{mb_RD_HD, 7235, 2};           // passcode, passcode enable
inline constexpr axion_RegArea axion_SETTINGS_WRITE1_AREA{mb_WR_MULTI, 7245, 3}; // unit, screw mode, reverse mode
inline constexpr axion_RegArea axion_SETTINGS_NRSEQ_AREA{mb_WR_MULTI, 7243, 1};  // screw mode Sequence
inline constexpr axion_RegArea axion_SETTINGS_NRPRG_AREA{mb_WR_MULTI, 7244, 1};  // screw mode Program
inline constexpr axion_RegArea axion_SETTINGS_WRITE3_AREA{mb_WR_MULTI, 7233, 10};// language .. socket-tray mode
inline constexpr int axion_SETTINGS_BLOCK_BYTES = 2 * axion_SETTINGS_AREA.count;
inline constexpr int axion_UNIT_REGISTER = 7245;   // the polling thread reads it alone

// Holding registers: sequence k (letter "A" + k) is one block of 32 registers at 7278 + 48 k.
inline constexpr int axion_SEQUENCE_AREA_START = 7278;
inline constexpr int axion_SEQUENCE_BLOCK_REGS = 32;
inline constexpr int axion_SEQUENCE_UNUSED_REGS = 16;
inline constexpr int axion_SEQUENCE_STRIDE = axion_SEQUENCE_BLOCK_REGS + axion_SEQUENCE_UNUSED_REGS;
inline constexpr int axion_SEQUENCE_BLOCK_BYTES = 2 * axion_SEQUENCE_BLOCK_REGS;
// First register of sequence index k (0 to 7); std::out_of_range for any other index.
int axion_SequenceBlockStart(int seqIndex);

// Discrete inputs and coils (packed 8 to a byte, input i in bit i mod 8 of byte i div 8).
inline constexpr axion_RegArea axion_INPUTS_AREA{mb_RD_DISC_IN, 0, 20};
inline constexpr axion_RegArea axion_OUTPUTS_AREA{mb_RD_COILS, 0, 21};
inline constexpr axion_RegArea axion_REMOTE_LEVER_AREA{mb_WR_MULTI_COILS, 32, 6};  // LEVER, REVERSE, STOP, then 3 zeros
inline constexpr axion_RegArea axion_REMOTE_OK_AREA{mb_WR_MULTI_COILS, 35, 3};     // ESC, OK, RESET

// ---------------------------------------------------------------------------------------------
// Requests

// One request as the link makes it (the field names follow the link's own request). `byteCnt`,
// when set, asks for the stricter reply check (checkMbResponse with that byte count, as the scan,
// the upload's re-reads and the download's reads judge their replies); otherwise CheckResponse.
struct axion_Request {
    int fc = 0;
    int startAddr = 0;
    int nElems = 0;
    mb_Bytes data;               // written data; empty for reads
    std::optional<int> byteCnt;
    int rtuAddr = axion_RTU_ADDR;

    friend bool operator==(const axion_Request&, const axion_Request&) = default;
};

axion_Request axion_IdentityRead();                 // byte count 30
axion_Request axion_FwVersionRead();                // CheckResponse: one try, no byte count
axion_Request axion_PasscodeRead();                 // byte count 4
axion_Request axion_SettingsRead();                 // byte count 32
axion_Request axion_ProgramRead(int progIndex);     // byte count 196
axion_Request axion_SequenceRead(int seqIndex);     // byte count 64
// Writes of a block built by axion_ProgramBlock / seqs_SequenceBlock (its length must be the
// block's, std::invalid_argument otherwise); judged by CheckResponse.
axion_Request axion_ProgramWrite(int progIndex, const utility_ByteList& block);
axion_Request axion_SequenceWrite(int seqIndex, const utility_ByteList& block);

// The request frame for `mbType` (mb_MB_TYPE_RTU or mb_MB_TYPE_TCP), built on `mb` (its pduBuf and
// aduBuf change), and the length of a complete reply.
mb_Bytes axion_BuildFrame(mb_MbClass& mb, int mbType, const axion_Request& request);
int axion_ExpectedReplyBytes(int mbType, const axion_Request& request);
// Whether `reply` is a good reply to `request` (the check the request asks for), and its data. A
// TCP reply must carry `transactionId`, the identifier the request was built with.
bool axion_CheckReply(int mbType, const axion_Request& request, const std::optional<mb_Bytes>& reply,
                      int transactionId = mb_TCP_TRANSACTION_ID);
mb_Bytes axion_ReplyData(int mbType, const mb_Bytes& reply);

// ---------------------------------------------------------------------------------------------
// General-settings block (axion_SettingsBlock)

// `settings` is the settings record's list (21 elements: the header word, then catalogue index k
// at element k + 1).

// The upload's three writes, in the order they are sent: unit, screw mode and reverse mode at
// 7245; then the sequence letter's position + 1 at 7243 when the screw mode is Sequence (1),
// otherwise the program number at 7244; then the ten settings from language to socket-tray mode
// at 7233. Every value must be a whole number from 0 to 65535 (the sequence number after adding
// 1); anything else throws axion_BlockError naming the setting, and no request is returned. The
// passcode's value never appears in a message.
std::array<axion_Request, 3> axion_SettingsBlockWrites(const std::vector<axion::Value>& settings);

// The 32 data bytes of registers 7232 to 7247 into `settings`: the header word into element 0,
// the fifteen settings the controller holds into their elements (the sequence number as the
// register less 1, 0 when the register is 0), the time mode set to 0 whatever came; elements
// 11 to 15 (settings that live only in the tool and its file) keep their values. An option
// position outside its setting's options, or a sequence number above 8, throws axion_BlockError
// naming the setting, and `settings` is left as it was; so does a list that is not 21 long
// (std::invalid_argument) or data that is not 32 bytes (axion_BlockError).
void axion_DecodeSettingsBlock(std::span<const std::uint8_t> data, std::vector<axion::Value>& settings);
// The same on a staged configuration; its torque unit follows the unit setting.
void axion_DecodeSettingsBlock(std::span<const std::uint8_t> data, axion_StagedConfig& cfg);

// The settings record's elements of the settings block, in register order from 7233 (the ten of
// the third write, then Nr Sequence, Nr Program, Unit, Screw Mode, Reverse Mode).
inline constexpr std::array<int, 15> axion_SETTINGS_BLOCK_ELEMENTS{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20};

// ---------------------------------------------------------------------------------------------
// Sequence block (seqs_SequenceBlock): 64 bytes, one value per byte
//   0..15   barcode: its first 16 characters, zero bytes after a shorter one
//   16 + s  program of step s + 1; 0 when the step is not in use
//   32 + s  transition code of step s + 1 (0 Time, 1 Ok, 2 Auto)
//   48 + s  transition time of step s + 1 in tenths, the fraction dropped; below 3 or above 100
//           sent as 3

// The block of sequence `seqIndex` (0 to 7, for messages). A program number or transition code
// that does not fit its byte, or a time that is no finite number, throws axion_BlockError naming
// the sequence and step.
utility_ByteList seqs_SequenceBlock(const seqs_SequenceValues& seq, int seqIndex);

// The 64 bytes of a sequence block into `seq`: barcode as 16 characters (NULs kept), programs,
// transition codes and times (tenths) as read, except that a step whose program byte is 0 takes a
// time outside 3 to 100 as 3 (seqs_LoadedTimeTenths); a step whose program byte is not 0 is set in use,
// one whose byte is 0 keeps its in-use mark. A transition code above 2 throws axion_BlockError
// naming the sequence and step, and `seq` is left as it was; so does data that is not 64 bytes.
void seqs_DecodeSequenceBlock(std::span<const std::uint8_t> data, seqs_SequenceValues& seq, int seqIndex);

// "A" to "H" for 0 to 7.
std::string axion_SequenceLetter(int seqIndex);
