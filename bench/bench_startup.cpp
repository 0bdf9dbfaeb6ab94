// Start-up of the tool beside a bare Tk window started the same way: the time from the process's
// start until its main window is on the screen and idle, and its resident memory then.
//
// Both programs are started as they are (the tool reads no option) on the display in $DISPLAY and
// watched from outside through the X server only. "Mapped" is the map of the top-level window with
// the expected title; "idle" is the moment the window's pixels took their final look, confirmed by
// half a second without any change (the pointer is parked off the window first, so no focus, hover
// or blinking insertion cursor moves a pixel). The pixels are read through shared memory where
// the X server offers it, so that watching takes little of the server's time from the program
// watched (a large window read through the socket kept it busy for milliseconds at each look,
// the tiny bare window not at all). The window is then closed as an operator would, and
// the run is repeated; the medians are printed. Targets: the tool idle within 2.2 x the bare
// window's time and under 60 MB resident.
//
// Times depend on how busy the machine is; the number of X replies a program waits for before
// its window is idle does not. A few more runs of each go through a small X proxy of this
// benchmark's own, which counts the replies the X server sends each program until the moment its
// window settled (those runs are not timed). Target: at most 600 for the tool.
#include <X11/Xatom.h>
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kQuiet = 500ms;        // no pixel change for this long: the window is idle
constexpr auto kGiveUp = 30s;         // a program whose window never settles
constexpr int kRounds = 7;
constexpr int kCountRounds = 3;       // runs through the counting proxy, for each program

struct Run {
    bool ok = false;
    double mappedMs = 0, idleMs = 0;
    double rssMb = 0, peakMb = 0;
    bool closedInOrder = false;
    Clock::time_point startedAt{}, idleAt{};
};

double msSince(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

// VmRSS and VmHWM of `pid`, in MB.
std::pair<double, double> residentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    double rss = 0, hwm = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atof(line.c_str() + 6) / 1024.0;
    }
    return {rss, hwm};
}

bool titled(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (!XFetchName(d, w, &name) || !name) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

// The screen's pixels where a window is, read through shared memory when the X server offers
// it: read through the socket, a large window's 4 MB would keep the X server from the program
// being watched for several milliseconds at each look.
class Looker {
public:
    explicit Looker(Display* d) : d_(d), shm_(XShmQueryExtension(d)) {}
    ~Looker() { drop(); }
    Looker(const Looker&) = delete;
    Looker& operator=(const Looker&) = delete;

    // A fingerprint of what the screen shows where `w` is (its size included).
    std::size_t look(Window root, Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, w, &a) || a.width <= 0 || a.height <= 0) return 0;
        const auto width = static_cast<unsigned>(a.width), height = static_cast<unsigned>(a.height);
        XImage* img = nullptr;
        if (shm_ && fit(a)) {
            if (XShmGetImage(d_, root, shared_, a.x, a.y, AllPlanes)) img = shared_;
        }
        XImage* own = nullptr;
        if (!img) img = own = XGetImage(d_, root, a.x, a.y, width, height, AllPlanes, ZPixmap);
        if (!img) return 0;
        std::size_t h = std::hash<std::string_view>{}(std::string_view(
            img->data, static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(img->height)));
        h ^= (static_cast<std::size_t>(a.width) << 32) ^ static_cast<std::size_t>(a.height);
        if (own) XDestroyImage(own);
        return h;
    }

private:
    // A shared image of the window's size, made anew when the size changes.
    bool fit(const XWindowAttributes& a) {
        if (shared_ && shared_->width == a.width && shared_->height == a.height) return true;
        drop();
        const int screen = DefaultScreen(d_);
        shared_ = XShmCreateImage(d_, DefaultVisual(d_, screen), static_cast<unsigned>(DefaultDepth(d_, screen)),
                                  ZPixmap, nullptr, &info_, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height));
        if (!shared_) return false;
        info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(shared_->bytes_per_line) * shared_->height,
                             IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            XDestroyImage(shared_);
            shared_ = nullptr;
            return false;
        }
        info_.shmaddr = shared_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        // Marked for removal at once: it goes when both sides have let go, whatever happens.
        XShmAttach(d_, &info_);
        XSync(d_, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
        return true;
    }
    void drop() {
        if (!shared_) return;
        XShmDetach(d_, &info_);
        XSync(d_, False);
        shmdt(info_.shmaddr);
        shared_->data = nullptr;
        XDestroyImage(shared_);
        shared_ = nullptr;
    }

    Display* d_;
    bool shm_;
    XShmSegmentInfo info_{};
    XImage* shared_ = nullptr;
};

bool waitExit(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// An X proxy between the programs started and the X server of $DISPLAY (a local display, ":N"):
// it passes every byte on as it comes and notes when each reply from the server went by. It
// listens as a display of its own; the programs find the server's authorization under that
// display's number in an authority file of the proxy's.
class ReplyCounter {
public:
    ReplyCounter() {
        const char* shown = std::getenv("DISPLAY");
        unsigned number = 0;
        char rest = 0;
        if (!shown || std::sscanf(shown, ":%u%c", &number, &rest) < 1 || (rest && rest != '.')) return;
        server_ = "/tmp/.X11-unix/X" + std::to_string(number);
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_ < 0) return;
        for (unsigned n = 700; n < 800 && display_.empty(); ++n) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
            if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) continue;
            path_ = path;
            display_ = ":" + std::to_string(n);
            writeAuthority(std::to_string(number), std::to_string(n));
        }
        if (display_.empty() || ::listen(listen_, 8) != 0) {
            display_.clear();
            return;
        }
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    ~ReplyCounter() {
        if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : pipes_) t.join();
        if (listen_ >= 0) ::close(listen_);
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!authority_.empty()) ::unlink(authority_.c_str());
    }
    ReplyCounter(const ReplyCounter&) = delete;
    ReplyCounter& operator=(const ReplyCounter&) = delete;

    bool ready() const { return !display_.empty(); }

    // The environment of a program started through the proxy.
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view v(*e);
            if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("XAUTHORITY=", 0) != 0) env.emplace_back(v);
        }
        env.push_back("DISPLAY=" + display_);
        if (!authority_.empty()) env.push_back("XAUTHORITY=" + authority_);
        return env;
    }

    // Replies passed on from `from` up to `until`; the notes are dropped.
    int repliesBetween(Clock::time_point from, Clock::time_point until) {
        std::lock_guard<std::mutex> lk(m_);
        const auto n = std::count_if(replies_.begin(), replies_.end(),
                                     [&](Clock::time_point t) { return t >= from && t <= until; });
        replies_.clear();
        return static_cast<int>(n);
    }

private:
    // The authority file's entries of the server's display, again under the proxy's number.
    void writeAuthority(const std::string& number, const std::string& ours) {
        const char* from = XauFileName();
        FILE* in = from ? std::fopen(from, "rb") : nullptr;
        if (!in) return;
        char name[] = "/tmp/bench_startup_auth_XXXXXX";
        const int fd = ::mkstemp(name);
        FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (out) authority_ = name;
        while (Xauth* e = XauReadAuth(in)) {
            if (out && std::string(e->number, e->number_length) == number) {
                Xauth copy = *e;
                copy.number = const_cast<char*>(ours.c_str());
                copy.number_length = static_cast<unsigned short>(ours.size());
                XauWriteAuth(out, &copy);
            }
            XauDisposeAuth(e);
        }
        std::fclose(in);
        if (out) std::fclose(out);
    }

    void acceptAll() {
        for (;;) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR) continue;
                return;
            }
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server_.c_str());
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                if (server >= 0) ::close(server);
                continue;
            }
            auto c = std::make_shared<Connection>(client, server);
            pipes_.emplace_back([this, c] { pass(c->client, c->server, *c, false); });
            pipes_.emplace_back([this, c] { pass(c->server, c->client, *c, true); });
        }
    }

    // One program's connection: closed when both directions have ended.
    struct Connection {
        Connection(int c, int s) : client(c), server(s) {}
        ~Connection() {
            ::close(client);
            ::close(server);
        }
        int client, server;
        std::atomic<char> order{0};
    };

    // Copies one direction until it ends. The client's first byte gives the byte order of the
    // numbers in the server's messages; those are read to find the replies in the stream.
    void pass(int from, int to, Connection& c, bool fromServer) {
        std::vector<unsigned char> buf(1 << 16), pending;
        bool setUp = false;
        for (;;) {
            const ssize_t n = ::read(from, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const Clock::time_point at = Clock::now();
            if (!fromServer && c.order == 0) c.order = static_cast<char>(buf[0]);
            if (fromServer) {
                pending.insert(pending.end(), buf.begin(), buf.begin() + n);
                std::size_t used = 0;
                int replies = 0;
                for (;;) {
                    const std::size_t left = pending.size() - used;
                    const unsigned char* m = pending.data() + used;
                    std::size_t size = 0;
                    if (!setUp) {
                        if (left < 8) break;
                        size = 8 + 4 * static_cast<std::size_t>(number(m + 6, 2, c.order));
                    } else {
                        if (left < 32) break;
                        const bool longer = m[0] == 1 || (m[0] & 0x7f) == 35;   // a reply, a generic event
                        size = 32 + (longer ? 4 * static_cast<std::size_t>(number(m + 4, 4, c.order)) : 0);
                    }
                    if (left < size) break;
                    if (setUp && m[0] == 1) ++replies;
                    setUp = true;
                    used += size;
                }
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
                if (replies) {
                    std::lock_guard<std::mutex> lk(m_);
                    replies_.insert(replies_.end(), static_cast<std::size_t>(replies), at);
                }
            }
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = ::write(to, buf.data() + off, static_cast<std::size_t>(n - off));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    off = n;
                    break;
                }
                off += w;
            }
        }
        ::shutdown(to, SHUT_WR);
        ::shutdown(from, SHUT_RD);
    }

    static unsigned long number(const unsigned char* p, int bytes, char order) {
        unsigned long v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int at = order == 'B' ? i : bytes - 1 - i;
            v = (v << 8) | p[at];
        }
        return v;
    }

    std::string server_, display_, path_, authority_;
    int listen_ = -1;
    std::thread acceptor_;
    std::list<std::thread> pipes_;
    std::mutex m_;
    std::vector<Clock::time_point> replies_;
};

// Starts `argv` (in `env`, or this process's environment) and watches its window settle.
Run measure(Display* d, const std::vector<std::string>& argv, const std::string& title,
            const std::vector<std::string>* env = nullptr) {
    Run r;
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    // Keyboard focus follows the pointer when no window manager runs: keep both off the window.
    XWarpPointer(d, None, root, 0, 0, 0, 0, DisplayWidth(d, DefaultScreen(d)) - 1,
                 DisplayHeight(d, DefaultScreen(d)) - 1);
    XSync(d, True);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (const auto& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    const auto t0 = Clock::now();
    r.startedAt = t0;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env ? envp.data() : environ) != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", args[0]);
        return r;
    }

    // Mapped: the top-level window with the title appears on the screen.
    Window win = 0;
    while (!win && Clock::now() - t0 < kGiveUp) {
        while (!win && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && titled(d, e.xmap.window, title)) win = e.xmap.window;
        }
        if (win) break;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 20);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_startup: %s ended before its window appeared\n", args[0]);
            return r;
        }
    }
    if (!win) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "bench_startup: no window \"%s\" appeared\n", title.c_str());
        return r;
    }
    const auto mapped = Clock::now();

    // Idle: the look of the window stops changing.
    Looker looker(d);
    std::size_t last = looker.look(root, win);
    auto changed = Clock::now();
    while (Clock::now() - changed < kQuiet && Clock::now() - t0 < kGiveUp) {
        std::this_thread::sleep_for(2ms);
        const std::size_t now = looker.look(root, win);
        if (now != last) {
            last = now;
            changed = Clock::now();
        }
    }
    r.ok = Clock::now() - changed >= kQuiet;
    r.mappedMs = msSince(t0, mapped);
    r.idleMs = msSince(t0, changed);
    r.idleAt = changed;
    std::tie(r.rssMb, r.peakMb) = residentMb(pid);

    // Closed as an operator closes it, through the window manager's delete request.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, win, False, NoEventMask, &ev);
    XFlush(d);
    int status = 0;
    if (waitExit(pid, 10s, status)) {
        r.closedInOrder = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    XSelectInput(d, root, NoEventMask);
    XSync(d, True);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench_startup: no X display (run it under xvfb-run)\n");
        return 1;
    }
    // A window that went between its map and our look at it is not worth ending the run for.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const std::string bareTitle = "bare Tk window";
    const std::vector<std::string> bare{BARE_TK_WINDOW, bareTitle};
    const std::vector<std::string> tool{AXION_TOOL};

    // One start of each first, so both find the same warm file cache.
    measure(d, bare, bareTitle);
    measure(d, tool, "Axion QX V1.0");
    std::vector<double> bareMapped, bareIdle, bareRss, toolMapped, toolIdle, toolRss, toolPeak;
    int failures = 0, unclean = 0;
    for (int i = 0; i < kRounds; ++i) {
        const Run b = measure(d, bare, bareTitle);
        const Run t = measure(d, tool, "Axion QX V1.0");
        if (!b.ok || !t.ok) {
            ++failures;
            continue;
        }
        if (!t.closedInOrder) ++unclean;
        bareMapped.push_back(b.mappedMs);
        bareIdle.push_back(b.idleMs);
        bareRss.push_back(b.rssMb);
        toolMapped.push_back(t.mappedMs);
        toolIdle.push_back(t.idleMs);
        toolRss.push_back(t.rssMb);
        toolPeak.push_back(t.peakMb);
    }

    // The X replies each program waited for until its window was idle, through the proxy.
    std::vector<double> bareReplies, toolReplies;
    {
        ReplyCounter counter;
        if (counter.ready()) {
            const std::vector<std::string> env = counter.environment();
            for (int i = 0; i < kCountRounds; ++i) {
                const Run b = measure(d, bare, bareTitle, &env);
                const int nb = counter.repliesBetween(b.startedAt, b.idleAt);
                const Run t = measure(d, tool, "Axion QX V1.0", &env);
                const int nt = counter.repliesBetween(t.startedAt, t.idleAt);
                if (!b.ok || !t.ok) continue;
                bareReplies.push_back(nb);
                toolReplies.push_back(nt);
            }
        }
    }
    XCloseDisplay(d);
    if (toolIdle.empty()) {
        std::printf("bench_startup: no run completed\n");
        return 1;
    }

    const double ratio = median(toolIdle) / median(bareIdle);
    const double rss = median(toolRss);
    std::printf("start-up, median of %zu runs (ms from process start)\n", toolIdle.size());
    std::printf("  window mapped:  bare Tk %7.1f   axion-qx %7.1f\n", median(bareMapped), median(toolMapped));
    std::printf("  window idle:    bare Tk %7.1f   axion-qx %7.1f   = %.2f x  (target <= 2.20 x: %s)\n",
                median(bareIdle), median(toolIdle), ratio, ratio <= 2.2 ? "met" : "NOT met");
    std::printf("  resident when idle (MB): bare Tk %.1f   axion-qx %.1f (peak %.1f)  (target < 60 MB: %s)\n",
                median(bareRss), rss, median(toolPeak), rss < 60 ? "met" : "NOT met");
    if (toolReplies.empty()) {
        std::printf("X replies before idle: not counted (the proxy needs a local display, \":N\")\n");
    } else {
        const int nt = static_cast<int>(median(toolReplies)), nb = static_cast<int>(median(bareReplies));
        std::printf("X replies before idle: tool %d, bare window %d\n", nt, nb);
        std::printf("  (median of %zu runs through a counting proxy; target <= 600 for the tool: %s)\n",
                    toolReplies.size(), nt <= 600 ? "met" : "NOT met");
    }
    if (failures) std::printf("  %d round(s) did not settle and were left out\n", failures);
    if (unclean) std::printf("  axion-qx did not end with status 0 after its window was closed in %d run(s)\n", unclean);
    return 0;
}
