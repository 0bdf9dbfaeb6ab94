// Main of every GUI test binary: Tk runs on this (the main) thread, dialogs are answered by a
// scripted operator, and exceptions caught at command boundaries are collected for the tests.
#include "support/gui_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start Tk (is there a display?): %s\n", e.what());
        return 1;
    }
    tk::call({"wm", "withdraw", "."});
    return RUN_ALL_TESTS();
}
