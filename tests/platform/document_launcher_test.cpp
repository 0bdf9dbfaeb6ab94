#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/document_launcher.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DocumentLauncher, StartsTheProgramWithExactlyItsArguments) {
    char tmpl[] = "/tmp/axion-launch-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir(tmpl);
    // A shell would split, expand or run parts of this name.
    const fs::path target = dir / "Manual - a b;$(touch x)`y` '\"*.pdf";
    ASSERT_TRUE(platform::spawnDetached({"touch", target.string()}));
    for (int i = 0; i < 200 && !fs::exists(target); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(target));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{target.filename().string()});
    fs::remove_all(dir);
}

TEST(DocumentLauncher, FailuresAreReportedNotRaised) {
    EXPECT_FALSE(platform::spawnDetached({}));
    EXPECT_FALSE(platform::spawnDetached({"/nonexistent/axion-viewer", "x.pdf"}));
    EXPECT_FALSE(platform::openWithSystemViewer("/nonexistent/Axion Software Manual.pdf"));
    EXPECT_FALSE(platform::openWithSystemViewer(""));
}

TEST(DocumentLauncher, OpenDocumentGoesThroughTheInstalledLauncher) {
    std::vector<std::string> opened;
    platform::setDocumentLauncher([&](const std::string& p) {
        opened.push_back(p);
        return p != "missing.pdf";
    });
    EXPECT_TRUE(platform::openDocument("Manual - ZEM-1 and ZEM-1A Series.pdf"));
    EXPECT_FALSE(platform::openDocument("missing.pdf"));
    EXPECT_EQ(opened, (std::vector<std::string>{"Manual - ZEM-1 and ZEM-1A Series.pdf", "missing.pdf"}));
    platform::setDocumentLauncher({});
    // Back to the system viewer, which refuses a file that is not there before starting anything.
    EXPECT_FALSE(platform::openDocument("/nonexistent/missing.pdf"));
}

} // namespace
