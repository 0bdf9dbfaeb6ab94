// The file operations the result files need, behind a small interface so tests can make a write
// fail (a full disk, a missing folder, a locked file) and see what the tool then does.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A write that did not happen or did not complete; what() describes it ("path: reason").
struct charts_FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class charts_FileSystem {
public:
    virtual ~charts_FileSystem() = default;
    // Creates `path`, or empties it when it exists, and writes `content`. Throws charts_FileError.
    virtual void writeWhole(const std::string& path, std::string_view content) = 0;
    // Adds `content` at the end of the existing or new file `path`. When the write fails the file
    // is cut back to its former length where the platform allows, so a failed append leaves no
    // partial entry behind. Throws charts_FileError.
    virtual void append(const std::string& path, std::string_view content) = 0;
};

// The real files, through POSIX calls; every write and the close are checked.
class charts_PosixFileSystem : public charts_FileSystem {
public:
    void writeWhole(const std::string& path, std::string_view content) override;
    void append(const std::string& path, std::string_view content) override;
};
