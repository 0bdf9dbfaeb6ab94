// Writing a configuration file whole or not at all, and reading one without trusting its size.
#include "app/configfile/axion_configfile.hpp"
#include "config_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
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
    cfgtest::ScratchDir dir;
    const auto target = dir / "line4.zem";
    makeFile(target, 40000, 'x');   // an older, longer content is replaced, not overwritten in place
    const std::vector<std::uint8_t> image = {0x0A, 0x00, 0x00, 0xFF, 0x41};
    axion_WriteConfigFile(target.string(), image);
    EXPECT_EQ(contentOf(target), image);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"line4.zem"});
    EXPECT_EQ(axion_LoadConfigFile(target.string()), image);
}

TEST(ConfigFileWrite, AFailureIsReportedAndLeavesNoFile) {
    cfgtest::ScratchDir dir;
    const std::vector<std::uint8_t> image(100, 7);

    EXPECT_THROW(axion_WriteConfigFile((dir / "missing" / "a.zem").string(), image), std::runtime_error);
    EXPECT_THROW(axion_WriteConfigFile("", image), std::runtime_error);

    // A folder where the file should go: the rename fails, the folder and its content stay.
    std::filesystem::create_directory(dir / "taken.zem");
    makeFile(dir / "taken.zem" / "inside", 3, 'i');
    try {
        axion_WriteConfigFile((dir / "taken.zem").string(), image);
        ADD_FAILURE() << "reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("taken.zem"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.zem"});
    EXPECT_EQ(contentOf(dir / "taken.zem" / "inside").size(), 3u);
}

TEST(ConfigFileLoad, ReadsNoMoreThanTellsTheSizeApart) {
    cfgtest::ScratchDir dir;
    makeFile(dir / "big.zem", 1 << 20, 'b');
    makeFile(dir / "exact.zem", axion_CONFIG_FILE_SIZE, 'e');
    EXPECT_EQ(axion_LoadConfigFile((dir / "big.zem").string()).size(), axion_CONFIG_FILE_SIZE + 1);
    EXPECT_EQ(axion_LoadConfigFile((dir / "exact.zem").string()).size(), axion_CONFIG_FILE_SIZE);

    EXPECT_THROW(axion_LoadConfigFile((dir / "none.zem").string()), std::runtime_error);
    EXPECT_THROW(axion_LoadConfigFile(dir.path().string()), std::runtime_error);
    ASSERT_EQ(::mkfifo((dir / "pipe.zem").c_str(), 0600), 0);
    EXPECT_THROW(axion_LoadConfigFile((dir / "pipe.zem").string()), std::runtime_error);   // and does not hang
}
