// A desktop without a compositing manager, as a plain window manager gives it (the private X
// server runs none): there a window cannot be see-through. The capture overlay shows the screen
// as the hotkey found it, with the selection drawn on it, and the word-box window is cut down to
// its boxes, so that the page shows beside and between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bare_window_manager_helpers.h"
#include "late_window_helpers.h"
#include "on_private_display.h"
#include "program_helpers.h"

#include <poll.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
using namespace ShellTest;

class NoCompositor : public OnPrivateDisplay {};

int brightness(const Desktop::Shot& shot, int x, int y) {
    int r = 0, g = 0, b = 0;
    shot.pixel(x, y, r, g, b);
    return (r + g + b) / 3;
}

bool samePixel(const Desktop::Shot& a, const Desktop::Shot& b, int x, int y) {
    int r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
    a.pixel(x, y, r0, g0, b0);
    b.pixel(x, y, r1, g1, b1);
    return std::abs(r0 - r1) <= 2 && std::abs(g0 - g1) <= 2 && std::abs(b0 - b1) <= 2;
}

// The page seen through the overlay's shade: ink stays dark, paper is dimmed but far from black.
bool shadedPage(const Desktop::Shot& page, const Desktop::Shot& now, int x0, int x1) {
    int ink = 0, paper = 0, wrong = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const int was = brightness(page, x, y), is = brightness(now, x, y);
            if (was < 60) {
                ++ink;
                if (is > 60) ++wrong;
            } else if (was > 200) {
                ++paper;
                if (is < 120 || is > was - 20) ++wrong;
            }
        }
    return ink > 100 && paper > 1000 && wrong < (ink + paper) / 100;
}

bool greenAround(const Desktop::Shot& shot, int x, int y) {
    for (int dx = -3; dx <= 3; ++dx) {
        int r = 0, g = 0, b = 0;
        shot.pixel(x + dx, y, r, g, b);
        if (g > 200 && r < 60 && b < 60) return true;
    }
    return false;
}

TEST_F(NoCompositor, CaptureOverlayShowsTheScreenWithTheSelection) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop.screenshot(100, 100, 700, 160);
        return brightness(before, 5, 5) > 200;
    }));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    ASSERT_TRUE(box.waitForLog("showing the screen as grabbed")) << box.log();
    // Under the overlay the page is still there, shaded: the learner sees what to select. (The
    // right of the page lies under the program's own menu, which is on the screen too.)
    Desktop::Shot shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = desktop.screenshot(100, 100, 700, 160);
        return shadedPage(before, shot, 0, 400);
    })) << "the overlay hid the page";
    shot.savePpm(box.root() + "/overlay.ppm");

    // While the button is held the selection shows: a green frame, the page unshaded inside it.
    desktop.press(80, 80);
    desktop.move(200, 150);
    desktop.move(300, 200);
    const bool selectionShown = waitUntil([&] {
        shot = desktop.screenshot(100, 100, 700, 160);
        const Desktop::Shot edge = desktop.screenshot(70, 150, 240, 1);
        if (!greenAround(edge, 10, 0) || !greenAround(edge, 230, 0)) return false;
        for (int y = 10; y < 90; y += 4)
            for (int x = 10; x < 190; x += 3)
                if (!samePixel(before, shot, x, y)) return false;
        return shadedPage(before, shot, 220, 400);
    });
    shot.savePpm(box.root() + "/selection.ppm");
    desktop.release();
    EXPECT_TRUE(selectionShown) << "the selection was not drawn over the page";

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The window of the overlay as soon as it covers the screen (0 when none did within the limit),
// heard of on a connection that listens to the root's children as they are mapped and sized: a
// look at the screen made at once comes before the program could draw a frame of its own.
Window overlayAsMapped(::Display* d, std::chrono::milliseconds limit) {
    const int screen = DisplayWidth(d, DefaultScreen(d));
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        while (XPending(d) > 0) {
            XEvent event{};
            XNextEvent(d, &event);
            if (event.type != MapNotify && event.type != ConfigureNotify) continue;
            const Window w = event.type == MapNotify ? event.xmap.window : event.xconfigure.window;
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable &&
                attributes.width > screen - 120)
                return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// The overlay shows the screen as the hotkey found it, shaded, from the moment it is mapped: the
// X server paints it, before the program has drawn any frame of the overlay (on a huge screen
// that frame comes seconds later), not the live screen left as it was or a black window. A part
// of the overlay that another window uncovers shows it too, at once.
TEST_F(NoCompositor, TheOverlayShowsTheScreenShadedBeforeItsFirstFrame) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop.screenshot(100, 100, 700, 160);
        return brightness(before, 5, 5) > 200;
    }));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();

    ::Display* listener = XOpenDisplay(DisplayString(desktop.display()));
    ASSERT_NE(listener, nullptr);
    XSelectInput(listener, DefaultRootWindow(listener), SubstructureNotifyMask);
    XSync(listener, False);
    desktop.keys({"Control_L", "Alt_L", "x"});
    const Window overlay = overlayAsMapped(listener, std::chrono::seconds(30));
    Desktop::Shot shot = desktop.screenshot(100, 100, 700, 160);
    XCloseDisplay(listener);
    ASSERT_NE(overlay, 0u) << "the capture overlay did not cover the screen\n" << box.log();
    shot.savePpm(box.root() + "/as-mapped.ppm");
    // (The right of the page lies under the program's own menu, which is on the screen too.)
    EXPECT_TRUE(shadedPage(before, shot, 0, 400)) << "the overlay was mapped showing something else";

    ASSERT_TRUE(box.waitForLog("showing the screen as grabbed")) << box.log();
    // A window of another program passes over the overlay: where it was, the shaded screen
    // shows again as soon as it is gone, drawn by the server.
    ::Display* d = desktop.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF00FFul;
    const Window passing = XCreateWindow(d, DefaultRootWindow(d), 100, 100, 400, 160, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, passing);
    XSync(d, False);
    XUnmapWindow(d, passing);
    XSync(d, False);
    shot = desktop.screenshot(100, 100, 700, 160);
    XDestroyWindow(d, passing);
    XSync(d, False);
    shot.savePpm(box.root() + "/uncovered.ppm");
    EXPECT_TRUE(shadedPage(before, shot, 0, 400)) << "the uncovered part did not show the shaded screen";

    desktop.keys({"Escape"});
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Escape pressed as soon as the overlay shows, while the program still reads the picture and has
// drawn no frame of the overlay, reaches it and gives the capture up: after a capture whose word
// boxes let the pointer through the main window, and with the pointer beside the overlay.
TEST_F(NoCompositor, EscapeAsSoonAsTheOverlayShowsGivesTheCaptureUp) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 810, 270));

    ::Display* listener = XOpenDisplay(DisplayString(desktop.display()));
    ASSERT_NE(listener, nullptr);
    XSelectInput(listener, DefaultRootWindow(listener), SubstructureNotifyMask);
    XSync(listener, False);
    // The pointer on the screen's last pixel, which the overlay leaves uncovered: the keys go to
    // the overlay all the same.
    ::Display* d = desktop.display();
    desktop.move(DisplayWidth(d, DefaultScreen(d)) - 1, DisplayHeight(d, DefaultScreen(d)) - 1);
    desktop.keys({"Control_L", "Alt_L", "x"});
    const Window overlay = overlayAsMapped(listener, std::chrono::seconds(30));
    desktop.keys({"Escape"});
    XCloseDisplay(listener);
    ASSERT_NE(overlay, 0u) << "the capture overlay did not cover the screen\n" << box.log();
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; }))
        << "the overlay stayed after Escape\n" << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A window that repaints late (a web browser does): once the overlay goes, its area stays blank
// for 200 ms. The selection is cut from the screen as the capture found it, so the text is read
// all the same; a grab after the release would have read a blank page.
TEST_F(NoCompositor, ACaptureOverAWindowThatRepaintsLateReadsItsText) {
    Sandbox box;
    Desktop desktop;
    LateTextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(waitUntil([&] {
        const bool painted = page.paints() > 0;
        const Desktop::Shot shot = desktop.screenshot(100, 100, 700, 160);
        int dark = 0;
        for (int y = 0; y < shot.height; y += 2)
            for (int x = 0; x < shot.width; x += 2) dark += brightness(shot, x, y) < 60 ? 1 : 0;
        return painted && dark > 100;
    })) << "the page did not show its text";
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    const int paintsBefore = page.paints();
    desktop.drag(90, 90, 810, 270);
    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;
    EXPECT_NE(log.find("the selection is cut from it"), std::string::npos) << log;
    // The overlay's going uncovered the page, which drew itself again late.
    EXPECT_TRUE(waitUntil([&] { return page.paints() > paintsBefore; })) << "the page was never uncovered";

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Word boxes stand over the page's words when the next capture begins. The page repaints late:
// once the boxes go it is blank for 200 ms. The next capture's frozen screen shows the page as it
// was under the boxes, and its text is read again, not a blank.
TEST_F(NoCompositor, ANewCaptureOverWordBoxesShowsThePageUnderThem) {
    Sandbox box;
    Desktop desktop;
    LateTextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    // The page as it is drawn: read only once its paint is whole (the count comes after it), so
    // that the picture compared with is never one caught between the strips of a paint.
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        const bool painted = page.paints() > 0;
        before = desktop.screenshot(100, 100, 700, 160);
        int dark = 0;
        for (int y = 0; y < before.height; y += 2)
            for (int x = 0; x < before.width; x += 2) dark += brightness(before, x, y) < 60 ? 1 : 0;
        return painted && dark > 100;
    })) << "the page did not show its text";
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();
    const int paintsBefore = page.paints();
    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 810, 270));
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; })) << box.log();
    // The page drew itself again once the overlay went, and the boxes cover its words (a blank
    // page under them would look the same here).
    ASSERT_TRUE(waitUntil([&] { return page.paints() > paintsBefore; })) << "the page was never uncovered";
    ASSERT_TRUE(waitUntil([&] { return !shadedPage(before, desktop.screenshot(100, 100, 700, 160), 0, 400); }));
    desktop.screenshot(0, 0, 900, 400).savePpm(box.root() + "/boxes.ppm");

    const std::size_t from = box.log().size();
    auto after = [&](const std::string& text) { return box.log().find(text, from) != std::string::npos; };
    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(waitUntil([&] { return after("OCR requested"); })) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    ASSERT_TRUE(waitUntil([&] { return after("showing the screen as grabbed"); })) << box.log();
    Desktop::Shot shot;
    const bool shown = waitUntil([&] {
        shot = desktop.screenshot(100, 100, 700, 160);
        return shadedPage(before, shot, 0, 700);
    });
    shot.savePpm(box.root() + "/second_overlay.ppm");
    desktop.screenshot(0, 0, 900, 400).savePpm(box.root() + "/second_overlay_around.ppm");
    EXPECT_TRUE(shown) << "the frozen screen does not show the page as it was under the word boxes\n"
                       << box.log().substr(from);
    desktop.drag(90, 90, 810, 270);
    ASSERT_TRUE(waitUntil([&] { return after("[OCR] Region origin:"); }, std::chrono::seconds(120))) << box.log();
    EXPECT_TRUE(after("[OCR] 日本語")) << box.log().substr(from);

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

struct Placed {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// "Popup[1]: horizontal, 5 words, 60 px, 560x76 at 112,140"
std::vector<Placed> boxesFromLog(const std::string& log) {
    const std::regex line("Popup\\[\\d+\\]: \\w+, \\d+ words, \\d+ px, (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)");
    std::vector<Placed> boxes;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const int left = std::stoi(m[3]), top = std::stoi(m[4]);
        boxes.push_back({left, top, left + std::stoi(m[1]), top + std::stoi(m[2])});
    }
    std::sort(boxes.begin(), boxes.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
    return boxes;
}

// Shared-memory segments of `pid` of at least `bytes`, as its memory map lists them. Software
// OpenGL shows a window through one as large as the window.
int sharedSegmentsOfAtLeast(pid_t pid, unsigned long bytes) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        if (line.find("/SYSV") != std::string::npos && std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 &&
            to - from >= bytes)
            ++count;
    }
    return count;
}

// Between captures the program holds nothing the screen's size: not the grab's shared memory,
// nor the buffers the overlay was drawn and shown through. The next capture's overlay covers
// the screen again all the same.
TEST_F(NoCompositor, BetweenCapturesNothingTheScreensSizeIsKept) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    for (int capture = 0; capture < 2; ++capture) {
        const std::size_t from = box.log().size();
        auto after = [&](const std::string& text) { return box.log().find(text, from) != std::string::npos; };
        desktop.keys({"Escape"});
        desktop.keys({"Control_L", "Alt_L", "x"});
        ASSERT_TRUE(waitUntil([&] { return after("OCR requested"); })) << box.log();
        const Window overlay = waitForCaptureOverlay(desktop);
        ASSERT_NE(overlay, 0u) << "capture " << capture + 1 << ": the overlay did not cover the screen\n" << box.log();
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(desktop.geometry(overlay, x, y, width, height));
        const unsigned long screenBytes = 4UL * static_cast<unsigned long>(width) * static_cast<unsigned long>(height);
        ASSERT_TRUE(waitUntil([&] { return after("showing the screen as grabbed"); })) << box.log();
        desktop.screenshot(0, 0, 900, 400).savePpm(box.root() + "/overlay-" + std::to_string(capture + 1) + ".ppm");
        desktop.drag(90, 90, 810, 270);
        ASSERT_TRUE(waitUntil([&] { return after("popup(s) on screen"); }, std::chrono::seconds(120))) << box.log();
        EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
        desktop.screenshot(0, 0, 900, 400).savePpm(box.root() + "/boxes-" + std::to_string(capture + 1) + ".ppm");
        EXPECT_TRUE(waitUntil([&] { return sharedSegmentsOfAtLeast(app, screenBytes * 9 / 10) == 0; }))
            << "capture " << capture + 1 << ": shared memory the screen's size is still held";
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// An overlay given up with Escape keeps nothing the screen's size either (on an 8K screen its
// buffers were some 270 MB), and the next hotkey brings the overlay over the whole screen again.
TEST_F(NoCompositor, AnOverlayGivenUpKeepsNothingTheScreensSize) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    for (int round = 0; round < 2; ++round) {
        const std::size_t from = box.log().size();
        auto after = [&](const std::string& text) { return box.log().find(text, from) != std::string::npos; };
        desktop.keys({"Control_L", "Alt_L", "x"});
        ASSERT_TRUE(waitUntil([&] { return after("OCR requested"); })) << box.log();
        const Window overlay = waitForCaptureOverlay(desktop);
        ASSERT_NE(overlay, 0u) << "round " << round + 1 << ": the overlay did not cover the screen\n" << box.log();
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(desktop.geometry(overlay, x, y, width, height));
        const unsigned long screenBytes = 4UL * static_cast<unsigned long>(width) * static_cast<unsigned long>(height);
        ASSERT_TRUE(waitUntil([&] { return after("showing the screen as grabbed"); })) << box.log();
        // Shown through a segment the screen's size, while it is up.
        ASSERT_TRUE(waitUntil([&] { return sharedSegmentsOfAtLeast(app, screenBytes * 9 / 10) > 0; }));
        desktop.keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; })) << "the overlay stayed";
        EXPECT_TRUE(waitUntil([&] { return sharedSegmentsOfAtLeast(app, screenBytes * 9 / 10) == 0; }))
            << "round " << round + 1 << ": shared memory the screen's size is still held\n" << box.log();
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

TEST_F(NoCompositor, WordBoxWindowShowsThePageBesideAndBetweenItsBoxes) {
    Sandbox box;
    Desktop desktop;
    TextWindow first("日本語を読む", 100, 100, 900, 130, 72);
    TextWindow second("日本人は箸で食べる", 100, 400, 900, 130, 72);
    ASSERT_TRUE(first.ok() && second.ok());
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop.screenshot(0, 0, 1100, 600);
        return brightness(before, 105, 105) > 200 && brightness(before, 105, 405) > 200;
    }));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 1010, 540));
    std::vector<Placed> boxes;
    ASSERT_TRUE(waitUntil([&] {
        boxes = boxesFromLog(box.log());
        return boxes.size() >= 2;
    })) << box.log();
    const Placed& upper = boxes.front();
    const Placed& lower = boxes.back();
    ASSERT_LT(upper.bottom + 20, lower.top) << box.log();
    const Placed& shorter = upper.right < lower.right ? upper : lower;
    const Placed& longer = upper.right < lower.right ? lower : upper;
    ASSERT_LT(shorter.right + 30, longer.right) << box.log();

    // Inside the window's area, off the boxes, the page as it was; on a box, the box.
    const int betweenY = (upper.bottom + lower.top) / 2;
    const int besideX = shorter.right + 20, besideY = (shorter.top + shorter.bottom) / 2;
    Desktop::Shot now;
    const bool pageShows = waitUntil([&] {
        if (desktop.findWindow("Veltoscope popups") == 0) return false;
        now = desktop.screenshot(0, 0, 1100, 600);
        for (int x = upper.left + 10; x < upper.right - 10; x += 7)
            if (!samePixel(before, now, x, betweenY)) return false;
        for (int y = shorter.top + 4; y < shorter.bottom - 4; y += 5)
            if (!samePixel(before, now, besideX, y)) return false;
        return !samePixel(before, now, (shorter.left + shorter.right) / 2, shorter.top + 3);
    });
    now.savePpm(box.root() + "/boxes.ppm");
    // What a box draws just outside its top edge (its outline's outer pixels) is not cut off by
    // the window's shape: the row above the box is not the page along the box's width.
    int drawnAbove = 0;
    for (int x = shorter.left + 10; x < shorter.right - 10; ++x)
        if (!samePixel(before, now, x, shorter.top - 1)) ++drawnAbove;
    EXPECT_GT(drawnAbove, (shorter.right - shorter.left - 20) * 3 / 4) << "the row above the box shows the page";
    EXPECT_TRUE(pageShows) << "the word-box window covers the page beside or between its boxes (" << besideX << ","
                           << besideY << " and y " << betweenY << ")";

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// On a bare X server (no window manager, so nothing hands the focus on), Escape closes the word
// boxes as it does on a desktop: with the pointer beside them at once; with the pointer resting
// on a word, whose card it opens, the first Escape closes the card and the second the boxes.
TEST_F(NoCompositor, EscapeClosesTheWordBoxes) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    for (const bool onABox : {false, true}) {
        ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 810, 270));
        ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
        const std::size_t from = box.log().size();
        if (onABox) {
            int hx = 0, hy = 0;
            ASSERT_TRUE(hoverBoxedWord(desktop, box, "日本語", hx, hy)) << box.log();
            Window card = 0;
            ASSERT_TRUE(waitUntil([&] { return (card = desktop.findWindow("Word lookup - Veltoscope")) != 0; }))
                << box.log().substr(from);
            ASSERT_TRUE(waitUntil([&] { return keysReach(desktop, card); })) << "the card did not take the keys";
            desktop.keys({"Escape"});
            EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Word lookup - Veltoscope") == 0; }))
                << "Escape did not close the card\n" << box.log().substr(from);
            EXPECT_NE(desktop.findWindow("Veltoscope popups"), 0u) << "the word boxes went with the card";
            desktop.move(1500, 800);
        } else {
            desktop.move(1500, 800);
        }
        desktop.keys({"Escape"});
        EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") == 0; }))
            << (onABox ? "on a box" : "beside the boxes") << ": Escape did not close the word boxes\n"
            << box.log().substr(from);
    }
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A window manager keeps the focus on the window the learner works in when the capture overlay
// asks for it (focus-stealing prevention does; a busy one gets to the request late). Escape,
// typed once the overlay shows, still gives the capture up rather than going to that window.
TEST_F(NoCompositor, EscapeGivesTheOverlayUpBeforeAWindowManagerFocusesIt) {
    BareWindowManager manager;
    ASSERT_TRUE(manager.ok()) << "another window manager runs on the test's display";
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop.screenshot(100, 100, 700, 160);
        return brightness(before, 5, 5) > 200;
    }));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    const Window pageWindow = desktop.findWindow("Japanese text");
    ASSERT_NE(pageWindow, 0u);
    XSetInputFocus(desktop.display(), pageWindow, RevertToPointerRoot, CurrentTime);
    XSync(desktop.display(), False);

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    ASSERT_TRUE(waitUntil([&] { return shadedPage(before, desktop.screenshot(100, 100, 700, 160), 0, 400); }))
        << "the overlay did not show the page";
    ASSERT_GT(manager.focusRequests(), 0) << "the overlay did not ask for the focus";
    ASSERT_EQ(desktop.focus(), pageWindow) << "the focus left the page's window";
    const std::size_t from = box.log().size();
    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; }))
        << "Escape did not give the capture up\n" << box.log().substr(from);

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Gives the display's keyboard focus back to the pointer at the end of a test that took it away.
struct FocusFollowsPointerAfterwards {
    ::Display* display;
    ~FocusFollowsPointerAfterwards() {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
};

// Types Escape the instant the capture overlay is mapped over the screen (a window of nearly the
// screen's width, as its last move and size gave it), with no round trip to the X server first:
// the press comes right after the moment the overlay shows. True when it was typed.
bool escapeAsTheOverlayMaps(::Display* listener, std::chrono::milliseconds limit) {
    const int screen = DisplayWidth(listener, DefaultScreen(listener));
    std::map<Window, int> widths;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        while (XPending(listener) > 0) {
            XEvent event{};
            XNextEvent(listener, &event);
            if (event.type == ConfigureNotify) widths[event.xconfigure.window] = event.xconfigure.width;
            if (event.type != MapNotify || widths[event.xmap.window] <= screen - 120) continue;
            const KeyCode escape = XKeysymToKeycode(listener, XK_Escape);
            XTestFakeKeyEvent(listener, escape, True, CurrentTime);
            XTestFakeKeyEvent(listener, escape, False, CurrentTime);
            XFlush(listener);
            return true;
        }
        pollfd wait{ConnectionNumber(listener), POLLIN, 0};
        poll(&wait, 1, 5);
    }
    return false;
}

// Escape typed the very moment the overlay shows gives the capture up: the keys are the overlay's
// from then on, not those of the window the learner read in (it keeps the focus until then), nor
// lost at the screen's last pixel, which the overlay leaves uncovered and where a drag over the
// whole screen ends.
TEST_F(NoCompositor, EscapeTypedTheMomentTheOverlayShowsGivesTheCaptureUp) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ::Display* d = desktop.display();
    const FocusFollowsPointerAfterwards restore{d};
    const Window pageWindow = desktop.findWindow("Japanese text");
    ASSERT_NE(pageWindow, 0u);
    desktop.move(DisplayWidth(d, DefaultScreen(d)) - 1, DisplayHeight(d, DefaultScreen(d)) - 1);
    // The press lands a moment after the overlay shows, sooner or later as the machine lets it:
    // several captures let it come at more than one point of that moment.
    for (int round = 1; round <= 8; ++round) {
        XSetInputFocus(d, pageWindow, RevertToPointerRoot, CurrentTime);
        ::Display* listener = XOpenDisplay(DisplayString(d));
        ASSERT_NE(listener, nullptr);
        XSelectInput(listener, DefaultRootWindow(listener), SubstructureNotifyMask);
        XSync(listener, False);
        const std::size_t from = box.log().size();
        desktop.keys({"Control_L", "Alt_L", "x"});
        const bool typed = escapeAsTheOverlayMaps(listener, std::chrono::seconds(30));
        XCloseDisplay(listener);
        ASSERT_TRUE(typed) << "the capture overlay was never mapped over the screen\n" << box.log();
        ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; }, std::chrono::seconds(10)))
            << "capture " << round << ": the overlay stayed after Escape\n" << box.log().substr(from);
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Escape typed right after the capture shortcut, before the overlay shows (the program is still
// taking the screen's picture): the capture is given up all the same, the key is not left to the
// window the learner reads in. The shortcut's keys are let go first, as a hand does.
TEST_F(NoCompositor, EscapeTypedBeforeTheOverlayShowsGivesTheCaptureUp) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ::Display* d = desktop.display();
    const FocusFollowsPointerAfterwards restore{d};
    const Window pageWindow = desktop.findWindow("Japanese text");
    ASSERT_NE(pageWindow, 0u);
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    for (const int afterMs : {0, 1, 5, 15, 30, 45, 60}) {
        XSetInputFocus(d, pageWindow, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
        const std::size_t from = box.log().size();
        desktop.keys({"Control_L", "Alt_L", "x"});
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        XTestFakeKeyEvent(d, escape, True, CurrentTime);
        XTestFakeKeyEvent(d, escape, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(waitUntil([&] { return box.log().find("OCR requested", from) != std::string::npos; }))
            << box.log().substr(from);
        // Long enough for an overlay that is still to show to have shown.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; }, std::chrono::seconds(5)))
            << "Escape " << afterMs << " ms after the shortcut: the overlay stayed\n" << box.log().substr(from);
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The window that held the keyboard focus closes, and no window takes it over: on a bare X server
// the keys then reach no window at all, and no shortcut's grab comes into play. Escape still
// closes the word boxes.
TEST_F(NoCompositor, EscapeClosesTheWordBoxesWhenNoWindowHoldsTheFocus) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 810, 270));
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));

    ::Display* d = desktop.display();
    const FocusFollowsPointerAfterwards restore{d};
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 1200, 600, 200, 100, 0, 0, 0xFFFFFF);
    XMapRaised(d, other);
    XSync(d, False);
    XSetInputFocus(d, other, RevertToNone, CurrentTime);
    XDestroyWindow(d, other);
    XSync(d, False);
    ASSERT_EQ(desktop.focus(), 0u) << "a window holds the focus";

    const std::size_t from = box.log().size();
    desktop.move(1500, 800);
    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") == 0; }))
        << "Escape did not close the word boxes\n" << box.log().substr(from);

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Words set far apart on one line (a terminal's double-width cells space them so) come as boxes
// side by side: between them, the page shows, read back pixel by pixel.
TEST_F(NoCompositor, WordBoxWindowShowsThePageBetweenTheBoxesOfOneLine) {
    Sandbox box;
    Desktop desktop;
    TextWindow line("日本語を\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80読む", 100, 100, 900, 130, 56);
    ASSERT_TRUE(line.ok());
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop.screenshot(0, 0, 1100, 600);
        return brightness(before, 105, 105) > 200;
    }));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 1010, 240));
    std::vector<Placed> boxes;
    ASSERT_TRUE(waitUntil([&] {
        boxes = boxesFromLog(box.log());
        return boxes.size() >= 2;
    })) << box.log();
    std::sort(boxes.begin(), boxes.end(), [](const Placed& a, const Placed& b) { return a.left < b.left; });
    const Placed& left = boxes.front();
    const Placed& right = boxes[1];
    ASSERT_LT(left.right + 20, right.left) << box.log();
    ASSERT_LT(std::abs(left.top - right.top), 10) << "not one line\n" << box.log();

    // Between the boxes, from the first pixel past each one's outline, the page as it was (the
    // window's see-through ground is black on this desktop).
    const int y0 = std::max(left.top, right.top) + 2, y1 = std::min(left.bottom, right.bottom) - 2;
    Desktop::Shot now;
    int differing = 0;
    const bool pageShows = waitUntil([&] {
        if (desktop.findWindow("Veltoscope popups") == 0) return false;
        now = desktop.screenshot(0, 0, 1100, 600);
        if (samePixel(before, now, (left.left + left.right) / 2, left.top + 3)) return false;   // the box is up
        differing = 0;
        for (int y = y0; y < y1; y += 2)
            for (int x = left.right + 1; x < right.left - 1; ++x) differing += samePixel(before, now, x, y) ? 0 : 1;
        return differing == 0;
    });
    now.savePpm(box.root() + "/one_line.ppm");
    EXPECT_TRUE(pageShows) << differing << " pixels between the boxes (x " << left.right << " to " << right.left
                           << ") are not the page";

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A screen of 7680 x 4320 (8K): the overlay freezes and shows the whole of it, and a region
// dragged on it is read. This process's private display is started at that size; started at
// another size by an earlier test, the test is skipped.
class HugeScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why, "7680x4320x24")) GTEST_SKIP() << why;
        Desktop desktop;
        if (DisplayWidth(desktop.display(), DefaultScreen(desktop.display())) != 7680)
            GTEST_SKIP() << "this process's private display was started at another size";
    }
};

TEST_F(HugeScreen, ARegionIsCapturedAndRead) {
    Sandbox box;
    Desktop desktop;
    TextWindow page("日本語を読む", 100, 100, 700, 160, 72);
    ASSERT_TRUE(page.ok());
    Desktop::Shot before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop.screenshot(100, 100, 700, 160);
        return brightness(before, 5, 5) > 200;
    }));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop, std::chrono::seconds(60)), 0u) << "the capture overlay did not cover the screen";
    ASSERT_TRUE(box.waitForLog("showing the screen as grabbed when the capture began (7680x4320"))
        << "the overlay does not show the whole screen\n" << box.log();
    Desktop::Shot shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = desktop.screenshot(100, 100, 700, 160);
        return shadedPage(before, shot, 0, 700);
    })) << "the overlay did not show the page under its shade";
    shot.savePpm(box.root() + "/overlay.ppm");

    desktop.drag(90, 90, 810, 270);
    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    EXPECT_TRUE(box.waitForLog("[OCR] 日本語")) << box.log();
    EXPECT_TRUE(box.waitForLog("popup(s) on screen", std::chrono::seconds(60))) << box.log();
    // The kept picture shows the box once it is drawn over the page: much of the box's area no
    // longer shows the page (a single pixel near its corner may fall on the page's ink).
    std::vector<Placed> boxes;
    Desktop::Shot drawn;
    EXPECT_TRUE(waitUntil([&] {
        boxes = boxesFromLog(box.log());
        if (boxes.empty()) return false;
        drawn = desktop.screenshot(0, 0, 900, 400);
        const Placed& b = boxes.front();
        int changed = 0, all = 0;
        for (int y = std::max(b.top, 100); y < std::min(b.bottom, 260); y += 2)
            for (int x = std::max(b.left, 100); x < std::min(b.right, 800); x += 2) {
                ++all;
                changed += std::abs(brightness(drawn, x, y) - brightness(before, x - 100, y - 100)) > 40 ? 1 : 0;
            }
        return all > 0 && changed > all / 3;
    })) << "the word box was not drawn";
    drawn.savePpm(box.root() + "/boxes.ppm");

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
