// Writing a configuration file whole or not at all, and reading one without trusting its size.
#include "app/configfile/axion_configfile.hpp"
#include "config_fixture.hpp"
#include "support/file_faults.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <iterator>
#include <sys/stat.h>

namespace {

std::vector<std::uint8_t> contentOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void makeFile(const std::filesystem::path& p, std::size_t size, char fill) {
    std::ofstream(p, std::ios::binary) << std::string(size, fill);
}

} // namespace

TEST(ConfigFileWrite, ReplacesTheTargetWholeAndLeavesNothingElse) {
    testsupport::Scratch dir{"axion_cfgfile"};
    const auto target = dir / "line4.zem";
    makeFile(target, 40000, 'x');   // an older, longer content is replaced, not overwritten in place
    const std::vector<std::uint8_t> image = {0x0A, 0x00, 0x00, 0xFF, 0x41};
    axion_WriteConfigFile(axion::SysText(target), image);
    EXPECT_EQ(contentOf(target), image);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"line4.zem"});
    EXPECT_EQ(axion_LoadConfigFile(axion::SysText(target)), image);
}

TEST(ConfigFileWrite, AFailureIsReportedAndLeavesNoFile) {
    testsupport::Scratch dir{"axion_cfgfile"};
    const std::vector<std::uint8_t> image(100, 7);

    EXPECT_THROW(axion_WriteConfigFile(axion::SysText(dir / "missing" / "a.zem"), image), axion::SysTextError);
    EXPECT_THROW(axion_WriteConfigFile(axion::SysText(""), image), axion::SysTextError);

    // A folder where the file should go: the rename fails, the folder and its content stay.
    std::filesystem::create_directory(dir / "taken.zem");
    makeFile(dir / "taken.zem" / "inside", 3, 'i');
    try {
        axion_WriteConfigFile(axion::SysText(dir / "taken.zem"), image);
        ADD_FAILURE() << "reported success";
    } catch (const axion::SysTextError& e) {
        EXPECT_NE(e.text().bytes().find("taken.zem"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.zem"});
    EXPECT_EQ(contentOf(dir / "taken.zem" / "inside").size(), 3u);
}

// The bytes are on the disk before the new file takes the old one's place, and the folder is
// flushed after, so a power loss never leaves an empty or a half file under the name.
TEST(ConfigFileWrite, TheBytesReachTheDiskBeforeTheRename) {
    testsupport::Scratch dir{"axion_cfgfile"};
    const std::string target = (dir / "line.zem").string();
    makeFile(target, 20000, 'o');
    std::vector<std::uint8_t> image(axion_CONFIG_FILE_SIZE);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    filetest::FaultyFileOps ops;
    axion_WriteConfigFile(axion::SysText(target), image, ops);

    const std::string temp = ops.firstOpened();
    ASSERT_NE(temp, target);
    EXPECT_EQ(ops.flushed[temp], std::string(image.begin(), image.end()));
    const int flush = ops.indexOf("fsync " + temp);
    const int rename = ops.indexOf("rename " + temp + " " + target);
    ASSERT_GE(flush, 0);
    ASSERT_GE(rename, 0);
    EXPECT_LT(flush, rename);
    for (int i = flush; i < static_cast<int>(ops.calls.size()); ++i) EXPECT_NE(ops.calls[i], "write " + temp);
    EXPECT_GT(ops.indexOf("fsync " + dir.path().string()), rename);
    EXPECT_EQ(contentOf(target), image);
}

// A write that fails at any step, or stops part-way on a full disk, leaves the earlier file byte
// for byte and no other file.
TEST(ConfigFileWrite, AFailurePartWayLeavesTheEarlierFile) {
    const std::vector<std::optional<filetest::Fault>> faults = {
        std::nullopt,   // the file may not grow beyond 4096 bytes
        filetest::Fault{"open", 1, EROFS},
        filetest::Fault{"write", 1, ENOSPC, 4096},
        filetest::Fault{"fsync", 1, EIO},
        filetest::Fault{"close", 1, EIO},
        filetest::Fault{"rename", 1, EBUSY},
    };
    const std::vector<std::uint8_t> image(axion_CONFIG_FILE_SIZE, 0x5A);
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault ? fault->call : "size limit");
        testsupport::Scratch dir{"axion_cfgfile"};
        const std::string target = (dir / "line.zem").string();
        filetest::makeFile(target, "the earlier configuration", 0600);
        std::string error;
        try {
            filetest::FaultyFileOps ops;
            ops.fault = fault;
            std::optional<filetest::FileSizeLimit> limit;
            if (!fault) limit.emplace(4096);
            axion_WriteConfigFile(axion::SysText(target), image, ops);
        } catch (const axion::SysTextError& e) {
            error = e.text().bytes();
        }
        EXPECT_EQ(error, target + ": " + std::strerror(fault ? fault->err : EFBIG));
        EXPECT_EQ(filetest::contentOf(target), "the earlier configuration");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"line.zem"});
    }
}

// The file holds the controller's passcode: only its owner may read it.
TEST(ConfigFileWrite, IsReadableByItsOwnerOnly) {
    struct Case {
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0600},
        {0644, 0600},   // a wider mode is not kept
        {0666, 0600},
        {0400, 0400},   // a narrower one is
        {0600, 0600},
    };
    const mode_t umaskBefore = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing ? std::to_string(*c.existing) : "new");
        testsupport::Scratch dir{"axion_cfgfile"};
        const std::string target = (dir / "line.zem").string();
        if (c.existing) filetest::makeFile(target, "old", *c.existing);
        axion_WriteConfigFile(axion::SysText(target), std::vector<std::uint8_t>{1, 2, 3});
        EXPECT_EQ(filetest::modeOf(target), c.expected);
    }
    ::umask(umaskBefore);
}

// A named pipe or a folder is refused and left as it is; a link is followed, its target replaced.
TEST(ConfigFileWrite, RefusesWhatIsNotAPlainFileAndFollowsLinks) {
    testsupport::Scratch dir{"axion_cfgfile"};
    const std::vector<std::uint8_t> image(100, 7);
    const std::string pipe = (dir / "pipe.zem").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.zem");
    for (const auto& [path, kind] : {std::pair{pipe, "a named pipe"}, std::pair{(dir / "folder.zem").string(), "a folder"}}) {
        try {
            axion_WriteConfigFile(axion::SysText(path), image);
            ADD_FAILURE() << path << " replaced";
        } catch (const axion::SysTextError& e) {
            EXPECT_EQ(e.text().bytes(), path + ": this is " + kind + ", not a plain file; it was left as it is");
        }
    }
    struct stat st {};
    EXPECT_TRUE(::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));

    std::filesystem::create_directory(dir / "shared");
    filetest::makeFile((dir / "shared" / "line.zem").string(), "old", 0400);
    std::filesystem::create_symlink("shared/line.zem", dir / "link.zem");
    axion_WriteConfigFile(axion::SysText(dir / "link.zem"), image);
    EXPECT_TRUE(filetest::isLink((dir / "link.zem").string()));
    EXPECT_EQ(contentOf(dir / "shared" / "line.zem"), image);
    EXPECT_EQ(filetest::modeOf((dir / "shared" / "line.zem").string()), 0400u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder.zem", "link.zem", "pipe.zem", "shared"}));
}

TEST(ConfigFileLoad, ReadsNoMoreThanTellsTheSizeApart) {
    testsupport::Scratch dir{"axion_cfgfile"};
    makeFile(dir / "big.zem", 1 << 20, 'b');
    makeFile(dir / "exact.zem", axion_CONFIG_FILE_SIZE, 'e');
    EXPECT_EQ(axion_LoadConfigFile(axion::SysText(dir / "big.zem")).size(), axion_CONFIG_FILE_SIZE + 1);
    EXPECT_EQ(axion_LoadConfigFile(axion::SysText(dir / "exact.zem")).size(), axion_CONFIG_FILE_SIZE);

    EXPECT_THROW(axion_LoadConfigFile(axion::SysText(dir / "none.zem")), axion::SysTextError);
    EXPECT_THROW(axion_LoadConfigFile(axion::SysText(dir.path())), axion::SysTextError);
    ASSERT_EQ(::mkfifo((dir / "pipe.zem").c_str(), 0600), 0);
    EXPECT_THROW(axion_LoadConfigFile(axion::SysText(dir / "pipe.zem")), axion::SysTextError);   // and does not hang
}
