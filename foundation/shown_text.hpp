// The one road from a text the controller gave to a text on the screen.
//
// The controller fills a fixed-width text field with NUL bytes after its last character. The
// padding belongs to the stored text (it is sent back, compared and saved as it came), but a
// label or a box would draw each NUL as a missing-glyph box: what is shown leaves it out.
#pragma once

#include <string>
#include <string_view>

namespace axion {

// `controllerText` without the NUL bytes that pad its end; NULs before its last other character
// stay (they are no padding). Nothing else changes.
inline std::string shown_text(std::string_view controllerText) {
    const std::size_t end = controllerText.find_last_not_of('\0');
    return std::string(controllerText.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

} // namespace axion
