// What velto_app costs while it only shows something: its CPU share (user + system time of all
// its threads, of one core) over a span with each screen left open and untouched: the in-window
// menu, settings, the deck browser, the dictionary and grammar screens, nothing shown, word boxes
// over a page, the word card on each of its pages, Watch over a zone that does not change with
// its reading strip, and the guided tour; the dictionary, the grammar screen, the card and the
// strip with the pointer resting off them and on them. Under a
// private Xvfb, with a window manager when one is named; the X server's own time is not counted.
//
//   bench_idle [--rounds N] [--seconds S] [--logs DIR] [--window-manager PROGRAM] --database DIR
//              label=path/to/velto_app[,NAME=value...] ...
//
// The programs run in turns, round after round, and the figures are medians, so that the noise
// of a shared machine falls on all of them alike.
#include <functional>
#include <map>
#include <regex>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/bench_help.h"
#include "../support/app_session.h"

using namespace AppBench;

namespace {

// The last "<prefix> at x0,y0 to x1,y1" of the log after `from`, as its centre.
bool centreOf(const std::string& log, const std::string& prefix, std::size_t from, int& x, int& y) {
    const std::regex line(prefix + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    bool found = false;
    const std::string tail = log.substr(std::min(from, log.size()));
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), line); it != std::sregex_iterator(); ++it) {
        x = (std::stoi((*it)[1]) + std::stoi((*it)[3])) / 2;
        y = (std::stoi((*it)[2]) + std::stoi((*it)[4])) / 2;
        found = true;
    }
    return found;
}


// Clicks a menu item (window coordinates in the log) of the main window.
bool clickMenuItem(::Display* d, const Run& run, int id, std::size_t from) {
    int x = 0, y = 0;
    Window w = 0;
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
        w = findTopLevel(d, "Veltoscope");
        if (w != 0 && centreOf(run.log(), "Menu window: item " + std::to_string(id), from, x, y)) break;
        std::this_thread::sleep_for(50ms);
    }
    if (w == 0) return false;
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    click(d, rx, ry);
    return true;
}

struct Screen {
    const char* name;
    // Opens the screen; false when it did not open.
    std::function<bool(Run&, ::Display*)> open;
    // Where the pointer rests while the screen is measured: on the window of that name (its
    // controls and their tooltips there), or in a corner of the screen when none; at this share
    // of the window's width and height (its middle unless said).
    const char* pointerOn = nullptr;
    float atX = 0.5f, atY = 0.5f;
};

constexpr const char* kCard = "Word lookup - Veltoscope";
constexpr const char* kMain = "Veltoscope";

// A place on the window named `name` (inside the frame a window manager put around it): at
// shares `atX` and `atY` of its client's width and height.
bool placeOn(::Display* d, const char* name, float atX, float atY, int& x, int& y) {
    const Window w = findTopLevel(d, name);
    XWindowAttributes a{};
    if (w == 0 || XGetWindowAttributes(d, w, &a) == 0) return false;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), static_cast<int>(atX * static_cast<float>(a.width)),
                          static_cast<int>(atY * static_cast<float>(a.height)), &x, &y, &child);
    return true;
}

// Clicks the card's tab (its place in the window from the log) and waits until the page is shown.
bool clickCardTab(::Display* d, const Run& run, const char* tab) {
    int x = 0, y = 0;
    const Window w = findTopLevel(d, kCard);
    if (w == 0 || !centreOf(run.log(), std::string("Word card: tab.") + tab, 0, x, y)) return false;
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    click(d, rx, ry);
    std::this_thread::sleep_for(1s);
    return true;
}

using Shares = std::vector<std::pair<std::string, double>>; // screen, CPU share in percent, in turn

Shares runSession(const Program& program, const fs::path& database, ::Display* d, const Page& page, int seconds,
                  const fs::path& keepLogAs, std::string& why) {
    Shares shares;
    Run run(program.path, database);
    if (!keepLogAs.empty()) run.keepLogAs(keepLogAs);
    run.start(program.env);
    if (!run.waitForCount("Entering main loop...", 1, 60s) || !run.waitForCount("OCRManager: engine ready", 1, 120s)) {
        why = "the program did not become ready";
        return shares;
    }
    std::this_thread::sleep_for(5s);
    const int parkX = 5, parkY = DisplayHeight(d, DefaultScreen(d)) - 5;

    const std::vector<Screen> screens = {
        {"menu", [](Run& r, ::Display*) { return r.waitForCount("Menu window opened", 1, 10s); }},
        {"settings",
         [](Run& r, ::Display* x) {
             return clickMenuItem(x, r, 2, 0) && r.waitForCount("Settings clicked", 1, 10s);
         }},
        {"deck browser",
         [](Run& r, ::Display* x) {
             const std::size_t from = r.log().size();
             r.tell({"--menu"});
             return clickMenuItem(x, r, 5, from) && r.waitForCount("Anki Deck Browser clicked", 1, 10s);
         }},
        {"dictionary",
         [](Run& r, ::Display* x) {
             keys(x, {"Control_L", "Alt_L", "s"});
             return r.waitForCount("Dictionary: screen opened", 1, 10s);
         }},
        {"dictionary, pointer on it", [](Run&, ::Display*) { return true; }, kMain},
        {"grammar",
         [](Run& r, ::Display* x) {
             keys(x, {"Control_L", "Alt_L", "g"});
             return r.waitForCount("Grammar: screen opened", 1, 10s);
         }},
        {"grammar, pointer on it", [](Run&, ::Display*) { return true; }, kMain},
        {"nothing shown",
         [](Run&, ::Display* x) {
             keys(x, {"Escape"});
             return true;
         }},
        {"word boxes",
         [&page](Run& r, ::Display* x) {
             page.raise();
             const std::size_t requested = r.count("OCR requested"), shown = r.count("popup(s) on screen");
             keys(x, {"Control_L", "Alt_L", "x"});
             if (!r.waitForCount("OCR requested", requested + 1, 10s) || !waitForCaptureOverlay(x, 20s)) return false;
             std::this_thread::sleep_for(300ms);
             drag(x, kPageX - 10, kPageY - 10, kPageX + kPageWidth + 10, kPageY + page.height() + 10);
             return r.waitForCount("popup(s) on screen", shown + 1, 30s);
         }},
        {"word card",
         [](Run& r, ::Display* x) {
             int cx = 0, cy = 0;
             if (!centreOf(r.log(), "Popup\\[0\\]: word '[^']*'", 0, cx, cy)) return false;
             const std::size_t before = r.count("Card '");
             click(x, cx, cy);
             return r.waitForCount("Card '", before + 1, 20s);
         }},
        {"word card, pointer on it", [](Run&, ::Display*) { return true; }, kCard},
        {"card's kanji page", [](Run& r, ::Display* x) { return clickCardTab(x, r, "kanji"); }},
        {"kanji page, pointer on it", [](Run&, ::Display*) { return true; }, kCard},
        {"card's examples page", [](Run& r, ::Display* x) { return clickCardTab(x, r, "examples"); }},
        {"examples page, pointer on it", [](Run&, ::Display*) { return true; }, kCard},
        {"Watch, zone unchanged",
         [&page](Run& r, ::Display* x) {
             keys(x, {"Escape"});
             std::this_thread::sleep_for(200ms);
             keys(x, {"Escape"});
             std::this_thread::sleep_for(200ms);
             page.raise();
             keys(x, {"Control_L", "Alt_L", "w"});
             if (!r.waitForCount("Watch mode requested", 1, 10s)) return false;
             std::this_thread::sleep_for(500ms);
             drag(x, kPageX - 10, kPageY - 10, kPageX + kPageWidth + 10, kPageY + page.height() + 10);
             return r.waitForCount("Watch zone armed", 1, 10s) && r.waitForCount("Strip: window", 1, 60s);
         }},
        // At the strip's far end, past its words: a word under the pointer would open its card.
        {"Watch, pointer on its strip", [](Run&, ::Display*) { return true; }, kMain, 0.99f, 0.5f},
        {"tour",
         [](Run& r, ::Display* x) {
             keys(x, {"Control_L", "Alt_L", "w"});
             std::this_thread::sleep_for(1s);
             const std::size_t from = r.log().size();
             r.tell({"--menu"});
             return clickMenuItem(x, r, 11, from) && r.waitForCount(" chapter, step ", 1, 20s);
         }},
    };
    for (const Screen& screen : screens) {
        if (!screen.open(run, d)) {
            why = std::string("the screen '") + screen.name + "' did not open";
            return shares;
        }
        int restX = parkX, restY = parkY;
        if (screen.pointerOn != nullptr && !placeOn(d, screen.pointerOn, screen.atX, screen.atY, restX, restY)) {
            why = std::string("no window '") + screen.pointerOn + "' to rest the pointer on";
            return shares;
        }
        move(d, restX, restY);
        // What the opening started (a search, the card's examples, the first recognition) ends.
        std::this_thread::sleep_for(3s);
        const double before = cpuSeconds(run.pid());
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        shares.emplace_back(screen.name, 100.0 * (cpuSeconds(run.pid()) - before) / seconds);
    }
    return shares;
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_idle [--rounds N] [--seconds S] [--logs DIR] [--window-manager PROGRAM] --database DIR\n"
    "                  LABEL=VELTO_APP[,NAME=value...] ...\n"
    "  The CPU share of velto_app (of one core) with each screen left alone for S seconds (menu,\n"
    "  settings, decks, dictionary, grammar, nothing shown, word boxes, the word card's pages, Watch\n"
    "  with its strip, the tour; the dictionary, grammar, card and strip with the pointer off and on\n"
    "  them), under a private Xvfb; several programs in turns, medians over the rounds.\n"
    "  --rounds N      rounds (3)\n"
    "  --seconds S     span per screen (20)\n"
    "  --logs DIR      keep each run's log as DIR/idle-LABEL-ROUND.txt\n"
    "  --window-manager PROGRAM  runs PROGRAM (e.g. openbox) on the private display first\n"
    "  --database DIR  a folder holding corpus.db3 (and what is stored beside it), e.g. build/bin/db\n"
    "  LABEL=PATH      a velto_app to measure; NAME=value after it adds to its environment\n";

int main(int argc, char** argv) {
    Arguments args;
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    if (!readArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ::Display* d = openPrivateDisplay();
    if (d == nullptr) return 0;
    std::string windowManager;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--window-manager") windowManager = argv[i + 1];
    pid_t managerPid = -1;
    if (!windowManager.empty()) {
        managerPid = fork();
        if (managerPid == 0) {
            execlp(windowManager.c_str(), windowManager.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(2s);
        std::printf("window manager: %s\n", windowManager.c_str());
    }
    const Page page(d, 3);

    std::map<std::string, std::vector<Shares>> sessions;
    std::vector<std::string> order;
    for (int r = 0; r < args.rounds; ++r)
        for (const Program& program : args.programs) {
            const fs::path keepLogAs = keptLog(args, "idle-" + program.label + "-" + std::to_string(r + 1));
            std::string failed;
            Shares shares = runSession(program, args.database, d, page, args.seconds, keepLogAs, failed);
            std::printf("round %d, %s: %s\n", r + 1, program.label.c_str(), failed.empty() ? "done" : failed.c_str());
            std::fflush(stdout);
            for (const auto& [screen, share] : shares)
                if (std::find(order.begin(), order.end(), screen) == order.end()) order.push_back(screen);
            sessions[program.label].push_back(std::move(shares));
        }

    std::printf("\nCPU share of one core over %d s, screen left alone (medians over %d round(s), %%)\n", args.seconds, args.rounds);
    std::printf("  %-26s", "");
    for (const Program& program : args.programs) std::printf("%14s", program.label.c_str());
    std::printf("\n");
    for (const std::string& screen : order) {
        std::printf("  %-26s", screen.c_str());
        for (const Program& program : args.programs) {
            std::vector<double> v;
            for (const Shares& s : sessions[program.label])
                for (const auto& [name, share] : s)
                    if (name == screen) v.push_back(share);
            if (v.empty()) std::printf("%14s", "-");
            else std::printf("%14.1f", median(v));
        }
        std::printf("\n");
    }
    XCloseDisplay(d);
    if (managerPid > 0) {
        kill(managerPid, SIGTERM);
        waitpid(managerPid, nullptr, 0);
    }
    return 0;
}
