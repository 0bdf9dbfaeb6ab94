// Closing the root window while a worker waits for the GUI thread, for the operator or in a
// retry loop's pause ends the program promptly with status 0 (exit_helper.cpp does it).
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

class ClosingTheRootWindow : public testing::TestWithParam<const char*> {};

TEST_P(ClosingTheRootWindow, EndsTheProgramPromptlyWithStatusZero) {
    const auto o = testsupport::run_child(AXION_EXIT_HELPER, {GetParam()});
    ASSERT_TRUE(o.ended) << "still running after 30 s; standard error:\n" << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    // The window closes 0.5 s after start; "promptly" leaves room for a loaded machine.
    EXPECT_LT(o.took, std::chrono::seconds(10));
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(WhileAWorkerWaits, ClosingTheRootWindow,
                         testing::Values("call", "dialog", "input", "sleep"));

// The C locale says nothing of file names: they are taken as UTF-8, Linux's own, so a name the
// operator types beyond Latin-1 names that file (Tcl alone would take ISO 8859-1 there).
TEST(FileNameEncoding, IsUtf8AlsoInTheCLocale) {
    struct Case {
        const char* lcAll;
        const char* encoding;
    };
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    for (const Case& c : {Case{"C", "utf-8"}, Case{"POSIX", "utf-8"}, Case{"C.UTF-8", "utf-8"}}) {
        ::setenv("LC_ALL", c.lcAll, 1);
        const auto o = testsupport::run_child(AXION_EXIT_HELPER, {"encoding"});
        ASSERT_TRUE(o.ended) << c.lcAll;
        EXPECT_EQ(o.status, 0) << c.lcAll << ": " << o.err;
        EXPECT_EQ(o.err, c.encoding) << c.lcAll;
    }
    if (before)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}
