// The tray icon on X11: a small window docked into the desktop's tray host through the
// freedesktop system-tray protocol (XEmbed), on the platform's own connection, so its events
// arrive through pump. The tooltip and the menu are windows of our own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/icon.h"
#include "velto_platform/common/product.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/common/tray.h"
#include "velto_platform/linux/notification_linux.h"
#include "velto_platform/linux/tray_menu_linux.h"
#include "velto_platform/linux/x11_platform.h"
#include "velto_platform/linux/x11_text_linux.h"

namespace Velto::Platform::Tray {
namespace {

constexpr long kRequestDock = 0;
constexpr unsigned long kXembedMapped = 1;
// X event times are in milliseconds, so two presses can be compared directly.
constexpr Time kDoubleClickMs = 400;
constexpr int kTooltipPadding = 4;

// What the event handler and the public functions share. No lock guards it, so they have to run on
// the same thread.
struct State {
    std::function<TrayMenu()> builder;
    bool shown = false;
    // Stays true after remove(), so a second show() does not register the handler and the shutdown
    // hook again.
    bool hooked = false;
    ::Display* display = nullptr;
    Window icon = None;
    Window manager = None;
    Window tip = None;
    std::string tooltip;
    // Server time of a first left press that may still become a double click; 0 when none is
    // waiting.
    Time lastLeftPress = 0;
};

State g_tray;

Atom atom(const char* name) { return XInternAtom(g_tray.display, name, False); }

// Builds a pixel value from 8-bit colours by the visual's channel masks, since the layout differs
// between displays.
unsigned long packPixel(const Visual* visual, unsigned r, unsigned g, unsigned b) {
    auto place = [](unsigned value, unsigned long mask) {
        // Without a set bit, the search for the lowest one below would never end.
        if (mask == 0) return 0ul;
        int shift = 0;
        while (((mask >> shift) & 1ul) == 0) ++shift;
        int bits = 0;
        while (((mask >> (shift + bits)) & 1ul) != 0) ++bits;
        // Drops the low bits a narrow channel cannot hold. With a red mask of 0xF800, shift is 11
        // and bits is 5, so 255 becomes 31 and lands as 0xF800.
        return (static_cast<unsigned long>(value >> (8 - std::min(bits, 8))) << shift) & mask;
    };
    return place(r, visual->red_mask) | place(g, visual->green_mask) | place(b, visual->blue_mask);
}

// Draws the icon over the tray's own background; half-covered edge pixels are blended with a
// neutral grey and fully clear ones are left out through a clip mask.
void drawIcon() {
    ::Display* d = g_tray.display;
    // The tray host may have resized the window, so the size is asked for at each drawing and the
    // icon is rendered to fit the shorter side.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, g_tray.icon, &attributes)) return;
    const int size = std::max(1, std::min(attributes.width, attributes.height));
    const Icon::Image image = Icon::render(size);
    Visual* visual = attributes.visual;
    XImage* pixels = XCreateImage(d, visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0, nullptr,
                                  static_cast<unsigned>(size), static_cast<unsigned>(size), 32, 0);
    if (pixels == nullptr) return;
    // XDestroyImage releases this buffer with free, so it must come from the malloc family.
    pixels->data = static_cast<char*>(std::calloc(static_cast<size_t>(pixels->bytes_per_line) * size, 1));
    // Rows of the mask are padded to whole bytes: 22 pixels take 3 bytes.
    const int maskStride = (size + 7) / 8;
    std::string mask(static_cast<size_t>(maskStride) * size, '\0');
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<size_t>(y) * size + x) * 4];
            const unsigned a = p[3];
            // Mixes with grey 0x80 by alpha: a channel of 255 at alpha 128 gives (32640 + 16256) /
            // 255 = 191.
            auto blend = [a](unsigned c) { return (c * a + 0x80 * (255 - a)) / 255; };
            XPutPixel(pixels, x, y, packPixel(visual, blend(p[0]), blend(p[1]), blend(p[2])));
            // X bitmap data puts the leftmost pixel in the lowest bit, so x = 10 sets bit 2 of
            // byte 1. Pixels with alpha below 64 stay out of the mask and show the tray.
            if (a >= 64) mask[static_cast<size_t>(y) * maskStride + x / 8] |= static_cast<char>(1 << (x % 8));
        }
    }
    Pixmap clip = XCreateBitmapFromData(d, g_tray.icon, mask.data(), static_cast<unsigned>(size),
                                        static_cast<unsigned>(size));
    const int left = (attributes.width - size) / 2, top = (attributes.height - size) / 2;
    GC gc = XCreateGC(d, g_tray.icon, 0, nullptr);
    XSetClipMask(d, gc, clip);
    // The mask has to be shifted by the same offset as the image, or it would cut the centred icon
    // in the wrong place.
    XSetClipOrigin(d, gc, left, top);
    // Restores the background first, because the clipped pixels are not painted over and would
    // keep the old drawing.
    XClearWindow(d, g_tray.icon);
    XPutImage(d, g_tray.icon, gc, pixels, 0, 0, left, top, static_cast<unsigned>(size), static_cast<unsigned>(size));
    XFreeGC(d, gc);
    XFreePixmap(d, clip);
    XDestroyImage(pixels);
    XFlush(d);
}

void hideTooltip() {
    if (g_tray.tip != None) {
        XDestroyWindow(g_tray.display, g_tray.tip);
        // Cleared so that drawTooltip() and the event handler do not use a destroyed window.
        g_tray.tip = None;
        XFlush(g_tray.display);
    }
}

// The tooltip's lines: a line break starts a new line, as the tray's tooltips show them (a font
// draws the break itself as a box).
std::vector<std::string> tooltipLines(const std::string& text) {
    // There is at least one line: an empty text gives one empty line, and "a\n" gives "a" and an
    // empty one.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The window name of the icon: one line, its parts joined, for hosts that show the name.
std::string oneLine(const std::string& text) {
    // "Veltoscope\nReady" becomes "Veltoscope - Ready". No separator is added while nothing has
    // been written yet.
    std::string out;
    for (const std::string& line : tooltipLines(text)) out += (out.empty() ? "" : " - ") + line;
    return out;
}

void drawTooltip() {
    const X11Text::Painter* painter = X11Text::painter(g_tray.display);
    if (painter == nullptr || g_tray.tip == None) return;
    XClearWindow(g_tray.display, g_tray.tip);
    // Text is placed by its baseline, so the first line starts one ascent below the padding. The
    // line step must agree with the height worked out in showTooltip().
    int baseline = kTooltipPadding + painter->ascent();
    for (const std::string& line : tooltipLines(g_tray.tooltip)) {
        painter->draw(g_tray.tip, painter->text, kTooltipPadding, baseline, line);
        baseline += painter->height();
    }
    XFlush(g_tray.display);
}

// Replaces any open tooltip with one near the given root position. The window is only created
// here; its text is drawn when the Expose event arrives.
void showTooltip(int rootX, int rootY) {
    hideTooltip();
    const X11Text::Painter* painter = X11Text::painter(g_tray.display);
    if (painter == nullptr || g_tray.tooltip.empty()) return;
    ::Display* d = g_tray.display;
    const int screen = DefaultScreen(d);
    const std::vector<std::string> lines = tooltipLines(g_tray.tooltip);
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, painter->width(line));
    const int width = widest + 2 * kTooltipPadding;
    const int height = painter->height() * static_cast<int>(lines.size()) + 2 * kTooltipPadding;
    // Kept inside the right edge, with 2 pixels for the border on both sides: at pointer 1900 on a
    // 1920 wide screen, a 200 wide tooltip starts at 1718.
    int x = std::min(rootX + 12, DisplayWidth(d, screen) - width - 2);
    // Goes below the pointer if it fits, otherwise above: at pointer 1070 of 1080 with height 30,
    // 1118 is too low, so y is 1034.
    int y = rootY + 18 + height <= DisplayHeight(d, screen) ? rootY + 18 : rootY - height - 6;
    XSetWindowAttributes attributes{};
    // Keeps the window manager from framing or placing the tooltip.
    attributes.override_redirect = True;
    attributes.background_pixel = painter->background;
    attributes.border_pixel = painter->border;
    attributes.event_mask = ExposureMask;
    g_tray.tip = XCreateWindow(d, RootWindow(d, screen), std::max(0, x), std::max(0, y), static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 1, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XStoreName(d, g_tray.tip, "Veltoscope tray tooltip");
    XMapRaised(d, g_tray.tip);
    XFlush(d);
}

void openMenu() {
    if (!g_tray.builder) return;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XQueryPointer(g_tray.display, DefaultRootWindow(g_tray.display), &root, &child, &rootX, &rootY, &x, &y, &buttons);
    // Built anew for each opening, so the entries reflect the state at that moment.
    const TrayMenu menu = g_tray.builder();
    const std::int32_t id = TrayMenuLinux::run(g_tray.display, menu, rootX, rootY);
    // An id of 0 stands for no command and is not posted.
    if (id != 0) post(TrayCommand{id});
}

void onEvent(XEvent& event) {
    if (!g_tray.shown) return;
    const Window window = event.xany.window;
    // Expose events come in series; a count of 0 marks the last, so the text is drawn once.
    if (window == g_tray.tip && event.type == Expose && event.xexpose.count == 0) {
        drawTooltip();
        return;
    }
    // This event reaches us because dock() selected structure events on the host's window.
    if (window == g_tray.manager && event.type == DestroyNotify) {
        // The tray host went away; our icon would fall back onto the desktop: keep it hidden.
        g_tray.manager = None;
        XUnmapWindow(g_tray.display, g_tray.icon);
        XFlush(g_tray.display);
        return;
    }
    if (window != g_tray.icon) return;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) drawIcon();
        break;
    // Zero width and height clear the whole window, and True asks for an Expose event, which
    // redraws the icon at its new size.
    case ConfigureNotify: XClearArea(g_tray.display, g_tray.icon, 0, 0, 0, 0, True); break;
    case ButtonPress:
        if (event.xbutton.button == Button1) {
            // Presses at 1000 and 1300 are 300 ms apart and count as a double click. The time is
            // then reset, so a third press starts a new pair.
            if (g_tray.lastLeftPress != 0 && event.xbutton.time - g_tray.lastLeftPress <= kDoubleClickMs) {
                BT_DEBUG("Tray icon double clicked\n");
                g_tray.lastLeftPress = 0;
            } else {
                BT_DEBUG("Tray icon clicked\n");
                g_tray.lastLeftPress = event.xbutton.time;
            }
        }
        break;
    case ButtonRelease:
        // The menu opens on the release, when the automatic pointer grab that X starts with a
        // press is over.
        if (event.xbutton.button == Button3) {
            BT_DEBUG("Tray icon right button clicked\n");
            hideTooltip();
            openMenu();
        }
        break;
    case EnterNotify: showTooltip(event.xcrossing.x_root, event.xcrossing.y_root); break;
    case LeaveNotify: hideTooltip(); break;
    default: break;
    }
}

// Creates the icon window unmapped. The _XEMBED_INFO property tells the host to map it after
// docking, so it does not appear loose on the desktop.
Window createIconWindow(::Display* d) {
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    // The parent's background shows through, so after docking the icon sits on the tray's own
    // colour.
    attributes.background_pixmap = ParentRelative;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            EnterWindowMask | LeaveWindowMask;
    const Window window = XCreateWindow(d, RootWindow(d, screen), 0, 0, 22, 22, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (window == None) return None;
    const unsigned long info[2] = {0, kXembedMapped};   // protocol version 0, map me
    const Atom xembedInfo = atom("_XEMBED_INFO");
    // Xlib expects properties of format 32 as an array of long, even where long has 64 bits; hence
    // the type of info.
    XChangeProperty(d, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    // Tray hosts size a docked icon from its size hints.
    XSizeHints size{};
    size.flags = PMinSize | PBaseSize;
    size.min_width = size.base_width = 22;
    size.min_height = size.base_height = 22;
    XSetWMNormalHints(d, window, &size);
    XClassHint hint{};
    std::string instanceName = "velto_app", className = kProductName;
    hint.res_name = instanceName.data();
    hint.res_class = className.data();
    XSetClassHint(d, window, &hint);
    return window;
}

// Finds the tray host of the screen and asks it to dock the icon; false when there is none.
bool dock() {
    ::Display* d = g_tray.display;
    // Each screen has its own tray selection: screen 0 uses _NET_SYSTEM_TRAY_S0.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    XGrabServer(d);   // the owner must not change between the question and the watch
    const Window manager = XGetSelectionOwner(d, atom(selection.c_str()));
    if (manager != None) XSelectInput(d, manager, StructureNotifyMask);
    // Other clients are held up while the server is grabbed, so the grab ends before the early
    // return.
    XUngrabServer(d);
    if (manager == None) return false;
    g_tray.manager = manager;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = manager;
    request.xclient.message_type = atom("_NET_SYSTEM_TRAY_OPCODE");
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = kRequestDock;
    request.xclient.data.l[2] = static_cast<long>(g_tray.icon);
    XSendEvent(d, manager, False, NoEventMask, &request);
    XFlush(d);
    // True means that the request was sent; the host's answer is not awaited.
    return true;
}

} // namespace

// Adds the icon, or, if it is already there, takes over the new builder and tooltip only.
bool show(const std::string& tooltip, std::function<TrayMenu()> builder) {
    g_tray.builder = std::move(builder);
    if (g_tray.shown) {
        setTooltip(tooltip);
        return true;
    }
    g_tray.display = X11::connection();
    if (g_tray.display == nullptr) {
        BT_INFO("Tray: the icon was not added (error {})\n", "the platform has not started");
        return false;
    }
    if (!g_tray.hooked) {
        X11::addEventHandler(onEvent);
        X11::addShutdownHook([] { remove(); });
        g_tray.hooked = true;
    }
    g_tray.tooltip = cutToUtf16Units(tooltip, kTooltipUnits);
    if (g_tray.icon == None) g_tray.icon = createIconWindow(g_tray.display);
    if (g_tray.icon == None) {
        BT_INFO("Tray: the icon was not added (error {})\n", "no window");
        return false;
    }
    XStoreName(g_tray.display, g_tray.icon, oneLine(g_tray.tooltip).c_str());
    if (!dock()) {
        BT_INFO("Tray: the icon was not added (error {})\n", Refusal::withCode(Refusal::kNoTray, "no tray host on this screen"));
        // Without a host the undocked window is of no use. Dropping it and its id lets a later
        // show() start again with a new one.
        XDestroyWindow(g_tray.display, g_tray.icon);
        g_tray.icon = None;
        XFlush(g_tray.display);
        return false;
    }
    g_tray.shown = true;
    return true;
}

void setTooltip(const std::string& text) {
    // Ignored without an icon; show() sets the text itself when it adds one.
    if (!g_tray.shown) return;
    g_tray.tooltip = cutToUtf16Units(text, kTooltipUnits);
    XStoreName(g_tray.display, g_tray.icon, oneLine(g_tray.tooltip).c_str());
    // An open tooltip is sized for its old text, so it is made again at the pointer. An empty text
    // just closes it.
    if (g_tray.tip != None) {
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        XQueryPointer(g_tray.display, DefaultRootWindow(g_tray.display), &root, &child, &rootX, &rootY, &x, &y, &buttons);
        showTooltip(rootX, rootY);
    }
    XFlush(g_tray.display);
}

bool notify(const std::string& title, const std::string& text) {
    // The notification server is a service of its own: a desktop without a tray host (stock
    // GNOME) still shows its notifications.
    const std::string cutTitle = cutToUtf16Units(title, kTitleUnits);
    const std::string cutText = cutToUtf16Units(text, kTextUnits);
    if (Notification::send(kProductName, cutTitle, cutText)) return true;
    BT_INFO("Tray: no notification service; the notice was: {}: {}\n", cutTitle, cutText);
    return false;
}

ServiceState state() { return g_tray.shown ? ServiceState::Ready : ServiceState::Unavailable; }

// Does nothing when no icon is shown, so the shutdown hook may run after an earlier remove(). The
// builder and the hooks stay registered.
void remove() {
    if (!g_tray.shown) return;
    hideTooltip();
    // Destroying the docked window takes it out of the tray host.
    XDestroyWindow(g_tray.display, g_tray.icon);
    g_tray.icon = None;
    g_tray.manager = None;
    g_tray.shown = false;
    XFlush(g_tray.display);
}

} // namespace Velto::Platform::Tray
