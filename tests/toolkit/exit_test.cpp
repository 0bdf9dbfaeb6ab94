// Closing the root window while a worker waits for the GUI thread, for the operator or in a
// retry loop's pause ends the program promptly with status 0 (exit_helper.cpp does it).
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>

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
