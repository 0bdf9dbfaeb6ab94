// A text of the system's kind (axion::SysText): a path or a message naming a file, carried with its
// own type from the dialog to the file and from the file back to the box, by code with or without Tk.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace axion {

// A text of the system's kind: a file path, or a message that names a file or quotes the system
// (an error of the file system or of Tcl). It holds the bytes as the file system has them; Tcl
// gets them through its system encoding and gives them back the same way, so a name travels
// to a file and to the screen exactly as the operator chose it. Made only on purpose (explicit
// constructors), and turned back into bytes only through bytes() or path().
class SysText {
public:
    SysText() = default;
    explicit SysText(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit SysText(const char* bytes) : bytes_(bytes) {}
    explicit SysText(const std::filesystem::path& p) : bytes_(p.native()) {}
    // A controller text (Latin-1 bytes) quoted in a system message: its characters as UTF-8.
    // NUL (padding of a fixed-width field) is no character of a message: it is left out.
    static SysText from_latin1(std::string_view latin1) {
        std::string u;
        u.reserve(latin1.size());
        for (unsigned char c : latin1) {
            if (c == 0) continue;
            if (c < 0x80) {
                u.push_back(static_cast<char>(c));
            } else {
                u.push_back(static_cast<char>(0xC0 | (c >> 6)));
                u.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return SysText(std::move(u));
    }
    const std::string& bytes() const { return bytes_; }
    std::filesystem::path path() const { return std::filesystem::path(bytes_); }
    bool empty() const { return bytes_.empty(); }
    SysText& operator+=(const SysText& o) {
        bytes_ += o.bytes_;
        return *this;
    }
    friend SysText operator+(SysText a, const SysText& b) { return a += b; }
    friend bool operator==(const SysText&, const SysText&) = default;

private:
    std::string bytes_;
};

// A failure whose message is a system text: the file's name as the caller gave it and the
// system's own words. Made only from a SysText, and read back as one through text().
class SysTextError : public std::runtime_error {
public:
    explicit SysTextError(const SysText& text) : std::runtime_error(text.bytes()) {}
    SysText text() const { return SysText(what()); }
};

} // namespace axion
