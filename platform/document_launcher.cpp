#include "platform/document_launcher.hpp"

#include <cerrno>
#include <mutex>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The viewer starts as any program would: Tcl ignores SIGPIPE and the tool handles or ignores
    // the closing signals, and the calling thread may block some; none of that is the viewer's.
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) return false;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    int failed = ::posix_spawnattr_setsigdefault(&attr, &all);
    if (!failed) failed = ::posix_spawnattr_setsigmask(&attr, &none);
    if (!failed) failed = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    if (!failed) failed = ::posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (failed) return false;
    // Reaped off the caller's thread, since the viewer may live long after the request. The thread
    // is detached on purpose and is harmless: it holds only the child's pid and blocks in waitpid
    // on that one pid, touching no lock, no static, no Tcl and nothing of the caller, so a process
    // that ends while it waits (its statics going, the kernel ending the thread) races with
    // nothing, and ending never waits for a viewer the operator has left open. The other ways
    // were worse: SIGCHLD ignored or reaped with waitpid(-1) takes the status of children other
    // code waits for, a WNOHANG poll leaves zombies until it runs, and a worker stopped at exit
    // cannot cut a blocking waitpid short. Until it is reaped the pid cannot be reused, so the
    // wait never takes another child's status.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool openWithSystemViewer(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    return spawnDetached({"xdg-open", path});
}

namespace {
std::mutex launcherMutex;
DocumentLauncher& launcherSlot() {
    static DocumentLauncher l;
    return l;
}
} // namespace

void setDocumentLauncher(DocumentLauncher launcher) {
    std::lock_guard lk(launcherMutex);
    launcherSlot() = std::move(launcher);
}

bool openDocument(const std::string& path) {
    DocumentLauncher l;
    {
        std::lock_guard lk(launcherMutex);
        l = launcherSlot();
    }
    return l ? l(path) : openWithSystemViewer(path);
}

} // namespace platform
