/*
 * Shows a popup menu as a stack of X windows and runs its own event loop until an item is chosen
 * or the menu is dismissed. Session keeps the open windows in levels_, the first level at the
 * front and the deepest submenu at the back, and turns each event into a new highlight, an opened
 * or closed level, or a result. The first window has to be open before the grabs, which are made
 * on it. Drawing, hit testing and submenu placing share the geometry of itemTop, itemAt and
 * menuHeight, so a change to row heights belongs there.
 */
#include "velto_platform/linux/tray_menu_linux.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "velto_platform/linux/x11_text_linux.h"

namespace Velto::Platform::TrayMenuLinux {
namespace {

bool choosable(const TrayItem& item) { return !item.separator && item.enabled; }
// A disabled item with a submenu stays shut, for the pointer as well as the keyboard.
bool opensSubmenu(const TrayItem& item) { return choosable(item) && !item.submenu.empty(); }

int heightOf(const TrayItem& item, int itemHeight) { return item.separator ? kSeparatorHeight : itemHeight; }

// One open window. `items` points into the caller's TrayMenu, so that menu must stay alive and
// unchanged while the session runs. Position is in root coordinates, the size includes the border,
// and highlight is an index into items or -1 for none.
struct Level {
    const std::vector<TrayItem>* items = nullptr;
    Window window = None;
    int x = 0, y = 0, width = 0, height = 0;
    int highlight = -1;
};

class Session {
public:
    // A painter without a font reports a height of 14, so 14 + 8 gives the same 22 pixels as
    // having no painter.
    Session(Display* display, const X11Text::Painter* painter)
        : display_(display), painter_(painter), itemHeight_(painter ? painter->height() + 8 : 22) {}

    // XPutBackEvent pushes onto the head of the queue, so walking others_ from the newest to the
    // oldest leaves the oldest in front.
    ~Session() {
        while (!levels_.empty()) closeDeepest();
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        // Events of other windows go back in their order.
        for (auto it = others_.rbegin(); it != others_.rend(); ++it) XPutBackEvent(display_, &*it);
        // Without the flush the ungrab requests could wait in Xlib's output buffer while the
        // pointer and keyboard stay held.
        XFlush(display_);
    }

    std::int32_t run(const TrayMenu& menu, int x, int y) {
        open(menu.items, x, y);
        grab();
        // Named only once it holds the keyboard: whoever finds the menu by its name (a test
        // driving it, an accessibility tool) can type into it at once.
        name(levels_.front());
        while (!done_) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        return result_;
    }

private:
    // The width fits the widest label: one of 100 pixels needs 2 + 8 + 22 + 20 + 100 = 152.
    // Without a painter labels count as 0, and the sum of 52 falls back to the minimum of 120.
    void open(const std::vector<TrayItem>& items, int x, int y) {
        Level level;
        level.items = &items;
        int width = kMinimumWidth;
        for (const auto& item : items)
            if (!item.separator)
                width = std::max(width, 2 * kBorder + 2 * kPadding + kCheckColumn + kArrowColumn +
                                            (painter_ ? painter_->width(item.label) : 0));
        level.width = width;
        level.height = menuHeight(items, itemHeight_);
        const int screen = DefaultScreen(display_);
        const int screenWidth = DisplayWidth(display_, screen), screenHeight = DisplayHeight(display_, screen);
        // Shifts the menu left when it would cross the right edge: on a screen 1920 wide, x 1900
        // and width 152 give 1768. The outer max keeps the left edge visible when the menu is
        // wider than the screen.
        level.x = std::max(0, std::min(x, screenWidth - level.width));
        // Below the pointer when there is room, above it otherwise (a tray at the bottom).
        level.y = y + level.height <= screenHeight ? y : std::max(0, y - level.height);

        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone, so it stays at the x and y that hit()
        // compares with.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.background_pixel = painter_ ? painter_->background : WhitePixel(display_, screen);
        attributes.border_pixel = painter_ ? painter_->border : BlackPixel(display_, screen);
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
        // X takes the window size without its border, while Level keeps the outer size, hence both
        // borders are subtracted here.
        level.window = XCreateWindow(display_, RootWindow(display_, screen), level.x, level.y,
                                     static_cast<unsigned>(level.width - 2 * kBorder),
                                     static_cast<unsigned>(level.height - 2 * kBorder), kBorder, CopyFromParent,
                                     InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWEventMask,
                                     &attributes);
        XMapRaised(display_, level.window);
        // This may reallocate levels_, so a Level reference taken before open() must not be used
        // after it.
        levels_.push_back(level);
        if (levels_.size() > 1) name(level);   // the grab is already held by the first level
        XFlush(display_);
    }

    void name(const Level& level) {
        XStoreName(display_, level.window, kWindowName);
        XFlush(display_);
    }

    void grab() {
        // A grab on a window that is not viewable is refused, so wait until the server has handled
        // the map request.
        XSync(display_, False);
        const Window window = levels_.front().window;
        const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        // Another client may hold a grab for a moment (its own button release): try briefly.
        for (int attempt = 0; attempt < 25; ++attempt) {
            // With owner_events True, a submenu under the pointer still gets its own events. Those
            // this client would not otherwise receive go to the first level, which is how a press
            // outside the menu reaches handle(). After 25 tries, about half a second, the menu
            // goes on without the grab.
            if (XGrabPointer(display_, window, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
                GrabSuccess)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (int attempt = 0; attempt < 25; ++attempt) {
            if (XGrabKeyboard(display_, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Levels close from the back only, so the parent of an open level is open too. While run()
    // loops, the callers keep the first level, which lets handleKey and moveHighlight use
    // levels_.back() without a check.
    void closeDeepest() {
        XDestroyWindow(display_, levels_.back().window);
        levels_.pop_back();
        XFlush(display_);
    }

    void openSubmenu(size_t levelIndex, int item) {
        while (levels_.size() > levelIndex + 1) closeDeepest();
        const Level& parent = levels_[levelIndex];
        const TrayItem& entry = (*parent.items)[item];
        // Lines up the first submenu item with its parent entry. With the parent at y 200 and
        // itemTop 55, the submenu opens at 200 + 55 - 5 = 250, and its own first item, 5 pixels
        // down, is at 255 like the entry. open() may still move it to fit the screen.
        open(entry.submenu, parent.x + parent.width - kBorder,
             parent.y + itemTop(*parent.items, item, itemHeight_) - kPadding - kBorder);
    }

    // The level and item under a root position; false when outside every open level.
    bool hit(int rootX, int rootY, size_t& levelIndex, int& item) const {
        // Deepest level first, because a submenu lies on top of its parent where they overlap.
        // Over the padding the result is true with item -1.
        for (size_t i = levels_.size(); i-- > 0;) {
            const Level& level = levels_[i];
            if (rootX >= level.x && rootX < level.x + level.width && rootY >= level.y &&
                rootY < level.y + level.height) {
                levelIndex = i;
                item = itemAt(*level.items, rootY - level.y, itemHeight_);
                return true;
            }
        }
        return false;
    }

    void setHighlight(size_t levelIndex, int item) {
        Level& level = levels_[levelIndex];
        // A disabled item may hold the highlight, though draw() does not light it; a separator
        // clears it.
        if (item >= 0 && (*level.items)[item].separator) item = -1;
        // Motion events arrive many times within one item, and this avoids a redraw for each.
        if (level.highlight == item) return;
        level.highlight = item;
        draw(level);
    }

    // Separators and disabled items are ignored and the menu stays open. Only an item without a
    // submenu ends the loop; a dismissal leaves result_ at 0.
    void choose(size_t levelIndex, int item) {
        const TrayItem& entry = (*levels_[levelIndex].items)[item];
        if (!choosable(entry)) return;
        if (!entry.submenu.empty()) {
            openSubmenu(levelIndex, item);
            return;
        }
        result_ = entry.id;
        done_ = true;
    }

    void moveHighlight(int step) {
        Level& level = levels_.back();
        const int count = static_cast<int>(level.items->size());
        int index = level.highlight;
        for (int tries = 0; tries < count; ++tries) {
            // Wraps at both ends: with 4 items, going up from 0 gives (0 - 1 + 4) % 4 = 3. With no
            // highlight, down starts at the first item and up at the last. Bounding the tries by
            // count ends the search when there are only separators, and an empty menu never
            // reaches the modulo.
            index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
            if (!(*level.items)[index].separator) {
                setHighlight(levels_.size() - 1, index);
                return;
            }
        }
    }

    void handleKey(XKeyEvent& key) {
        const KeySym sym = XLookupKeysym(&key, 0);
        Level& level = levels_.back();
        switch (sym) {
        case XK_Escape:
            if (levels_.size() > 1) closeDeepest();
            else done_ = true;
            break;
        case XK_Up: moveHighlight(-1); break;
        case XK_Down: moveHighlight(1); break;
        case XK_Left:
            if (levels_.size() > 1) closeDeepest();
            break;
        case XK_Right:
            if (level.highlight >= 0 && opensSubmenu((*level.items)[level.highlight])) {
                openSubmenu(levels_.size() - 1, level.highlight);
                // The new level is now the deepest and has no highlight, so this selects its first
                // item that is not a separator.
                moveHighlight(1);
            }
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            if (level.highlight >= 0) {
                // Read before choose(), which may open a level and thereby invalidate the
                // reference `level`.
                const bool submenu = opensSubmenu((*level.items)[level.highlight]);
                choose(levels_.size() - 1, level.highlight);
                if (submenu) moveHighlight(1);
            }
            break;
        default: break;
        }
    }

    bool ours(Window window) const {
        return std::any_of(levels_.begin(), levels_.end(), [window](const Level& l) { return l.window == window; });
    }

    void handle(XEvent& event) {
        if (!ours(event.xany.window)) {
            // The loop reads the whole connection, so events of other windows are kept here until
            // the destructor returns them.
            others_.push_back(event);
            return;
        }
        size_t levelIndex = 0;
        int item = -1;
        switch (event.type) {
        case Expose:
            // The count tells how many Expose events are still to follow; drawing on the last one
            // repaints the window once.
            if (event.xexpose.count == 0)
                for (const auto& level : levels_)
                    if (level.window == event.xexpose.window) draw(level);
            break;
        case MotionNotify:
            if (hit(event.xmotion.x_root, event.xmotion.y_root, levelIndex, item)) {
                setHighlight(levelIndex, item);
                if (item >= 0 && opensSubmenu((*levels_[levelIndex].items)[item])) {
                    // Comparing the address of the submenu shows whether it is already open;
                    // without this check each motion over the entry would destroy and recreate its
                    // window.
                    if (levels_.size() <= levelIndex + 1 || levels_[levelIndex + 1].items != &(*levels_[levelIndex].items)[item].submenu)
                        openSubmenu(levelIndex, item);
                } else {
                    while (levels_.size() > levelIndex + 1) closeDeepest();
                }
            }
            break;
        case ButtonPress:
            if (!hit(event.xbutton.x_root, event.xbutton.y_root, levelIndex, item)) done_ = true;
            break;
        case ButtonRelease:
            // Choosing happens on release, so press, drag and release works too. A release at the
            // menu's top left corner picks nothing, as the first item starts 5 pixels down and
            // item is -1.
            if (hit(event.xbutton.x_root, event.xbutton.y_root, levelIndex, item) && item >= 0) choose(levelIndex, item);
            break;
        case KeyPress: handleKey(event.xkey); break;
        default: break;
        }
    }

    void draw(const Level& level) const {
        XClearWindow(display_, level.window);
        if (painter_ == nullptr) return;
        GC gc = XCreateGC(display_, level.window, 0, nullptr);
        const int inner = level.width - 2 * kBorder;
        for (int i = 0; i < static_cast<int>(level.items->size()); ++i) {
            const TrayItem& item = (*level.items)[i];
            // itemTop counts from the outer corner, but drawing coordinates start inside the
            // border.
            const int top = itemTop(*level.items, i, itemHeight_) - kBorder;
            if (item.separator) {
                XSetForeground(display_, gc, painter_->line);
                XDrawLine(display_, level.window, gc, kPadding, top + kSeparatorHeight / 2, inner - kPadding,
                          top + kSeparatorHeight / 2);
                continue;
            }
            const bool lit = i == level.highlight && item.enabled;
            if (lit) {
                XSetForeground(display_, gc, painter_->highlight);
                XFillRectangle(display_, level.window, gc, kPadding, top, static_cast<unsigned>(inner - 2 * kPadding),
                               static_cast<unsigned>(itemHeight_));
            }
            const XftColor& colour = !item.enabled ? painter_->grey : lit ? painter_->highlightText : painter_->text;
            const unsigned long ink = colour.pixel;
            // Centres the text in the row: with row height 25, font height 17 and ascent 13, the
            // baseline is top + 4 + 13.
            const int baseline = top + (itemHeight_ - painter_->height()) / 2 + painter_->ascent();
            if (item.checkable && item.checked) {
                XSetForeground(display_, gc, ink);
                XSetLineAttributes(display_, gc, 2, LineSolid, CapRound, JoinRound);
                // The mark spans x 10 to 21, inside the check column, as labels start at 26.
                XPoint mark[] = {{static_cast<short>(kPadding + 6), static_cast<short>(top + itemHeight_ / 2)},
                                 {static_cast<short>(kPadding + 10), static_cast<short>(top + itemHeight_ / 2 + 4)},
                                 {static_cast<short>(kPadding + 17), static_cast<short>(top + itemHeight_ / 2 - 5)}};
                XDrawLines(display_, level.window, gc, mark, 3, CoordModeOrigin);
                // The same GC draws the later separators, which need the thin line back.
                XSetLineAttributes(display_, gc, 0, LineSolid, CapButt, JoinMiter);
            }
            painter_->draw(level.window, colour, kPadding + kCheckColumn, baseline, item.label);
            if (!item.submenu.empty()) {
                XSetForeground(display_, gc, ink);
                const short ax = static_cast<short>(inner - kPadding - 12), ay = static_cast<short>(top + itemHeight_ / 2);
                XPoint arrow[] = {{ax, static_cast<short>(ay - 4)}, {static_cast<short>(ax + 5), ay},
                                  {ax, static_cast<short>(ay + 4)}};
                XFillPolygon(display_, level.window, gc, arrow, 3, Convex, CoordModeOrigin);
            }
        }
        XFreeGC(display_, gc);
        XFlush(display_);
    }

    Display* display_;
    // Borrowed from X11Text, which keeps it until a painter for another connection is made. When
    // null, the windows stay blank but still react.
    const X11Text::Painter* painter_;
    int itemHeight_;
    std::vector<Level> levels_;
    std::vector<XEvent> others_;
    bool done_ = false;
    std::int32_t result_ = 0;
};

} // namespace

// An index equal to the item count gives the bottom of the last item, which menuHeight relies on.
// For heights 22, 9 and 22, index 2 gives 5 + 22 + 9 = 36.
int itemTop(const std::vector<TrayItem>& items, int index, int itemHeight) {
    int top = kBorder + kPadding;
    for (int i = 0; i < index && i < static_cast<int>(items.size()); ++i) top += heightOf(items[i], itemHeight);
    return top;
}

// Each item owns its top row of pixels but not the one below its end: with heights 22, 9 and 22, y
// 26 is item 0, 27 the separator and 36 item 2. Separators are returned like other items, so
// callers must filter them.
int itemAt(const std::vector<TrayItem>& items, int y, int itemHeight) {
    int top = kBorder + kPadding;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const int height = heightOf(items[i], itemHeight);
        if (y >= top && y < top + height) return i;
        top += height;
    }
    return -1;
}

int menuHeight(const std::vector<TrayItem>& items, int itemHeight) {
    return itemTop(items, static_cast<int>(items.size()), itemHeight) + kPadding + kBorder;
}

std::int32_t run(Display* display, const TrayMenu& menu, int x, int y) {
    if (display == nullptr) return 0;
    Session session(display, X11Text::painter(display));
    // The result is taken before the session's destructor removes the windows, releases the grabs
    // and returns the kept events, all before the caller continues.
    return session.run(menu, x, y);
}

} // namespace Velto::Platform::TrayMenuLinux
