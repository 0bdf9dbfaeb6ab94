/*
 * Reads local time with localtime_r and formats broken-down time with strftime.
 */
#include "app/monitor/local_clock.hpp"

#include <array>

std::tm axion_localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string axion_formatTime(const std::tm& t, const char* pattern) {
    std::array<char, 128> buf{};
    // Output longer than 127 characters makes strftime return 0, which gives an empty string.
    const std::size_t n = std::strftime(buf.data(), buf.size(), pattern, &t);
    return std::string(buf.data(), n);
}
