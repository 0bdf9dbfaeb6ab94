#include "foundation/images_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>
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
    void imagesIn(const fs::path& dir) {
        fs::create_directories(dir);
        for (const char* f : axion::kRequiredImages) std::ofstream(dir / f) << "image";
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
    imagesIn(source);
    EXPECT_EQ(axion::findImagesDir(bin, source), source);
    // Installed: the share folder wins over the source tree.
    imagesIn(share);
    EXPECT_EQ(axion::findImagesDir(bin, source), share);
    // Images beside the program win over both.
    imagesIn(beside);
    EXPECT_EQ(axion::findImagesDir(bin, source), beside);
}

TEST_F(ImagesDir, AnImgsFolderWithoutTheToolsImagesIsPassedOver) {
    const fs::path source = root / "src" / "imgs";
    imagesIn(source);
    const fs::path other = root / "other";
    struct Case {
        const char* what;
        std::vector<const char*> files;
    };
    std::vector<const char*> allButOne(axion::kRequiredImages.begin(), axion::kRequiredImages.end() - 1);
    for (const Case& c : {Case{"empty", {}}, Case{"other pictures", {"photo.png", "favicon.png"}},
                          Case{"the logo alone", {"Vortel.png"}}, Case{"all but one", allButOne}}) {
        fs::remove_all(other);
        fs::create_directories(other / "imgs");
        for (const char* f : c.files) std::ofstream(other / "imgs" / f) << "image";
        ASSERT_TRUE(fs::is_directory(other / "imgs"));
        EXPECT_EQ(axion::findImagesDir(other, source), source) << c.what;
    }
}

// Each image the tool cannot start without, listed here rather than read from the list the
// search uses: a first place that lacks any one of them is passed over for a complete one later
// (a missing keyboard icon would otherwise fail start-up at the first field with a keyboard).
TEST_F(ImagesDir, AFirstPlaceLackingAnyNeededImageIsPassedOverForACompleteOne) {
    namespace images = axion::images;
    const char* const needed[] = {images::logo,      images::toggleOff, images::toggleOn, images::prevArrow,
                                  images::nextArrow, images::enter,     images::keyboard};
    const fs::path bin = root / "prefix" / "bin";
    const fs::path beside = bin / "imgs";
    const fs::path share = root / "prefix" / "share" / "axion-qx" / "imgs";
    fs::create_directories(share);
    for (const char* f : needed) std::ofstream(share / f) << "image";
    for (const char* missing : needed) {
        fs::remove_all(beside);
        fs::create_directories(beside);
        for (const char* f : needed)
            if (std::string_view(f) != missing) std::ofstream(beside / f) << "image";
        std::ofstream(beside / images::windowIcon) << "image";
        EXPECT_EQ(axion::findImagesDir(bin, root / "none"), share) << "without " << missing;
    }
}

TEST_F(ImagesDir, WhenNoPlaceHoldsTheImagesTheMessageNamesEveryPlaceLookedIn) {
    // Names beyond ASCII are named as the file system has them.
    const fs::path bin = root / "pr\xC3\xA9" "fix \xD0\x9F" / "bin";
    const fs::path source = root / "none";
    fs::create_directories(bin / "imgs");
    std::ofstream(bin / "imgs" / "Vortel.png") << "image";
    try {
        axion::findImagesDir(bin, source);
        FAIL() << "found";
    } catch (const axion::ImagesNotFound& e) {
        const std::string what = e.what();
        EXPECT_EQ(e.lookedIn, axion::imagesDirCandidates(bin, source));
        for (const auto& place : axion::imagesDirCandidates(bin, source))
            EXPECT_NE(what.find(place.native()), std::string::npos) << place << " in " << what;
    }
}

TEST_F(ImagesDir, TheProcessFindsItsImagesWhateverItsWorkingDirectory) {
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "empty");
    axion::setImagesDir({});
    const fs::path found = axion::imagesDir();
    fs::current_path(cwd);
    EXPECT_TRUE(found.is_absolute()) << found;
    // The folder found holds the required images by definition; the icon is not required, so a
    // misspelt name of it would leave every window without one, silently.
    EXPECT_EQ(axion::imageFile(axion::images::windowIcon), found / axion::images::windowIcon);
    EXPECT_TRUE(fs::is_regular_file(found / axion::images::windowIcon)) << found;
}

} // namespace
