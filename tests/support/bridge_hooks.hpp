// What the bridge lets a test see or undo that the tool itself never needs. Declared here, where
// only test targets look, and defined in the toolkit library beside the state they read.
#pragma once

#include "toolkit/tk/colour_cache.hpp"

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
ColourCacheCounts colour_cache_counts_for_tests();
// The fonts keep_fonts_open keeps open now.
std::vector<std::string> fonts_kept_open_for_tests();
} // namespace tk::detail
