// Whole-file saves and appends: what reaches the disk in which order, what a failure part-way
// leaves, the modes, and what a save refuses or follows.
#include "platform/file_save.hpp"
#include "support/file_faults.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using axion::SysText;
using filetest::contentOf;
using filetest::makeFile;
using filetest::modeOf;
using platform::FileAccess;

namespace {

class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }

private:
    mode_t before_;
};

std::string errorOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const platform::FileSaveError& e) {
        return e.text().bytes();
    }
    return "<no error>";
}

// The user and group without rights that the permission tests save as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `act` in a child process that has given up root for nobody (no other groups) and returns
// what it returned. The test itself stays root, so it can set the scene and look at the result.
std::string asNobody(const std::function<std::string()>& act) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            out = "<could not give up root>";
        else
            out = act();
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// File operations that can make no new file beside the target, as in a folder the process may
// not write; everything else as FaultyFileOps.
struct NoRoomBeside : filetest::FaultyFileOps {
    int open(const char* path, int flags, mode_t mode) override {
        if (std::string(path).find(".tmp") != std::string::npos) {
            calls.push_back(std::string("open ") + path);
            errno = EACCES;
            return -1;
        }
        return FaultyFileOps::open(path, flags, mode);
    }
};

} // namespace

TEST(FileSave, BytesAreFlushedBeforeTheRenameAndTheFolderAfterIt) {
    testsupport::Scratch dir;
    const std::string target = dir / "line.zem";
    makeFile(target, "the earlier content, longer than the new one");
    filetest::FaultyFileOps ops;
    const std::string bytes("\x0A\x00\xFF new", 6);
    platform::saveWholeFile(SysText(target), bytes, FileAccess::OwnerOnly, ops);

    const std::string temp = ops.firstOpened();
    EXPECT_EQ(temp.rfind(dir.path().string() + "/.line.zem.tmp", 0), 0u) << temp;
    EXPECT_EQ(ops.flushed[temp], bytes);   // every byte was in the file when it was flushed
    const int lastWrite = static_cast<int>(std::find(ops.calls.rbegin(), ops.calls.rend(), "write " + temp).base() -
                                           ops.calls.begin()) - 1;
    const int flush = ops.indexOf("fsync " + temp);
    const int rename = ops.indexOf("rename " + temp + " " + target);
    const int folderFlush = ops.indexOf("fsync " + dir.path().string());
    EXPECT_GE(lastWrite, 0);
    EXPECT_LT(lastWrite, flush);
    EXPECT_LT(flush, ops.indexOf("close " + temp));
    EXPECT_LT(ops.indexOf("close " + temp), rename);
    EXPECT_LT(rename, folderFlush);
    EXPECT_EQ(contentOf(target), bytes);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"line.zem"});
}

// Each call of a save failing in turn, for both kinds of file: the earlier file stays byte for
// byte with its mode, the new file is gone, and the error names the file and the reason.
TEST(FileSave, AFailurePartWayLeavesTheEarlierFile) {
    const std::vector<filetest::Fault> faults = {
        {"open", 1, EROFS},         // a read-only folder
        {"fchmod", 1, EPERM},
        {"write", 1, ENOSPC, 0},    // a full disk at once
        {"write", 1, ENOSPC, 7},    // a full disk after part of the bytes
        {"fsync", 1, EIO},
        {"close", 1, EDQUOT},
        {"rename", 1, EBUSY},
    };
    const std::string earlier = "earlier,content\n1,2,3\n";
    const std::string bytes(5000, 'n');
    for (const FileAccess access : {FileAccess::Shared, FileAccess::OwnerOnly}) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(fault.call + " " + std::strerror(fault.err) + (access == FileAccess::Shared ? " shared" : " owner"));
            testsupport::Scratch dir;
            const std::string target = dir / "f.csv";
            makeFile(target, earlier, 0600);
            filetest::FaultyFileOps ops;
            ops.fault = fault;
            const std::string error = errorOf([&] { platform::saveWholeFile(SysText(target), bytes, access, ops); });
            EXPECT_EQ(error, target + ": " + std::strerror(fault.err));
            EXPECT_EQ(contentOf(target), earlier);
            EXPECT_EQ(modeOf(target), 0600u);
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.csv"});
        }
    }

    // A real write that stops part-way: the file may not grow beyond 1000 bytes.
    testsupport::Scratch dir;
    const std::string target = dir / "g.csv";
    makeFile(target, earlier, 0640);
    std::string error;
    {
        filetest::FileSizeLimit limit(1000);
        error = errorOf([&] { platform::saveWholeFile(SysText(target), bytes, FileAccess::Shared); });
    }
    EXPECT_EQ(error, target + ": " + std::strerror(EFBIG));
    EXPECT_EQ(contentOf(target), earlier);
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"g.csv"});
}

TEST(FileSave, ModesOfNewAndReplacedFiles) {
    struct Case {
        FileAccess access;
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const std::vector<Case> cases = {
        {FileAccess::Shared, 022, std::nullopt, 0644},
        {FileAccess::Shared, 077, std::nullopt, 0600},
        {FileAccess::Shared, 022, 0604, 0604},
        {FileAccess::Shared, 022, 0660, 0660},
        {FileAccess::OwnerOnly, 022, std::nullopt, 0600},
        {FileAccess::OwnerOnly, 0, std::nullopt, 0600},
        {FileAccess::OwnerOnly, 022, 0400, 0400},
        {FileAccess::OwnerOnly, 022, 0600, 0600},
        {FileAccess::OwnerOnly, 0, 0644, 0600},   // a wider mode is narrowed, never kept
        {FileAccess::OwnerOnly, 0, 0666, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.access)) + " umask " + std::to_string(c.umask) + " existing " +
                     (c.existing ? std::to_string(*c.existing) : "none"));
        testsupport::Scratch dir;
        const std::string target = dir / "f";
        if (c.existing) makeFile(target, "old", *c.existing);
        Umask mask(c.umask);
        platform::saveWholeFile(SysText(target), "new", c.access);
        EXPECT_EQ(modeOf(target), c.expected);
        EXPECT_EQ(contentOf(target), "new");
    }
}

TEST(FileSave, OnlyPlainFilesAreReplacedOrAppendedTo) {
    testsupport::Scratch dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir / "folder";
    std::filesystem::create_directory(folder);
    makeFile(folder + "/inside", "kept");
    const std::string socket = dir / "sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socket.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string link = dir / "link-to-pipe";
    std::filesystem::create_symlink("pipe", link);
    // A device node, as the system would report it: no test writes near a real one.
    const std::string device = dir / "ttyUSB0";
    makeFile(device, "");
    struct DeviceOps : filetest::FaultyFileOps {
        std::string device;
        int lstat(const char* path, struct stat* st) override {
            const int r = FaultyFileOps::lstat(path, st);
            if (r == 0 && path == device) st->st_mode = S_IFCHR | 0660;
            return r;
        }
    } ops;
    ops.device = device;

    struct Case {
        std::string path, said;
    };
    const std::vector<Case> cases = {
        {fifo, fifo + ": this is a named pipe, not a plain file; it was left as it is"},
        {folder, folder + ": this is a folder, not a plain file; it was left as it is"},
        {socket, socket + ": this is a socket, not a plain file; it was left as it is"},
        {device, device + ": this is a character device, not a plain file; it was left as it is"},
        {link, link + ": its link leads to " + dir.path().string() + "/pipe, which is a named pipe, not a plain "
                      "file; it was left as it is"},
    };
    const auto before = dir.entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const FileAccess access : {FileAccess::Shared, FileAccess::OwnerOnly}) {
            try {
                platform::saveWholeFile(SysText(c.path), "x", access, ops);
                ADD_FAILURE() << "saved";
            } catch (const platform::NotAPlainFile& e) {
                EXPECT_EQ(std::string(e.what()), c.said);
            }
        }
        try {
            platform::appendToFile(SysText(c.path), "x", ops);   // and does not hang on the pipe
            ADD_FAILURE() << "appended";
        } catch (const platform::NotAPlainFile& e) {
            EXPECT_EQ(std::string(e.what()), c.said);
        }
    }
    ::close(s);
    EXPECT_EQ(dir.entries(), before);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(contentOf(folder + "/inside"), "kept");
    EXPECT_TRUE(filetest::isLink(link));
    EXPECT_EQ(contentOf(device), "");
}

TEST(FileSave, LinksAreFollowedToTheFileTheyLeadTo) {
    testsupport::Scratch dir;
    std::filesystem::create_directory(dir / "sub");
    const std::string real = dir / "real.csv";
    makeFile(real, "old\n", 0640);
    std::filesystem::create_symlink("real.csv", dir / "first");          // relative to its folder
    std::filesystem::create_symlink("../first", dir / "sub/second");    // a chain through a folder

    platform::saveWholeFile(SysText(dir / "sub/second"), "new\n", FileAccess::Shared);
    EXPECT_EQ(contentOf(real), "new\n");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_TRUE(filetest::isLink(dir / "first"));
    EXPECT_TRUE(filetest::isLink(dir / "sub/second"));
    platform::appendToFile(SysText(dir / "sub/second"), "more\n");
    EXPECT_EQ(contentOf(real), "new\nmore\n");
    EXPECT_TRUE(filetest::isLink(dir / "sub/second"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"first", "real.csv", "sub"}));

    // A name as long as the system allows is saved too (the new file's name is shortened).
    const std::string longName = dir / std::string(255, 'L');
    platform::saveWholeFile(SysText(longName), "long", FileAccess::Shared);
    EXPECT_EQ(contentOf(longName), "long");
    std::filesystem::remove(longName);

    // A link to a file not there yet creates it; a loop of links is an error.
    std::filesystem::create_symlink(dir / "later.zem", dir / "dangling");
    platform::saveWholeFile(SysText(dir / "dangling"), "z", FileAccess::OwnerOnly);
    EXPECT_EQ(contentOf(dir / "later.zem"), "z");
    EXPECT_EQ(modeOf(dir / "later.zem"), 0600u);
    EXPECT_TRUE(filetest::isLink(dir / "dangling"));
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    EXPECT_EQ(errorOf([&] { platform::saveWholeFile(SysText(dir / "loop-a"), "x", FileAccess::Shared); }),
              (dir / "loop-a").string() + ": " + std::strerror(ELOOP));
}

// An append that fails part-way cuts its partial entry off: the file is as it was, byte for byte.
TEST(FileAppend, AFailurePartWayLeavesTheFileAsItWas) {
    testsupport::Scratch dir;
    const std::string log = dir / "log.txt";
    const std::string earlier = "line one\nline two\n";
    makeFile(log, earlier, 0640);
    const std::string entry(200, 'e');
    {
        filetest::FileSizeLimit limit(earlier.size() + 50);   // a real write that stops after 50 bytes
        EXPECT_EQ(errorOf([&] { platform::appendToFile(SysText(log), entry); }), log + ": " + std::strerror(EFBIG));
    }
    EXPECT_EQ(contentOf(log), earlier);

    filetest::FaultyFileOps ops;
    ops.fault = filetest::Fault{"write", 1, ENOSPC, 9};
    EXPECT_EQ(errorOf([&] { platform::appendToFile(SysText(log), entry, ops); }), log + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(contentOf(log), earlier);
    EXPECT_EQ(modeOf(log), 0640u);

    // The close is where some file systems report that the bytes did not fit.
    ops.fault = filetest::Fault{"close", 1, EDQUOT};
    EXPECT_EQ(errorOf([&] { platform::appendToFile(SysText(log), entry, ops); }), log + ": " + std::strerror(EDQUOT));
    EXPECT_EQ(contentOf(log), earlier);

    platform::appendToFile(SysText(log), "line three\n");
    EXPECT_EQ(contentOf(log), earlier + "line three\n");
    const std::string missing = dir / "no-such-folder/log.txt";
    EXPECT_EQ(errorOf([&] { platform::appendToFile(SysText(missing), "x"); }), missing + ": " + std::strerror(ENOENT));
}

// A failed append cuts its entry off the file it wrote to, wherever that file is by then: a file
// another process put at the name meanwhile is not cut, and the append still fails. Without a
// second descriptor to cut back through after the close, nothing is written.
TEST(FileAppend, AFilePutAtTheNameWhileAnAppendFailsIsNotCut) {
    const std::string earlier = "line one\nline two\n";
    const std::vector<filetest::Fault> faults = {
        {"write", 1, ENOSPC, 9},
        {"close", 1, EDQUOT},
        {"dup", 1, EMFILE},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.call);
        testsupport::Scratch dir;
        const std::string log = dir / "log.txt";
        const std::string other = dir / "other.txt";
        const std::string held = dir / "held";   // the file appended to, once another has its name
        makeFile(log, earlier, 0640);
        ASSERT_EQ(::link(log.c_str(), held.c_str()), 0);
        makeFile(other, "another's log\n", 0600);
        filetest::FaultyFileOps ops;
        ops.fault = fault;
        ops.onFault = [&] { std::filesystem::rename(other, log); };
        EXPECT_EQ(errorOf([&] { platform::appendToFile(SysText(log), "an entry\n", ops); }),
                  log + ": " + std::strerror(fault.err));
        EXPECT_EQ(contentOf(log), "another's log\n");
        EXPECT_EQ(contentOf(held), earlier);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"held", "log.txt"}));
    }
}

// Saved as a user without root, where the folder's and the file's rights differ: a file the
// process may not write is refused as writing into it would be; a writable file in a folder the
// user may not write, or another user's in a shared folder with the sticky bit (where the rename
// over it is refused), is written in place, keeping its owner and mode; one that may be written
// but not read is refused there, since its earlier bytes could not be put back, even when the
// write would fail; so is another user's file this process cannot make owner-only when that is
// asked; a folder that may be written but not read takes a save though it cannot be
// flushed; a replaced file keeps its group in a folder that passes its own on.
TEST(FileSave, RightsOfTheFileAndTheFolderAsAUserWithoutRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set the scene and to give it up";
    struct Case {
        const char* name;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
        std::optional<filetest::Fault> fault;
        int refused;   // the error number of a refused save, 0 for a saved one
        FileAccess access = FileAccess::Shared;
    };
    constexpr gid_t kUsers = 100;
    const filetest::Fault fullDisk{"write", 1, ENOSPC, 7};
    const std::vector<Case> cases = {
        {"file not writable by this process", kNobody, kNogroup, 0755, kNobody, 0444, std::nullopt, EACCES},
        {"writable file, folder not writable", 0, 0, 0755, kNobody, 0644, std::nullopt, 0},
        {"folder writable, not readable", kNobody, kNogroup, 0300, kNobody, 0640, std::nullopt, 0},
        {"folder passing its group on", kNobody, kUsers, 02775, kNobody, 0664, std::nullopt, 0},
        {"another user's writable file, sticky folder", 0, 0, 01777, 0, 0664, std::nullopt, 0},
        {"another user's file not writable, sticky folder", 0, 0, 01777, 0, 0644, std::nullopt, EACCES},
        // It cannot be made owner-only by this process: the passcode is not written where all may read it.
        {"another user's writable file, sticky folder, owner only", 0, 0, 01777, 0, 0666, std::nullopt, EPERM,
         FileAccess::OwnerOnly},
        {"writable, unreadable file, folder not writable", 0, 0, 0555, 0, 0622, std::nullopt, EACCES},
        {"same, the write failing part-way", 0, 0, 0555, 0, 0622, fullDisk, EACCES},
    };
    const std::string earlier = "earlier,content\n";
    const std::string bytes = "new,content\n1,2\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Scratch top;
        ::chmod(top.path().c_str(), 0755);   // the way in, for nobody
        const std::string folder = top / "folder";
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/f.csv";
        makeFile(target, earlier, c.fileMode);
        ASSERT_EQ(::chown(target.c_str(), c.fileOwner, kNogroup), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const ino_t inode = statOf(target).st_ino;

        const std::string error = asNobody([&] {
            filetest::FaultyFileOps ops;
            ops.fault = c.fault;
            return errorOf([&] { platform::saveWholeFile(SysText(target), bytes, c.access, ops); });
        });
        if (!c.refused) {
            EXPECT_EQ(error, "<no error>");
            EXPECT_EQ(contentOf(target), bytes);
        } else {
            EXPECT_EQ(error, target + ": " + std::strerror(c.refused));
            EXPECT_EQ(contentOf(target), earlier);
            EXPECT_EQ(statOf(target).st_ino, inode);
        }
        EXPECT_EQ(modeOf(target), c.fileMode);
        EXPECT_EQ(statOf(target).st_uid, c.fileOwner);
        EXPECT_EQ(statOf(target).st_gid, kNogroup);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"f.csv"});
    }
}

// Without room for a new file beside it, a file the process may write is written in place; a
// failure there puts the earlier bytes back, and the earlier mode where an owner-only save had
// narrowed it, and flushes them; a save refused before anything is written leaves the file as it
// was, mode included. A file not there yet cannot be made at all.
TEST(FileSave, AFileWithoutRoomBesideItIsWrittenInPlace) {
    const std::string earlier = "earlier,content\n1,2,3\n4,5,6\n";
    const std::string bytes = "new content, longer than the earlier one\n";
    struct Case {
        const char* name;
        std::optional<filetest::Fault> fault;
        FileAccess access;
        mode_t mode, expectedMode;
        bool refused = false;   // nothing written, so nothing to put back or flush
    };
    const std::vector<Case> cases = {
        {"saved", std::nullopt, FileAccess::Shared, 0664, 0664},
        {"owner only narrows", std::nullopt, FileAccess::OwnerOnly, 0644, 0600},
        {"write fails part-way", filetest::Fault{"write", 1, ENOSPC, 7}, FileAccess::Shared, 0640, 0640},
        {"flush fails", filetest::Fault{"fsync", 1, EIO}, FileAccess::Shared, 0640, 0640},
        {"close fails", filetest::Fault{"close", 1, EDQUOT}, FileAccess::Shared, 0640, 0640},
        {"cut fails", filetest::Fault{"ftruncate", 1, EIO}, FileAccess::Shared, 0640, 0640},
        {"owner only, write fails part-way", filetest::Fault{"write", 1, ENOSPC, 7}, FileAccess::OwnerOnly, 0644, 0644},
        {"owner only, close fails", filetest::Fault{"close", 1, EDQUOT}, FileAccess::OwnerOnly, 0644, 0644},
        {"no descriptor to spare", filetest::Fault{"dup", 1, EMFILE}, FileAccess::Shared, 0640, 0640, true},
        {"owner only, no descriptor to spare", filetest::Fault{"dup", 1, EMFILE}, FileAccess::OwnerOnly, 0644, 0644,
         true},
        {"owner only, mode not narrowed", filetest::Fault{"fchmod", 1, EPERM}, FileAccess::OwnerOnly, 0644, 0644, true},
        {"earlier bytes unreadable", filetest::Fault{"pread", 1, EIO}, FileAccess::OwnerOnly, 0644, 0644, true},
    };
    // Each also with the earlier bytes read 10 at a time, as a network or FUSE file system may
    // return fewer than asked before the end, and with the disk taking 10 bytes a write: all of
    // them are put back, each part where it belongs.
    struct Parts {
        std::size_t reads, writes;
    };
    for (const Parts parts : {Parts{0, 0}, Parts{10, 0}, Parts{0, 10}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (parts.reads ? ", short reads" : "") + (parts.writes ? ", short writes" : ""));
            testsupport::Scratch dir;
            const std::string target = dir / "f.csv";
            makeFile(target, earlier, c.mode);
            const ino_t inode = statOf(target).st_ino;
            NoRoomBeside ops;
            ops.fault = c.fault;
            ops.shortReads = parts.reads;
            ops.shortWrites = parts.writes;
            const std::string error = errorOf([&] { platform::saveWholeFile(SysText(target), bytes, c.access, ops); });
            if (c.fault) {
                EXPECT_EQ(error, target + ": " + std::strerror(c.fault->err));
                EXPECT_EQ(contentOf(target), earlier);
            } else {
                EXPECT_EQ(error, "<no error>");
                EXPECT_EQ(contentOf(target), bytes);
            }
            const auto flushed = ops.flushed.find(target);
            EXPECT_EQ(flushed == ops.flushed.end() ? "<never>" : flushed->second,
                      c.refused ? "<never>" : c.fault ? earlier : bytes);
            EXPECT_EQ(statOf(target).st_ino, inode);
            EXPECT_EQ(modeOf(target), c.expectedMode);
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.csv"});
            EXPECT_EQ(ops.openPaths(), std::vector<std::string>{});   // no descriptor left open
        }
    }

    testsupport::Scratch dir;
    const std::string fresh = dir / "new.csv";
    NoRoomBeside ops;
    EXPECT_EQ(errorOf([&] { platform::saveWholeFile(SysText(fresh), bytes, FileAccess::Shared, ops); }),
              fresh + ": " + std::strerror(EACCES));
    EXPECT_TRUE(dir.entries().empty());

    // A rename over the file refused (a shared folder with the sticky bit, the file another
    // user's): the new file goes and the file itself takes the bytes, made owner-only when that
    // is asked (a saved configuration holds the passcode).
    struct Sticky {
        FileAccess access;
        mode_t mode, expectedMode;
    };
    for (const Sticky& c : {Sticky{FileAccess::Shared, 0664, 0664}, Sticky{FileAccess::OwnerOnly, 0644, 0600}}) {
        SCOPED_TRACE(c.access == FileAccess::OwnerOnly ? "rename refused, owner only" : "rename refused, shared");
        const std::string kept = dir / "kept.csv";
        makeFile(kept, earlier, c.mode);
        const ino_t inode = statOf(kept).st_ino;
        filetest::FaultyFileOps refusing;
        refusing.fault = filetest::Fault{"rename", 1, EPERM};
        EXPECT_EQ(errorOf([&] { platform::saveWholeFile(SysText(kept), bytes, c.access, refusing); }), "<no error>");
        EXPECT_EQ(contentOf(kept), bytes);
        EXPECT_EQ(statOf(kept).st_ino, inode);
        EXPECT_EQ(modeOf(kept), c.expectedMode);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.csv"});
    }
}

// A failed in-place save whose put-back the disk does not take whole leaves the file cut where
// the put-back stopped: the earlier bytes from the start and nothing after them, so it is visibly
// short, never a mix of earlier, new and empty bytes at the earlier length. That is what is
// flushed, the save still fails with the first failure's reason, and the earlier mode comes back;
// only a file that could not be cut, so new bytes may be left in it, keeps the owner-only mode.
TEST(FileSave, AnInPlacePutBackThatStopsLeavesTheFileVisiblyShort) {
    const std::string earlier = "earlier,content\n1,2,3\n4,5,6\n";   // 28 bytes
    const std::string bytes = "new content, longer than the earlier one\n";
    using filetest::Fault;
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::optional<rlim_t> fullAt;   // from the first failure on no file grows beyond this: a full disk
        std::size_t shortWrites;
        std::string expected;
        mode_t expectedMode;   // from 0644, saved owner-only
    };
    const std::vector<Case> cases = {
        {"new bytes stop after 12, the put-back after 4", {{"write", 1, ENOSPC, 12}}, 4, 0, earlier.substr(0, 4), 0644},
        {"flush fails, no room for the put-back", {{"fsync", 1, EIO}}, 0, 0, "", 0644},
        {"put-back in parts of 10, the third refused", {{"close", 1, EDQUOT}, {"pwrite", 3, ENOSPC}}, std::nullopt, 10,
         earlier.substr(0, 20), 0644},
        {"put-back whole, the cut after it fails", {{"write", 1, ENOSPC, 35}, {"ftruncate", 2, EIO}}, std::nullopt, 0,
         earlier + bytes.substr(28, 7), 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Scratch dir;
        const std::string target = dir / "f.csv";
        makeFile(target, earlier, 0644);
        const ino_t inode = statOf(target).st_ino;
        NoRoomBeside ops;
        ops.fault = c.faults.front();
        ops.moreFaults.assign(c.faults.begin() + 1, c.faults.end());
        ops.shortWrites = c.shortWrites;
        std::optional<filetest::FileSizeLimit> full;
        ops.onFault = [&] {
            if (c.fullAt && !full) full.emplace(*c.fullAt);
        };
        const std::string error =
            errorOf([&] { platform::saveWholeFile(SysText(target), bytes, FileAccess::OwnerOnly, ops); });
        full.reset();
        EXPECT_EQ(error, target + ": " + std::strerror(c.faults.front().err));
        EXPECT_EQ(contentOf(target), c.expected);
        EXPECT_EQ(ops.flushed[target], c.expected);
        EXPECT_EQ(modeOf(target), c.expectedMode);
        EXPECT_EQ(statOf(target).st_ino, inode);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.csv"});
    }

    // A real write that stops part-way: no file may grow beyond 12 bytes, the new bytes nor the
    // earlier ones on their way back.
    testsupport::Scratch dir;
    const std::string target = dir / "g.csv";
    makeFile(target, earlier, 0640);
    std::string error;
    {
        filetest::FileSizeLimit limit(12);
        NoRoomBeside ops;
        error = errorOf([&] { platform::saveWholeFile(SysText(target), bytes, FileAccess::Shared, ops); });
    }
    EXPECT_EQ(error, target + ": " + std::strerror(EFBIG));
    EXPECT_EQ(contentOf(target), earlier.substr(0, 12));
    EXPECT_EQ(modeOf(target), 0640u);
}

// A failed in-place save puts the earlier bytes back into the file it read them from, wherever
// that file is by then: a file another process put at the name meanwhile is not written, and
// the save still fails.
TEST(FileSave, AFilePutAtTheNameWhileAnInPlaceSaveFailsIsNotWritten) {
    const std::string earlier = "earlier,content\n1,2,3\n";
    const std::vector<filetest::Fault> faults = {
        {"ftruncate", 1, EIO},
        {"write", 1, ENOSPC, 7},
        {"fsync", 1, EIO},
        {"close", 1, EDQUOT},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.call);
        testsupport::Scratch dir;
        const std::string target = dir / "f.csv";
        const std::string other = dir / "other.csv";
        const std::string held = dir / "held";   // the file read from, once another has its name
        makeFile(target, earlier, 0640);
        ASSERT_EQ(::link(target.c_str(), held.c_str()), 0);
        makeFile(other, "another's\n", 0600);
        NoRoomBeside ops;
        ops.fault = fault;
        ops.onFault = [&] { std::filesystem::rename(other, target); };
        EXPECT_EQ(errorOf([&] { platform::saveWholeFile(SysText(target), "new content\n", FileAccess::Shared, ops); }),
                  target + ": " + std::strerror(fault.err));
        EXPECT_EQ(contentOf(target), "another's\n");
        EXPECT_EQ(modeOf(target), 0600u);
        EXPECT_EQ(contentOf(held), earlier);
        EXPECT_EQ(modeOf(held), 0640u);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f.csv", "held"}));
    }
}

// A file put in the place of the one looked at before it is written in place is not written: the
// operator is told so in words of their own.
TEST(FileSave, AFileReplacedWhileSavedInPlaceIsLeftAsItIs) {
    struct ReplacedOnOpen : NoRoomBeside {
        std::string target, other;
        int open(const char* path, int flags, mode_t mode) override {
            if (path == target && !other.empty()) {
                std::filesystem::rename(other, target);
                other.clear();
            }
            return NoRoomBeside::open(path, flags, mode);
        }
    };
    testsupport::Scratch dir;
    ReplacedOnOpen ops;
    ops.target = dir / "f.csv";
    ops.other = dir / "other.csv";
    makeFile(ops.target, "earlier\n");
    makeFile(ops.other, "another's\n");
    EXPECT_EQ(errorOf([&] { platform::saveWholeFile(SysText(ops.target), "new\n", FileAccess::Shared, ops); }),
              ops.target + ": the file was replaced while it was being saved; it was left as it is");
    EXPECT_EQ(contentOf(ops.target), "another's\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.csv"});
}

// New files of a save that a crash left behind go at the next save of the same name; those of a
// process still running, of another name or not of a save's form stay.
TEST(FileSave, NewFilesACrashLeftAreRemovedByTheNextSave) {
    testsupport::Scratch dir;
    const std::string gone = std::to_string(2147483646);   // beyond any process number
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> stale = {".f.csv.tmp" + gone + "-17-0", ".f.csv.tmp" + gone + "-3-42"};
    const std::vector<std::string> kept = {
        ".f.csv.tmp" + running + "-1-2",          // a save under way in a running process
        ".f.csv.tmp" + std::to_string(::getpid()) + "-1-2",   // this process's own
        ".g.csv.tmp" + gone + "-1-2",             // another file's
        ".f.csv.tmp" + gone + "-1-2.bak",         // not a save's name
        ".f.csv.tmp" + gone + "-1",
        ".f.csv.tmp0-1-2",
        ".f.csv.tmp-notes",
    };
    for (const auto& name : stale) makeFile(dir / name, "half");
    for (const auto& name : kept) makeFile(dir / name, "mine");
    std::filesystem::create_directory(dir / (".f.csv.tmp" + gone + "-5-5"));   // only plain files go

    platform::saveWholeFile(SysText(dir / "f.csv"), "new", FileAccess::Shared);
    std::vector<std::string> expected = kept;
    expected.push_back(".f.csv.tmp" + gone + "-5-5");
    expected.push_back("f.csv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(contentOf(dir / "f.csv"), "new");
}
