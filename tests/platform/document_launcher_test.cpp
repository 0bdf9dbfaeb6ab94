#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Children of this process named `comm`, running or ended and not reaped.
int childrenNamed(const std::string& comm) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
        char state = 0;
        long ppid = 0;
        std::istringstream rest(line.substr(close + 2));
        rest >> state >> ppid;
        if (ppid == ::getpid() && line.substr(open + 1, close - open - 1) == comm) ++n;
    }
    return n;
}

TEST(DocumentLauncher, EndedChildrenAreReapedWithoutTheCallerWaiting) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform::spawnDetached({"true"}));
    // An unreaped child stays listed as a zombie for ever.
    for (int i = 0; i < 500 && childrenNamed("true") != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(childrenNamed("true"), 0);
}

TEST(DocumentLauncher, FailuresAreReportedNotRaised) {
    EXPECT_FALSE(platform::spawnDetached({}));
    EXPECT_FALSE(platform::spawnDetached({"/nonexistent/axion-viewer", "x.pdf"}));
    EXPECT_FALSE(platform::openWithSystemViewer(axion::SysText("/nonexistent/Axion Software Manual.pdf")));
    EXPECT_FALSE(platform::openWithSystemViewer(axion::SysText("")));
}

TEST(DocumentLauncher, OpenDocumentGoesThroughTheInstalledLauncher) {
    std::vector<std::string> opened;
    platform::setDocumentLauncher([&](const axion::SysText& p) {
        opened.push_back(p.bytes());
        return p != axion::SysText("missing.pdf");
    });
    EXPECT_TRUE(platform::openDocument(axion::SysText("Manual - ZEM-1 and ZEM-1A Series.pdf")));
    EXPECT_FALSE(platform::openDocument(axion::SysText("missing.pdf")));
    EXPECT_EQ(opened, (std::vector<std::string>{"Manual - ZEM-1 and ZEM-1A Series.pdf", "missing.pdf"}));
    platform::setDocumentLauncher({});
    // Back to the system viewer, which refuses a file that is not there before starting anything.
    EXPECT_FALSE(platform::openDocument(axion::SysText("/nonexistent/missing.pdf")));
}

} // namespace
