// The tests' child runner hands back both streams of the child and leaves no file behind in the
// temporary folder, not even empty ones.
#include "support/child_process.hpp"
#include "support/scratch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// TEST_TMPDIR, which names the folder testing::TempDir() gives, set for one scope.
class TempDirSetTo {
public:
    explicit TempDirSetTo(const std::string& dir) {
        // The earlier value is kept in an optional, so the destructor can tell a variable that was
        // unset from one set to an empty string.
        if (const char* v = std::getenv("TEST_TMPDIR")) old_ = v;
        ::setenv("TEST_TMPDIR", dir.c_str(), 1);
    }
    ~TempDirSetTo() {
        // Restores the earlier value, or removes the variable if there was none, so later tests
        // see the environment unchanged.
        if (old_) ::setenv("TEST_TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TEST_TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

TEST(ChildRunner, CapturesBothStreamsAndLeavesNoFileBehind) {
    testsupport::Scratch dir("axion_child_runner");
    TempDirSetTo tmp(dir.path().string() + "/");
    // This check confirms that testing::TempDir() reads the variable, so any file the runner
    // leaves in the temporary folder shows up in dir.entries().
    ASSERT_EQ(testing::TempDir(), dir.path().string() + "/");
    const auto spoke = testsupport::run_child("/bin/sh", {"-c", "echo to-out; echo to-err >&2; exit 3"});
    const auto silent = testsupport::run_child("/bin/sh", {"-c", "exit 0"});
    // The child execs sleep 60, so the one-second limit ends it first: ended is false, but what it
    // wrote to standard error before is still captured.
    const auto killed = testsupport::run_child("/bin/sh", {"-c", "echo before >&2; exec sleep 60"}, std::chrono::seconds(1));
    EXPECT_TRUE(spoke.ended);
    EXPECT_EQ(spoke.status, 3);
    EXPECT_EQ(spoke.out, "to-out\n");
    EXPECT_EQ(spoke.err, "to-err\n");
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.err, "");
    EXPECT_FALSE(killed.ended);
    EXPECT_EQ(killed.err, "before\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(ChildRunner, LeavesOutTheNamedEnvironmentVariables) {
    ::setenv("AXION_RUNNER_PROBE", "seen", 1);
    // With ${VAR-unset}, "unset" is printed only when the variable is absent; a variable set to an
    // empty string would print nothing.
    const auto kept = testsupport::run_child("/bin/sh", {"-c", "printf %s \"${AXION_RUNNER_PROBE-unset}\""});
    const auto dropped = testsupport::run_child("/bin/sh", {"-c", "printf %s \"${AXION_RUNNER_PROBE-unset}\""},
                                                std::chrono::seconds(30), {"AXION_RUNNER_PROBE"});
    ::unsetenv("AXION_RUNNER_PROBE");
    EXPECT_EQ(kept.out, "seen");
    EXPECT_EQ(dropped.out, "unset");
}

} // namespace
