// Screen capture from the X server: the root window's pixels (or a pixmap's) through MIT-SHM where
// the server shares memory with us, else through a plain XGetImage, converted to blue, green, red
// and a spare byte.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/huge_pages.h"
#include "velto_platform/linux/capture_linux.h"
#include "velto_platform/linux/x11_errors.h"

namespace Velto::Platform::ScreenCapture::Linux {
namespace {

// The capture's own connection, opened on first use; grabs may come from any thread.
std::mutex g_connectionMutex;
::Display* g_display = nullptr;
bool g_shmUsable = false;

Image fail(std::string reason, std::string& why) {
    why = std::move(reason);
    return Image{};
}

::Display* captureConnection() {
    if (g_display == nullptr) {
        X11::installErrorHandler();
        g_display = XOpenDisplay(nullptr);
        if (g_display != nullptr) g_shmUsable = XShmQueryExtension(g_display) == True;
    }
    return g_display;
}

// One shared-memory segment, attached once and grown when a larger area is asked for: setting a
// segment up costs far more than the copy itself, and Watch mode grabs again and again.
struct SharedSegment {
    XShmSegmentInfo info{};
    size_t bytes = 0;
};
SharedSegment g_segment;

void releaseSegment(::Display* display) {
    if (g_segment.bytes == 0) return;
    XShmDetach(display, &g_segment.info);
    XSync(display, False);
    shmdt(g_segment.info.shmaddr);
    g_segment = SharedSegment{};
}

bool ensureSegment(::Display* display, size_t bytes) {
    if (g_segment.bytes >= bytes) return true;
    releaseSegment(display);
    SharedSegment segment;
    segment.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.info.shmid < 0) return false;
    segment.info.shmaddr = static_cast<char*>(shmat(segment.info.shmid, nullptr, 0));
    // Marked for removal at once: it goes away with its last attachment, even after a crash.
    shmctl(segment.info.shmid, IPC_RMID, nullptr);
    if (segment.info.shmaddr == reinterpret_cast<char*>(-1)) return false;
#ifdef MADV_POPULATE_WRITE
    // The segment's pages made and mapped here at once: otherwise the server's writes and our
    // reads fault them in one by one, some 32,000 times each for a screen of 7680x4320.
    madvise(segment.info.shmaddr, bytes, MADV_POPULATE_WRITE);
#endif
    segment.info.readOnly = False;
    X11::ErrorTrap trap(display);
    if (!XShmAttach(display, &segment.info) || trap.sync() != Success) {
        shmdt(segment.info.shmaddr);
        return false;
    }
    segment.bytes = bytes;
    g_segment = segment;
    return true;
}

// Reads the area through shared memory; null when the server cannot share it with us. The image
// points into the segment and is only valid until the next grab.
XImage* grabShared(::Display* display, Drawable drawable, int x, int y, int width, int height) {
    const int screen = DefaultScreen(display);
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                    nullptr, &g_segment.info, width, height);
    if (image == nullptr) return nullptr;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
    bool ok = ensureSegment(display, bytes);
    if (ok) {
        image->obdata = reinterpret_cast<char*>(&g_segment.info);
        image->data = g_segment.info.shmaddr;
        X11::ErrorTrap trap(display);
        ok = XShmGetImage(display, drawable, image, x, y, AllPlanes) && trap.sync() == Success;
    }
    if (!ok) {
        image->data = nullptr;
        XDestroyImage(image);
        releaseSegment(display);
        g_shmUsable = false;   // a remote server never shares; stop trying
        return nullptr;
    }
    return image;
}

// The segment's memory is not the image's to free.
void destroyImage(XImage* image, bool shared) {
    if (shared) image->data = nullptr;
    XDestroyImage(image);
}

int lowestBit(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = lowestBit(mask);
    const unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// Writes the XImage into `out` at (left, top), as B, G, R and a spare byte per pixel.
void copyPixels(const XImage& image, Image& out, int left, int top) {
    const bool direct = image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
                        image.green_mask == 0x00FF00 && image.blue_mask == 0x0000FF;
    for (int row = 0; row < image.height; ++row) {
        std::uint8_t* dest = out.pixels.data() + static_cast<size_t>(top + row) * out.stride + 4 * left;
        if (direct) {
            std::memcpy(dest, image.data + static_cast<size_t>(row) * image.bytes_per_line, 4 * image.width);
            continue;
        }
        for (int col = 0; col < image.width; ++col) {
            const unsigned long pixel = XGetPixel(const_cast<XImage*>(&image), col, row);
            dest[4 * col + 0] = channel(pixel, image.blue_mask);
            dest[4 * col + 1] = channel(pixel, image.green_mask);
            dest[4 * col + 2] = channel(pixel, image.red_mask);
            dest[4 * col + 3] = 0;
        }
    }
}

// The rectangle (in the drawable's pixels) out of a drawable of `drawableWidth` x `drawableHeight`
// at the root window's depth; what lies outside the drawable stays zero. Holds the connection.
Image grabFrom(Drawable drawable, bool isRoot, int drawableWidth, int drawableHeight, const Rect& rect,
               std::string& why) {
    if (rect.width < 1 || rect.height < 1) return fail("an empty area was asked for", why);

    std::unique_lock lock(g_connectionMutex);
    ::Display* display = captureConnection();
    if (display == nullptr) {
        lock.unlock();
        return fail("the X display could not be opened", why);
    }
    if (isRoot) {
        drawable = DefaultRootWindow(display);
        drawableWidth = DisplayWidth(display, DefaultScreen(display));
        drawableHeight = DisplayHeight(display, DefaultScreen(display));
    }

    Image out;
    out.width = rect.width;
    out.height = rect.height;
    out.stride = 4 * rect.width;
    const size_t bytes = static_cast<size_t>(out.stride) * rect.height;
    out.pixels.reserve(bytes);
    HugePages::advise(out.pixels.data(), bytes);
    out.pixels.assign(bytes, 0);
    out.x = rect.x;
    out.y = rect.y;
    out.scale = 1.0f;

    // The server only reads inside the drawable; what lies outside stays zero.
    const long left = std::max<long>(rect.x, 0), top = std::max<long>(rect.y, 0);
    const long right = std::min<long>(static_cast<long>(rect.x) + rect.width, drawableWidth);
    const long bottom = std::min<long>(static_cast<long>(rect.y) + rect.height, drawableHeight);
    if (left >= right || top >= bottom) return out;
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);

    XImage* image = g_shmUsable ? grabShared(display, drawable, left, top, width, height) : nullptr;
    const bool shared = image != nullptr;
    int error = Success;
    if (image == nullptr) {
        X11::ErrorTrap trap(display);
        image = XGetImage(display, drawable, left, top, width, height, AllPlanes, ZPixmap);
        error = trap.sync();
    }
    if (image == nullptr) {
        lock.unlock();
        return fail(error != Success ? "XGetImage failed (X error " + std::to_string(error) + ")"
                                     : std::string("XGetImage returned no image"),
                    why);
    }
    if (!isRoot) {
        // A pixmap has no visual, so its image comes without colour masks: its pixels were copied
        // from the screen, and are laid out as the screen's visual lays them out.
        const Visual* visual = DefaultVisual(display, DefaultScreen(display));
        image->red_mask = visual->red_mask;
        image->green_mask = visual->green_mask;
        image->blue_mask = visual->blue_mask;
    }
    copyPixels(*image, out, static_cast<int>(left - rect.x), static_cast<int>(top - rect.y));
    destroyImage(image, shared);
    return out;
}

} // namespace

Image grabRoot(const Rect& rect, std::string& why) { return grabFrom(None, true, 0, 0, rect, why); }

Image grabPixmap(unsigned long pixmap, const Rect& shows, std::string& why) {
    Image out = grabFrom(pixmap, false, shows.width, shows.height, {0, 0, shows.width, shows.height}, why);
    out.x = shows.x;
    out.y = shows.y;
    return out;
}

void releaseSharedMemory() {
    std::lock_guard lock(g_connectionMutex);
    if (g_display != nullptr) releaseSegment(g_display);
}

bool rootSize(int& width, int& height) {
    std::lock_guard lock(g_connectionMutex);
    ::Display* display = captureConnection();
    if (display == nullptr) return false;
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    return true;
}

} // namespace Velto::Platform::ScreenCapture::Linux
