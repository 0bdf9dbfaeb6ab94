#include "app/configfile/axion_configfile.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::runtime_error sysError(const std::string& what, const std::string& path, int err) {
    return std::runtime_error(what + " \"" + path + "\": " + std::strerror(err));
}

// A name next to `path` that no other writer of this process picks at the same moment; O_EXCL
// settles a clash with anyone else.
std::string tempNameFor(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(seed ^ attempt) + "-" +
           std::to_string(counter++);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the error a late write failure may only show here.
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

} // namespace

void axion_WriteConfigFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty()) throw std::runtime_error("no file name given");
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = tempNameFor(path, attempt);
        // 0666 under the process's umask: the file gets the permissions any new file would.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) throw sysError("Cannot create a file next to", path, errno);
    }
    if (fd < 0) throw sysError("Cannot create a file next to", path, EEXIST);

    Fd file(fd);
    auto fail = [&](const std::string& what, int err) {
        ::unlink(temp.c_str());
        return sysError(what, path, err);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail("Cannot write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0) throw fail("Cannot write", errno);
    if (file.close() != 0) throw fail("Cannot write", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw fail("Cannot replace", errno);
}

std::vector<std::uint8_t> axion_LoadConfigFile(const std::string& path) {
    // Not blocking: a named pipe picked in the dialog must not hang the tool.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw sysError("Cannot open", path, errno);
    Fd file(fd);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw sysError("Cannot read", path, errno);
    if (S_ISDIR(st.st_mode)) throw sysError("Cannot read", path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("\"" + path + "\" is not a regular file");

    std::vector<std::uint8_t> data(axion_CONFIG_FILE_SIZE + 1);
    std::size_t got = 0;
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
