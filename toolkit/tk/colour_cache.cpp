#include "toolkit/tk/colour_cache.hpp"
#include "toolkit/tk/test_hooks.hpp"

#include "toolkit/tk/tk.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include <dlfcn.h>

#include <tk.h>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>
// XESetCloseDisplay; this header's min and max macros are not wanted here.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using AllocFn = Status (*)(Display*, Colormap, XColor*);
using FreeFn = int (*)(Display*, Colormap, unsigned long*, int, unsigned long);

// Xlib's own functions, next after ours in the lookup order.
template <typename Fn>
Fn xlib(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "axion-qx: Xlib's %s cannot be found\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}
AllocFn realAlloc() {
    static const AllocFn f = xlib<AllocFn>("XAllocColor");
    return f;
}
FreeFn realFree() {
    static const FreeFn f = xlib<FreeFn>("XFreeColors");
    return f;
}

struct Asked {
    Display* display;
    Colormap colormap;
    unsigned short red, green, blue;
    bool operator<(const Asked& o) const {
        return std::tie(display, colormap, red, green, blue) < std::tie(o.display, o.colormap, o.red, o.green, o.blue);
    }
};
struct Answer {
    unsigned long pixel;
    unsigned short red, green, blue;
};
using Pixel = std::tuple<Display*, Colormap, unsigned long>;

struct Cache {
    std::mutex m;
    std::map<Asked, Answer> kept;
    // Per pixel: how many answers given from `kept` have not been given back yet.
    std::map<Pixel, std::size_t> lent;
    std::set<Display*> watched;
    tk::detail::ColourCacheCounts counts;
};
// Never destroyed: Xlib may free colours while the process's statics are going.
Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

// A display going: what was kept for it goes too (its address may serve a new display later).
int forgetDisplay(Display* d, XExtCodes*) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lk(c.m);
    for (auto it = c.kept.begin(); it != c.kept.end();) it = it->first.display == d ? c.kept.erase(it) : std::next(it);
    for (auto it = c.lent.begin(); it != c.lent.end();)
        it = std::get<0>(it->first) == d ? c.lent.erase(it) : std::next(it);
    c.watched.erase(d);
    return 0;
}

// Called with the cache's lock held.
void watch(Cache& c, Display* d) {
    if (!c.watched.insert(d).second) return;
    if (XExtCodes* codes = XAddExtension(d)) XESetCloseDisplay(d, codes->extension, forgetDisplay);
}

// Only the default colormap of a screen whose default visual is true colour: no colour cell is
// taken by an allocation there, and the server's answer for a colour is always the same.
bool keepable(Display* d, Colormap cmap) {
    if (!d) return false;
    for (int s = 0; s < ScreenCount(d); ++s)
        if (DefaultColormap(d, s) == cmap) return DefaultVisual(d, s)->c_class == TrueColor;
    return false;
}

void lend(Cache& c, Display* d, Colormap cmap, const Answer& a, XColor* colour) {
    colour->pixel = a.pixel;
    colour->red = a.red;
    colour->green = a.green;
    colour->blue = a.blue;
    ++c.lent[Pixel{d, cmap, a.pixel}];
}

int bitsOf(unsigned long mask) {
    int n = 0;
    for (; mask; mask >>= 1) n += static_cast<int>(mask & 1u);
    return n;
}

} // namespace

extern "C" Status XAllocColor(Display* d, Colormap cmap, XColor* colour) {
    if (!colour || !keepable(d, cmap)) return realAlloc()(d, cmap, colour);
    Cache& c = cache();
    const Asked key{d, cmap, colour->red, colour->green, colour->blue};
    {
        std::lock_guard<std::mutex> lk(c.m);
        auto it = c.kept.find(key);
        if (it != c.kept.end()) {
            ++c.counts.answered;
            lend(c, d, cmap, it->second, colour);
            return 1;
        }
    }
    // First request for this colour: the server's allocation is the one kept, the caller gets a
    // lent copy of it like every later caller.
    XColor asked = *colour;
    if (!realAlloc()(d, cmap, &asked)) return 0;
    std::lock_guard<std::mutex> lk(c.m);
    ++c.counts.asked;
    watch(c, d);
    auto [it, added] = c.kept.emplace(key, Answer{asked.pixel, asked.red, asked.green, asked.blue});
    if (!added) {
        // Another thread kept it meanwhile: ours is given back.
        realFree()(d, cmap, &asked.pixel, 1, 0);
    }
    lend(c, d, cmap, it->second, colour);
    return 1;
}

extern "C" int XFreeColors(Display* d, Colormap cmap, unsigned long* pixels, int count, unsigned long planes) {
    if (!pixels || count <= 0 || planes != 0 || !keepable(d, cmap)) return realFree()(d, cmap, pixels, count, planes);
    Cache& c = cache();
    std::vector<unsigned long> rest;
    {
        std::lock_guard<std::mutex> lk(c.m);
        for (int i = 0; i < count; ++i) {
            auto it = c.lent.find(Pixel{d, cmap, pixels[i]});
            if (it != c.lent.end() && it->second > 0) {
                if (--it->second == 0) c.lent.erase(it);
                continue;
            }
            rest.push_back(pixels[i]);
        }
    }
    if (rest.empty()) return 1;
    return realFree()(d, cmap, rest.data(), static_cast<int>(rest.size()), planes);
}

namespace tk {

void prefetch_photo_colours() {
    Tk_Window main = Tk_MainWindow(interp());
    if (!main) return;
    Display* d = Tk_Display(main);
    const Colormap cmap = Tk_Colormap(main);
    Visual* v = Tk_Visual(main);
    if (!v || v->c_class != TrueColor || !keepable(d, cmap)) return;

    // The shades a photo image's colour table asks for on this visual, as Tk computes them:
    // shade i of n levels per primary is i * 65535 / (n - 1), kept to 16 bits.
    const int nRed = 1 << bitsOf(v->red_mask), nGreen = 1 << bitsOf(v->green_mask), nBlue = 1 << bitsOf(v->blue_mask);
    const int shades = std::max({nRed, nGreen, nBlue});
    if (nRed < 2 || nGreen < 2 || nBlue < 2 || shades > 4096) return;
    std::vector<Asked> wanted;
    {
        Cache& c = cache();
        std::lock_guard<std::mutex> lk(c.m);
        for (int i = 0; i < shades; ++i) {
            const Asked a{d, cmap, static_cast<unsigned short>(i * 65535 / (nRed - 1)),
                          static_cast<unsigned short>(i * 65535 / (nGreen - 1)),
                          static_cast<unsigned short>(i * 65535 / (nBlue - 1))};
            if (!c.kept.count(a)) wanted.push_back(a);
        }
    }
    if (wanted.empty()) return;

    // All requests first, then all answers: one round trip. Xlib hands over what it still has
    // buffered before these go out, so the order of requests holds.
    xcb_connection_t* xc = XGetXCBConnection(d);
    if (!xc) return;
    std::vector<xcb_alloc_color_cookie_t> cookies;
    cookies.reserve(wanted.size());
    for (const Asked& a : wanted) cookies.push_back(xcb_alloc_color(xc, static_cast<xcb_colormap_t>(cmap), a.red, a.green, a.blue));
    std::vector<std::pair<Asked, Answer>> got;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* err = nullptr;
        xcb_alloc_color_reply_t* r = xcb_alloc_color_reply(xc, cookies[i], &err);
        if (r) got.push_back({wanted[i], Answer{r->pixel, r->red, r->green, r->blue}});
        std::free(r);
        std::free(err);
    }
    Cache& c = cache();
    std::lock_guard<std::mutex> lk(c.m);
    watch(c, d);
    for (const auto& [a, answer] : got) {
        if (c.kept.emplace(a, answer).second) continue;
        unsigned long pixel = answer.pixel;
        realFree()(d, cmap, &pixel, 1, 0);
    }
}

// For tests alone: declared in test_hooks.hpp.
namespace detail {

ColourCacheCounts colour_cache_counts_for_tests() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lk(c.m);
    ColourCacheCounts out = c.counts;
    out.kept = c.kept.size();
    return out;
}

} // namespace detail

} // namespace tk
