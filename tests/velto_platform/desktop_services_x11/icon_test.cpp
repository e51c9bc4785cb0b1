/*
 * Checks the generated window icon, first as pixels in memory and then as the property a window
 * carries on a private X server. The second test applies the icon through GLFW and reads it back
 * with Xlib.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "private_x_helpers.h"
#include "velto_platform/common/icon.h"

namespace {

namespace Icon = Velto::Platform::Icon;

TEST(WindowIcon, RenderedIconIsOpaqueInsideAndClearAtTheCorners) {
    const int sizes[] = {16, 22, 32, 64};
    for (int size : sizes) {
        const Icon::Image image = Icon::render(size);
        ASSERT_EQ(image.size, size);
        ASSERT_EQ(image.rgba.size(), static_cast<size_t>(size * size * 4));
        // Four bytes per pixel, row by row, with alpha last: in a 16-pixel icon, (8, 2) is at (2 *
        // 16 + 8) * 4 + 3 = 163.
        auto alpha = [&](int x, int y) { return image.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0) << size;
        EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
        EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
        EXPECT_EQ(alpha(size / 2, 2), 255) << size;
    }
    EXPECT_TRUE(Icon::render(0).rgba.empty());
}

TEST(WindowIcon, AppliedIconReachesTheWindowInTwoSizes) {
    VELTO_PRIVATE_X();
    Icon::apply(nullptr);   // no window: nothing happens
    // Must come before glfwInit; the native X11 handles used below exist only on that platform.
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(100, 100, "icon test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Icon::apply(window);

    Display* display = glfwGetX11Display();
    const Atom netWmIcon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, glfwGetX11Window(window), netWmIcon, 0, 1 << 20, False, XA_CARDINAL, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // Xlib hands out 32-bit property items as longs, even where a long has 64 bits.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Each image is width, height, then its pixels: 2 + 1024 + 2 + 256 = 1284 values, so the
    // second image starts at index 1026.
    ASSERT_EQ(count, 2u + 32 * 32 + 2u + 16 * 16);
    EXPECT_EQ(values[0], 32u);
    EXPECT_EQ(values[1], 32u);
    EXPECT_EQ(values[2 + 32 * 32], 16u);
    EXPECT_EQ(values[3 + 32 * 32], 16u);
    // ARGB: the middle pixel is opaque, the corner clear.
    EXPECT_EQ((values[2 + 16 * 32 + 16] >> 24) & 0xFF, 0xFFu);
    EXPECT_EQ((values[2] >> 24) & 0xFF, 0u);
    XFree(data);
    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
