// The frozen screen as the capture overlay window's background, made by the X server: a copy of
// the root window in a pixmap of the server's, shaded there through the render extension. Without
// a compositing manager the server paints a window's background itself whenever the window is
// mapped or uncovered, before the program draws anything.
#include "velto_platform/common/frozen_backdrop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/linux/capture_linux.h"
#include "velto_platform/linux/x11_errors.h"

namespace Velto::Platform::FrozenBackdrop {
namespace {

// The server's copy of the screen, the window's background while a capture lasts.
Pixmap g_pixmap = None;
Window g_window = None;

// A window manager maps a managed window itself, a moment after asking; the shade is drawn once
// the window shows.
constexpr std::chrono::milliseconds kMapLimit{250};

Image fail(const char* reason, std::string& why) {
    why = reason;
    return Image{};
}

bool renderExtension(::Display* display) {
    int event = 0, error = 0;
    return XRenderQueryExtension(display, &event, &error) == True;
}

bool viewable(::Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The shade the overlay draws over the picture: black at `dim`'s opacity, in the same steps of
// 1/255 as its frames blend it, so that the server's shade and theirs give the same pixels.
void shade(::Display* display, Drawable drawable, Visual* visual, int width, int height, float dim) {
    XRenderPictFormat* format = XRenderFindVisualFormat(display, visual);
    if (format == nullptr) return;
    const Picture picture = XRenderCreatePicture(display, drawable, format, 0, nullptr);
    const int alpha = static_cast<int>(std::clamp(dim, 0.0f, 1.0f) * 255.0f);
    const XRenderColor black{0, 0, 0, static_cast<unsigned short>(alpha * 257)};
    XRenderFillRectangle(display, PictOpOver, picture, &black, 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height));
    XRenderFreePicture(display, picture);
}

// The keys are the overlay's before anyone sees it shaded: an Escape typed at the sight of the
// frozen screen gives the capture up, wherever the pointer rests (the overlay leaves the screen's
// last pixel uncovered, where a drag over the whole screen ends) and whichever window had the
// focus. Taken once the window shows, as a shown window is given them.
void takeKeys(GLFWwindow* window) {
    Overlay::holdKeyboard(window, true);
    if (glfwGetWindowAttrib(window, GLFW_FOCUS_ON_SHOW)) glfwFocusWindow(window);
}

// Maps the window raised, gives it the keys and shades what it shows. Without a window manager
// the map takes effect at once: the server is held meanwhile, so that no other program sees the
// window unshaded or types into another window while it shows. A window manager maps it later (a
// frame first): the keys and the shade wait until it shows.
void mapShaded(GLFWwindow* glfwWindow, ::Display* display, Window window, Visual* visual, int width, int height,
               float dim) {
    XGrabServer(display);
    XMapRaised(display, window);
    XSync(display, False);
    const bool shown = viewable(display, window);
    if (shown) {
        takeKeys(glfwWindow);
        shade(display, window, visual, width, height, dim);
    }
    XUngrabServer(display);
    XSync(display, False);
    if (shown) return;
    const auto until = std::chrono::steady_clock::now() + kMapLimit;
    while (!viewable(display, window) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    takeKeys(glfwWindow);
    shade(display, window, visual, width, height, dim);
    XSync(display, False);
}

} // namespace

Image cover(GLFWwindow* window, const Rect& area, float dim, std::string& why) {
    lift(window);
    if (session().session == kSessionWayland || glfwGetPlatform() != GLFW_PLATFORM_X11)
        return fail("not an X11 session", why);
    if (Overlay::composited()) return fail("a compositing manager draws the screen", why);
    ::Display* display = glfwGetX11Display();
    const Window native = window != nullptr ? glfwGetX11Window(window) : None;
    if (display == nullptr || native == None) return fail("no window", why);
    if (!renderExtension(display)) return fail("the X server has no render extension", why);
    const int screen = DefaultScreen(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, native, &attributes)) return fail("the window is gone", why);
    if (attributes.depth != DefaultDepth(display, screen)) return fail("the window's depth is not the screen's", why);
    // A window still on the screen would stand in the copy, and keep what it shows when mapped.
    if (attributes.map_state != IsUnmapped) return fail("the window is still mapped", why);
    if (area.width < 1 || area.height < 1) return fail("an empty area was asked for", why);

    const Window root = DefaultRootWindow(display);
    const auto width = static_cast<unsigned>(area.width), height = static_cast<unsigned>(area.height);
    X11::ErrorTrap trap(display);
    g_pixmap = XCreatePixmap(display, root, width, height, static_cast<unsigned>(attributes.depth));
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;   // the windows on the screen, not the root's own background
    values.graphics_exposures = False;
    const GC gc = XCreateGC(display, g_pixmap, GCSubwindowMode | GCGraphicsExposures, &values);
    XCopyArea(display, root, g_pixmap, gc, area.x, area.y, width, height, 0, 0);
    XFreeGC(display, gc);
    if (trap.sync() != Success) {
        if (g_pixmap != None) XFreePixmap(display, g_pixmap);
        g_pixmap = None;
        return fail("the screen could not be copied", why);
    }
    g_window = native;

    // The window takes its place and size before it is mapped: the server paints the picture at
    // once, over the whole of it. (The overlay stands a pixel short of the area, as it is drawn.)
    glfwSetWindowPos(window, area.x, area.y);
    glfwSetWindowSize(window, area.width - 1, area.height - 1);
    XSetWindowBackgroundPixmap(display, native, g_pixmap);
    mapShaded(window, display, native, attributes.visual, area.width, area.height, dim);

    // The learner sees the frozen screen; its pixels are read from the server's copy meanwhile,
    // and the copy then shaded itself, so that a part of the window uncovered later shows as the
    // rest does.
    Image picture = ScreenCapture::Linux::grabPixmap(g_pixmap, area, why);
    // The grab's shared memory is a screen's worth: let go, as a picture's grab does.
    ScreenCapture::Linux::releaseSharedMemory();
    if (picture.empty()) {
        lift(window);
        XUnmapWindow(display, native);
        XSync(display, False);
        return picture;
    }
    shade(display, g_pixmap, attributes.visual, area.width, area.height, dim);
    XSync(display, False);
    return picture;
}

void lift(GLFWwindow* window) {
    if (g_pixmap == None) return;
    ::Display* display = glfwGetX11Display();
    X11::ErrorTrap trap(display);
    const Window native = window != nullptr ? glfwGetX11Window(window) : None;
    if (native == g_window && native != None) XSetWindowBackgroundPixmap(display, native, None);
    XFreePixmap(display, g_pixmap);
    g_pixmap = None;
    g_window = None;
    trap.sync();
}

} // namespace Velto::Platform::FrozenBackdrop
