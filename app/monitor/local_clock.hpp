// The wall clock as local broken-down time. Code that stamps results or outages takes the clock
// as a parameter, so tests pin the time and the format without touching the process time zone.
#pragma once

#include <ctime>
#include <functional>
#include <string>

using axion_LocalClock = std::function<std::tm()>;

// Now, in the local time zone.
std::tm axion_localNow();

// `t` through strftime with `pattern` (the C library's current locale decides %x and %X).
std::string axion_formatTime(const std::tm& t, const char* pattern);
