// The capture on a huge screen. Each round starts the program on a private X server of the
// given size, the screen filled with lines of small text (a two-hundredth of its height: 21 px
// on 4320) and a page of 3 lines at its top left, and makes captures as a user makes them:
// the page, the page again, the whole screen (a drag from corner to corner), and the page twice
// more. For each: the time from the hotkey to the overlay mapped and to the overlay seen (the
// page's paper dimmed under it), from the release to the word boxes seen, and the resident
// memory (with its anonymous, file and shared parts) while the overlay shows, once the boxes are
// up and once they are gone (the hotkey again and Escape on its overlay, then two seconds); also
// the memory when idle.
#include "huge_screen.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "road_watch.h"

namespace HugeScreenBench {
namespace {

using namespace AppBench;

struct Memory {
    long rss = -1, anon = -1, file = -1, shmem = -1;
};

Memory memoryOf(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const auto field = [&](const char* name, long& out) {
        if (line.rfind(name, 0) == 0) out = std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
    };
    while (std::getline(in, line)) {
        field("VmRSS:", m.rss);
        field("RssAnon:", m.anon);
        field("RssFile:", m.file);
        field("RssShmem:", m.shmem);
    }
    return m;
}

enum class Kind { Page, WholeScreen };
constexpr Kind kCaptures[] = {Kind::Page, Kind::Page, Kind::WholeScreen, Kind::Page, Kind::Page};
constexpr int kCaptureCount = static_cast<int>(std::size(kCaptures));

struct Capture {
    double mappedMs = -1;   // hotkey to the overlay mapped over the screen
    double shownMs = -1;    // hotkey to the overlay seen (the page dimmed)
    double seenMs = -1;     // release to the word boxes seen
    double cpuToShownMs = -1;    // the program's CPU time from the hotkey to the overlay seen
    double serverToShownMs = -1; // the X server's, the same while
    Memory overlay, boxes, closed;
    Memory readingStopped; // after a whole screen, once the program let go what it held for it
    std::map<std::string, double> stages;
};

struct Session {
    Memory idle;
    std::vector<Capture> captures;
    bool ok = false;
    std::string why;
};

// A window over the whole screen showing lines of text `size` px high, one line each 2 * size
// px, from the bottom of the page down: a screen full of small text, as a huge screen shows it.
class TextWall {
public:
    TextWall(::Display* d, int size) {
        const int screen = DefaultScreen(d);
        const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
        std::vector<std::uint32_t> canvas(static_cast<std::size_t>(width) * height, 0xFFFFFFu);
        FT_Library ft = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&ft) != 0) return;
        if (FT_New_Face(ft, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, &face) == 0) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
            const int top = kPageY + 8 * kLineHeight;
            for (int line = 0; top + (line + 1) * 2 * size <= height; ++line) {
                const int baseline = top + line * 2 * size + size;
                int penX = size;
                for (int k = 0; penX < width - 20 * size; ++k) {
                    for (char32_t cp : codePoints(kLines[(line + k) % std::size(kLines)])) {
                        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
                        penX += TestSupport::drawGlyph(canvas, width, height, face->glyph, penX, baseline);
                    }
                    penX += 2 * size;   // a gap between sentences
                }
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(ft);
        const Pixmap pixmap = XCreatePixmap(d, RootWindow(d, screen), static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 24);
        XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, reinterpret_cast<char*>(canvas.data()),
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        GC gc = XCreateGC(d, pixmap, 0, nullptr);
        XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        image->data = nullptr;   // the canvas is ours
        XDestroyImage(image);
        XFreeGC(d, gc);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = pixmap;
        m_window = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 24, InputOutput, DefaultVisual(d, screen),
                                 CWOverrideRedirect | CWBackPixmap, &attributes);
        XStoreName(d, m_window, "Lines of text");
        XMapWindow(d, m_window);
        XLowerWindow(d, m_window);
        XSync(d, False);
    }

private:
    Window m_window = 0;
};

// A pixel of the page's paper, above its first line: white until something covers it.
unsigned long paperPixel(::Display* d) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), kPageX + kPageWidth - 8, kPageY + 4, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

bool overlayMapped(::Display* d, int screenWidth) {
    const Window w = findTopLevel(d, "Veltoscope");
    XWindowAttributes attributes{};
    return w != 0 && XGetWindowAttributes(d, w, &attributes) != 0 && attributes.width > screenWidth - 120;
}

// Polls every millisecond from the hotkey: when the overlay was mapped, and when it showed. (The
// polls cost the X server a little CPU of its own.)
bool waitForOverlay(::Display* d, int screenWidth, Clock::time_point pressed, Capture& c,
                    std::chrono::milliseconds limit) {
    const auto until = pressed + limit;
    while (Clock::now() < until) {
        if (c.mappedMs < 0 && overlayMapped(d, screenWidth)) c.mappedMs = msBetween(pressed, Clock::now());
        if (c.mappedMs >= 0 && paperPixel(d) != 0xFFFFFFul) {
            c.shownMs = msBetween(pressed, Clock::now());
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

Session runSession(const Program& program, const fs::path& database, ::Display* d, const Page& page,
                   const fs::path& keepLogAs) {
    Session s;
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    Run run(program.path, database);
    if (!keepLogAs.empty()) run.keepLogAs(keepLogAs);
    run.start(program.env);
    if (!run.waitForCount("Entering main loop...", 1, 60s) || !run.waitForCount("models primed", 1, 180s)) {
        s.why = "the program did not become ready";
        return s;
    }
    std::this_thread::sleep_for(5s);
    s.idle = memoryOf(run.pid());
    for (int i = 0; i < kCaptureCount; ++i) {
        const bool whole = kCaptures[i] == Kind::WholeScreen;
        page.raise();
        std::this_thread::sleep_for(200ms);
        const std::size_t requested = run.count("OCR requested");
        const std::size_t shown = run.count("popup(s) on screen");
        const std::size_t logAt = run.log().size();
        const std::vector<char> pageBand = firstLineBand(d, page);
        Capture c;
        const double cpuBefore = cpuSeconds(run.pid()), serverBefore = cpuSeconds(TestSupport::detail::g_privateX);
        keys(d, {"Control_L", "Alt_L", "x"});
        const auto pressed = Clock::now();
        if (!waitForOverlay(d, width, pressed, c, 30s) || !run.waitForCount("OCR requested", requested + 1, 10s)) {
            s.why = "the hotkey did not bring the overlay up (capture " + std::to_string(i + 1) + ")";
            return s;
        }
        c.cpuToShownMs = 1000.0 * (cpuSeconds(run.pid()) - cpuBefore);
        c.serverToShownMs = 1000.0 * (cpuSeconds(TestSupport::detail::g_privateX) - serverBefore);
        c.overlay = memoryOf(run.pid());
        std::this_thread::sleep_for(300ms);
        // The whole screen from one pixel in: GLFW on X11 drops a pointer move to a window's very
        // corner (it takes it for a warp of its own), so a press there counts where the pointer was.
        const auto released = whole ? drag(d, 1, 1, width - 1, height - 1)
                                    : drag(d, kPageX - 10, kPageY - 10, kPageX + kPageWidth + 10,
                                           kPageY + page.height() + 10);
        const bool seen = waitForBoxesOnScreen(d, page, pageBand, 120s);
        const auto seenAt = Clock::now();
        if (!seen || !run.waitForCount("popup(s) on screen", shown + 1, 30s)) {
            const std::string log = run.log();
            s.why = "no word boxes after capture " + std::to_string(i + 1) + "; the log ends:\n" +
                    log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
            return s;
        }
        c.seenMs = msBetween(released, seenAt);
        run.waitForCount("Capture road: first lookups", run.count("Capture road: first lookups") + 1, 5s);
        std::this_thread::sleep_for(300ms);
        c.stages = stagesFromLog(run.log(), logAt);
        c.boxes = memoryOf(run.pid());
        // The boxes go with the next hotkey (Escape beside or on them does not reach the
        // program on this bare desktop), and that overlay is given up with Escape: the program
        // is idle again, as after a capture the learner is done with.
        keys(d, {"Control_L", "Alt_L", "x"});
        Capture next;
        if (!waitForOverlay(d, width, Clock::now(), next, 30s)) {
            s.why = "the hotkey did not bring the overlay up to end capture " + std::to_string(i + 1);
            return s;
        }
        keys(d, {"Escape"});
        // The program reads the frozen screen before it hears the key: on a huge screen under load
        // that alone has taken 13 s.
        const auto until = Clock::now() + 60s;
        while ((findTopLevel(d, "Veltoscope popups") != 0 || overlayMapped(d, width)) && Clock::now() < until)
            std::this_thread::sleep_for(5ms);
        if (findTopLevel(d, "Veltoscope popups") != 0 || overlayMapped(d, width)) {
            s.why = "the boxes or the overlay stayed after capture " + std::to_string(i + 1);
            return s;
        }
        const std::size_t letGo = run.count("what a large capture left held let go");
        std::this_thread::sleep_for(2s);
        c.closed = memoryOf(run.pid());
        // With no capture coming, the program lets go what a capture this large left held.
        if (whole && run.waitForCount("what a large capture left held let go", letGo + 1, 60s)) {
            std::this_thread::sleep_for(300ms);
            c.readingStopped = memoryOf(run.pid());
        }
        // Where the memory held after the whole screen lies, mapping by mapping.
        if (whole && !keepLogAs.empty())
            std::ofstream(fs::path(keepLogAs).replace_extension(".smaps"))
                << readFile("/proc/" + std::to_string(run.pid()) + "/smaps");
        s.captures.push_back(c);
    }
    s.ok = true;
    return s;
}

const char* kindName(Kind kind) { return kind == Kind::WholeScreen ? "whole screen" : "page"; }

// The median over the rounds of one figure of capture `index`; -1 when none was measured.
double medianOf(const std::vector<Session>& sessions, int index, const std::function<double(const Capture&)>& figure) {
    std::vector<double> v;
    for (const Session& s : sessions)
        if (static_cast<int>(s.captures.size()) > index) {
            const double x = figure(s.captures[static_cast<std::size_t>(index)]);
            if (x >= 0) v.push_back(x);
        }
    return v.empty() ? -1 : median(v);
}

double mb(long kb) { return kb < 0 ? -1 : kb / 1024.0; }

void printFigure(double value, const char* format = "%10.0f") {
    if (value < 0) std::printf("%10s", "-");
    else std::printf(format, value);
}

} // namespace

int run(const Arguments& args, const std::string& screen) {
    ::Display* d = openPrivateDisplay(screen + "x24");
    if (d == nullptr) return 0;
    std::printf("screen %dx%d\n", DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
    const TextWall wall(d, std::max(12, DisplayHeight(d, DefaultScreen(d)) / 200));
    const Page page(d, 3);
    std::map<std::string, std::vector<Session>> sessions;
    for (int r = 0; r < args.rounds; ++r)
        for (const Program& program : args.programs) {
            const fs::path keepLogAs = keptLog(args, program.label + "-" + std::to_string(r + 1));
            Session s = runSession(program, args.database, d, page, keepLogAs);
            std::printf("round %d, %s: %s\n", r + 1, program.label.c_str(), s.ok ? "done" : s.why.c_str());
            std::fflush(stdout);
            sessions[program.label].push_back(std::move(s));
        }

    std::printf("\nMedians over %d round(s). Times in ms: hotkey to the overlay mapped and seen, the program's\n"
                "and the X server's CPU time meanwhile, release to the boxes seen, and the program's own stages.\n"
                "Resident memory in MB while the overlay shows, with the boxes up, and 2 s after they were gone\n"
                "(and its anonymous part).\n",
                args.rounds);
    for (const Program& program : args.programs) {
        const std::vector<Session>& all = sessions[program.label];
        std::vector<double> idle, idleAnon;
        for (const Session& s : all)
            if (s.idle.rss > 0) {
                idle.push_back(mb(s.idle.rss));
                idleAnon.push_back(mb(s.idle.anon));
            }
        std::printf("\n%s: idle %.0f MB (anonymous %.0f)\n", program.label.c_str(), median(idle), median(idleAnon));
        std::printf("  %-14s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s\n", "capture", "mapped", "shown",
                    "cpu", "X cpu", "boxes",
                    "grab", "convert", "detect", "recognise", "overlay", "boxes", "closed", "cl. anon");
        for (int i = 0; i < kCaptureCount; ++i) {
            std::printf("  %d %-12s", i + 1, kindName(kCaptures[i]));
            printFigure(medianOf(all, i, [](const Capture& c) { return c.mappedMs; }));
            printFigure(medianOf(all, i, [](const Capture& c) { return c.shownMs; }));
            printFigure(medianOf(all, i, [](const Capture& c) { return c.cpuToShownMs; }));
            printFigure(medianOf(all, i, [](const Capture& c) { return c.serverToShownMs; }));
            printFigure(medianOf(all, i, [](const Capture& c) { return c.seenMs; }));
            for (const char* stage : {"grab", "conversion", "engine: detection", "engine: recognition"})
                printFigure(medianOf(all, i, [stage](const Capture& c) {
                                const auto it = c.stages.find(stage);
                                return it == c.stages.end() ? -1.0 : it->second;
                            }),
                            "%10.1f");
            printFigure(medianOf(all, i, [](const Capture& c) { return mb(c.overlay.rss); }));
            printFigure(medianOf(all, i, [](const Capture& c) { return mb(c.boxes.rss); }));
            printFigure(medianOf(all, i, [](const Capture& c) { return mb(c.closed.rss); }));
            printFigure(medianOf(all, i, [](const Capture& c) { return mb(c.closed.anon); }));
            std::printf("\n");
        }
        for (int i = 0; i < kCaptureCount; ++i) {
            if (kCaptures[i] != Kind::WholeScreen) continue;
            const double rss = medianOf(all, i, [](const Capture& c) { return mb(c.readingStopped.rss); });
            const double anon = medianOf(all, i, [](const Capture& c) { return mb(c.readingStopped.anon); });
            if (rss < 0)
                std::printf("  capture %d: what it left held was not let go within a minute\n", i + 1);
            else
                std::printf("  capture %d, once no capture came for a while: %.0f MB (anonymous %.0f)\n", i + 1, rss,
                            anon);
        }
        std::printf("  shared memory (MB) while the overlay shows / boxes up / closed, by capture:");
        for (int i = 0; i < kCaptureCount; ++i)
            std::printf(" %.0f/%.0f/%.0f", medianOf(all, i, [](const Capture& c) { return mb(c.overlay.shmem); }),
                        medianOf(all, i, [](const Capture& c) { return mb(c.boxes.shmem); }),
                        medianOf(all, i, [](const Capture& c) { return mb(c.closed.shmem); }));
        std::printf("\n");
    }
    XCloseDisplay(d);
    return 0;
}

} // namespace HugeScreenBench
