/*
 * Tests how a result record read from the controller becomes a printable text line and an optional
 * CSV line, when a reading counts as a new result, and how logged lines get their number, tag and
 * chart form. Each record is 250 NUL-padded bytes, built from a 33-field CSV template that the
 * helpers override by position or cut to its first fields. A clock pinned to one instant fixes the
 * date that is printed when a record has no date field of its own. The table test checks each text
 * line character for character, and checks the CSV line or, for the short form, that there is
 * none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/monitor/result_lines.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 250 bytes of a result record holding `text`, NUL-filled (cut at 250 like the registers).
Bytes record(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.resize(250, 0);
    return b;
}

std::string join(const std::vector<std::string>& fields) {
    std::string s;
    // A separator goes before every field but the first, so {"a", "", "b"} gives "a,,b" and an
    // empty list gives an empty string.
    for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? "," : "") + fields[i];
    return s;
}

// A full record: no barcode, no sequence; overrides by position.
std::vector<std::string> fields33() {
    // Index 0 is the barcode, 12 to 14 the sequence, 15 the final torque, 20 the angle, 31 the
    // date and 32 the notes, as the cases below use them.
    return {"",    "OK",  "3",   "Desc", "M1", "12345", "120", "cNm", "1.25", "500", "1",
            "4",   "",    "",    "",     "118.5", "130", "0", "0", "0", "720", "0",
            "0",   "0",   "0",   "0",    "0",   "cNm", "deg", "rpm", "s", "05/03/2024 14:02:07", "  note"};
}

std::tm pinnedTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    // tm_mon counts from zero, so 2 is March; with tm_year 124 this is 2024-03-05 14:02:07, which
    // the "C" locale's "%x %X" prints as "03/05/24 14:02:07".
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 2;
    t.tm_sec = 7;
    return t;
}
const axion_LocalClock kClock = [] { return pinnedTime(); };

// Takes the list by value, so the template stays as it is and calls can be nested to override
// several fields.
std::vector<std::string> with(std::vector<std::string> f, std::size_t i, std::string v) {
    f[i] = std::move(v);
    return f;
}

// Cuts the record to its first n fields, so that the fields after them are missing from the
// record.
std::vector<std::string> firstN(std::vector<std::string> f, std::size_t n) {
    f.resize(n);
    return f;
}

struct LineCase {
    const char* name;
    std::string text;
    std::string line;
    bool shortForm = false;  // no CSV line; otherwise the CSV line is `text` itself
};

TEST(BuildPrintStrings, TextLinesMatchTheLayoutCharacterForCharacter) {
    const std::string full = join(fields33());
    // The "C" locale's "%x %X" of the pinned clock.
    const std::string now = "03/05/24 14:02:07";
    // In the 12-field case the torque and angle fields are missing, so their columns keep their
    // padding as blanks and the date comes from the clock.
    const std::vector<LineCase> cases = {
        {"full record", full,
         "OK  PR:3  M1       s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:118.5cNm    A:   720deg 05/03/2024 14:02:07 note\n"},
        {"barcode and sequence", join(with(with(with(with(with(fields33(), 0, "BC123"), 1, "NOK"), 12, "A"), 13, "2"),
                                      14, "5")),
         "BC: BC123 NOK PR:3  SEQ:A 02/5  M1       s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm "
         "Screw: 1/4  T:118.5cNm    A:   720deg 05/03/2024 14:02:07 note\n"},
        {"long model pushes the rest, nothing cut", join(with(fields33(), 4, "MODEL-123456")),
         "OK  PR:3  MODEL-123456s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:118.5cNm    A:   720deg 05/03/2024 14:02:07 note\n"},
        {"controller text kept as data", join(with(with(fields33(), 4, "[exit]"), 32, "$x {y} \\n")),
         "OK  PR:3  [exit]   s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:118.5cNm    A:   720deg 05/03/2024 14:02:07 $x {y} \\n\n"},
        {"33 fields, last empty, leading blanks of the date kept", join(with(with(fields33(), 32, ""), 31, " 05/03")),
         "OK  PR:3  M1       s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:118.5cNm    A:   720deg  05/03 \n"},
        {"32 fields: the record's own date, blank notes", join(firstN(fields33(), 32)),
         "OK  PR:3  M1       s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:118.5cNm    A:   720deg 05/03/2024 14:02:07 \n"},
        {"28 fields: the clock's date", join(firstN(fields33(), 28)),
         "OK  PR:3  M1       s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:118.5cNm    A:   720deg " + now + " \n"},
        {"12 fields: the missing ones empty", join(firstN(fields33(), 12)),
         "OK  PR:3  M1       s/n: 12345    Target:  120cNm    ST: 1.25  S: 500rpm Screw: 1/4  "
         "T:" + std::string(5 + 6 + 1, ' ') + "A:" + std::string(1 + 5, ' ') + "deg " + now + " \n"},
        {"short form", "  TARGET:120 OK TARGET:5 ", "  Target: 120 OK Target: 5\n", true},
        {"empty after trimming", " \t\r\n", "\n", true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const axion_PrintStringPair p = buildPrintStrings(record(c.text), kClock);
        EXPECT_EQ(p.resultStringTXT, c.line);
        // A full record of at most 250 characters with no trailing blanks comes back unchanged as
        // its CSV line.
        if (c.shortForm)
            EXPECT_FALSE(p.resultStringCSV);
        else
            EXPECT_EQ(p.resultStringCSV, c.text);
    }
}

TEST(BuildPrintStrings, DecodingDropsHighBytesTrimsTheEndAndKeepsTheCutLastField) {
    // The literal is split so that '1' is not read as part of the hex escape; the two high bytes
    // are dropped in decoding, leaving "M1".
    std::string text = join(with(fields33(), 4, "M\xC3\xA9" "1"));
    // The trailing blanks and tab fall inside the 250 bytes and must be trimmed from the CSV line.
    Bytes b = record(text + "  \t");
    const axion_PrintStringPair p = buildPrintStrings(b, kClock);
    EXPECT_EQ(p.resultStringCSV, join(fields33()));  // "M1", and no trailing blanks
    EXPECT_NE(p.resultStringTXT.find("M1       s/n:"), std::string::npos);

    // A record longer than the registers: the CSV line holds the fields up to the cut.
    std::string longText = join(fields33()) + ",";
    while (longText.size() < 260) longText += "1234,";
    // longText grows past 260 characters in steps of "1234,", so the 250-byte cut falls inside a
    // field and that partial field is kept.
    const axion_PrintStringPair cut = buildPrintStrings(record(longText), kClock);
    ASSERT_TRUE(cut.resultStringCSV);
    EXPECT_EQ(*cut.resultStringCSV, longText.substr(0, 250));
    EXPECT_EQ(cut.resultStringTXT.back(), '\n');
}

TEST(NewResultRule, ShowsOnlyResultsThatDifferFromTheLastShown) {
    const Bytes r0 = record("R0,first"), r1 = record("R1,second"), r2 = record("R2,third"), empty = record("");
    axion_NewResultRule rule;
    std::vector<bool> shown;
    // Trace: r0 is the reference; r1 differs and is shown; a repeated r1 is not; the empty record
    // is never shown; r1 after it still equals the last shown; r2 is shown.
    for (const Bytes* r : {&r0, &r1, &r1, &empty, &r1, &r2}) shown.push_back(rule.take(*r));
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, false, false, true}));

    // The first reading is only the reference, even when it holds a result or is empty.
    axion_NewResultRule fresh;
    EXPECT_FALSE(fresh.take(empty));
    EXPECT_TRUE(fresh.take(r0));
    EXPECT_FALSE(fresh.take(empty));
    EXPECT_TRUE(fresh.take(r1));
}

TEST(ResultLog, NumberPrefixTagAndChartLine) {
    const struct {
        int n;
        const char* prefix;
    } prefixes[] = {{1, "1)   "}, {10, "10)  "}, {1000, "1000)"}, {10000, "10000)"}};
    // The number and ")" are padded to five characters; 10000 takes six and is not cut.
    for (const auto& p : prefixes) EXPECT_EQ(axion_logLine(p.n, "OK x\n"), std::string(p.prefix) + "OK x\n");

    const struct {
        const char* line;
        const char* tag;
    } tags[] = {
        {"NOK PR:1 ...\n", "nok"},
        {"BC: 77 NOK PR:1 ...\n", "nok"},
        {"BC: 77 OK  PR:1 ... note NOK here\n", "nok"},  // a barcode line: " NOK " anywhere counts
        {"OK  PR:1 ... note NOK here\n", "ok"},
        {"BC: NOKIA OK  PR:1\n", "ok"},
        {"\n", "ok"},
    };
    // Only a barcode line counts " NOK " anywhere; "NOKIA" lacks the blank after it, and an empty
    // line is "ok".
    for (const auto& t : tags) EXPECT_EQ(axion_resultTag(t.line), t.tag) << t.line;

    // The chart form has no padding after ")" and drops the trailing newline.
    EXPECT_EQ(axion_chartResultLine(3, "OK  PR:3 x\n"), "3)OK  PR:3 x");
}

} // namespace
