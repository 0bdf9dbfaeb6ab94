/*
 * Moves the configuration file between disk and memory: writing goes whole through
 * platform::saveWholeFile with owner-only access, and loading reads at most one byte more than a
 * full file with POSIX calls. Failures are thrown as exceptions naming the file.
 */
#include "app/configfile/axion_configfile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a message of the form: what "path": the system's text for `err`.
axion::SysTextError sysError(const char* what, const axion::SysText& path, int err) {
    return axion::SysTextError(axion::SysText(what) + axion::SysText(" \"") + path + axion::SysText("\": ") +
                               axion::SysText(std::strerror(err)));
}

// Owns a descriptor and closes it when the scope ends, so every throw after the open releases it.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void axion_WriteConfigFile(const axion::SysText& path, std::span<const std::uint8_t> bytes, platform::FileOps& ops) {
    // The file holds the controller's passcode.
    platform::saveWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            platform::FileAccess::OwnerOnly, ops);
}

std::vector<std::uint8_t> axion_LoadConfigFile(const axion::SysText& path) {
    // Not blocking: a named pipe picked in the dialog must not hang the tool.
    const int fd = ::open(path.bytes().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw sysError("Cannot open", path, errno);
    Fd file(fd);
    struct stat st {};
    // fstat on the open descriptor checks the very file that was opened.
    if (::fstat(file.get(), &st) != 0) throw sysError("Cannot read", path, errno);
    if (S_ISDIR(st.st_mode)) throw sysError("Cannot read", path, EISDIR);
    // Pipes, devices and sockets are refused before any read.
    if (!S_ISREG(st.st_mode))
        throw axion::SysTextError(axion::SysText("\"") + path + axion::SysText("\" is not a regular file"));

    // The buffer holds 15073 bytes, so a longer file comes back one byte too long, which the
    // reader refuses by its size.
    std::vector<std::uint8_t> data(axion_CONFIG_FILE_SIZE + 1);
    std::size_t got = 0;
    // Reads until the buffer is full or the file ends, retrying reads interrupted by a signal; an
    // empty file returns an empty vector.
    while (got < data.size()) {
        const ssize_t n = ::read(file.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw sysError("Cannot read", path, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}
