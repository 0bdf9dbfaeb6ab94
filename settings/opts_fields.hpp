// How the general-settings panel moves values between its fields and the settings list, and which
// fields a freshly loaded panel greys out. Pure functions; the panel applies them to its fields.
#pragma once

#include "foundation/value.hpp"
#include "settings/opts_interlocks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text a field of content kind `content` ("Values", "Int", "Text") shows for list element `v`:
// the option text at position v, the whole number in decimal, the station name without trailing
// blanks, tabs, line ends and NULs. A value that does not convert shows as it is.
std::string opts_LoadText(std::string_view content, const std::vector<std::string>& options, const axion::Value& v);

// The list element a field's text `t` becomes on save: the position of the first equal option
// (no value when `t` is no option: the element keeps its value), the whole number, the text as it
// is. An "Int" text that is no whole number comes back as the text itself; the panel refuses such a
// text before it stores anything (opts_IntFieldAccepts).
std::optional<axion::Value> opts_SaveValue(std::string_view content, const std::vector<std::string>& options,
                                           const std::string& t);

// The range a whole-number setting must lie in to be stored: what its `span` 16-bit registers hold
// (unsigned). The row's own limits are the field's business while the operator edits; a value
// outside them but inside the register (a controller's Nr Program 0, say) must not lock the save.
struct opts_IntRange {
    std::int64_t lo, hi;
};
opts_IntRange opts_IntFieldRange(int span);

// Whether a whole-number field's text may be stored: a whole number within `range`.
bool opts_IntFieldAccepts(const std::string& t, opts_IntRange range);

// The fields a freshly loaded panel disables, from the texts it shows (only `enabled = false`
// entries; Time Mode and the rows the panel never offers are disabled and hidden apart).
opts_InterlockChanges opts_LoadEnableState(const opts_InterlockTexts& t);
