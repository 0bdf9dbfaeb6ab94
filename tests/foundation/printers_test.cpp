/*
 * Checks the printers and constants from the foundation headers: utility_except_print, which
 * writes the exception being handled as one line naming the caller's file and line, the text of
 * that source line and the message; utility_log, which writes a tagged line; the Tk colour-name
 * palette; and the cN.m configuration flag. Each except-print test throws, then calls the printer
 * inside the handler. Where the whole line is compared, the expected text is built from a
 * std::source_location taken on the same source line. The missing-file case relies on a #line
 * directive placed last in the file, so that no other line's reported location moves.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/common_gui.hpp"
#include "foundation/config.hpp"
#include "foundation/utility.hpp"

using axion::Value;

namespace {

// The line the printer is expected to name: the call site within the catch block.
std::string expected_line(const std::source_location& at, std::string_view text, std::string_view message) {
    // Builds the whole expected output: the call site's file and line, a blank, the source text of
    // that line, a colon, the message, and one line feed.
    return "Exception in " + std::string(at.file_name()) + ", line " + std::to_string(at.line()) + " " +
           std::string(text) + ": " + std::string(message) + "\n";
}

// A place in a source file that cannot be read; defined at the end of this file.
std::source_location location_in_missing_file();

} // namespace

TEST(ExceptPrint, WritesPlaceSourceLineAndMessageOfTheCaughtException) {
    std::ostringstream out;
    std::source_location at;
    try {
        throw std::runtime_error("register 7 refused");
    } catch (...) {
        // The capture of current() and the printer call share one source line, so at.line() is the
        // line the printer reports. Splitting or reformatting this line breaks the comparison
        // below, which repeats its text.
        at = std::source_location::current(); utility_except_print(true, out);
    }
    // The expected text has no leading blanks, so the printer gives the source line without its
    // indentation.
    EXPECT_EQ(out.str(), expected_line(at, "at = std::source_location::current(); utility_except_print(true, out);",
                                       "register 7 refused"));
}

// An integer 1 enables the printer just as true does. Only the start of the output and the message
// are checked here.
TEST(ExceptPrint, IntegerOneEnablesItAsWell) {
    std::ostringstream out;
    try {
        throw axion::ValueError("value is not a number");
    } catch (const std::exception&) {
        utility_except_print(1, out);
    }
    EXPECT_NE(out.str().find("value is not a number\n"), std::string::npos);
    EXPECT_EQ(out.str().rfind("Exception in ", 0), 0u);
}

TEST(ExceptPrint, AnUnreadableSourceLeavesTheLineTextEmpty) {
    std::ostringstream out;
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // The third argument replaces the default call-site location with one whose file cannot be
        // opened.
        utility_except_print(true, out, location_in_missing_file());
    }
    // The blank after the line number stays, directly before the colon.
    EXPECT_EQ(out.str(), "Exception in /nonexistent/dir/handler.cpp, line 4242 : boom\n");
}

TEST(ExceptPrint, DisabledWritesNothingEvenOutsideAHandler) {
    std::ostringstream out;
    // None of these enables the printer: false, empty, the texts "true" and "1", 2 and 0. Each
    // stays silent both outside and inside a handler.
    for (const Value& off : {Value(false), Value(), Value("true"), Value("1"), Value(2), Value(0)}) {
        utility_except_print(off, out);
        try {
            throw std::runtime_error("x");
        } catch (...) {
            utility_except_print(off, out);
        }
    }
    EXPECT_EQ(out.str(), "");
}

// With no exception in flight the printer neither throws nor stays silent: it writes exactly one
// line starting with the fail tag.
TEST(ExceptPrint, WithoutAnExceptionWritesOneFailLineAndReturns) {
    std::ostringstream out;
    EXPECT_NO_THROW(utility_except_print(true, out));
    const std::string s = out.str();
    EXPECT_EQ(s.rfind("UTILITY EXCEPT PRINT FAIL: ", 0), 0u) << s;
    EXPECT_EQ(s.find('\n'), s.size() - 1) << s;
}

// A thrown int, which is not a std::exception, still gets the "Exception in " prefix. Its message
// part is not checked.
TEST(ExceptPrint, NonStandardExceptionStillPrints) {
    std::ostringstream out;
    try {
        throw 42;
    } catch (...) {
        utility_except_print(true, out);
    }
    EXPECT_EQ(out.str().rfind("Exception in ", 0), 0u) << out.str();
}

// With no stream argument the printer writes to std::cout. The disabled call after the handler
// adds nothing, so the captured text starts with the exception line.
TEST(ExceptPrint, DefaultsToStandardOutput) {
    testing::internal::CaptureStdout();
    try {
        throw std::runtime_error("to stdout");
    } catch (...) {
        utility_except_print(true);
    }
    utility_except_print(false);
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find(": to stdout\n"), std::string::npos) << s;
    EXPECT_EQ(s.rfind("Exception in ", 0), 0u) << s;
}

TEST(Log, WritesTheTaggedLineFollowedByTwoLineFeeds) {
    // An empty Value for module or function prints the placeholders UNKNOWN and UNKWNON, whereas
    // an empty text prints nothing. The double 2.0 prints as 2.0, and a disabled flag writes
    // nothing at all.
    struct Case { Value enabled, module, func, msg, data; const char* want; };
    const Case cases[] = {
        {true, {}, {}, {}, {}, "- CUSTOM LOG - MODULE:UNKNOWN, FUNCTION:UNKWNON, MSG:, DATA:\n\n"},
        {1, "Mb", "CheckResponse", "bad crc", 2.0, "- CUSTOM LOG - MODULE:Mb, FUNCTION:CheckResponse, MSG:bad crc, DATA:2.0\n\n"},
        {true, "", "", "", 7, "- CUSTOM LOG - MODULE:, FUNCTION:, MSG:, DATA:7\n\n"},
        {false, "Mb", "f", "m", "d", ""},
        {Value(), "Mb", "f", "m", "d", ""},
        {"true", "Mb", "f", "m", "d", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        utility_log(out, c.enabled, c.module, c.func, c.msg, c.data);
        EXPECT_EQ(out.str(), c.want) << c.enabled.str();
    }
    testing::internal::CaptureStdout();
    // Given only the flag, utility_log fills the other fields with empty Values and writes to
    // std::cout.
    utility_log(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "- CUSTOM LOG - MODULE:UNKNOWN, FUNCTION:UNKWNON, MSG:, DATA:\n\n");
}

// Each constant must hold a Tk colour name. The common background shares "white" with brenloWhite.
TEST(Palette, TwelveTkColourNames) {
    struct Case { std::string_view name, want; };
    const Case cases[] = {
        {brenloDarkBlue, "darkblue"}, {brenloBlue, "steelblue"}, {brenloWhite, "white"},
        {brenloGreen, "SpringGreen3"}, {brenloDarkGreen, "darkgreen"}, {brenloOrange, "DarkGoldenrod1"},
        {brenloGrey, "grey"}, {brenloDarkGrey, "dimgray"}, {brenloYellow, "gold"}, {brenloRed, "red"},
        {brenloBlack, "black"}, {brenloCommonBg, "white"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.name, c.want);
    const char* asCString = brenloBlue;  // usable where the Tk C API wants a C string
    EXPECT_STREQ(asCString, "steelblue");
}

TEST(Config, TorquesTravelInCNm) {
    // The flag must be exactly 1 at compile time and must also be true at run time.
    static_assert(CONFIG_SEND_AND_SAVE_CNM == 1);
    EXPECT_TRUE(CONFIG_SEND_AND_SAVE_CNM);
}

// Last in the file: whatever follows this directive claims to live in a file that does not exist.
namespace {
#line 4242 "/nonexistent/dir/handler.cpp"
// The location returned here carries the file and line set by the #line directive, which nothing
// else in this file follows.
std::source_location location_in_missing_file() { return std::source_location::current(); }
} // namespace
