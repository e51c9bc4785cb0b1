// A screen left alone is not drawn again while nothing it shows changes, and is drawn again as
// soon as the user does something over it. The program says in its log when its main window
// stops being drawn ("Redraw: still after N frame(s)") and when it is drawn again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Before the X11 headers, whose macros (Success, None, Status) clash with these.
#include "support/anki_connect_server.h"

#include "on_private_display.h"
#include "program_helpers.h"
#include "work_area_helpers.h"

// Last: X11's macros clash with the names above.
#include <X11/Xlib.h>

namespace {
using namespace ShellTest;

class Redraw : public OnPrivateDisplay {};

constexpr const char* kStill = "Redraw: still after ";
constexpr const char* kAgain = "Redraw: main window drawn again";

// The frame count of the last "still" line, or -1 when the window has been drawn since.
long framesWhenStill(const std::string& log) {
    const auto still = log.rfind(kStill);
    if (still == std::string::npos) return -1;
    const auto again = log.rfind(kAgain);
    if (again != std::string::npos && again > still) return -1;
    return std::stol(log.substr(still + std::char_traits<char>::length(kStill)));
}

struct Item {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found = false;
};

// Waits until the main window, drawn since `from` in the log, has stayed still for a span of
// time in which nothing was drawn; the frame count it rests at, or -1 when it never rests.
long restingFrames(const Sandbox& box, std::size_t from, std::chrono::seconds limit) {
    long still = -1;
    const bool rested = waitUntil(
        [&] {
            const long before = framesWhenStill(box.log().substr(from));
            if (before < 0) return false;
            std::this_thread::sleep_for(3s);
            still = framesWhenStill(box.log().substr(from));
            return still == before;
        },
        limit);
    return rested ? still : -1;
}

Item lastItem(const std::string& log, int id) {
    const std::regex line("Menu window: item " + std::to_string(id) + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    Item item;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        item = {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), true};
    return item;
}

TEST_F(Redraw, AMenuLeftAloneIsNotDrawnUntilThePointerComesOverIt) {
    Sandbox box;
    Desktop desktop;
    box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened")) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    // The pointer away from the menu (the screen's middle, where the server puts it, is over
    // an entry), so that coming over the entry below is a change.
    desktop.move(5, 5);

    // The start-up settles (the engine loads, the menu takes its size); then the window stays
    // still. The check itself is a span of time in which nothing may be drawn.
    const long still = restingFrames(box, 0, 90s);
    ASSERT_GE(still, 0) << box.log();
    EXPECT_GT(still, 0);

    // The pointer over an item lights it: the window is drawn again, and then rests again.
    const Item item = lastItem(box.log(), 2);
    ASSERT_TRUE(item.found) << box.log();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(desktop.geometry(w, x, y, width, height));
    const std::size_t from = box.log().size();
    desktop.move(x + (item.x0 + item.x1) / 2, y + (item.y0 + item.y1) / 2);
    ASSERT_TRUE(waitUntil([&] { return box.log().find(kAgain, from) != std::string::npos; })) << box.log().substr(from);
    long after = -1;
    ASSERT_TRUE(waitUntil([&] { return (after = framesWhenStill(box.log().substr(from))) >= 0; }))
        << box.log().substr(from);
    EXPECT_GT(after, still);
}

// The pointer leaves an entry and comes back to the very pixel it left: the window system then
// reports no new place for it, and the entry must light all the same (it stayed dark while the
// program held the place it had looked the pointer up at outside the window).
TEST_F(Redraw, AnEntryLightsWhenThePointerComesBackToThePlaceItLeft) {
    Sandbox box;
    Desktop desktop;
    box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened")) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    desktop.move(5, 5);
    ASSERT_GE(restingFrames(box, 0, 90s), 0) << box.log();

    const Item item = lastItem(box.log(), 2);
    ASSERT_TRUE(item.found) << box.log();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(desktop.geometry(w, x, y, width, height));
    const int cx = x + (item.x0 + item.x1) / 2, cy = y + (item.y0 + item.y1) / 2;
    // Over the entry, away, and back to the same pixel: each lights or darkens the entry.
    for (const auto& [px, py] : {std::pair{cx, cy}, std::pair{5, 5}, std::pair{cx, cy}}) {
        SCOPED_TRACE(testing::Message() << "pointer at " << px << "," << py);
        const std::size_t from = box.log().size();
        desktop.move(px, py);
        ASSERT_TRUE(waitUntil([&] { return box.log().find(kAgain, from) != std::string::npos; }))
            << box.log().substr(from);
        ASSERT_GE(restingFrames(box, from, 60s), 0) << box.log().substr(from);
    }
}

// A screen with a text field taking the keys: its caret blinks for a while after the last key,
// each flip drawn, and then stays lit; the screen comes to rest, and a key typed is drawn at once.
// The screens' window dressing (size limits, opacity, title) restated on every pass came back as
// events that woke the loop, so they never rested before.
struct TypingScreen {
    const char* name;
    const char* hotkey;
    const char* opened;
};

void PrintTo(const TypingScreen& screen, std::ostream* out) { *out << screen.name; }

class RedrawTyping : public Redraw, public ::testing::WithParamInterface<TypingScreen> {};

TEST_P(RedrawTyping, AScreenWithATextFieldRestsOnceTheCaretStopsAndDrawsTheNextKey) {
    const TypingScreen screen = GetParam();
    Sandbox box;
    Desktop desktop;
    box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready")) << box.log();
    desktop.keys({"Control_L", "Alt_L", screen.hotkey});
    ASSERT_TRUE(box.waitForLog(screen.opened)) << box.log();
    const std::size_t opened = box.log().find(screen.opened);

    long still = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const long before = framesWhenStill(box.log().substr(opened));
            if (before < 0) return false;
            std::this_thread::sleep_for(3s);
            still = framesWhenStill(box.log().substr(opened));
            return still == before;
        },
        60s))
        << box.log().substr(opened);

    const std::size_t from = box.log().size();
    desktop.keys({"a"});
    ASSERT_TRUE(waitUntil([&] { return box.log().find(kAgain, from) != std::string::npos; })) << box.log().substr(from);
}

struct Part {
    int width = 0, height = 0;
};

// The parts of the window drawn on their own, from "drawn again (...), a part of WxH at X,Y".
std::vector<Part> partsDrawn(const std::string& log) {
    const std::regex line(std::string(kAgain) + " \\(\\d+ frame\\(s\\) so far\\), a part of (\\d+)x(\\d+) at");
    std::vector<Part> parts;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        parts.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return parts;
}

// Each flip of the caret's blink draws and shows the few pixels of the caret, not the screen;
// what the flips leave on the screen is what the whole frame shows when the window is drawn anew.
TEST_P(RedrawTyping, EachFlipOfTheCaretDrawsTheCaretAloneAndTheScreenStaysWhole) {
    const TypingScreen screen = GetParam();
    Sandbox box;
    Desktop desktop;
    box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready")) << box.log();
    desktop.move(5, 5);
    desktop.keys({"Control_L", "Alt_L", screen.hotkey});
    ASSERT_TRUE(box.waitForLog(screen.opened)) << box.log();
    const std::size_t opened = box.log().find(screen.opened);
    Window w = 0;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    // A key typed starts the blink afresh.
    desktop.keys({"a"});

    ASSERT_TRUE(waitUntil([&] { return partsDrawn(box.log().substr(opened)).size() >= 2; }, 60s))
        << box.log().substr(opened);
    ASSERT_GE(restingFrames(box, opened, 60s), 0) << box.log().substr(opened);
    ASSERT_TRUE(desktop.geometry(w, x, y, width, height));
    for (const Part& part : partsDrawn(box.log().substr(opened))) {
        SCOPED_TRACE(testing::Message() << "a part of " << part.width << "x" << part.height << " in " << width << "x" << height);
        EXPECT_LT(part.width * 20, width);
        EXPECT_LT(part.height * 5, height);
    }
    const Desktop::Shot inParts = desktop.screenshot(x, y, width, height);

    // The window's pixels are lost (an expose): it is drawn whole, and comes out the same.
    const std::size_t from = box.log().size();
    XClearArea(desktop.display(), w, 0, 0, 0, 0, True);
    XFlush(desktop.display());
    ASSERT_TRUE(waitUntil([&] { return box.log().find(kAgain, from) != std::string::npos; })) << box.log().substr(from);
    ASSERT_GE(restingFrames(box, from, 60s), 0) << box.log().substr(from);
    EXPECT_TRUE(partsDrawn(box.log().substr(from)).empty()) << box.log().substr(from);
    const Desktop::Shot whole = desktop.screenshot(x, y, width, height);
    ASSERT_EQ(inParts.rgb.size(), whole.rgb.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < whole.rgb.size(); i += 3)
        if (inParts.rgb[i] != whole.rgb[i] || inParts.rgb[i + 1] != whole.rgb[i + 1] || inParts.rgb[i + 2] != whole.rgb[i + 2])
            ++differ;
    EXPECT_EQ(differ, 0u) << "pixels that the parts left otherwise than the whole frame draws them";
}

INSTANTIATE_TEST_SUITE_P(Screens, RedrawTyping,
                         ::testing::Values(TypingScreen{"Dictionary", "s", "Dictionary: screen opened"},
                                           TypingScreen{"Grammar", "g", "Grammar: screen opened"}),
                         [](const ::testing::TestParamInfo<TypingScreen>& info) { return std::string(info.param.name); });

// Under a window manager that answers a window's requests with events of its own (openbox
// answers a focus request so), the deck browser left alone rests like any screen: asking for
// the keyboard on every pass brought the answer that woke the loop for the next, and it passed
// on and on (without drawing a frame, at several per cent of a core), and it took the keyboard
// back from any window the learner went to. The pointer rests away from the window, or on its
// list of decks.
struct RestingPlace {
    const char* name;
    bool onDecks;
};

void PrintTo(const RestingPlace& place, std::ostream* out) { *out << place.name; }

// What passes between the program's window `w` and the window manager over a span, as seen by
// another client watching the root window and `w`: requests sent to the root (a focus, a raise,
// a state change), properties set on either window, `w` moved, sized, restacked or focused.
std::vector<std::string> windowManagerTraffic(Window w, std::chrono::seconds span) {
    ::Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return {"no display"};
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask | PropertyChangeMask);
    XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask | FocusChangeMask);
    XSync(d, False);
    const auto atomName = [d](Atom a) {
        char* name = XGetAtomName(d, a);
        std::string out = name ? name : "?";
        if (name) XFree(name);
        return out;
    };
    std::vector<std::string> seen;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
            case ClientMessage: seen.push_back("request " + atomName(e.xclient.message_type)); break;
            case PropertyNotify:
                seen.push_back(std::string(e.xproperty.window == root ? "root" : "window") + " property " +
                               atomName(e.xproperty.atom));
                break;
            case ConfigureNotify: seen.push_back("configure"); break;
            case FocusIn: seen.push_back("focus in"); break;
            case FocusOut: seen.push_back("focus out"); break;
            default: seen.push_back("event " + std::to_string(e.type)); break;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    XCloseDisplay(d);
    return seen;
}

class RedrawUnderOpenbox : public Redraw, public ::testing::WithParamInterface<RestingPlace> {
protected:
    void SetUp() override {
        Redraw::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
        m_desktop = std::make_unique<Desktop>();
        ::Display* d = m_desktop->display();
        m_windowManager = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(waitUntil([&] { return cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", 0) > 0; }))
            << "openbox did not start";
    }
    void TearDown() override {
        m_windowManager.reset();
        m_desktop.reset();
    }

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Background> m_windowManager;
};

TEST_P(RedrawUnderOpenbox, TheDeckBrowserLeftAloneRestsAndLeavesTheKeyboardToAnotherWindow) {
    const RestingPlace place = GetParam();
    TestSupport::AnkiConnectServer anki;
    for (const char* deck : {"Default", "Kanji", "Verbs"}) anki.addDeck(deck);
    Sandbox box;
    box.writeConfig("log_level: debug\nanki:\n  connect:\n    url: \"" + anki.url() + "\"\n");
    Desktop& desktop = *m_desktop;
    box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened")) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    Spot item;
    int x = 0, y = 0;
    ASSERT_TRUE(waitUntil([&] { return settledMenuItem(box, desktop, w, 5, item, x, y); })) << box.log();
    const std::size_t from = box.log().size();
    desktop.click(x + item.cx(), y + item.cy());
    ASSERT_TRUE(box.waitForLog("Anki Deck Browser clicked")) << box.log().substr(from);
    // The decks are listed: the browser has what it shows once it stands at its size.
    const std::regex row("Deck browser: deck \"Verbs\" at (\\d+),(\\d+) to (\\d+),(\\d+)");
    std::smatch m;
    std::string log;
    ASSERT_TRUE(waitUntil([&] { return std::regex_search(log = box.log().substr(from), m, row); })) << box.log().substr(from);
    int width = 0, height = 0;
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(w, x, y, width, height) && width == 760 && height == 820; }))
        << width << "x" << height;
    if (place.onDecks)
        desktop.move(x + (std::stoi(m[1]) + std::stoi(m[3])) / 2, y + (std::stoi(m[2]) + std::stoi(m[4])) / 2);
    else
        desktop.move(5, 5);

    const long still = restingFrames(box, from, 60s);
    ASSERT_GE(still, 0) << box.log().substr(from);

    // At rest it asks the window manager for nothing: no request to the root window (a focus,
    // a raise, a state), nothing set on its window, no move or size; each would be answered.
    const std::vector<std::string> asked = windowManagerTraffic(w, 5s);
    EXPECT_TRUE(asked.empty()) << asked.size() << " event(s), the first: " << asked.front();
    EXPECT_EQ(framesWhenStill(box.log().substr(from)), still) << box.log().substr(from);

    // The learner goes to another window: it keeps the keyboard, the browser takes it not back.
    ::Display* d = desktop.display();
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 100, 400, 300, 0, 0, 0xffffff);
    XStoreName(d, other, "Another window");
    XSelectInput(d, other, ButtonPressMask);
    XMapRaised(d, other);
    XSync(d, False);
    const auto active = [&] { return cardinal(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", 0); };
    ASSERT_TRUE(waitUntil([&] { return cardinal(d, other, "_NET_FRAME_EXTENTS", 2) > 0; }))
        << "openbox did not frame the other window";
    int ox = 0, oy = 0, ow = 0, oh = 0;
    ASSERT_TRUE(desktop.geometry(other, ox, oy, ow, oh));
    ASSERT_TRUE(waitUntil([&] {
        desktop.click(ox + ow / 2, oy + oh / 2);
        return waitUntil([&] { return active() == static_cast<long>(other); }, 1s);
    })) << "the other window was not given the keyboard";
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(active(), static_cast<long>(other)) << "the window now active: " << active() << ", the browser's: " << w;
    XDestroyWindow(d, other);
    XSync(d, False);
}

INSTANTIATE_TEST_SUITE_P(Pointer, RedrawUnderOpenbox,
                         ::testing::Values(RestingPlace{"AwayFromTheWindow", false}, RestingPlace{"OnTheDecks", true}),
                         [](const ::testing::TestParamInfo<RestingPlace>& info) { return std::string(info.param.name); });

} // namespace
