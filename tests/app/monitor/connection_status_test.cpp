/*
 * Drives a connection-status tracker through a scripted run of link up and down passes with an
 * injected clock, and checks the message each update returns. Each down pass during an outage
 * yields a "lost at" text with the outage's first down time and the latest attempt time. The first
 * up pass after it yields one "lost between" text, and later up passes return nothing. reset
 * clears both remembered times.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/monitor/connection_status.hpp"
#include "foundation/common_gui.hpp"

namespace {

// Builds a std::tm from calendar fields. tm_year counts from 1900 and tm_mon from 0, so at(2024,
// 3, 5, ...) stores 124 and 2.
std::tm at(int year, int mon, int day, int h, int m, int s) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

// Expected text while an outage lasts. link is the lowercase transport name that the tracker puts
// into the message.
std::string lostAt(const char* link, const char* first, const char* last) {
    return std::string("Vortel ") + link + " connection lost at " + first +
           ". Reconnection may take up to a minute. Last reconnection attempt: " + last;
}

std::string lostBetween(const char* link, const char* first, const char* last) {
    return std::string("Vortel ") + link + " connection was lost between " + first + " and " + last;
}

TEST(ConnectionStatus, ReportsEachOutageWhileItLastsAndOnceWhenOver) {
    std::tm now = at(2024, 3, 5, 14, 2, 7);
    // The clock lambda captures now by reference, so assigning now before an update sets the
    // timestamps the tracker records.
    axion_ConnectionStatus status([&now] { return now; });
    const struct {
        std::tm time;
        bool up;
        bool ethernet;
        std::optional<std::string> text;
    } passes[] = {
        {at(2024, 3, 5, 14, 2, 0), true, false, std::nullopt},  // up from the start: nothing shown
        {at(2024, 3, 5, 14, 2, 7), false, false, lostAt("serial", "2024-03-05 14:02:07", "2024-03-05 14:02:07")},
        {at(2024, 3, 5, 14, 2, 41), false, false, lostAt("serial", "2024-03-05 14:02:07", "2024-03-05 14:02:41")},
        {at(2024, 3, 5, 14, 2, 50), true, false, lostBetween("serial", "2024-03-05 14:02:07", "2024-03-05 14:02:41")},
        {at(2024, 3, 5, 14, 3, 0), true, false, std::nullopt},  // the message stays as it is
        // A second outage has its own first-down time; a whole second still shows in full.
        {at(2025, 1, 2, 0, 0, 0), false, true, lostAt("ethernet", "2025-01-02 00:00:00", "2025-01-02 00:00:00")},
        {at(2025, 1, 2, 0, 0, 9), true, true, lostBetween("ethernet", "2025-01-02 00:00:00", "2025-01-02 00:00:00")},
    };
    int n = 0;
    for (const auto& p : passes) {
        SCOPED_TRACE("pass " + std::to_string(++n));
        // Must be set before update: the first down pass takes both its first-down and
        // last-attempt times from this value.
        now = p.time;
        EXPECT_EQ(status.update(p.up, p.ethernet), p.text);
    }
    EXPECT_FALSE(status.interruptedAt());
    // The last down time survives the up pass that ends the outage.
    EXPECT_EQ(status.lastFoundDownAt(), "2025-01-02 00:00:00");  // kept until the next outage

    // Starts a fresh outage so that reset has state to clear.
    status.update(false, true);
    status.reset();  // the terminal opens anew
    EXPECT_FALSE(status.interruptedAt());
    EXPECT_FALSE(status.lastFoundDownAt());
    EXPECT_EQ(status.update(true, true), std::nullopt);
    EXPECT_STREQ(axion_STATUS_LINE_COLOUR, brenloRed);
}

} // namespace
