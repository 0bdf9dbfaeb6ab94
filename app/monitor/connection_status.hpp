// The terminal's connection status line: once per polling pass it reports a link found down (when
// the outage began and when the link was last found down) and, once the link answers again, the
// span of the outage. Everything else about the line is the window's.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/monitor/local_clock.hpp"
#include "foundation/common_gui.hpp"

// The status line is always drawn in this colour.
inline constexpr const char* axion_STATUS_LINE_COLOUR = brenloRed;

class axion_ConnectionStatus {
public:
    explicit axion_ConnectionStatus(axion_LocalClock clock = axion_localNow) : clock_(std::move(clock)) {}

    // The terminal opens: no outage recorded (the window empties the line itself).
    void reset();

    // One pass's look at the link (`linkUp`: the port or socket is open, and fewer than two passes
    // in a row got no good reply; `ethernet` when the Ethernet side is selected). Returns the new
    // text of the line, or none when the line stays as it is.
    //  - down: "Vortel {link} connection lost at {first down}. Reconnection may take up to a
    //    minute. Last reconnection attempt: {now}", rewritten on every down pass;
    //  - first pass up after an outage: "Vortel {link} connection was lost between {first down}
    //    and {last down}", written once.
    // {link} is "ethernet" or "serial"; times are local, "YYYY-MM-DD HH:MM:SS".
    std::optional<std::string> update(bool linkUp, bool ethernet);

    const std::optional<std::string>& interruptedAt() const { return connection_interrupted_datetime_; }
    const std::optional<std::string>& lastFoundDownAt() const { return connection_regained_datetime_; }

private:
    axion_LocalClock clock_;
    std::optional<std::string> connection_interrupted_datetime_;
    std::optional<std::string> connection_regained_datetime_;
};

// The line shown when an error has ended the polling thread: the terminal stays open but no longer
// polls, and the operator must know it.
std::string axion_pollingStoppedText(const std::string& error);
