#include "platform/document_launcher.hpp"

#include <cerrno>
#include <mutex>
#include <thread>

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
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reaped off the caller's thread: the viewer may live long after the request.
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
