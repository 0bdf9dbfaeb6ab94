// Saving files the operator chose: the configuration file and the result files go through here.
//
// A whole-file save never writes into the file it replaces: the bytes go into a new file in the
// same folder, which is flushed to the disk, closed and renamed over the target, and then the
// folder itself is flushed, so a failure or a power loss at any moment leaves either the earlier
// file or the new one, never a mix and never the old one back after a success. New files a crash
// left beside the target (by a process no longer running) are removed by its next save.
// Two exceptions: a file this process may not write itself (by its effective ids, as writing into
// it would be checked) is refused, though the rename alone would need only the folder; and a file
// the process may write, in a folder where it may not create one or may not replace it (a shared
// folder with the sticky bit, the file another user's), is written in place (cut to nothing,
// written, flushed), which is not atomic: the earlier bytes are read first through the same
// descriptor, and put back through it (and flushed) when that write fails, into that file even
// when another has taken its name meanwhile; should the disk not take them all, the file is cut
// where the put-back stopped, so it is visibly short, never a mix at its earlier length. A file
// whose earlier bytes cannot be read (one that may be written but not read) is refused and left
// as it is.
// An append adds to the end and cuts the file back to its former length when the write, or the
// close that reports it, fails: through a second descriptor of the same open file, so into that
// file even when another has taken its name meanwhile; without one the append is refused.
//
// Only plain files are replaced: a folder, a device, a named pipe or a socket at the path is
// refused and left as it is. A symbolic link is followed (through every link in a chain) and its
// final target replaced; the link stays. A replaced file keeps its owner where the process may
// give it, and its mode (the owner-only form narrows a wider mode to 0600). A save refused before
// anything is written leaves the mode as it was; a failed in-place save gives the earlier mode
// back with the earlier bytes, unless the file could not be cut to them (new bytes may be left).
//
// No Tk, no threads of its own; the system calls go through FileOps, so a test can fail any one
// of them part-way or check their order.
#pragma once

#include "foundation/sys_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// The system calls of a save. Each has the system's contract: -1 (or a short count) with errno
// set on failure. A test derives from it and overrides what it wants to fail or watch.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual ssize_t pread(int fd, void* data, std::size_t size, off_t offset);
    virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
    // A second descriptor of the same open file (close-on-exec), as fcntl(F_DUPFD_CLOEXEC).
    virtual int dup(int fd);
    virtual int fsync(int fd);
    virtual int fstat(int fd, struct stat* st);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t uid, gid_t gid);
    virtual int ftruncate(int fd, off_t size);
    virtual int close(int fd);
    virtual int lstat(const char* path, struct stat* st);
    virtual ssize_t readlink(const char* path, char* buf, std::size_t size);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    // Whether this process (its effective ids) may `mode` (W_OK, ...) the file at `path`.
    virtual int access(const char* path, int mode);
};

// The operating system's calls.
FileOps& systemFileOps();

// A save that did not happen or did not complete; text() is "<path>: <reason>", the path as the
// caller gave it.
struct FileSaveError : axion::SysTextError {
    using axion::SysTextError::SysTextError;
};

// The path names something that is not a plain file (or a link to one); nothing was written.
struct NotAPlainFile : FileSaveError {
    using FileSaveError::FileSaveError;
};

enum class FileAccess {
    Shared,      // a new file gets 0666 under the umask; a replaced file keeps its mode
    OwnerOnly,   // a new file gets 0600; a replaced file keeps its mode when no wider, else 0600
};

// Replaces the file at `path` (or the file its links lead to) by `bytes`, whole or not at all.
// Throws FileSaveError (NotAPlainFile for a refused path) after removing the new file; the earlier
// file is then as it was. Only when the flush of the folder fails after the rename does the error
// come with the new content already in place; a folder that cannot be opened to flush it (one
// the process may write but not read) is no failure: the file itself was flushed.
void saveWholeFile(const axion::SysText& path, std::string_view bytes, FileAccess access,
                   FileOps& ops = systemFileOps());

// Adds `bytes` at the end of the plain file at `path`, creating it (0666 under the umask) when
// missing. When the write or the close fails the file it wrote to is cut back to its former
// length, so no partial entry stays. Throws FileSaveError.
void appendToFile(const axion::SysText& path, std::string_view bytes, FileOps& ops = systemFileOps());

// The file a save of `path` writes: `path` with every symbolic link at its end followed. The file
// need not exist. Throws FileSaveError for a loop of links or an unreadable link.
axion::SysText savedFilePath(const axion::SysText& path, FileOps& ops = systemFileOps());

} // namespace platform
