// Closing the root window while a worker waits for the GUI thread, for the operator or in a
// retry loop's pause ends the program promptly with status 0; the close signals and a worker let
// go under a lock end it as they should (exit_helper.cpp does it).
#include "support/child_process.hpp"
#include "support/scratch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class ClosingTheRootWindow : public testing::TestWithParam<const char*> {};

TEST_P(ClosingTheRootWindow, EndsTheProgramPromptlyWithStatusZero) {
    const auto o = testsupport::run_child(AXION_EXIT_HELPER, {GetParam()});
    ASSERT_TRUE(o.ended) << "still running after 30 s; standard error:\n" << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    // The window closes 0.5 s after start; "promptly" leaves room for a loaded machine.
    EXPECT_LT(o.took, std::chrono::seconds(10));
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(WhileAWorkerWaits, ClosingTheRootWindow,
                         testing::Values("call", "dialog", "input", "sleep"));

// The C locale says nothing of file names: they are taken as UTF-8, Linux's own, so a name the
// operator types beyond Latin-1 names that file (Tcl alone would take ISO 8859-1 there).
TEST(FileNameEncoding, IsUtf8AlsoInTheCLocale) {
    struct Case {
        const char* lcAll;
        const char* encoding;
    };
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    for (const Case& c : {Case{"C", "utf-8"}, Case{"POSIX", "utf-8"}, Case{"C.UTF-8", "utf-8"}}) {
        ::setenv("LC_ALL", c.lcAll, 1);
        const auto o = testsupport::run_child(AXION_EXIT_HELPER, {"encoding"});
        ASSERT_TRUE(o.ended) << c.lcAll;
        EXPECT_EQ(o.status, 0) << c.lcAll << ": " << o.err;
        EXPECT_EQ(o.err, c.encoding) << c.lcAll;
    }
    if (before)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

namespace {

struct Outcome {
    bool ended = false;
    int status = -1;   // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the helper with `ignored` signals ignored from the start, as a script that started it in
// the background would leave them, and collects its standard output and error.
Outcome run_helper(const std::vector<std::string>& args, const std::vector<int>& ignored = {},
                   std::chrono::seconds allowed = std::chrono::seconds(60)) {
    testsupport::Scratch dir("axion_exit");
    const std::string outFile = dir / "out", errFile = dir / "err";
    std::vector<std::string> words{AXION_EXIT_HELPER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Outcome o;
    const pid_t pid = fork();
    if (pid < 0) return o;
    if (pid == 0) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        for (const int sig : ignored) signal(sig, SIG_IGN);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
        execv(argv[0], argv.data());
        _exit(126);
    }
    const auto start = std::chrono::steady_clock::now();
    int st = 0;
    while (!o.ended && std::chrono::steady_clock::now() - start < allowed) {
        o.ended = waitpid(pid, &st, WNOHANG) == pid;
        if (!o.ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!o.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    } else {
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    o.out = contentOf(outFile);
    o.err = contentOf(errFile);
    return o;
}

} // namespace

// The close signals: each runs the orderly close unless it was ignored from the start; once the
// close has begun (the first signal's close request may still be asking in a box), another ends
// the process the default way; a worker that ignores its stop cannot keep the process from ending.
TEST(ClosingBySignal, AsAScriptOrATerminalWouldSendThem) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> ignored;
        int status;
        std::string out;
        std::string errHas;
    };
    const std::vector<Case> cases = {
        {"the terminal hangs up", {"signals", "sleep", "HUP"}, {}, 0, "sent HUP\nclosed\n", ""},
        {"ignored from the start stays ignored",
         {"signals", "sleep", "INT", "HUP", "TERM"},
         {SIGINT, SIGHUP},
         0,
         "sent INT\nsent HUP\nsent TERM\nclosed\n",
         ""},
        {"ignored terminate", {"signals", "sleep", "TERM", "INT"}, {SIGTERM}, 0, "sent TERM\nsent INT\nclosed\n", ""},
        {"a second signal while closing", {"signals", "stubborn", "TERM", "closing:INT"}, {}, 128 + SIGINT,
         "sent TERM\nsent INT\n", ""},
        {"a second signal while the close request asks", {"signals", "asking", "TERM", "asking:INT"}, {},
         128 + SIGINT, "sent TERM\nsent INT\n", ""},
        {"a worker that ignores its stop", {"signals", "stubborn", "TERM"}, {}, 1, "sent TERM\n",
         "axion-qx: exit: a worker did not stop in time (helper worker); the tool ends without it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run_helper(c.args, c.ignored);
        ASSERT_TRUE(o.ended) << "still running after 60 s; standard error:\n" << o.err;
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
        if (c.errHas.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    }
}

// A worker let go on the GUI thread while it holds a tracked lock: no event loop may turn there,
// so it is not waited for by one. A worker that ends on its stop is joined at once; one waiting
// for the GUI thread would hang a join for good, so the process ends with a message instead: the
// helper installs the tool's own ending (app/unstopped_worker_end.hpp), as the tool's main() does.
TEST(LettingGoOfAWorkerUnderALock, NeverHangsTheGuiThread) {
    const Outcome sleeping = run_helper({"let-go", "sleep"});
    ASSERT_TRUE(sleeping.ended) << sleeping.err;
    EXPECT_EQ(sleeping.status, 0) << sleeping.err;
    EXPECT_EQ(sleeping.out, "let go\n");
    EXPECT_EQ(sleeping.err, "");

    const Outcome calling = run_helper({"let-go", "call"});
    ASSERT_TRUE(calling.ended) << "the GUI thread hung; standard error:\n" << calling.err;
    EXPECT_EQ(calling.status, 1);
    EXPECT_EQ(calling.out, "");
    EXPECT_EQ(calling.err, "axion-qx: helper worker: still running when let go while a lock was held, and it could "
                           "not be waited for; the tool ends\n");
}
