/*
 * Backs the interrupter with a Linux eventfd: raise adds one to its counter, clear reads it back
 * to zero, and raised looks for readability without waiting. pollOrInterrupt watches a descriptor
 * and the eventfd together.
 */
#include "platform/interrupter.hpp"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/io_error.hpp"

namespace platform {

Interrupter::Interrupter() {
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) throw IoError(errnoText("eventfd", errno));
}

Interrupter::~Interrupter() {
    if (fd_ >= 0) ::close(fd_);
}

void Interrupter::raise() noexcept {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}

void Interrupter::clear() noexcept {
    // Without EFD_SEMAPHORE, one read empties the whole counter, however often raise ran.
    std::uint64_t v = 0;
    (void)!::read(fd_, &v, sizeof v);
}

bool Interrupter::raised() const noexcept {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

short pollOrInterrupt(int fd, short events, int timeoutMs, const Interrupter& stop) {
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
        const int r = ::poll(p, 2, timeoutMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IoError(errnoText("poll", errno));
        }
        // Checked before the descriptor's own events, so a raised stop wins even when both are
        // ready.
        if (p[1].revents & POLLIN) throw Interrupted();
        return r == 0 ? 0 : p[0].revents;
    }
}

} // namespace platform
