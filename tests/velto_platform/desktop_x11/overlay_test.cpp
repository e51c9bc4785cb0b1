/*
 * Checks overlay windows on a live X server: which clicks they take, which they let through, and
 * how they stack and take focus. A GLFW window plays the overlay and a plain X window from a
 * second connection lies exactly beneath it, so each click is counted by one or the other. The
 * mouse region works in two steps: setInputRegion() stores the rectangles, and updateInputRegion()
 * opens or closes the window to the mouse according to where the pointer is now. Tests therefore
 * move the pointer, update, and then click or read the input shape. Two connections are in play,
 * so XSync calls put their requests in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "velto_platform/common/overlay.h"
#include "x11_test_helpers.h"

using namespace Velto::Platform;
using VeltoTest::Client;

namespace {

// Both windows share this geometry in desktop coordinates, so a click the overlay lets through has
// to land on the window below.
constexpr int kLeft = 100, kTop = 100, kWidth = 300, kHeight = 200;

// A window of another application, where passed-through clicks should land.
struct BelowWindow {
    Window window = None;
    ::Display* display;
    explicit BelowWindow(Client& client) : display(client.display) {
        XSetWindowAttributes attributes{};
        // Keeps a window manager from moving or framing the window, so it stays exactly at kLeft,
        // kTop.
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ExposureMask;
        window = XCreateWindow(display, client.root(), kLeft, kTop, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, window);
        XEvent event;
        // Blocks until the first exposure, which proves that the window is on the screen before
        // the overlay is put over it.
        XWindowEvent(display, window, ExposureMask, &event);
    }
    // Clicks that reached this window since the last call; the server has handled all input sent so far.
    int clicks() {
        // The round trip brings the pending ButtonPress events into the local queue. The loop then
        // removes them, so the next call counts from zero.
        XSync(display, False);
        int count = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(display, window, ButtonPress, &event)) ++count;
        return count;
    }
};

struct OverlayTest : ::testing::Test {
    void SetUp() override {
        VELTO_REQUIRE_X();
        ASSERT_TRUE(VeltoTest::ensurePlatform());
        ASSERT_NE(client.emplace().display, nullptr);
        // Has to come before glfwInit(). Where GLFW could pick Wayland instead, the X11 window
        // handles used throughout would not exist.
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
        ASSERT_TRUE(glfwInit());
        // No OpenGL context is created, as nothing is drawn here.
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(kWidth, kHeight, "overlay", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwSetWindowPos(window, kLeft, kTop);
        glfwSetWindowUserPointer(window, this);
        // GLFW takes a plain function pointer, so the lambda cannot capture. The fixture is
        // reached through the window's user pointer set above.
        glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int action, int) {
            if (action == GLFW_PRESS) static_cast<OverlayTest*>(glfwGetWindowUserPointer(w))->ownClicks++;
        });
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp skipped or failed, so the window may still be
        // null.
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }

    void showOverBelow() {
        // The order matters: the other window raises itself when mapped, so the overlay is shown
        // and raised after it to end up on top.
        below.emplace(*client);
        Overlay::show(window);
        ASSERT_TRUE(VeltoTest::waitUntil([&] { return Display::isVisible(window); }, [] { glfwPollEvents(); }));
        Overlay::raise(window);
        XSync(glfwGetX11Display(), False);
    }
    // Clicks that reached the overlay itself.
    int overlayClicks() {
        // After the round trip the clicks are waiting on GLFW's connection, and glfwPollEvents()
        // runs the callback that counts them.
        XSync(glfwGetX11Display(), False);
        glfwPollEvents();
        const int n = ownClicks;
        ownClicks = 0;
        return n;
    }
    // Where the overlay takes the mouse, as the X server sees it.
    std::vector<XRectangle> inputShape() {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(glfwGetX11Display(), glfwGetX11Window(window), ShapeInput, &count,
                                                &ordering);
        // With no rectangles the pointer may be null and the count is 0, which gives an empty
        // vector.
        std::vector<XRectangle> out(rects, rects + count);
        if (rects) XFree(rects);
        return out;
    }
    // Takes coordinates inside the overlay: (20, 20) becomes (120, 120) on the desktop.
    void pointerAtClient(int x, int y) { client->movePointer(kLeft + x, kTop + y); }

    std::optional<Client> client;
    std::optional<BelowWindow> below;
    GLFWwindow* window = nullptr;
    int ownClicks = 0;
};

bool sameRect(const XRectangle& r, int x, int y, int w, int h) {
    return r.x == x && r.y == y && r.width == w && r.height == h;
}

std::vector<std::string> netWmState(::Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // Reads at most 64 units of 32 bits, which is room for 64 atoms. Xlib hands back 32-bit items
    // as an array of long, hence the cast to Atom below.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i]);
            names.emplace_back(name);
            XFree(name);
        }
        XFree(data);
    }
    // The order of the atoms in the property has no meaning, so sorting lets tests compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(OverlayTest, AClickPassesThroughToTheWindowBelowOutsideTheRegion) {
    showOverBelow();
    client->click(kLeft + 150, kTop + 150);
    EXPECT_EQ(overlayClicks(), 1) << "an ordinary window takes the click";
    EXPECT_EQ(below->clicks(), 0);

    Overlay::setInputRegion(window, {Rect{10, 10, 100, 50}});
    // The point (50, 30) lies inside the rectangle, yet the click goes through: setting a region
    // closes the window to the mouse until updateInputRegion() finds the pointer inside.
    client->click(kLeft + 50, kTop + 30);
    EXPECT_EQ(below->clicks(), 1) << "click-through until the pointer is followed";
    EXPECT_EQ(overlayClicks(), 0);

    pointerAtClient(20, 20);
    Overlay::updateInputRegion(window);
    client->click(kLeft + 20, kTop + 20);
    EXPECT_EQ(overlayClicks(), 1) << "inside a rectangle the overlay takes the mouse";
    EXPECT_EQ(below->clicks(), 0);

    // Leaving the rectangle has to be followed by an update as well, or the window would keep the
    // input shape from the step before.
    pointerAtClient(200, 150);
    Overlay::updateInputRegion(window);
    client->click(kLeft + 200, kTop + 150);
    EXPECT_EQ(below->clicks(), 1);
    EXPECT_EQ(overlayClicks(), 0);
}

TEST_F(OverlayTest, TheRegionFollowsThePointerWithInclusiveTopLeftEdges) {
    showOverBelow();
    Overlay::setInputRegion(window, {Rect{10, 10, 100, 50}});
    EXPECT_TRUE(inputShape().empty());
    // A click on the overlay, inside a rectangle too, never takes the focus from the application.
    XWMHints* hints = XGetWMHints(glfwGetX11Display(), glfwGetX11Window(window));
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE((hints->flags & InputHint) && !hints->input);
    XFree(hints);
    struct Case {
        int x, y;
        bool takesMouse;
    };
    // The rectangle covers x from 10 to 109 and y from 10 to 59. 10 + 100 = 110 and 10 + 50 = 60
    // are already outside, and so are 9 on either axis. The last case goes back inside after four
    // misses, to show that the window opens again.
    const Case cases[] = {{10, 10, true}, {109, 59, true}, {110, 30, false}, {50, 60, false},
                          {9, 30, false}, {60, 9, false},  {60, 40, true}};
    for (const auto& c : cases) {
        pointerAtClient(c.x, c.y);
        Overlay::updateInputRegion(window);
        const auto shape = inputShape();
        if (c.takesMouse) {
            ASSERT_EQ(shape.size(), 1u) << c.x << "," << c.y;
            // The shape is the rectangle from the region, not the whole window, so the rest stays
            // click-through while the pointer is inside.
            EXPECT_TRUE(sameRect(shape[0], 10, 10, 100, 50));
        } else {
            EXPECT_TRUE(shape.empty()) << c.x << "," << c.y;
        }
    }
}

TEST_F(OverlayTest, AnEmptyListMakesTheWindowClickThroughAtOnce) {
    showOverBelow();
    Overlay::setInputRegion(window, {Rect{0, 0, 50, 50}, Rect{200, 100, 40, 40}});
    // The point is in the second rectangle, which spans x 200 to 239 and y 100 to 139. Being in
    // one of them opens both, hence a count of 2.
    pointerAtClient(210, 110);
    Overlay::updateInputRegion(window);
    EXPECT_EQ(inputShape().size(), 2u);

    // Checked before any update: unlike a pointer that moves out, an empty list needs no further
    // call to take effect.
    Overlay::setInputRegion(window, {});
    EXPECT_TRUE(inputShape().empty());
    // At y 110, x 210 was inside the old second rectangle, so a region that had been kept would
    // open the window again here.
    for (int x : {5, 210, 290}) {
        pointerAtClient(x, 110);
        Overlay::updateInputRegion(window);
        EXPECT_TRUE(inputShape().empty());
    }
    client->click(kLeft + 20, kTop + 20);
    EXPECT_EQ(below->clicks(), 1);
}

TEST_F(OverlayTest, AWindowWithoutARegionIsLeftAlone) {
    showOverBelow();
    pointerAtClient(5, 5);
    Overlay::updateInputRegion(window);
    const auto shape = inputShape();
    ASSERT_EQ(shape.size(), 1u);
    // A window that never got a region keeps X's default input shape, its full 300 by 200 area.
    EXPECT_TRUE(sameRect(shape[0], 0, 0, kWidth, kHeight));
}

TEST_F(OverlayTest, ConfigureOnlyAddsTheAskedStyles) {
    ::Display* d = glfwGetX11Display();
    const Window w = glfwGetX11Window(window);
    Overlay::configure(window, Overlay::Style{});
    EXPECT_TRUE(netWmState(d, w).empty());
    XWMHints* hints = XGetWMHints(d, w);
    // A window without the input hint counts as one that accepts the focus.
    const bool inputBefore = hints && (hints->flags & InputHint) ? hints->input : true;
    if (hints) XFree(hints);
    EXPECT_TRUE(inputBefore);

    Overlay::configure(window, Overlay::Style{true, false, false});
    EXPECT_EQ(netWmState(d, w), (std::vector<std::string>{"_NET_WM_STATE_ABOVE"}));
    // The first flag is false now, but the ABOVE state stays: configure() adds what is asked and
    // takes nothing away.
    Overlay::configure(window, Overlay::Style{false, true, true});
    EXPECT_EQ(netWmState(d, w), (std::vector<std::string>{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER",
                                                          "_NET_WM_STATE_SKIP_TASKBAR"}));
    hints = XGetWMHints(d, w);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input);
    XFree(hints);

    // Turning the setting off here is what makes the window accept the focus again, since
    // configure() does not do so.
    Overlay::setNoActivate(window, false);
    hints = XGetWMHints(d, w);
    EXPECT_TRUE(hints->input);
    XFree(hints);
    EXPECT_FALSE(Overlay::framed(window));
}

TEST_F(OverlayTest, DisplayQueries) {
    showOverBelow();
    client->movePointer(333, 222);
    const auto at = Display::pointer();
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, 333);
    EXPECT_EQ(at->y, 222);
    EXPECT_EQ(Display::monitorAtPointer(), glfwGetPrimaryMonitor());
    EXPECT_GT(Display::scale(Display::monitorAtPointer()), 0.0f);

    const Rect r = Display::windowRect(window);
    EXPECT_EQ(r.x, kLeft);
    EXPECT_EQ(r.y, kTop);
    EXPECT_EQ(r.width, kWidth);
    EXPECT_EQ(r.height, kHeight);
    const Point p = Display::clientToDesktop(window, 7, 9);
    EXPECT_EQ(p.x, kLeft + 7);
    EXPECT_EQ(p.y, kTop + 9);
    EXPECT_TRUE(Display::isVisible(window));

    // Sent by the second connection and followed by a round trip, so the server already holds the
    // button down when the query is made.
    XTestFakeButtonEvent(client->display, 1, True, CurrentTime);
    XSync(client->display, False);
    EXPECT_TRUE(Display::primaryButtonDown());
    XTestFakeButtonEvent(client->display, 1, False, CurrentTime);
    XSync(client->display, False);
    EXPECT_FALSE(Display::primaryButtonDown());

    // The focus is set directly through the server, so the result does not depend on a window
    // manager being there.
    XSetInputFocus(client->display, glfwGetX11Window(window), RevertToParent, CurrentTime);
    XSync(client->display, False);
    EXPECT_TRUE(Overlay::isForeground(window));
    XSetInputFocus(client->display, below->window, RevertToParent, CurrentTime);
    XSync(client->display, False);
    EXPECT_FALSE(Overlay::isForeground(window));

    Overlay::hide(window);
    EXPECT_FALSE(Display::isVisible(window));
}

// Calls with nothing to act on must return, and the queries have fixed answers: an empty
// rectangle, a scale of 1 and the point passed in, unmoved.
TEST_F(OverlayTest, NullWindowsAndMonitorsAreHarmless) {
    Overlay::configure(nullptr, Overlay::Style{true, true, true});
    Overlay::setNoActivate(nullptr, true);
    Overlay::setInputRegion(nullptr, {Rect{0, 0, 1, 1}});
    Overlay::updateInputRegion(nullptr);
    Overlay::raise(nullptr);
    Overlay::show(nullptr);
    Overlay::hide(nullptr);
    EXPECT_FALSE(Overlay::isForeground(nullptr));
    EXPECT_FALSE(Overlay::framed(nullptr));
    const Rect r = Display::windowRect(nullptr);
    EXPECT_TRUE(r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0);
    EXPECT_FLOAT_EQ(Display::scale(nullptr), 1.0f);
    const Point p = Display::clientToDesktop(nullptr, 3, 4);
    EXPECT_TRUE(p.x == 3 && p.y == 4);
    EXPECT_FALSE(Display::isVisible(nullptr));
}
