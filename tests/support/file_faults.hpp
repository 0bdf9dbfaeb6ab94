// The system calls of a file save, watched and failed on request: every call is logged with the
// path it concerns, what a file held when it was flushed is kept, chosen calls can fail (a write
// after writing part of its bytes) with something done at that moment, and reads and writes can
// stop short of what they were asked.
#pragma once

#include "platform/file_save.hpp"
#include "support/scratch.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace filetest {

inline std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file with `content` and exactly `mode`.
inline void makeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct Fault {
    Fault(std::string call, int nth = 1, int err = EIO, std::size_t partial = 0, std::string where = {})
        : call(std::move(call)), nth(nth), err(err), partial(partial), where(std::move(where)) {}
    std::string call;          // "open", "write", "pread", "pwrite", "dup", "fsync", "close", "rename", ...
    int nth = 1;               // which call of that name fails, from 1
    int err = EIO;
    std::size_t partial = 0;   // a failing write writes this many bytes first
    std::string where;         // when set, only calls on a path holding this text count
};

// While it lives no file of this process may grow beyond `bytes`: a write past the limit writes
// what fits and then fails with EFBIG (SIGXFSZ ignored), as a real write can stop part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

class FaultyFileOps : public platform::FileOps {
public:
    std::optional<Fault> fault;
    // Further calls that fail, each as `fault` does and counting its calls on its own: a write,
    // then the cut that was to mend it, say.
    std::vector<Fault> moreFaults;
    // "open <path>", "write <path>", "fsync <path>", "close <path>", "rename <from> <to>", ...
    std::vector<std::string> calls;
    // What each file held at its (last) fsync.
    std::map<std::string, std::string> flushed;
    // Run when the chosen call fails, before it returns: what another process might do meanwhile.
    std::function<void()> onFault;
    // When set, a read returns at most this many bytes, as network and FUSE file systems may
    // return fewer than asked before the end.
    std::size_t shortReads = 0;
    // When set, a write or pwrite takes at most this many bytes, as a disk may take a write in
    // parts.
    std::size_t shortWrites = 0;

    int open(const char* path, int flags, mode_t mode) override {
        if (failing("open", path)) return -1;
        const int fd = FileOps::open(path, flags, mode);
        if (fd >= 0) paths_[fd] = path;
        return fd;
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        log("write", fd);
        if (shortWrites) size = std::min(size, shortWrites);
        if (const Fault* f = hits("write", paths_[fd])) {
            const std::size_t part = std::min(f->partial, size);
            if (part) FileOps::write(fd, data, part);
            return failWith(*f);
        }
        return FileOps::write(fd, data, size);
    }
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override {
        if (failing("pread", paths_[fd])) return -1;
        if (shortReads) size = std::min(size, shortReads);
        return FileOps::pread(fd, data, size, offset);
    }
    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (failing("pwrite", paths_[fd])) return -1;
        if (shortWrites) size = std::min(size, shortWrites);
        return FileOps::pwrite(fd, data, size, offset);
    }
    int dup(int fd) override {
        if (failing("dup", paths_[fd])) return -1;
        const int copy = FileOps::dup(fd);
        if (copy >= 0) paths_[copy] = paths_[fd];
        return copy;
    }
    int fsync(int fd) override {
        if (failing("fsync", paths_[fd])) return -1;
        if (std::filesystem::is_regular_file(paths_[fd])) flushed[paths_[fd]] = contentOf(paths_[fd]);
        return FileOps::fsync(fd);
    }
    int fchmod(int fd, mode_t mode) override {
        if (failing("fchmod", paths_[fd])) return -1;
        return FileOps::fchmod(fd, mode);
    }
    int ftruncate(int fd, off_t size) override {
        if (failing("ftruncate", paths_[fd])) return -1;
        return FileOps::ftruncate(fd, size);
    }
    int close(int fd) override {
        const std::string path = paths_[fd];
        paths_.erase(fd);
        calls.push_back("close " + path);
        if (const Fault* f = hits("close", path)) {
            FileOps::close(fd);   // a failed close still releases the descriptor
            return failWith(*f);
        }
        return FileOps::close(fd);
    }
    int rename(const char* from, const char* to) override {
        if (failing("rename", std::string(from) + " " + to)) return -1;
        return FileOps::rename(from, to);
    }
    int unlink(const char* path) override {
        calls.push_back(std::string("unlink ") + path);
        return FileOps::unlink(path);
    }

    // The paths of the descriptors opened (or copied) and not closed yet.
    std::vector<std::string> openPaths() const {
        std::vector<std::string> out;
        for (const auto& [fd, path] : paths_) out.push_back(path);
        return out;
    }
    // The index in `calls` of the first entry equal to `entry`, or -1.
    int indexOf(const std::string& entry) const {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == entry) return static_cast<int>(i);
        return -1;
    }
    // The path the first "open" was given: the new file of a whole-file save.
    std::string firstOpened() const {
        for (const auto& c : calls)
            if (c.rfind("open ", 0) == 0) return c.substr(5);
        return "";
    }

private:
    void log(const char* call, int fd) { calls.push_back(std::string(call) + " " + paths_[fd]); }
    // The fault this call sets off, if any. Each fault counts the calls it could be on its own.
    const Fault* hits(const std::string& call, const std::string& what) {
        const Fault* hit = nullptr;
        auto count = [&](const Fault& f, std::size_t index) {
            if (f.call != call) return;
            if (!f.where.empty() && what.find(f.where) == std::string::npos) return;
            if (++counts_[{index, call}] == f.nth && !hit) hit = &f;
        };
        if (fault) count(*fault, 0);
        for (std::size_t i = 0; i < moreFaults.size(); ++i) count(moreFaults[i], i + 1);
        return hit;
    }
    int failWith(const Fault& f) {
        const int err = f.err;   // onFault may change the faults
        if (onFault) onFault();
        errno = err;
        return -1;
    }
    bool failing(const std::string& call, const std::string& what) {
        calls.push_back(call + " " + what);
        const Fault* f = hits(call, what);
        if (!f) return false;
        failWith(*f);
        return true;
    }

    std::map<int, std::string> paths_;
    std::map<std::pair<std::size_t, std::string>, int> counts_;
};

} // namespace filetest
