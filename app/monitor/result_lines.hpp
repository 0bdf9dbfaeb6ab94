// A tightening result as the controller leaves it in its result record, turned into the two lines
// the terminal keeps: a text line of fixed layout (shown in the log, reused by the statistics, the
// graphs window and the result files) and the record's own CSV text. Also the rule that tells a
// new result from a repeated reading, the log line and its colour tag, and the torques the
// statistics read back from a text line.
//
// Controller texts are data: they are copied into the lines byte for byte (bytes above 127
// dropped) and never interpreted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/monitor/local_clock.hpp"

struct axion_PrintStringPair {
    std::string resultStringTXT;                 // always ends with one "\n"
    std::optional<std::string> resultStringCSV;  // none for a record in the short form
};

// The pair of one result record (its 250 data bytes). A record of 10 fields or more is laid out
// field by field; fields it lacks count as empty. Its date part is field 31 when the record has
// one, otherwise `clock` formatted as "%x %X". A record of fewer than 10 fields is a short text
// shown as it is, "TARGET:" spelled "Target: ". Never fails.
axion_PrintStringPair buildPrintStrings(std::span<const std::uint8_t> modbusRecvBuf,
                                        const axion_LocalClock& clock = axion_localNow);

// The polling thread's test for a new result. The first reading after the terminal opens only
// becomes the reference; afterwards a reading is new when it differs from the reference in any
// byte and its first byte is not 0, and then it becomes the reference. A reading that is not new
// leaves the reference alone, so a record that empties and then shows the same result again
// gives no second line. Feed it the payload of every result-record reply that passed its check.
class axion_NewResultRule {
public:
    bool take(std::span<const std::uint8_t> payload);

private:
    bool first_run_ = true;
    std::vector<std::uint8_t> last_prntString_;
};

// The log line of the stringCnt-th result: the number and ")" filled with blanks to 5 characters
// (never cut), then the text line.
std::string axion_logLine(int stringCnt, std::string_view textLine);

// "nok" for a line that begins with "NOK", or begins with "BC:" and holds " NOK " anywhere;
// "ok" otherwise.
std::string axion_resultTag(std::string_view textLine);

// The result line under the graphs window's charts: the number, ")" and the text line without
// its trailing line feeds ("3)OK  PR:1 ...").
std::string axion_chartResultLine(int stringCnt, std::string_view textLine);
