// The program's command line, read before any display is opened: --help and -h print the usage,
// --version the version the main window's title shows, anything else is refused with the usage on
// standard error and status 2. The program runs as a child without DISPLAY, so a run that tried to
// open the main window would fail instead.
#include "app/window/axion_constants.hpp"
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kUsage = "Usage: axion-qx [--help | --version]\n";

testsupport::ChildOutcome run_tool(const std::vector<std::string>& args) {
    return testsupport::run_child(AXION_PROGRAM, args, std::chrono::seconds(30), {"DISPLAY", "WAYLAND_DISPLAY"});
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool usageOnError;         // the usage goes to standard error, nothing to standard output
    const char* errMentions;   // for a refused command line: what the message names
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ToolCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ToolCommandLine, AnswersWithoutOpeningTheDisplay) {
    const Case& c = GetParam();
    const auto o = run_tool(c.args);
    ASSERT_TRUE(o.ended) << o.err;
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.usageOnError) {
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.errMentions), std::string::npos) << o.err;
        EXPECT_TRUE(o.err.ends_with(kUsage)) << o.err;
    } else {
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(o.out.starts_with(kUsage)) << o.out;
        EXPECT_NE(o.out.find("--version"), std::string::npos) << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ToolCommandLine,
    testing::Values(Case{"LongHelp", {"--help"}, 0, false, ""},
                    Case{"ShortHelp", {"-h"}, 0, false, ""},
                    Case{"HelpBeforeAnythingElse", {"--help", "--bogus"}, 0, false, ""},
                    Case{"UnknownLongOption", {"--frobnicate"}, 2, true, "unknown option '--frobnicate'"},
                    Case{"UnknownShortOption", {"-x"}, 2, true, "unknown option '-x'"},
                    Case{"OptionNearAKnownOne", {"--help=all"}, 2, true, "unknown option '--help=all'"},
                    Case{"BareArgument", {"settings.zem"}, 2, true, "unexpected argument 'settings.zem'"},
                    Case{"UnknownBeforeHelp", {"--bogus", "--help"}, 2, true, "unknown option '--bogus'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolVersion, IsTheVersionOfTheMainWindowsTitle) {
    const auto o = run_tool({"--version"});
    ASSERT_TRUE(o.ended) << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(axion_Title) + "\n");
    EXPECT_EQ(o.err, "");
}

// An answer that cannot be written is no success: status 1 and the reason on standard error.
TEST(ToolVersion, FailsWhenStandardOutputCannotBeWritten) {
    for (const char* option : {"--version", "--help"}) {
        const auto o = testsupport::run_child("/bin/sh", {"-c", "exec \"$0\" \"$1\" > /dev/full", AXION_PROGRAM, option});
        ASSERT_TRUE(o.ended) << option;
        EXPECT_EQ(o.status, 1) << option << ": " << o.err;
        EXPECT_NE(o.err.find("cannot write to standard output"), std::string::npos) << option << ": " << o.err;
    }
}

} // namespace
