#include "platform/file_save.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

namespace platform {

int FileOps::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t FileOps::pread(int fd, void* data, std::size_t size, off_t offset) { return ::pread(fd, data, size, offset); }
ssize_t FileOps::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileOps::dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
int FileOps::fsync(int fd) { return ::fsync(fd); }
int FileOps::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int FileOps::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
ssize_t FileOps::readlink(const char* path, char* buf, std::size_t size) { return ::readlink(path, buf, size); }
int FileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::unlink(const char* path) { return ::unlink(path); }
int FileOps::access(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

namespace {

// More links than this in one chain is taken as a loop, as the system does.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(const std::string& path, int err) {
    throw FileSaveError(axion::SysText(path + ": " + std::strerror(err)));
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a plain file";
}

[[noreturn]] void refuse(const std::string& path, const std::string& target, mode_t mode) {
    std::string what = path + ": ";
    if (target != path) what += "its link leads to " + target + ", which is ";
    else what += "this is ";
    what += kindOf(mode);
    what += ", not a plain file; it was left as it is";
    throw NotAPlainFile(axion::SysText(what));
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What the name of every new file a save of `target` makes starts with: the folder, a dot, the
// file's name (a long one shortened, so the new file's name stays within the system's limit) and
// ".tmp". The rest is "<pid>-<number>-<number>".
std::string tempPrefixFor(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 100);
    return dir + "." + base + ".tmp";
}

// A name next to `target` that no other save of this process picks at the same moment; O_EXCL
// settles a clash with anyone else.
std::string tempNameFor(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return tempPrefixFor(target) + std::to_string(::getpid()) + "-" + std::to_string(seed ^ attempt) + "-" +
           std::to_string(counter++);
}

// Reads the number at the front of `s` and drops it; false when there is none.
bool takeNumber(std::string_view& s, unsigned long long& n) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end == s.data()) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

// Whether `name` (in the target's folder) is a new file that a save by a process no longer
// running left behind: it crashed between making it and renaming it. A save of this process may
// be under way on another thread, and one of a running process is its own business.
bool leftByACrash(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = name.substr(prefix.size());
    unsigned long long pid = 0, a = 0, b = 0;
    if (!takeNumber(rest, pid) || rest.empty() || rest[0] != '-') return false;
    rest.remove_prefix(1);
    if (!takeNumber(rest, a) || rest.empty() || rest[0] != '-') return false;
    rest.remove_prefix(1);
    if (!takeNumber(rest, b) || !rest.empty()) return false;
    // 0 or a negative number would name a process group to kill(), never one process.
    if (pid == 0 || pid > static_cast<unsigned long long>(INT32_MAX)) return false;
    if (static_cast<pid_t>(pid) == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the new files of earlier saves of `target` that a crash left, our own plain files only.
// Best effort: a folder that cannot be read is left as it is.
void removeLeftovers(FileOps& ops, const std::string& target) {
    const std::string prefix = tempPrefixFor(target);
    const std::size_t slash = prefix.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
    const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d))
        if (leftByACrash(e->d_name, namePrefix)) stale.push_back((slash == std::string::npos ? "" : dir) + e->d_name);
    ::closedir(d);
    for (const auto& name : stale) {
        struct stat st {};
        if (ops.lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ops.unlink(name.c_str());
    }
}

// Writes all of `bytes`; 0 or the error number.
int writeAll(FileOps& ops, int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// What lies at `target` (links already followed): nothing, or a plain file with its status.
// Refuses anything else.
bool plainFileAt(FileOps& ops, const std::string& path, const std::string& target, struct stat& st) {
    if (ops.lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        fail(path, errno);
    }
    if (!S_ISREG(st.st_mode)) refuse(path, target, st.st_mode);
    return true;
}

// The file a save of `path` writes (savedFilePath), on the bytes themselves.
std::string linkTarget(const std::string& path, FileOps& ops) {
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (ops.lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        if (links == kMaxLinks) fail(path, ELOOP);
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ops.readlink(target.c_str(), buf.data(), buf.size());
        if (n < 0) fail(path, errno);
        if (static_cast<std::size_t>(n) >= buf.size()) fail(path, ENAMETOOLONG);   // changed under us
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        if (link.empty()) fail(path, ENOENT);
        target = link[0] == '/' ? link : folderOf(target) + "/" + link;
    }
}

} // namespace

axion::SysText savedFilePath(const axion::SysText& path, FileOps& ops) {
    return axion::SysText(linkTarget(path.bytes(), ops));
}

namespace {

// The whole content of the open file `fd`, read from its start without moving its offset; 0 or
// the error number.
int readAll(FileOps& ops, int fd, std::string& bytes) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ops.pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

// Puts the earlier `bytes` back as the whole content of the open file `fd`, each part at its own
// offset. Where the disk takes only part of them, the file is cut where they stopped: their start
// and nothing after it, visibly short, rather than a mix of earlier, new and empty bytes at the
// earlier length that would pass for whole. The earlier `mode`, when the save had narrowed it,
// comes back only once the cut has left nothing of the new bytes in the file (an owner-only save
// keeps them from others). Then it all goes to the disk.
void putBack(FileOps& ops, int fd, std::string_view bytes, std::optional<mode_t> mode) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ops.pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (ops.ftruncate(fd, static_cast<off_t>(done)) == 0 && mode) ops.fchmod(fd, *mode);
    ops.fsync(fd);
}

// Writes `bytes` into the file at `target` itself: there is no room for a new file beside it, or
// it may not be replaced. Not atomic: the file is cut to nothing before the write, so its earlier
// bytes are read first, through the descriptor that writes, and when anything fails from there on
// they are written back (the file cut where they stopped, should the disk not take them all) and
// the failure is thrown. They go back through the same open file, never by its name: another
// process may have put a file of its own at that name meanwhile. A file whose earlier bytes cannot
// be read is not touched: a failure could not be mended. Nor is its mode, until the save is sure
// to go ahead.
void saveInPlace(const std::string& path, const std::string& target, const struct stat& old, std::string_view bytes,
                 FileAccess access, FileOps& ops) {
    int fd = ops.open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) fail(path, errno);
    auto give_up = [&](int err) {
        ops.close(fd);
        fail(path, err);
    };
    struct stat st {};
    if (ops.fstat(fd, &st) != 0) give_up(errno);
    if (!S_ISREG(st.st_mode)) {
        ops.close(fd);
        refuse(path, target, st.st_mode);
    }
    if (st.st_dev != old.st_dev || st.st_ino != old.st_ino) {
        ops.close(fd);
        throw FileSaveError(axion::SysText(path + ": the file was replaced while it was being saved; it was left as it is"));
    }
    std::string earlier;
    if (const int err = readAll(ops, fd, earlier)) give_up(err);
    // The close may be where the file system reports that the bytes did not reach the disk, and
    // it lets the descriptor go: the earlier bytes then go back through this second one.
    const int spare = ops.dup(fd);
    if (spare < 0) give_up(errno);
    // Narrowed last, once nothing else can refuse the save.
    std::optional<mode_t> narrowedFrom;
    if (access == FileAccess::OwnerOnly && (st.st_mode & 07777 & ~mode_t{0600}) != 0) {
        if (ops.fchmod(fd, 0600) != 0) {
            const int err = errno;
            ops.close(spare);
            give_up(err);
        }
        narrowedFrom = st.st_mode & 07777;
    }

    int err = ops.ftruncate(fd, 0) == 0 ? 0 : errno;
    if (!err) err = writeAll(ops, fd, bytes);
    if (!err && ops.fsync(fd) != 0) err = errno;
    const int closed = ops.close(fd);
    if (!err && closed != 0) err = errno;
    if (err) putBack(ops, spare, earlier, narrowedFrom);
    ops.close(spare);
    if (err) fail(path, err);
}

} // namespace

void saveWholeFile(const axion::SysText& name, std::string_view bytes, FileAccess access, FileOps& ops) {
    const std::string& path = name.bytes();
    if (path.empty()) throw FileSaveError(axion::SysText("no file name given"));
    const std::string target = linkTarget(path, ops);
    struct stat old {};
    const bool replacing = plainFileAt(ops, path, target, old);
    // Writing into the file itself would be refused; taking its place needs only the folder, so
    // this process's own right to write it is asked here.
    if (replacing && ops.access(target.c_str(), W_OK) != 0) fail(path, errno);

    // The new file is private until it is complete; a replaced file's owner and mode are given to
    // it before it takes the file's place.
    const mode_t newMode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    mode_t mode = old.st_mode & 07777;
    if (access == FileAccess::OwnerOnly && (mode & ~mode_t{0600}) != 0) mode = 0600;

    removeLeftovers(ops, target);
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = tempNameFor(target, attempt);
        fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : newMode);
        if (fd < 0 && errno != EEXIST) {
            // A folder we may not write in, holding a file we may write: that file is the only place.
            if (replacing && (errno == EACCES || errno == EPERM)) return saveInPlace(path, target, old, bytes, access, ops);
            fail(path, errno);
        }
    }
    if (fd < 0) fail(path, EEXIST);

    auto abandon = [&](int err) {
        if (fd >= 0) ops.close(fd);
        ops.unlink(temp.c_str());
        fail(path, err);
    };
    if (replacing) {
        // Compared with what the new file got, not with the process's ids: in a folder that
        // passes its group on (set-group-ID), the new file has the folder's group.
        struct stat fresh {};
        if (ops.fstat(fd, &fresh) != 0) abandon(errno);
        if (old.st_uid != fresh.st_uid || old.st_gid != fresh.st_gid) {
            // Only a privileged process can give a file away; the group alone may still be kept.
            if (ops.fchown(fd, old.st_uid, old.st_gid) != 0) ops.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        if (ops.fchmod(fd, mode) != 0) abandon(errno);
    }
    if (const int err = writeAll(ops, fd, bytes)) abandon(err);
    if (ops.fsync(fd) != 0) abandon(errno);
    const int closed = ops.close(fd);
    fd = -1;
    if (closed != 0) abandon(errno);
    if (ops.rename(temp.c_str(), target.c_str()) != 0) {
        // A shared folder with the sticky bit lets only the owner of a file (or of the folder)
        // replace it, though others may write into it (which was asked above): EPERM, and that
        // file is the only place.
        const int err = errno;
        if (!replacing || err != EPERM) abandon(err);
        ops.unlink(temp.c_str());
        return saveInPlace(path, target, old, bytes, access, ops);
    }

    // The rename is only lasting once the folder is on the disk too. A folder that cannot be
    // opened for that (one we may write but not read) cannot be flushed: the save stands, its
    // bytes are on the disk.
    const int dir = ops.open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0) return;
    // A folder that cannot be flushed (EINVAL) has nothing to flush.
    const int synced = ops.fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
    ops.close(dir);
    if (synced) fail(path, synced);
}

void appendToFile(const axion::SysText& name, std::string_view bytes, FileOps& ops) {
    const std::string& path = name.bytes();
    if (path.empty()) throw FileSaveError(axion::SysText("no file name given"));
    const std::string target = linkTarget(path, ops);
    struct stat st {};
    plainFileAt(ops, path, target, st);

    // Not blocking, and checked again once open: what was put there meanwhile is not written to.
    const int fd = ops.open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
    if (fd < 0) fail(path, errno);
    if (ops.fstat(fd, &st) != 0) {
        const int err = errno;
        ops.close(fd);
        fail(path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ops.close(fd);
        refuse(path, target, st.st_mode);
    }
    const off_t before = st.st_size;
    // The close may be where the file system reports that the bytes did not reach the disk, and
    // it lets the descriptor go: the entry is then cut off through this second one, never by the
    // name, which another process may have given to a file of its own meanwhile. Without it a
    // failure could not be mended, so nothing is written.
    const int spare = ops.dup(fd);
    if (spare < 0) {
        const int err = errno;
        ops.close(fd);
        fail(path, err);
    }
    int err = writeAll(ops, fd, bytes);
    const int closed = ops.close(fd);
    if (!err && closed != 0) err = errno;
    // Cut a partial entry off again, so the next append starts on a whole line.
    if (err) ops.ftruncate(spare, before);
    ops.close(spare);
    if (err) fail(path, err);
}

} // namespace platform
