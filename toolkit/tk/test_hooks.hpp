// What the bridge lets a test see or undo that the tool itself never needs. Included by the test
// targets and by the files that define these (beside the state they read), so a definition that
// drifts from its declaration fails to build instead of linking to something else; no other code
// of the tool includes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gui::detail {
// Opens the bridge again after a test shut it down, for the next test in the same process.
void reopen_for_tests();
// The jobs waiting for the GUI thread.
std::size_t queued_for_tests();
} // namespace gui::detail

namespace tk::detail {
// What the colour cache holds and how it has answered so far.
struct ColourCacheCounts {
    std::size_t kept = 0;      // colours held, each allocated once by the X server
    std::size_t answered = 0;  // requests answered from what is held
    std::size_t asked = 0;     // requests that waited for the X server's answer on their own
};
ColourCacheCounts colour_cache_counts_for_tests();
// The fonts keep_fonts_open keeps open now.
std::vector<std::string> fonts_kept_open_for_tests();
} // namespace tk::detail
