// Whole-file saves and appends: what reaches the disk in which order, what a failure part-way
// leaves, the modes, and what a save refuses or follows.
#include "platform/file_save.hpp"
#include "support/file_faults.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST(FileSave, BytesAreFlushedBeforeTheRenameAndTheFolderAfterIt) {
    testsupport::Scratch dir;
    const std::string target = dir / "line.zem";
    makeFile(target, "the earlier content, longer than the new one");
    filetest::FaultyFileOps ops;
    const std::string bytes("\x0A\x00\xFF new", 6);
    platform::saveWholeFile(target, bytes, FileAccess::OwnerOnly, ops);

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
            const std::string error = errorOf([&] { platform::saveWholeFile(target, bytes, access, ops); });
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
        error = errorOf([&] { platform::saveWholeFile(target, bytes, FileAccess::Shared); });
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
        platform::saveWholeFile(target, "new", c.access);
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
                platform::saveWholeFile(c.path, "x", access, ops);
                ADD_FAILURE() << "saved";
            } catch (const platform::NotAPlainFile& e) {
                EXPECT_EQ(std::string(e.what()), c.said);
            }
        }
        try {
            platform::appendToFile(c.path, "x", ops);   // and does not hang on the pipe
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

    platform::saveWholeFile(dir / "sub/second", "new\n", FileAccess::Shared);
    EXPECT_EQ(contentOf(real), "new\n");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_TRUE(filetest::isLink(dir / "first"));
    EXPECT_TRUE(filetest::isLink(dir / "sub/second"));
    platform::appendToFile(dir / "sub/second", "more\n");
    EXPECT_EQ(contentOf(real), "new\nmore\n");
    EXPECT_TRUE(filetest::isLink(dir / "sub/second"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"first", "real.csv", "sub"}));

    // A name as long as the system allows is saved too (the new file's name is shortened).
    const std::string longName = dir / std::string(255, 'L');
    platform::saveWholeFile(longName, "long", FileAccess::Shared);
    EXPECT_EQ(contentOf(longName), "long");
    std::filesystem::remove(longName);

    // A link to a file not there yet creates it; a loop of links is an error.
    std::filesystem::create_symlink(dir / "later.zem", dir / "dangling");
    platform::saveWholeFile(dir / "dangling", "z", FileAccess::OwnerOnly);
    EXPECT_EQ(contentOf(dir / "later.zem"), "z");
    EXPECT_EQ(modeOf(dir / "later.zem"), 0600u);
    EXPECT_TRUE(filetest::isLink(dir / "dangling"));
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    EXPECT_EQ(errorOf([&] { platform::saveWholeFile(dir / "loop-a", "x", FileAccess::Shared); }),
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
        EXPECT_EQ(errorOf([&] { platform::appendToFile(log, entry); }), log + ": " + std::strerror(EFBIG));
    }
    EXPECT_EQ(contentOf(log), earlier);

    filetest::FaultyFileOps ops;
    ops.fault = filetest::Fault{"write", 1, ENOSPC, 9};
    EXPECT_EQ(errorOf([&] { platform::appendToFile(log, entry, ops); }), log + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(contentOf(log), earlier);
    EXPECT_EQ(modeOf(log), 0640u);

    platform::appendToFile(log, "line three\n");
    EXPECT_EQ(contentOf(log), earlier + "line three\n");
    const std::string missing = dir / "no-such-folder/log.txt";
    EXPECT_EQ(errorOf([&] { platform::appendToFile(missing, "x"); }), missing + ": " + std::strerror(ENOENT));
}
