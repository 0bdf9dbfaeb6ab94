// The file operations the result files need, behind a small interface so tests can make a write
// fail (a full disk, a missing folder, a locked file) and see what the tool then does.
#pragma once

#include "foundation/sys_text.hpp"
#include "platform/file_save.hpp"

#include <string_view>

// A write that did not happen or did not complete; text() describes it ("path: reason").
struct charts_FileError : axion::SysTextError {
    using axion::SysTextError::SysTextError;
};

class charts_FileSystem {
public:
    virtual ~charts_FileSystem() = default;
    // Replaces the file `path` (or creates it) by `content`, whole or not at all: a failure leaves
    // the earlier file as it was. Throws charts_FileError.
    virtual void writeWhole(const axion::SysText& path, std::string_view content) = 0;
    // Adds `content` at the end of the existing or new file `path`. When the write fails the file
    // is cut back to its former length where the platform allows, so a failed append leaves no
    // partial entry behind. Throws charts_FileError.
    virtual void append(const axion::SysText& path, std::string_view content) = 0;
};

// The real files (platform::saveWholeFile and platform::appendToFile): a whole file goes into a
// new file in the same folder that is flushed and renamed over the target; a replaced file keeps
// its mode, a new one gets 0666 under the umask. Only plain files are written (a folder, device,
// named pipe or socket is refused); a symbolic link is followed and its target written.
class charts_PosixFileSystem : public charts_FileSystem {
public:
    explicit charts_PosixFileSystem(platform::FileOps& ops = platform::systemFileOps()) : ops_(ops) {}
    void writeWhole(const axion::SysText& path, std::string_view content) override;
    void append(const axion::SysText& path, std::string_view content) override;

private:
    platform::FileOps& ops_;
};
