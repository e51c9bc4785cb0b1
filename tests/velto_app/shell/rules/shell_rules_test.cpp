// Rules of the shell that need no window: frame pacing, the capture drag, the toast's geometry,
// the screen-mode hand-offs between threads and the in-window menu's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/capture_toast.h"
#include "velto_app/shell/hotkeys.h"
#include "velto_app/shell/main_loop.h"
#include "velto_app/shell/menu_window.h"
#include "velto_app/capture/frozen_screen.h"
#include "velto_app/capture/ocr_hooks.h"
#include "velto_app/app/window.h"

namespace {

TEST(FrameBudget, NinetyPercentOfTheRefreshPeriod) {
    const std::pair<int, std::int64_t> cases[] = {
        {60, 15000000}, {144, 6250000}, {75, 12000000}, {59, 15254000}, {0, 15000000}, {-5, 15000000}};
    for (const auto& [hz, ns] : cases) EXPECT_EQ(frameBudgetNs(hz), ns) << hz;
}

TEST(CaptureDrag, SmallerThanTenTimesTheScaleIsIgnored) {
    struct Case {
        double x0, y0, x1, y1;
        float sx, sy;
        bool accepted;
    };
    const Case cases[] = {
        {5, 5, 5, 5, 1, 1, false},           // a click
        {0, 0, 9, 50, 1, 1, false},          // too narrow
        {0, 0, 10, 10, 1, 1, true},          // exactly ten
        {0, 0, 14, 20, 1.5f, 1.5f, false},   // 14 < 15
        {0, 0, 15, 20, 1.5f, 1.5f, true},
        {100, 100, 40, 60, 1, 1, true},      // dragged up and left
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selectionFromDrag(c.x0, c.y0, c.x1, c.y1, c.sx, c.sy, 0, 0).has_value(), c.accepted)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(CaptureDrag, EitherDirectionGivesOneDesktopRectangle) {
    const auto a = selectionFromDrag(40, 60, 100, 100, 1, 1, 1920, 10);
    const auto b = selectionFromDrag(100, 100, 40, 60, 1, 1, 1920, 10);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->left, 1960);
    EXPECT_EQ(a->top, 70);
    EXPECT_EQ(a->width, 60);
    EXPECT_EQ(a->height, 40);
    EXPECT_EQ(b->left, a->left);
    EXPECT_EQ(b->height, a->height);
}

// The selection cut from the picture taken when the capture began: the picture shows the overlay
// area (here from 100, 50), the selection is in desktop pixels, and what the picture lacks is black.
// The cut is the recogniser's three bytes a pixel; the picture's fourth byte is dropped.
TEST(FrozenPicture, TheSelectionIsCutAtItsDesktopPlace) {
    Velto::Platform::Image picture;
    picture.width = 40;
    picture.height = 30;
    picture.stride = 160;
    picture.pixels.resize(160 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = picture.pixels.data() + y * 160 + 4 * x;
            p[0] = 7;
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x);
            p[3] = 99;
        }
    const OverlayRect area{100, 50, 40, 30};
    struct Case {
        Velto::Platform::Rect rect;
        int insideX, insideY;   // a desktop pixel of the cut that the picture shows
        int blackX, blackY;     // a pixel of the cut (its own place) outside the picture (-1: none)
    };
    const Case cases[] = {
        {{110, 60, 5, 4}, 112, 61, -1, -1},   // inside
        {{95, 45, 10, 10}, 100, 50, 0, 0},    // over the top-left edge
        {{135, 75, 10, 10}, 135, 75, 9, 9},   // over the bottom-right edge
        {{100, 50, 40, 30}, 139, 79, -1, -1}, // the whole picture
    };
    for (const Case& c : cases) {
        const cv::Mat out = FrozenScreen::cutFrom(picture, area, c.rect);
        ASSERT_EQ(out.type(), CV_8UC3);
        ASSERT_EQ(out.cols, c.rect.width);
        ASSERT_EQ(out.rows, c.rect.height);
        const cv::Vec3b in = out.at<cv::Vec3b>(c.insideY - c.rect.y, c.insideX - c.rect.x);
        EXPECT_EQ(in[0], 7) << c.rect.x;
        EXPECT_EQ(in[1], c.insideY - area.y) << c.rect.x;
        EXPECT_EQ(in[2], c.insideX - area.x) << c.rect.x;
        if (c.blackX >= 0) {
            EXPECT_EQ(out.at<cv::Vec3b>(c.blackY, c.blackX), cv::Vec3b(0, 0, 0)) << c.rect.x;
        }
    }
    // Wholly outside the picture: all black; an empty picture: nothing.
    const cv::Mat outside = FrozenScreen::cutFrom(picture, area, {0, 0, 10, 10});
    EXPECT_EQ(cv::countNonZero(outside.reshape(1)), 0);
    EXPECT_EQ(outside.total(), 100u);
    EXPECT_TRUE(FrozenScreen::cutFrom({}, area, {110, 60, 5, 4}).empty());
}

TEST(CaptureToast, SizeFollowsTheTextAndTheScale) {
    EXPECT_EQ(CaptureToast::sizeFor(50.0f, 1.0f).width, 260);
    EXPECT_EQ(CaptureToast::sizeFor(50.0f, 1.0f).height, 34);
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 1.0f).width, 324);
    EXPECT_EQ(CaptureToast::sizeFor(60.0f, 1.5f).width, 390);
    EXPECT_EQ(CaptureToast::sizeFor(60.0f, 1.5f).height, 51);
    // Two lines of text make the strip taller, never cut.
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 56.0f, 1.0f).height, 68);
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 20.0f, 1.0f).height, 34);
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 56.0f, 2.0f).height, 80);
    // A button goes in a row of its own under the text; without one the strip is as above.
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 20.0f, 0.0f, 1.0f).height, 34);
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 20.0f, 90.0f, 1.0f).height, 68);
    EXPECT_EQ(CaptureToast::sizeFor(100.0f, 20.0f, 400.0f, 1.0f).width, 416);
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 56.0f, 90.0f, 2.0f).height, 148);
    // A button whose label and padding stand taller than its least height makes its row taller.
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 20.0f, 90.0f, 40.0f, 1.0f).height, 82);
    EXPECT_EQ(CaptureToast::sizeFor(300.0f, 20.0f, 90.0f, 10.0f, 1.0f).height, 68);
}

// The text wraps where the toast would pass the work area's right edge less 8 px of margin.
TEST(CaptureToast, TextWrapsInsideTheWorkArea) {
    const struct {
        int x, areaLeft, areaWidth;
        float scale, wrap;
    } cases[] = {
        {16, 0, 1280, 1.0f, 1232.0f},    // the strip at the monitor's top left
        {1296, 1280, 1920, 1.0f, 1872.0f}, // the second monitor's
        {32, 0, 1280, 2.0f, 1184.0f},    // at twice the size
        {1200, 0, 1280, 1.0f, 236.0f},   // near the right edge: the narrowest toast's text
        {16, 0, 0, 1.0f, 0.0f},          // no monitor known: no limit
    };
    for (const auto& c : cases) {
        const float wrap = CaptureToast::wrapWidth(c.x, c.areaLeft, c.areaWidth, c.scale);
        EXPECT_FLOAT_EQ(wrap, c.wrap) << c.x << " in " << c.areaLeft << "+" << c.areaWidth;
        if (c.wrap > 236.0f * c.scale) {
            EXPECT_EQ(c.x + CaptureToast::sizeFor(wrap, 20.0f, c.scale).width, c.areaLeft + c.areaWidth - 8 * c.scale);
        }
    }
}

TEST(CaptureStatus, ToastStandsAboveTheCaptureOrJustInsideIt) {
    EXPECT_EQ(captureStatusY(30.0), 38);
    EXPECT_EQ(captureStatusY(40.0), 0);
    EXPECT_EQ(captureStatusY(500.7), 460);
}

TEST(ScreenMode, AResultSwitchesToWordBoxesUnlessWatchHoldsTheScreen) {
    const std::pair<int, int> cases[] = {{0, 2}, {3, 2}, {5, 2}, {9, 9}, {2, 2}};
    for (const auto& [from, to] : cases) {
        veltoCurrentMode = from;
        onOcrResultReady();
        EXPECT_EQ(veltoCurrentMode.load(), to) << from;
    }
    veltoCurrentMode = 0;
}

// The OCR worker switches to the word boxes while the UI thread enters Watch: once the UI thread
// has stored 9, no result may take the screen from Watch.
TEST(ScreenMode, WatchStoredByTheUiThreadIsNeverOverwrittenByAResult) {
    for (int round = 0; round < 200; ++round) {
        veltoCurrentMode = 0;
        std::atomic<bool> go{false};
        std::atomic<bool> watchStored{false};
        std::atomic<bool> overwritten{false};
        std::thread worker([&] {
            while (!go.load()) {
            }
            for (int i = 0; i < 2000; ++i) {
                onOcrResultReady();
                if (watchStored.load() && veltoCurrentMode.load() != 9) overwritten = true;
            }
        });
        go = true;
        veltoCurrentMode = 9;
        watchStored = true;
        worker.join();
        EXPECT_FALSE(overwritten.load()) << "round " << round;
        EXPECT_EQ(veltoCurrentMode.load(), 9);
    }
    veltoCurrentMode = 0;
}

TEST(InWindowMenu, TheNoTrayNoticeComesOnceAndMakesTheWindowTaller) {
    VeltoMenu::open(true);
    EXPECT_EQ(veltoCurrentMode.load(), 12);
    EXPECT_TRUE(VeltoMenu::explaining());
    VeltoMenu::open(false);
    EXPECT_FALSE(VeltoMenu::explaining());
    VeltoMenu::open(true);
    EXPECT_FALSE(VeltoMenu::explaining());
    EXPECT_EQ(VeltoMenu::windowHeight(true, 8, 30.0f) - VeltoMenu::windowHeight(false, 8, 30.0f), 110);
    EXPECT_EQ(VeltoMenu::windowHeight(false, 8, 30.5f), 345);
    veltoCurrentMode = 0;
}

// The window is as wide as its widest entry needs ("New versions are on the Veltoscope
// website" is wider than 420 pixels at the menu's font size), never narrower than 420.
TEST(InWindowMenu, TheWindowFitsItsWidestEntry) {
    struct Case {
        std::vector<float> labels;
        int width;
    };
    const Case cases[] = {
        {{}, 420},
        {{100.0f, 250.0f}, 420},
        {{120.0f, 450.0f, 300.0f}, 450 + 2 * 4 + 2 * 8 + 4},
        {{390.0f}, 420},
        {{400.5f}, 429},
    };
    for (const auto& c : cases) EXPECT_EQ(VeltoMenu::windowWidth(c.labels, 4.0f, 8.0f), c.width) << c.labels.size();
}

// A menu taller than the screen's work area (a laptop's 800 pixels less its panel) takes the
// work area less the window's frame and scrolls; an unknown work area changes nothing.
TEST(InWindowMenu, TheWindowIsNeverTallerThanTheScreen) {
    const struct {
        int wanted, workArea, height;
    } cases[] = {{500, 800, 500}, {900, 800, 752}, {900, 0, 900}, {752, 800, 752}, {753, 800, 752}};
    for (const auto& c : cases) EXPECT_EQ(VeltoMenu::fittedHeight(c.wanted, c.workArea), c.height) << c.wanted << " " << c.workArea;
}

// A menu asked for at start opens once the program is idle, with the no-tray notice when asked
// for a desktop without a tray; asked for twice, it opens once.
TEST(InWindowMenu, AMenuAskedForAtStartOpensWhenIdle) {
    veltoCurrentMode = 0;
    EXPECT_FALSE(VeltoMenu::openIfWanted());
    VeltoMenu::openWhenIdle(false);
    EXPECT_EQ(veltoCurrentMode.load(), 0) << "not before the idle loop asks";
    EXPECT_TRUE(VeltoMenu::openIfWanted());
    EXPECT_EQ(veltoCurrentMode.load(), 12);
    EXPECT_FALSE(VeltoMenu::openIfWanted());
    veltoCurrentMode = 0;
}

TEST(Hotkeys, FailuresAreHandedOverOnceInTheirOrder) {
    std::vector<std::pair<std::string, std::string>> out = {{"stale", "stale"}};
    EXPECT_FALSE(takeHotkeyFailures(out));
    EXPECT_EQ(out.size(), 1u);
    recordHotkeyFailure("Ctrl+Alt+X", "hotkeys.does.capture");
    recordHotkeyFailure("Ctrl+Alt+W", "hotkeys.does.watch");
    ASSERT_TRUE(takeHotkeyFailures(out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, "Ctrl+Alt+X");
    EXPECT_EQ(out[1].second, "hotkeys.does.watch");
    EXPECT_FALSE(takeHotkeyFailures(out));
}

TEST(Hotkeys, PressesChangeTheScreen) {
    struct Case {
        int from, id, to;
    };
    veltoLookupReturnMode = 2;
    const Case cases[] = {{0, kHotkeyDictionary, 4}, {5, kHotkeyGrammar, 6}, {9, kHotkeyWatch, 0},
                          {8, kHotkeyWatch, 0},      {3, kHotkeyDismiss, 2}, {4, kHotkeyDismiss, 0},
                          {7, 2, 7},                 {7, 99, 7}};
    for (const Case& c : cases) {
        veltoCurrentMode = c.from;
        onHotkeyPressed(c.id);
        EXPECT_EQ(veltoCurrentMode.load(), c.to) << "id " << c.id << " from " << c.from;
    }
    veltoCurrentMode = 0;
}

} // namespace
