#include "foundation/images_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A scratch tree: an installed layout (prefix/bin, prefix/share/axion-qx/imgs), a program with
// its images beside it, and a source tree's imgs.
class ImagesDir : public testing::Test {
protected:
    void SetUp() override {
        root = fs::path(testing::TempDir()) / ("axion_imgs_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "empty");
    }
    void TearDown() override { fs::remove_all(root); }
    void logoIn(const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "Vortel.png") << "png";
    }
    fs::path root;
};

TEST_F(ImagesDir, BesideTheProgramThenTheInstalledShareThenTheSourceTree) {
    const fs::path bin = root / "prefix" / "bin";
    const fs::path share = root / "prefix" / "share" / "axion-qx" / "imgs";
    const fs::path beside = bin / "imgs";
    const fs::path source = root / "src" / "imgs";
    EXPECT_EQ(axion::imagesDirCandidates(bin, source), (std::vector<fs::path>{beside, share, source}));

    // Only the source tree has them (a program run from its build folder).
    logoIn(source);
    EXPECT_EQ(axion::findImagesDir(bin, source), source);
    // Installed: the share folder wins over the source tree.
    logoIn(share);
    EXPECT_EQ(axion::findImagesDir(bin, source), share);
    // Images beside the program win over both.
    logoIn(beside);
    EXPECT_EQ(axion::findImagesDir(bin, source), beside);
    // A folder without the logo is passed over.
    EXPECT_EQ(axion::findImagesDir(root / "empty", source), source);
    // Nowhere: the last place, so that the missing file is named with a full path.
    EXPECT_EQ(axion::findImagesDir(root / "empty", root / "none"), root / "none");
}

TEST_F(ImagesDir, TheProcessFindsItsImagesWhateverItsWorkingDirectory) {
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "empty");
    axion::setImagesDir({});
    const fs::path found = axion::imagesDir();
    fs::current_path(cwd);
    EXPECT_TRUE(found.is_absolute()) << found;
    EXPECT_TRUE(fs::is_regular_file(found / "Vortel.png")) << found;
    EXPECT_EQ(axion::imageFile("favicon.png"), (found / "favicon.png").string());
}

} // namespace
