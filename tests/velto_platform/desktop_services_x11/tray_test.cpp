/*
 * Tests the tray icon from text limits and menu layout up to a docked icon whose menu, tooltip and
 * notices are used like a user would. The X11 tests run trayer as the tray host on a private
 * server, and a small notification service on a private bus records what it is sent. An open menu
 * keeps the main thread inside pump, so a second thread with its own X connection clicks and
 * types. Chosen entries come back as events, which the test drains and compares. The host must own
 * the tray selection before the icon is shown.
 */
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "private_x_helpers.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/tray.h"
#include "velto_platform/linux/tray_menu_linux.h"

namespace {

namespace Tray = Velto::Platform::Tray;
namespace Menu = Velto::Platform::TrayMenuLinux;
using Velto::Platform::ServiceState;
using Velto::Platform::TrayCommand;
using Velto::Platform::TrayItem;
using Velto::Platform::TrayMenu;

// The limits count UTF-16 units while the strings are UTF-8, so bytes, characters and units all
// differ. The kept lengths are 127 for a tooltip, 63 for a title and 255 for a text.
TEST(TrayText, TextsAreCutToUtf16Units) {
    const std::string emoji = "\U0001F600";   // two UTF-16 units
    std::string emojis;
    for (int i = 0; i < 64; ++i) emojis += emoji;
    std::string cyrillic;
    // One UTF-16 unit but two bytes each: 127 units keep 254 bytes, where a cut by bytes would
    // keep only half as many letters.
    for (int i = 0; i < 200; ++i) cyrillic += "\u0436";
    const struct {
        std::string text;
        size_t units;
        std::string expected;
    } cases[] = {
        {std::string(200, 't'), Tray::kTooltipUnits, std::string(127, 't')},
        {std::string(100, 'b'), Tray::kTitleUnits, std::string(63, 'b')},
        {std::string(400, 'x'), Tray::kTextUnits, std::string(255, 'x')},
        {std::string(127, 't'), Tray::kTooltipUnits, std::string(127, 't')},
        {cyrillic, Tray::kTooltipUnits, cyrillic.substr(0, 127 * 2)},
        // 128 units: the pair that would be cut in half goes as a whole.
        {emojis, Tray::kTooltipUnits, emojis.substr(0, 63 * 4)},
        {"", Tray::kTitleUnits, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Tray::cutToUtf16Units(c.text, c.units), c.expected) << c.text.size();
}

// Drawing and clicking share these rules. Positions are measured from the outer edge, so the
// border and padding come before the first item.
TEST(TrayMenuLayout, ItemsAndSeparatorsStackFromTheTop) {
    std::vector<TrayItem> items(4);
    items[1].separator = true;
    const int h = 20;
    const int top = Menu::kBorder + Menu::kPadding;
    EXPECT_EQ(Menu::itemTop(items, 0, h), top);
    // One item of 20 and one separator lie above item 2.
    EXPECT_EQ(Menu::itemTop(items, 2, h), top + h + Menu::kSeparatorHeight);
    EXPECT_EQ(Menu::itemAt(items, top, h), 0);
    // A separator has an index of its own; the position is found, although there is nothing to
    // choose there.
    EXPECT_EQ(Menu::itemAt(items, top + h, h), 1);
    EXPECT_EQ(Menu::itemAt(items, top + h + Menu::kSeparatorHeight + 5, h), 2);
    // The frame at the top and bottom belongs to no item, so both edges give -1.
    EXPECT_EQ(Menu::itemAt(items, 0, h), -1);
    EXPECT_EQ(Menu::itemAt(items, Menu::menuHeight(items, h) - 1, h), -1);
    EXPECT_EQ(Menu::menuHeight({}, h), 2 * (Menu::kBorder + Menu::kPadding));
}

// A tray host of the freedesktop kind on the private display.
class TrayHost {
public:
    TrayHost()
        : trayer_({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                   "--heighttype", "pixel", "--height", "32", "--SetDockType", "false"}) {}
    // The owner of this selection is the tray host of screen 0. Wait for it before showing the
    // icon, because showing fails without a host.
    bool ready(Display* display) const {
        const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
        return VeltoTestX::waitUntil([&] { return XGetSelectionOwner(display, selection) != None; });
    }

private:
    VeltoTestX::Background trayer_;
};

bool startPlatform() {
    // The static makes the platform start once per process; later tests share it and get the first
    // result again.
    static bool started = Velto::Platform::init({"Veltoscope", true}).ok;
    return started;
}

// Pumps until the icon window has been taken in by the tray host.
Window dockedIcon(Display* display, const std::string& tooltip) {
    Window icon = None;
    VeltoTestX::waitUntil(
        [&] {
            // The icon is found by its window name, which is the tooltip. It counts as docked once
            // the host has made it a child of another window, mapped it and given it at least 16
            // pixels of width.
            icon = VeltoTestX::findWindow(display, tooltip);
            XWindowAttributes attributes{};
            return icon != None && VeltoTestX::parentOf(display, icon) != None &&
                   XGetWindowAttributes(display, icon, &attributes) && attributes.map_state == IsViewable &&
                   attributes.width >= 16;
        },
        [] { Velto::Platform::pump(); });
    return icon;
}

// Needs a server on which no tray host runs. Calls made before the icon is shown must have no
// effect, and a failed show must leave the state unavailable.
TEST(TrayIcon, WithoutATrayHostTheIconIsUnavailable) {
    VELTO_PRIVATE_X();
    ASSERT_TRUE(startPlatform());
    Tray::setTooltip("before show");   // nothing shown: nothing happens
    Tray::notify("title", "text");
    EXPECT_EQ(Tray::state(), ServiceState::Unavailable);
    EXPECT_FALSE(Tray::show("Veltoscope", [] { return TrayMenu{}; }));
    EXPECT_EQ(Tray::state(), ServiceState::Unavailable);
    EXPECT_FALSE(Velto::Platform::session().trayHost);
}

struct MenuCase {
    const char* what;
    TrayMenu menu;
    std::function<void(Display*, const TrayMenu&, Window)> act;   // with the top menu window
    // Empty means that no command may be posted at all.
    std::optional<int> posted;
};

TrayItem entry(int id, const char* label, bool enabled = true) {
    TrayItem item;
    item.id = id;
    item.label = label;
    item.enabled = enabled;
    return item;
}

TrayItem separator() {
    TrayItem item;
    item.separator = true;
    return item;
}

TrayItem submenu(const char* label, std::vector<TrayItem> items) {
    TrayItem item;
    item.label = label;
    item.submenu = std::move(items);
    return item;
}

// Clicks item `index` of the open menu window, from the window's size and the layout rules.
void clickItem(Display* display, const TrayMenu& menu, Window window, int index) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int separators = 0;
    for (const auto& item : menu.items) separators += item.separator ? 1 : 0;
    const int normal = static_cast<int>(menu.items.size()) - separators;
    // X reports the height without the border, while the layout counts it, so both borders are
    // added back.
    const int outer = attributes.height + 2 * Menu::kBorder;
    // Solves the layout for the item height: frame and separators are taken off and the rest is
    // shared by the normal items. Four entries and one separator give a divisor of 4. A menu
    // without normal items must not be passed, as the divisor would be zero.
    const int itemHeight = (outer - 2 * (Menu::kBorder + Menu::kPadding) - separators * Menu::kSeparatorHeight) / normal;
    int x = 0, y = 0;
    VeltoTestX::rootPosition(display, window, x, y);
    // The root position is that of the inner corner, so the border is subtracted to reach the
    // outer edge from which itemTop counts. Half an item height then hits the middle of the entry.
    VeltoTestX::click(display, x + attributes.width / 2,
                      y - Menu::kBorder + Menu::itemTop(menu.items, index, itemHeight) + itemHeight / 2, Button1);
}

auto keys(std::vector<unsigned long> syms) {
    // Captured by value, since the returned function runs long after the argument is gone.
    return [syms](Display* display, const TrayMenu&, Window) {
        for (unsigned long sym : syms) VeltoTestX::pressKey(display, sym);
    };
}

// The keys sent after the click serve entries that leave the menu open, such as a disabled one
// that needs Escape to end it.
auto clickAt(int index, std::vector<unsigned long> then = {}) {
    return [index, then](Display* display, const TrayMenu& menu, Window window) {
        clickItem(display, menu, window, index);
        for (unsigned long sym : then) VeltoTestX::pressKey(display, sym);
    };
}

TEST(TrayIcon, IconDocksInTheTrayHostAndItsMenuPostsCommands) {
    VELTO_PRIVATE_X();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TrayHost host;
    // Showing the icon before the host has taken the selection would fail as in the test without a
    // host.
    ASSERT_TRUE(host.ready(display)) << "trayer did not take the tray selection";
    ASSERT_TRUE(startPlatform());

    // The menu callback holds a reference to this, so each row can swap the menu without showing
    // the icon again. It must outlive the icon.
    TrayMenu current;
    const std::string tooltip = "Velto tray test";
    ASSERT_TRUE(Tray::show(tooltip, [&current] { return current; }));
    EXPECT_EQ(Tray::state(), ServiceState::Ready);
    const Window icon = dockedIcon(display, tooltip);
    ASSERT_NE(icon, None) << "the icon was not docked";

    TrayItem checked = entry(7, "Checked");
    checked.checkable = true;
    checked.checked = true;
    // Indexes used by the clicks: 0 install, 1 settings, 2 checked, 3 separator, 4 exit.
    const TrayMenu shellMenu{{entry(10, "Install dictionaries"), entry(2, "Settings"), checked, separator(),
                              entry(4, "Exit")}};
    // No entry is lit at first. Down, Down lights index 0, then 1, so Return posts id 2. Up, Up
    // wraps to index 4 and then skips the separator to index 2, which posts 7. In the nested case
    // each Right opens a submenu with its first entry lit, so one Down moves from "Zero" to
    // "Leaf". Id 0 marks an entry that posts nothing.
    const MenuCase cases[] = {
        {"click the first entry", shellMenu, clickAt(0), 10},
        {"click below a separator", shellMenu, clickAt(4), 4},
        {"keys down and enter", shellMenu, keys({XK_Down, XK_Down, XK_Return}), 2},
        {"keys wrap past the separator", shellMenu, keys({XK_Up, XK_Up, XK_Return}), 7},
        {"escape dismisses", shellMenu, keys({XK_Escape}), std::nullopt},
        {"disabled entry", TrayMenu{{entry(5, "Off", false), entry(6, "On")}}, clickAt(0, {XK_Escape}), std::nullopt},
        {"entry with id 0", TrayMenu{{entry(0, "Nothing"), entry(6, "On")}}, clickAt(0), std::nullopt},
        {"empty menu", TrayMenu{}, keys({XK_Escape}), std::nullopt},
        {"two levels deep",
         TrayMenu{{submenu("More", {submenu("Deeper", {entry(0, "Zero"), entry(77, "Leaf")}), entry(55, "Side")}),
                   entry(1, "Top")}},
         keys({XK_Down, XK_Right, XK_Right, XK_Down, XK_Return}), 77},
        {"submenu by click", TrayMenu{{entry(1, "Top"), submenu("More", {entry(88, "Inner")})}},
         [](Display* d, const TrayMenu& menu, Window window) {
             clickItem(d, menu, window, 1);
             VeltoTestX::pressKey(d, XK_Return);   // the submenu opened with its first entry lit
         },
         88},
    };

    for (const auto& c : cases) {
        current = c.menu;
        // Drops what earlier rows left behind, so the events read below belong to this menu.
        Velto::Platform::clearEvents();
        // Written by the driver thread and read by the main thread while it pumps, hence atomic.
        std::atomic<bool> acted{false};
        auto driver = std::async(std::launch::async, [&] {
            // A connection of its own, so the two threads do not use one Display at the same time.
            Display* user = XOpenDisplay(nullptr);
            int x = 0, y = 0;
            VeltoTestX::rootPosition(user, icon, x, y);
            // Four pixels in from the corner is well inside an icon at least 16 wide; the right
            // button opens the menu.
            VeltoTestX::click(user, x + 4, y + 4, Button3);
            Window window = None;
            const bool opened = VeltoTestX::waitUntil(
                [&] { return (window = VeltoTestX::findWindow(user, Menu::kWindowName)) != None; });
            if (opened) c.act(user, c.menu, window);
            XCloseDisplay(user);
            // Set even when no menu opened, so the main thread stops pumping and the assertion
            // below can report it.
            acted = true;
            return opened;
        });
        // The menu runs inside pump until it closes, as it would in the main loop.
        VeltoTestX::waitUntil([&] { return acted.load(); }, [] { Velto::Platform::pump(); });
        ASSERT_TRUE(driver.get()) << c.what << ": no menu opened";
        // The closing is handled by the tray itself, so pumping must go on until the window is
        // gone.
        ASSERT_TRUE(VeltoTestX::waitUntil([&] { return VeltoTestX::findWindow(display, Menu::kWindowName) == None; },
                                          [] { Velto::Platform::pump(); }))
            << c.what << ": the menu stayed open";
        Velto::Platform::Event event;
        std::optional<int> posted;
        // Empties the whole queue; other kinds of events are passed over, and the last command's
        // id is kept.
        while (Velto::Platform::nextEvent(event))
            if (const auto* command = std::get_if<TrayCommand>(&event)) posted = command->id;
        EXPECT_EQ(posted, c.posted) << c.what;
    }

    // Left clicks, single or double, only log; hovering shows the tooltip.
    Velto::Platform::clearEvents();
    int iconX = 0, iconY = 0;
    VeltoTestX::rootPosition(display, icon, iconX, iconY);
    // Two clicks in quick succession, which also cover a double click; neither may open the menu
    // or post an event.
    VeltoTestX::click(display, iconX + 4, iconY + 4, Button1);
    VeltoTestX::click(display, iconX + 4, iconY + 4, Button1);
    EXPECT_TRUE(VeltoTestX::waitUntil(
        [&] { return VeltoTestX::findWindow(display, "Veltoscope tray tooltip") != None; },
        [] { Velto::Platform::pump(); }));
    Velto::Platform::pump();
    EXPECT_EQ(VeltoTestX::findWindow(display, Menu::kWindowName), static_cast<Window>(None));
    EXPECT_EQ(Velto::Platform::pendingEvents(), 0u);
    VeltoTestX::click(display, 5, 5, 0);   // the pointer leaves the icon: the tooltip goes
    EXPECT_TRUE(VeltoTestX::waitUntil(
        [&] { return VeltoTestX::findWindow(display, "Veltoscope tray tooltip") == None; },
        [] { Velto::Platform::pump(); }));

    // A tooltip of two lines shows them one under the other, as tall as two of one line, and
    // the icon's name (shown by some hosts) joins them on one line.
    auto tipHeight = [&](const std::string& text) {
        // Measures one tooltip by moving the pointer onto the icon, and leaves only after the
        // window is gone, so the next call cannot measure the old one. If no tooltip appears the
        // height stays 0.
        Tray::setTooltip(text);
        Velto::Platform::pump();
        VeltoTestX::click(display, iconX + 4, iconY + 4, 0);
        Window tip = None;
        EXPECT_TRUE(VeltoTestX::waitUntil(
            [&] { return (tip = VeltoTestX::findWindow(display, "Veltoscope tray tooltip")) != None; },
            [] { Velto::Platform::pump(); }));
        XWindowAttributes a{};
        if (tip != None) XGetWindowAttributes(display, tip, &a);
        VeltoTestX::click(display, 5, 5, 0);
        EXPECT_TRUE(VeltoTestX::waitUntil(
            [&] { return VeltoTestX::findWindow(display, "Veltoscope tray tooltip") == None; },
            [] { Velto::Platform::pump(); }));
        return a.height;
    };
    const int one = tipHeight("Veltoscope 1.0");
    const int two = tipHeight("Veltoscope 1.0\nText recognition: ready");
    EXPECT_GT(one, 0);
    // The second line need not double the height, because the margins are there only once. A
    // single line of 18 pixels asks for more than 24.
    EXPECT_GT(two, one + one / 3) << "one line " << one << ", two lines " << two;
    // The search must return the icon window itself, whose name has " - " in place of the line
    // break.
    EXPECT_TRUE(VeltoTestX::waitUntil(
        [&] { return VeltoTestX::findWindow(display, "Veltoscope 1.0 - Text recognition: ready") == icon; }));

    // The tray's own connection sends these requests: the server may take them after this
    // connection's next one, so the test waits for their effect.
    Tray::setTooltip(std::string(200, 'T'));
    EXPECT_TRUE(VeltoTestX::waitUntil([&] { return VeltoTestX::findWindow(display, std::string(127, 'T')) == icon; }));
    EXPECT_EQ(VeltoTestX::findWindow(display, tooltip), static_cast<Window>(None));
    Tray::remove();
    Tray::remove();   // the second one has nothing left to do
    EXPECT_EQ(Tray::state(), ServiceState::Unavailable);
    // Removing must also destroy the window, which the server may show to this connection a little
    // later.
    EXPECT_TRUE(VeltoTestX::waitUntil(
        [&] { return VeltoTestX::findWindow(display, std::string(127, 'T')) == static_cast<Window>(None); }));
    XCloseDisplay(display);
}

// The freedesktop notification service, played by the test on a private session bus.
class NotificationService {
public:
    // The members build on each other in the order of their declaration: socket path, address,
    // then the daemon that listens there. The process id keeps test processes running side by side
    // apart.
    NotificationService()
        : socket_(std::filesystem::temp_directory_path() / ("velto-bus-" + std::to_string(::getpid()))),
          address_("unix:path=" + socket_.string()),
          daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_}) {
        // The daemon needs a moment to create its socket, so opening is tried again until it works
        // or the time is up.
        VeltoTestX::waitUntil([this] {
            DBusError error;
            dbus_error_init(&error);
            // A private connection is not shared with other libdbus users in this process, and
            // therefore has to be closed by its owner.
            connection_ = dbus_connection_open_private(address_.c_str(), &error);
            dbus_error_free(&error);
            return connection_ != nullptr;
        });
        // A connection opened by address must register with the bus before it can send other
        // messages.
        if (connection_ != nullptr) dbus_bus_register(connection_, nullptr);
    }
    ~NotificationService() {
        // The thread uses the connection, so it is stopped and joined before the connection
        // closes. The daemon ends after this body, when the members are destroyed.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
        std::filesystem::remove(socket_);
    }
    const std::string& address() const { return address_; }
    bool connected() const { return connection_ != nullptr; }

    // Takes the service's name and starts answering.
    void serve(bool markup) {
        // Set before the thread starts and not changed while it runs, so it needs no lock.
        markup_ = markup;
        DBusError error;
        dbus_error_init(&error);
        // Waits for the bus to answer, so notices sent after serve returns can find the service.
        // Requires a connection.
        dbus_bus_request_name(connection_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        dbus_error_free(&error);
        thread_ = std::thread([this] {
            while (!stop_) {
                // Waits at most 20 ms for traffic, so a stop request is noticed soon. It also
                // sends the replies that are queued.
                dbus_connection_read_write(connection_, 20);
                // A popped message belongs to the caller, hence the unref after each answer.
                while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                    answer(message);
                    dbus_message_unref(message);
                }
            }
        });
    }

    std::vector<std::pair<std::string, std::string>> received() {
        // Returns a copy made under the lock, because the service thread may be adding notices at
        // the same time.
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    // Knows just the two calls below; other messages are dropped without a reply.
    void answer(DBusMessage* message) {
        const char* interface = "org.freedesktop.Notifications";
        if (dbus_message_is_method_call(message, interface, "GetCapabilities")) {
            DBusMessage* reply = dbus_message_new_method_return(message);
            DBusMessageIter it, list;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &list);
            const char* body = "body";
            const char* bodyMarkup = "body-markup";
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &body);
            // Announcing "body-markup" tells the sender that the body is read as markup, so plain
            // text has to be escaped.
            if (markup_) dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &bodyMarkup);
            dbus_message_iter_close_container(&it, &list);
            dbus_connection_send(connection_, reply, nullptr);
            dbus_message_unref(reply);
        } else if (dbus_message_is_method_call(message, interface, "Notify")) {
            const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            dbus_uint32_t replaces = 0;
            DBusError error;
            dbus_error_init(&error);
            // Reads only the first five arguments; libdbus ignores the ones after them. The
            // strings point into the message and are copied into the list before it is released.
            if (dbus_message_get_args(message, &error, DBUS_TYPE_STRING, &app, DBUS_TYPE_UINT32, &replaces,
                                      DBUS_TYPE_STRING, &icon, DBUS_TYPE_STRING, &summary, DBUS_TYPE_STRING, &body,
                                      DBUS_TYPE_INVALID)) {
                std::lock_guard lock(mutex_);
                received_.emplace_back(summary, body);
            }
            dbus_error_free(&error);
            // Sent even when the arguments could not be read, so a waiting sender still gets its
            // answer.
            DBusMessage* reply = dbus_message_new_method_return(message);
            const dbus_uint32_t id = 1;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
            dbus_connection_send(connection_, reply, nullptr);
            dbus_message_unref(reply);
        }
    }

    std::filesystem::path socket_;
    std::string address_;
    VeltoTestX::Background daemon_;
    DBusConnection* connection_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool markup_ = false;
    // Guards received_, which the service thread fills and the test thread reads.
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> received_;
};

TEST(TrayIcon, BalloonsGoToTheNotificationServiceCutToTheirLimits) {
    VELTO_PRIVATE_X();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TrayHost host;
    ASSERT_TRUE(host.ready(display));
    ASSERT_TRUE(startPlatform());
    NotificationService service;
    ASSERT_TRUE(service.connected()) << "dbus-daemon did not start";
    // Set before the icon is shown, so that the tray's notices go to the private bus and not to
    // the user's desktop.
    setenv("DBUS_SESSION_BUS_ADDRESS", service.address().c_str(), 1);
    ASSERT_TRUE(Tray::show("Velto balloon test", [] { return TrayMenu{}; }));

    // No service on the bus yet: the notice only goes to the log.
    Tray::notify("unheard", "nobody listens");
    service.serve(true);
    // The text has 3 + 397 = 400 units. Cutting to 255 keeps "<b>" and 252 letters, and escaping
    // then lengthens it to 261 characters; escaping first would leave fewer letters.
    Tray::notify(std::string(100, 'T'), "<b>" + std::string(397, 'x'));
    Tray::notify("Plain", "a < b & c");
    ASSERT_TRUE(VeltoTestX::waitUntil([&] { return service.received().size() >= 2; }));
    const auto received = service.received();
    // Exactly two also shows that the notice sent before the service existed was not delivered
    // later. The test must stop otherwise, as both entries are read below.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].first, std::string(63, 'T'));
    // Cut to 255 units first, then written so that a service reading markup shows it as text.
    EXPECT_EQ(received[0].second, "&lt;b&gt;" + std::string(252, 'x'));
    EXPECT_EQ(received[1].first, "Plain");
    EXPECT_EQ(received[1].second, "a &lt; b &amp; c");
    Tray::remove();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    XCloseDisplay(display);
}

} // namespace
