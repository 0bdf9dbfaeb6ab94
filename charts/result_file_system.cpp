#include "charts/result_file_system.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& path, int err) {
    throw charts_FileError(path + ": " + std::strerror(err));
}

// Writes all of `content`; returns 0 or the error number.
int write_all(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

void write_file(const std::string& path, std::string_view content, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) fail(path, errno);
    off_t before = -1;
    if (flags & O_APPEND) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) before = st.st_size;
    }
    int err = write_all(fd, content);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return;
    if (before >= 0) {
        // Cut a partial entry off again, so the next append starts on a whole line.
        if (::truncate(path.c_str(), before) != 0) { /* the error below is what matters */ }
    }
    fail(path, err);
}

} // namespace

void charts_PosixFileSystem::writeWhole(const std::string& path, std::string_view content) {
    write_file(path, content, O_TRUNC);
}

void charts_PosixFileSystem::append(const std::string& path, std::string_view content) {
    write_file(path, content, O_APPEND);
}
