/*
 * Paints a known pattern on the screen through one X connection, reads the area back through
 * ScreenCapture and compares the two pixel by pixel. Coordinates are root-window coordinates
 * throughout, so a test subtracts the window's position to find which pattern pixel to expect. The
 * capture code keeps its last error and its shared-memory segment between calls, so results can
 * depend on earlier grabs in the same process. The memory tests therefore compare segment counts
 * with a baseline taken during the test rather than with fixed numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xutil.h>

#include "velto_platform/common/capture.h"
#include "x11_test_helpers.h"

using namespace Velto::Platform;
using VeltoTest::Client;

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A colour of its own for every pixel, so any misplaced row, column or channel shows.
Rgb patternAt(int col, int row) {
    // The casts keep the low eight bits: column 20 gives 20 * 13 + 7 = 267, stored as 11. Since 13
    // and 29 are odd, red does not repeat within 256 columns nor green within 256 rows, so the
    // pair identifies a pixel in windows up to that size.
    return Rgb{static_cast<std::uint8_t>(col * 13 + 7), static_cast<std::uint8_t>(row * 29 + 3),
               static_cast<std::uint8_t>((col * 7 + row * 11) ^ 0x55)};
}

// An override-redirect window at (x, y) painted with the pattern, as another application's window.
struct PaintedWindow {
    Window window = None;
    PaintedWindow(Client& client, int x, int y, int width, int height) {
        ::Display* d = client.display;
        XSetWindowAttributes attributes{};
        // Keeps a window manager from moving, framing or delaying the window, so its pixels land
        // exactly at (x, y) on the root window.
        attributes.override_redirect = True;
        attributes.event_mask = ExposureMask;
        window = XCreateWindow(d, client.root(), x, y, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(d, window);
        XEvent event;
        // Blocks until the server reports the window exposed. Anything drawn before it is mapped
        // would be lost, as a window has no backing store by default.
        XWindowEvent(d, window, ExposureMask, &event);   // mapped and visible: now paint
        // Must come from malloc: the image takes the buffer over and XDestroyImage releases it
        // with free. Four bytes per pixel match the 32-bit scanline padding passed below.
        auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
        XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0, data, width, height, 32, 0);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const Rgb c = patternAt(col, row);
                XPutPixel(image, col, row, (static_cast<unsigned long>(c.r) << 16) | (c.g << 8) | c.b);
            }
        XPutImage(d, window, DefaultGC(d, DefaultScreen(d)), image, 0, 0, 0, 0, width, height);
        XDestroyImage(image);
        // Waits until the server has processed the drawing. The grab may travel over another
        // connection, and requests on different connections have no order between them without
        // this.
        XSync(d, False);
    }
};

Rgb pixelAt(const Image& image, int col, int row) {
    // The stride is in bytes, so rows are stepped by it and columns by 4. The fourth byte of a
    // pixel is ignored, and the caller must keep col and row inside the image.
    const std::uint8_t* p = image.pixels.data() + row * image.stride + col * 4;
    return Rgb{p[2], p[1], p[0]};   // stored blue, green, red
}

// Shared-memory segments attached to this process, as its memory map lists them.
int sharedSegmentsAttached() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    // System V segments appear in the map under names starting with /SYSV, one line per
    // attachment, so the difference between two counts shows what was attached or released between
    // them.
    for (std::string line; std::getline(maps, line);)
        if (line.find("/SYSV") != std::string::npos) ++count;
    return count;
}

struct CaptureTest : ::testing::Test {
    void SetUp() override {
        VELTO_REQUIRE_X();
        ASSERT_NE(client.emplace().display, nullptr);
    }
    // Optional so that the connection is opened in SetUp, after VELTO_REQUIRE_X has run, and not
    // when the fixture is constructed.
    std::optional<Client> client;
};

} // namespace

TEST_F(CaptureTest, GrabReturnsTheWindowsPixelsAtTheirOffsets) {
    PaintedWindow painted(*client, 300, 200, 16, 9);
    // Leaves a margin around the 16 by 9 window: 3 columns on each side (3 + 16 + 3 = 22) and 2
    // rows above and below (2 + 9 + 2 = 13). Window pixel (0, 0) is thus expected at image pixel
    // (3, 2), which exposes swapped or dropped offsets.
    const Image image = ScreenCapture::grab(Rect{297, 198, 22, 13});
    ASSERT_FALSE(image.empty()) << ScreenCapture::lastError();
    EXPECT_EQ(image.width, 22);
    EXPECT_EQ(image.height, 13);
    EXPECT_EQ(image.stride, 88);
    EXPECT_EQ(image.pixels.size(), 88u * 13);
    EXPECT_EQ(image.x, 297);
    EXPECT_EQ(image.y, 198);
    EXPECT_FLOAT_EQ(image.scale, 1.0f);
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 16; ++col)
            ASSERT_EQ(pixelAt(image, col + 3, row + 2), patternAt(col, row)) << "col " << col << " row " << row;
}

TEST_F(CaptureTest, RepeatedGrabsOfGrowingAndShrinkingAreasStayExact) {
    PaintedWindow painted(*client, 500, 400, 40, 30);
    // Sizes go small, large, small, medium, so a buffer kept from one grab has to grow and is then
    // larger than needed. Leftover pixels or a row length from the previous grab would show up as
    // mismatches.
    const Rect areas[] = {{510, 405, 5, 4}, {480, 380, 400, 300}, {520, 420, 20, 10}, {500, 400, 40, 30}};
    for (const Rect& area : areas) {
        const Image image = ScreenCapture::grab(area);
        ASSERT_FALSE(image.empty()) << ScreenCapture::lastError();
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(4 * area.width * area.height));
        for (int row = 0; row < area.height; ++row)
            for (int col = 0; col < area.width; ++col) {
                // Turns an image position into a window position. In the 400 by 300 area at (480,
                // 380), column 20 and row 20 give (0, 0), while column 0 gives -20 and is skipped
                // because the background there is unknown.
                const int wx = area.x + col - 500, wy = area.y + row - 400;
                if (wx < 0 || wy < 0 || wx >= 40 || wy >= 30) continue;
                ASSERT_EQ(pixelAt(image, col, row), patternAt(wx, wy)) << area.width << "x" << area.height;
            }
    }
}

TEST_F(CaptureTest, AnAreaReachingPastTheScreenIsClippedAndKeepsItsSize) {
    PaintedWindow painted(*client, 0, 0, 8, 5);
    // Four columns and two rows lie beyond the top left corner. The image still measures 10 by 6
    // and reports the origin asked for, so callers can map pixels back without knowing about the
    // clipping.
    const Image image = ScreenCapture::grab(Rect{-4, -2, 10, 6});
    ASSERT_FALSE(image.empty()) << ScreenCapture::lastError();
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 6);
    EXPECT_EQ(image.stride, 40);
    EXPECT_EQ(image.pixels.size(), 240u);
    EXPECT_EQ(image.x, -4);
    EXPECT_EQ(image.y, -2);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 10; ++col) {
            const bool onScreen = col >= 4 && row >= 2;
            const Rgb expected = onScreen ? patternAt(col - 4, row - 2) : Rgb{0, 0, 0};
            EXPECT_EQ(pixelAt(image, col, row), expected) << "col " << col << " row " << row;
        }
    // Wholly off the screen: the asked size, all zero.
    const Image outside = ScreenCapture::grab(Rect{-50, -50, 3, 2});
    ASSERT_FALSE(outside.empty());
    // 3 * 2 pixels of 4 bytes make 24, and the fourth byte of each pixel must be zero here too.
    EXPECT_EQ(outside.pixels, std::vector<std::uint8_t>(24, 0));
}

TEST_F(CaptureTest, EmptyAreasFailAndTheReasonOutlivesALaterSuccess) {
    EXPECT_EQ(ScreenCapture::state(), ServiceState::Ready);
    EXPECT_TRUE(ScreenCapture::permitted());
    ScreenCapture::askPermission();
    EXPECT_EQ(ScreenCapture::state(), ServiceState::Ready);
    // Holds as long as no grab has failed earlier in this process, because a reason once set
    // stays.
    EXPECT_EQ(ScreenCapture::lastError(), "");

    // Covers zero and negative sizes in either direction. With -3 by -3 the product is a positive
    // 9, so testing the product alone would let that area through.
    const Rect empties[] = {{0, 0, 0, 10}, {5, 5, 10, -1}, {0, 0, -3, -3}, {100, 100, 1, 0}};
    for (const Rect& r : empties) {
        const Image image = ScreenCapture::grab(r);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.stride, 0);
        EXPECT_EQ(image.x, 0);
        EXPECT_EQ(image.y, 0);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_FLOAT_EQ(image.scale, 1.0f);
        EXPECT_EQ(ScreenCapture::lastError(), "an empty area was asked for");
    }
    EXPECT_FALSE(ScreenCapture::grab(Rect{0, 0, 1, 1}).empty());
    EXPECT_EQ(ScreenCapture::lastError(), "an empty area was asked for");
}

// A plain TEST, so the fixture's SetUp does not open a connection first. The area is a valid 4 by
// 4, which leaves the display as the reason for failure. Removing DISPLAY affects the whole
// process, including tests that run later in it.
TEST(CaptureWithoutX, FailsWithItsReason) {
    unsetenv("DISPLAY");
    const Image image = ScreenCapture::grab(Rect{0, 0, 4, 4});
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(ScreenCapture::lastError(), "the X display could not be opened");
}

TEST_F(CaptureTest, APictureOfTheScreenKeepsNoSharedMemoryAfterwards) {
    PaintedWindow painted(*client, 300, 200, 16, 9);
    // A grab keeps its segment for the next one, as Watch mode grabs again and again.
    ASSERT_FALSE(ScreenCapture::grab(Rect{300, 200, 16, 9}).empty());
    const int afterGrab = sharedSegmentsAttached();
    // Guards the subtraction below: it proves that the grab's segment is visible to the counter
    // before its release is checked.
    ASSERT_GE(afterGrab, 1);

    // The area starts at (0, 0), so image positions equal screen positions and window pixel (5, 4)
    // is found at (305, 204). The picture must already be ready when the call returns, as nothing
    // here waits for it.
    const auto picture = ScreenCapture::takePicture(Rect{0, 0, 640, 480}, [] {});
    ASSERT_EQ(picture->progress(), ScreenCapture::Picture::Progress::Ready);
    const Image image = picture->take();
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(pixelAt(image, 300 + 5, 200 + 4), patternAt(5, 4));
    // One fewer than before means that the segment kept by grab is gone and the picture's own has
    // not taken its place, even though the picture object is still alive.
    EXPECT_EQ(sharedSegmentsAttached(), afterGrab - 1);

    // The next grab sets a segment up again.
    ASSERT_FALSE(ScreenCapture::grab(Rect{300, 200, 16, 9}).empty());
    EXPECT_EQ(sharedSegmentsAttached(), afterGrab);
}

// Watch looks at its zone again and again: each look reads the area anew through one segment,
// set up once and let go when Watch ends (setting one up took some fifty times the copy).
TEST_F(CaptureTest, LooksAtOneAreaKeepTheirSharedMemoryUntilLetGo) {
    PaintedWindow painted(*client, 300, 200, 16, 9);
    // Drops a segment an earlier look may have left, so that the baseline counts none belonging to
    // looks.
    ScreenCapture::letGoOfLooks();
    const int before = sharedSegmentsAttached();
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        const auto picture = ScreenCapture::takePicture(Rect{300, 200, 16, 9}, [] {}, ScreenCapture::Looks::Again);
        ASSERT_EQ(picture->progress(), ScreenCapture::Picture::Progress::Ready);
        const Image image = picture->take();
        ASSERT_EQ(image.width, 16);
        EXPECT_EQ(pixelAt(image, 5, 4), patternAt(5, 4));
        // The count stays at one above the baseline on all three rounds. A new segment per look
        // would give before + 2 on the second round, and releasing it along with each picture
        // would show as a missing one.
        EXPECT_EQ(sharedSegmentsAttached(), before + 1);
    }
    ScreenCapture::letGoOfLooks();
    EXPECT_EQ(sharedSegmentsAttached(), before);
}
