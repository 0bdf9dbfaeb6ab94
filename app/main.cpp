// Start-up of the tool: the command line (read before any display is opened), the GUI thread, the
// whole tool (app/axion_tool.hpp), the toolkit's main loop, orderly exit, and the end of the
// process when a worker cannot be waited for.
#include "app/axion_tool.hpp"
#include "app/unstopped_worker_end.hpp"
#include "app/window/axion_constants.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char kUsage[] = "Usage: axion-qx [--help | --version]\n";
constexpr const char kHelp[] =
    "Configures and watches one screwdriver controller over USB-serial or Ethernet.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n";

// Writes `text` to standard output and reports whether it got there (a full disk or a closed
// pipe is an error, not a success).
bool print_out(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed) return true;
    std::fprintf(stderr, "axion-qx: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
}

// The tool takes no options but these two. Returns the exit status when the command line ends the
// program before the main window, nothing when the tool is to start.
std::optional<int> read_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            const bool ok = print_out(kUsage) && print_out(kHelp);
            return ok ? 0 : 1;
        }
        if (std::strcmp(a, "--version") == 0) {
            // The version the main window's title shows, as its title shows it.
            const bool ok = print_out(axion_Title) && print_out("\n");
            return ok ? 0 : 1;
        }
        if (a[0] == '-')
            std::fprintf(stderr, "axion-qx: unknown option '%s'\n", a);
        else
            std::fprintf(stderr, "axion-qx: unexpected argument '%s'\n", a);
        std::fputs(kUsage, stderr);
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = read_command_line(argc, argv)) return *status;
    axion::install_unstopped_worker_end();
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    std::unique_ptr<axion_Tool> tool;
    try {
        tool = std::make_unique<axion_Tool>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    // Closing the main window stops every worker (the event loop serving them until they have
    // ended), then closes the bridge, so no thread is left waiting for the GUI thread; the
    // windows' owners and then the interpreter go after that.
    gui::run_until_closed();
    tool.reset();
    tk::teardown();
    return 0;
}
