#pragma once
// The ways a Linux desktop gives us its pixels, behind ScreenCapture: the X server's root window
// (an X11 session) and the desktop portal's screenshot (a Wayland session, where XWayland's root
// window holds only black).
#include <functional>
#include <string>

#include "velto_platform/common/image.h"
#include "velto_platform/common/rect.h"

namespace Velto::Platform::ScreenCapture::Linux {

// The rectangle from the root window; empty with the reason in `why` on failure. Any thread.
Image grabRoot(const Rect& rect, std::string& why);
// The whole of a pixmap at the root window's depth, which shows the desktop's `shows` rectangle
// (the image is placed there); empty with the reason in `why` on failure. Any thread.
Image grabPixmap(unsigned long pixmap, const Rect& shows, std::string& why);
// Lets go of the shared memory that grabs reuse; the next grab sets it up again. Any thread.
void releaseSharedMemory();
// The X screen's size in its own pixels; false without a display.
bool rootSize(int& width, int& height);

// How a portal screenshot ended (Failed also when the caller gave it up).
enum class PortalOutcome { Granted, Denied, Failed };
struct PortalWait {
    std::function<void()> asking;      // once, when the desktop asks the user first
    std::function<bool()> abandoned;   // polled: true once the picture is no longer wanted
};
// The rectangle cut from a portal screenshot of the whole desktop. The screenshot's file is
// deleted as soon as it is read, and a late one as soon as it arrives.
Image grabThroughPortal(const Rect& rect, const PortalWait& wait, PortalOutcome& outcome, std::string& why);

// Runs `work` on a thread of its own that waits on the desktop's portal; every such thread is
// joined at shutdown, once the portal's waits were told to end (Portal::waitsEnded). Any thread.
void startPortalThread(std::function<void()> work);

// The rectangle (in X screen pixels) out of a whole-desktop picture of `picture` size, scaled
// back to X screen pixels where the picture's pixels are finer (an output scale above 1).
// Parts outside the picture stay black.
Image cropToRect(const Image& picture, const Rect& rect, int screenWidth, int screenHeight);
// True when every pixel is black: what XWayland's root window gives on a Wayland desktop.
bool allBlack(const Image& image);

} // namespace Velto::Platform::ScreenCapture::Linux
