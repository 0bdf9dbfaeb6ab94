// Closing the main window after a field's on-screen keyboard was used, whether the keyboard is
// still open or was closed again, ends the program with status 0 and says nothing
// (keyboard_exit_helper.cpp runs the tool's start-up and exit around it).
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

class ClosingAfterAKeyboard : public testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(ClosingAfterAKeyboard, EndsWithStatusZeroAndNothingOnStandardError) {
    const auto [field, state] = GetParam();
    const auto o = testsupport::run_child(AXION_KEYBOARD_EXIT_HELPER, {field, state});
    ASSERT_TRUE(o.ended) << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(EachKeyboard, ClosingAfterAKeyboard,
                         testing::Combine(testing::Values("torque", "text", "address"),
                                          testing::Values("open", "closed")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

} // namespace
