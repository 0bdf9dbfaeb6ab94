/*
 * Keeps an outage as two local timestamps shared by update and reset. The first down pass fixes
 * the start, and every down pass moves the last-found-down time. The first pass up turns both into
 * a one-time span message and clears the start.
 */
#include "app/monitor/connection_status.hpp"

void axion_ConnectionStatus::reset() {
    connection_interrupted_datetime_.reset();
    connection_regained_datetime_.reset();
}

std::optional<std::string> axion_ConnectionStatus::update(bool linkUp, bool ethernet) {
    const std::string link = ethernet ? "ethernet" : "serial";
    if (linkUp) {
        if (!connection_interrupted_datetime_) return std::nullopt;
        std::string text = "Vortel " + link + " connection was lost between " + *connection_interrupted_datetime_ +
                           " and " + connection_regained_datetime_.value_or("");
        connection_interrupted_datetime_.reset();
        return text;
    }
    connection_regained_datetime_ = axion_formatTime(clock_(), "%Y-%m-%d %H:%M:%S");
    // Only the first down pass of an outage sets the start: down at 10:00:00 and again at 10:00:05
    // gives "lost at 10:00:00 ... Last reconnection attempt: 10:00:05".
    if (!connection_interrupted_datetime_) connection_interrupted_datetime_ = connection_regained_datetime_;
    return "Vortel " + link + " connection lost at " + *connection_interrupted_datetime_ +
           ". Reconnection may take up to a minute. Last reconnection attempt: " + *connection_regained_datetime_;
}

std::string axion_pollingStoppedText(const std::string& error) {
    return "Polling stopped after an error: " + error + ". Close the terminal and open it again.";
}
