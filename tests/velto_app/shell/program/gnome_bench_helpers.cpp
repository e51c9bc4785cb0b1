/*
 * Runs a private headless GNOME desktop in a temporary folder, takes pictures of it and sends it
 * keyboard and mouse input. start() brings the parts up in the order they depend on one another:
 * the two buses, the shell with XWayland, the portal programs, then a terminal with the test text.
 * screenshot() opens the D-Bus connection that the input calls share, and its B, G, R pictures are
 * how the window and dialog methods find their place and know that something has shown. Those
 * methods poll until a picture fits, so colours set in the terminal's settings and thresholds in
 * the picture tests belong together. The destructor stops the processes, puts the X variables back
 * and removes the folder.
 */
#include "gnome_bench_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include <dbus/dbus.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "program_helpers.h"
#include "support/temp_dirs.h"

namespace ShellTest {
namespace fs = std::filesystem;

namespace {

// The portal programs lie in libexec, outside the PATH the bench gives its children, so they are
// started by full path.
constexpr const char* kShell = "/usr/bin/gnome-shell";
constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPortalGnome = "/usr/libexec/xdg-desktop-portal-gnome";
constexpr const char* kPermissionStore = "/usr/libexec/xdg-permission-store";
constexpr const char* kPortalFiles = "/usr/share/xdg-desktop-portal/portals";
// GNOME Shell answers its Screenshot call only to the names of its own tools.
constexpr const char* kScreenshotTool = "org.gnome.Screenshot";

// A bus that both the desktop user and the test (root) may use, with no services to start on
// demand: what the shell looks for and the bench does not run is missing at once.
std::string busConfig(const char* type, const std::string& socket) {
    // EXTERNAL takes a client's identity from its socket, so root and the desktop user each
    // connect as themselves, and the default policy admits both and lets them own names. The
    // socket path goes into the XML unescaped, so it must hold no markup characters.
    return std::string("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>") +
           type + "</type><listen>unix:path=" + socket + "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

// Stops at the first program or portal file that is missing and names it in `why`, before start()
// has made or changed anything.
bool programsPresent(std::string& why) {
    for (const char* program : {kShell, kPortal, kPortalGnome, kPermissionStore, "/usr/bin/Xwayland", "/usr/bin/foot",
                                "/usr/bin/dbus-daemon", "/usr/bin/gdbus"})
        if (access(program, X_OK) != 0) {
            why = std::string(program) + " is not installed (scripts/setup.sh installs the GNOME bench)";
            return false;
        }
    for (const char* file : {"gnome.portal", "gnome-shell.portal"})
        if (access((std::string(kPortalFiles) + "/" + file).c_str(), R_OK) != 0) {
            why = std::string(kPortalFiles) + "/" + file + " is missing";
            return false;
        }
    return true;
}

// `had` tells an unset variable from an empty one, so that restoreEnv() can remove the first and
// put the second back as "". The value is copied because a later setenv() may invalidate what
// getenv() returned.
void keepEnv(const char* name, std::string& old, bool& had) {
    const char* value = std::getenv(name);
    had = value != nullptr;
    if (had) old = value;
}

void restoreEnv(const char* name, const std::string& old, bool had) {
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

GnomeBench::~GnomeBench() {
    // The connection goes before the bus daemon it talks to is stopped. A private libdbus
    // connection must be closed by its owner before the last reference is dropped.
    if (m_shotBus != nullptr) {
        dbus_connection_close(m_shotBus);
        dbus_connection_unref(m_shotBus);
    }
    m_processes.stopAll();
    // m_root is empty until start() has made the folder, and the two variables are saved right
    // after that. A bench that failed earlier has no saved values and must leave the environment
    // as it is.
    if (!m_root.empty()) {
        restoreEnv("DISPLAY", m_oldDisplay, m_hadDisplay);
        restoreEnv("XAUTHORITY", m_oldXauthority, m_hadXauthority);
    }
    std::error_code ec;
    // The processes are stopped by now, so they no longer write into the folder.
    // VELTO_KEEP_SANDBOX set to any value, even an empty one, keeps the folder and its logs. The
    // error code overload reports a failed removal without throwing out of the destructor.
    if (!m_root.empty() && !std::getenv("VELTO_KEEP_SANDBOX")) fs::remove_all(m_root, ec);
}

// The common way to start a child of the bench: as the desktop user, in the desktop folder.
// `logName` fixes the log's path as m_root/logName.log, which start() and others read back by that
// name, so the two must change together.
pid_t GnomeBench::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& logName) {
    return m_processes.spawn(argv, env, {.asUser = true, .hideSystemd = true, .workDir = m_desktop},
                             m_root + "/" + logName + ".log");
}

// Returns true once the terminal's text has been seen on the screen. On a failure it returns false
// with the reason in `why`, often with the log of the program concerned, and leaves what already
// runs to the destructor.
bool GnomeBench::start(const std::string& japanese, std::string& why) {
    if (!programsPresent(why)) return false;
    if (geteuid() != 0) {
        why = "GNOME Shell needs /run/systemd hidden in a mount namespace of its own, which only root can make";
        return false;
    }
    // The user has to be known before the first spawn(), which starts its child under these ids.
    if (!desktopUser(m_uid, m_gid, why)) return false;
    m_processes.setUser(m_uid, m_gid);

    // mkdtemp() writes the final name over the six X's, so it needs a writable string, and it
    // makes the folder with mode 0700.
    std::string tmpl = TestSupport::tempTemplate("velto-gnome-XXXXXX");
    if (mkdtemp(tmpl.data()) == nullptr) {
        why = "no temporary folder";
        return false;
    }
    // From here on the destructor restores both variables, so they are saved before any other step
    // can return.
    m_root = tmpl;
    keepEnv("DISPLAY", m_oldDisplay, m_hadDisplay);
    keepEnv("XAUTHORITY", m_oldXauthority, m_hadXauthority);
    // The desktop user reaches its own folder through ours.
    chmod(m_root.c_str(), 0711);
    // Two levels: what the desktop user owns lies under m_desktop, while the logs, the bus
    // settings and the portal list lie beside it in m_root.
    m_desktop = m_root + "/desktop";
    const std::string run = m_desktop + "/run", home = m_desktop + "/home";
    fs::create_directories(run);
    fs::create_directories(home + "/.config/glib-2.0/settings");
    // The desktop's settings, pinned: no notification banners over the screen, no animations
    // (the overview closes at once).
    writeText(home + "/.config/glib-2.0/settings/keyfile",
              "[org/gnome/desktop/notifications]\nshow-banners=false\n"
              "[org/gnome/desktop/interface]\nenable-animations=false\n");
    // The terminals read this as $HOME/../jp.txt: HOME is the `home` folder, so its parent is
    // m_desktop.
    writeText(m_desktop + "/jp.txt", japanese + "\n");
    // closeOverview() recognises the terminal by these colours, points above 240 as ground and
    // below 60 as text. Other colours here need other limits there.
    writeText(m_desktop + "/foot.ini", "font=Noto Sans Mono CJK JP:size=30\npad=24x24\n"
                                       "[colors]\nbackground=ffffff\nforeground=000000\n"
                                       "[tweak]\nfont-monospace-warn=no\n");
    const std::string systemBus = m_desktop + "/system-bus", sessionBus = m_desktop + "/session-bus";
    writeText(m_root + "/system-bus.conf", busConfig("system", systemBus));
    writeText(m_root + "/session-bus.conf", busConfig("session", sessionBus));
    std::error_code ec;
    // What was written so far belongs to root. The iterator yields what lies below m_desktop but
    // not the folder itself, which therefore gets its own chown. Files added later need theirs
    // too, as in openFloatingWindow().
    for (const auto& entry : fs::recursive_directory_iterator(m_desktop, ec))
        [[maybe_unused]] const int owned = chown(entry.path().c_str(), m_uid, m_gid);
    [[maybe_unused]] const int owned = chown(m_desktop.c_str(), m_uid, m_gid);
    chmod(m_desktop.c_str(), 0700);
    // The XDG base directory rules ask for a runtime folder owned by the user and closed to
    // others.
    chmod(run.c_str(), 0700);

    const std::string systemAddress = "unix:path=" + systemBus;
    m_busAddress = "unix:path=" + sessionBus;
    // --nofork keeps the daemon as the very process that was spawned, so that m_processes can stop
    // it.
    spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + m_root + "/system-bus.conf"}, {"PATH=/usr/bin:/bin"},
          "system-bus");
    spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + m_root + "/session-bus.conf"}, {"PATH=/usr/bin:/bin"},
          "session-bus");
    // A spawned daemon does not listen yet. Both buses must answer before the shell starts, since
    // it is given their addresses at once.
    for (const std::string& address : {systemAddress, m_busAddress})
        if (!waitUntil([&] { return busNameOwned(address, "org.freedesktop.DBus"); }, std::chrono::seconds(20))) {
            why = "the desktop's buses did not come up: " + readText(m_root + "/system-bus.log") +
                  readText(m_root + "/session-bus.log");
            return false;
        }
    // The environment for the shell, and the base of the later ones. GSETTINGS_BACKEND=keyfile
    // makes the shell read the settings file written above, which GSettings looks for under
    // HOME/.config.
    const std::vector<std::string> env = {"HOME=" + home,
                                          "XDG_RUNTIME_DIR=" + run,
                                          "PATH=/usr/bin:/bin",
                                          "LANG=C.UTF-8",
                                          "DBUS_SYSTEM_BUS_ADDRESS=" + systemAddress,
                                          "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress,
                                          "XDG_CURRENT_DESKTOP=GNOME",
                                          "XDG_SESSION_TYPE=wayland",
                                          "GSETTINGS_BACKEND=keyfile"};
    // The virtual monitor fixes the size of the pictures, and with it the range of the coordinates
    // for point() and click(): 0 to 1279 across and 0 to 799 down.
    spawn({kShell, "--headless", "--wayland", "--virtual-monitor", "1280x800"}, env, "shell");
    // mutter names its X display in its log, and keeps XWayland's cookie in its runtime folder.
    static const std::regex named("Using public X11 display (:[0-9]+)");
    // Four things come up in no fixed order: the X display, the Wayland socket, the cookie file
    // and the shell's bus name. The log and the runtime folder are read anew at each try until all
    // four are there.
    waitUntil(
        [&] {
            std::smatch m;
            const std::string log = readText(m_root + "/shell.log");
            // The capture keeps the colon: a log line with "Using public X11 display :1" gives
            // ":1", ready for DISPLAY.
            if (std::regex_search(log, m, named)) m_display = m[1];
            m_waylandSocket = waylandSocketIn(run);
            // Cleared at each try, so that the path comes from the files that are there now.
            m_xauthority.clear();
            for (const auto& entry : fs::directory_iterator(run, ec))
                if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth."))
                    m_xauthority = entry.path().string();
            return !m_display.empty() && !m_waylandSocket.empty() && !m_xauthority.empty() &&
                   busNameOwned(m_busAddress, "org.gnome.Shell");
        },
        std::chrono::seconds(60));
    if (m_display.empty() || m_waylandSocket.empty() || m_xauthority.empty() ||
        !busNameOwned(m_busAddress, "org.gnome.Shell")) {
        why = "GNOME Shell did not come up: " + readText(m_root + "/shell.log").substr(0, 3000);
        return false;
    }
    // XOpenDisplay(nullptr) below takes the display from DISPLAY, and Xlib finds the cookie
    // through XAUTHORITY, so both are set in the test's own process first. The destructor puts the
    // earlier values back.
    setenv("DISPLAY", m_display.c_str(), 1);
    setenv("XAUTHORITY", m_xauthority.c_str(), 1);
    const bool xUp = waitUntil(
        [&] {
            ::Display* probe = XOpenDisplay(nullptr);
            // The probe is closed at once. The line after it compares the pointer with null and
            // does not use the connection.
            if (probe != nullptr) XCloseDisplay(probe);
            return probe != nullptr;
        },
        std::chrono::seconds(30));
    if (!xUp) {
        why = "XWayland on " + m_display + " took no connection";
        return false;
    }

    // The portal programs need the shell's Wayland socket, which is known only now that the shell
    // is up.
    std::vector<std::string> portalEnv = env;
    portalEnv.push_back("WAYLAND_DISPLAY=" + m_waylandSocket);
    // The permission store and the GNOME back end come up before the front end. The bus starts no
    // services on demand, so what the front end looks for has to be there already.
    spawn({kPermissionStore, "-r"}, portalEnv, "permission-store");
    spawn({kPortalGnome, "-r"}, portalEnv, "portal-gnome");
    for (const char* name : {"org.freedesktop.impl.portal.PermissionStore", "org.freedesktop.impl.portal.desktop.gnome"})
        if (!waitUntil([&] { return busNameOwned(m_busAddress, name); }, std::chrono::seconds(30))) {
            why = std::string(name) + " did not come up: " + readText(m_root + "/permission-store.log") +
                  readText(m_root + "/portal-gnome.log");
            return false;
        }
    // The front end reads its back ends' .portal files from one folder: ours lists only GNOME's
    // own (the shell holds the Access dialogs), whatever else is installed.
    const std::string portalDir = m_root + "/portals";
    fs::create_directories(portalDir);
    for (const char* file : {"gnome.portal", "gnome-shell.portal"})
        fs::copy_file(std::string(kPortalFiles) + "/" + file, portalDir + "/" + file, ec);
    // The folder is named in a copy of the environment, as it is meant for the front end alone.
    std::vector<std::string> frontEnv = portalEnv;
    frontEnv.push_back("XDG_DESKTOP_PORTAL_DIR=" + portalDir);
    spawn({kPortal, "-r"}, frontEnv, "portal");
    if (!waitUntil([&] { return busNameOwned(m_busAddress, "org.freedesktop.portal.Desktop"); },
                   std::chrono::seconds(30))) {
        why = "xdg-desktop-portal did not come up: " + readText(m_root + "/portal.log");
        return false;
    }
    // The learner allowed screenshots once: GNOME keeps that for every program outside a sandbox
    // (app id "") and asks no more.
    if (permissionStore("SetPermission", "screenshot true screenshot '' \"['yes']\"").empty()) {
        why = "the screenshot permission could not be set";
        return false;
    }

    // Kept as a member because startPipeWire() and openFloatingWindow() start their programs with
    // it later. Both therefore need a start() that got this far.
    m_footEnv = env;
    // The socket's file name is enough here: libwayland looks a relative name up in
    // XDG_RUNTIME_DIR.
    m_footEnv.push_back("WAYLAND_DISPLAY=" + fs::path(m_waylandSocket).filename().string());
    // The sleep keeps the shell inside the terminal alive after `cat` has printed the text.
    // Without it the window would close with its command.
    spawn({"/usr/bin/foot", "--fullscreen", "-c", m_desktop + "/foot.ini", "-T", "jp-native", "sh", "-c",
           "cat \"$HOME/../jp.txt\"; sleep 3600"},
          m_footEnv, "foot");
    return closeOverview(why);
}

bool GnomeBench::startPipeWire(std::string& why) {
    // The socket marks a PipeWire that already runs, so a second call starts nothing.
    if (fs::exists(m_desktop + "/run/pipewire-0")) return true;
    spawn({"/usr/bin/pipewire"}, m_footEnv, "pipewire");
    if (!waitUntil([&] { return fs::exists(m_desktop + "/run/pipewire-0"); }, std::chrono::seconds(20))) {
        why = "pipewire did not come up: " + readText(m_root + "/pipewire.log");
        return false;
    }
    // The session manager connects to PipeWire's socket, so it is started once that exists. It is
    // not waited for: true means it was launched, not that it is ready.
    spawn({"/usr/bin/wireplumber"}, m_footEnv, "wireplumber");
    return true;
}

namespace {

// Calls `method` of mutter's remote desktop (`path`, `interface`) with the arguments `append`
// adds; the reply's first object path, or "-" for a reply without one; empty on an error.
std::string remoteDesktop(DBusConnection* bus, const std::string& path, const char* interface, const char* method,
                          const std::function<void(DBusMessage*)>& append = {}) {
    DBusMessage* call = dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", path.c_str(), interface, method);
    if (append) append(call);
    DBusError error;
    // The error is needed for the call but not read afterwards: a null reply alone marks the
    // failure, whether an error answer or the 10 second limit brought it.
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 10000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (reply == nullptr) return {};
    const char* object = nullptr;
    // A reply without an object path makes dbus_message_get_args() fail, and "-" stays as the sign
    // of plain success. A path points into the reply's own memory, so it is copied into `answer`
    // before the reply is released.
    std::string answer = "-";
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &object, DBUS_TYPE_INVALID) && object != nullptr)
        answer = object;
    dbus_message_unref(reply);
    return answer;
}

} // namespace

namespace {

constexpr const char* kDesktopInterface = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

// One session for the desktop's whole life, as a keyboard and a mouse plugged in once: a new
// session's devices come to the desktop (and to XWayland, as its seat's keyboard) only a moment
// after it starts, and the keys sent meanwhile went nowhere.
bool GnomeBench::remoteInput(const std::function<bool(const std::string&)>& send, std::string& why) {
    // The picture itself is not used. screenshot() is called because it opens m_shotBus, over
    // which the input calls go.
    int width = 0, height = 0;
    std::vector<unsigned char> shot;
    if (m_shotBus == nullptr && !screenshot(width, height, shot)) {
        why = "GNOME Shell could not be reached";
        return false;
    }
    if (m_remoteSession.empty()) {
        const std::string session =
            remoteDesktop(m_shotBus, "/org/gnome/Mutter/RemoteDesktop", kDesktopInterface, "CreateSession");
        // CreateSession has to answer with the session's path, so "-" is a failure there. Start
        // answers without one, so for it just an empty string is a failure.
        if (session.empty() || session == "-" || remoteDesktop(m_shotBus, session, kSessionInterface, "Start").empty()) {
            why = "GNOME Shell's remote desktop input did not start";
            return false;
        }
        m_remoteSession = session;
        pause(1000);
        // A keyboard that has typed before: the first key of a new one brings XWayland its keymap
        // and went nowhere else.
        for (const dbus_bool_t down : {TRUE, FALSE}) {
            // Shift types no character, so pressing and releasing it wakes the keyboard without
            // leaving anything in the focused window.
            const dbus_uint32_t shift = 0xffe1; // Shift_L
            remoteDesktop(m_shotBus, session, kSessionInterface, "NotifyKeyboardKeysym", [&](DBusMessage* m) {
                dbus_message_append_args(m, DBUS_TYPE_UINT32, &shift, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_INVALID);
            });
        }
        pause(300);
    }
    // The callback gets the session's path and returns false as soon as one of its calls fails.
    const bool sent = send(m_remoteSession);
    if (!sent) why = "GNOME Shell took no input";
    return sent;
}

bool GnomeBench::point(int x, int y, std::string& why) {
    // Taken for the size alone: the moves below are counted from the bottom right corner.
    int width = 0, height = 0;
    std::vector<unsigned char> shot;
    if (!screenshot(width, height, shot)) {
        why = "GNOME Shell could not be reached";
        return false;
    }
    return remoteInput(
        [&](const std::string& session) {
            // Motion is relative, so the first long move just has to exceed the screen. On
            // 1280x800 the place (100, 50) is then reached by 100 - 1279 = -1179 across and 50 -
            // 799 = -749 down.
            const auto move = [&](double dx, double dy) {
                return !remoteDesktop(m_shotBus, session, kSessionInterface, "NotifyPointerMotionRelative",
                                      [&](DBusMessage* m) {
                                          dbus_message_append_args(m, DBUS_TYPE_DOUBLE, &dx, DBUS_TYPE_DOUBLE, &dy,
                                                                   DBUS_TYPE_INVALID);
                                      }).empty();
            };
            // The pointer is pushed into the bottom right corner first: from there the moves are
            // the place. (The top left one is GNOME's hot corner, which holds the pointer there
            // across a move that starts in it.)
            return move(10000, 10000) && move(x - (width - 1), y - (height - 1));
        },
        why);
}

bool GnomeBench::click(int x, int y, std::string& why) {
    if (!point(x, y, why)) return false;
    return remoteInput(
        [&](const std::string& session) {
            // TRUE presses the button and FALSE releases it. A click is the two calls with a short
            // pause between them.
            const auto button = [&](dbus_bool_t down) {
                const dbus_int32_t left = 0x110; // BTN_LEFT
                return !remoteDesktop(m_shotBus, session, kSessionInterface, "NotifyPointerButton",
                                      [&](DBusMessage* m) {
                                          dbus_message_append_args(m, DBUS_TYPE_INT32, &left, DBUS_TYPE_BOOLEAN,
                                                                   &down, DBUS_TYPE_INVALID);
                                      }).empty();
            };
            // Paced as a hand would: a press right on the motion went unseen by the dialog.
            pause(300);
            if (!button(TRUE)) return false;
            pause(100);
            return button(FALSE);
        },
        why);
}

// Forgetting the path makes the next remoteInput() create a new session, with its waits and its
// first Shift. Without a session there is nothing to stop, so a repeated call does nothing.
void GnomeBench::endRemoteInput() {
    if (m_remoteSession.empty() || m_shotBus == nullptr) return;
    remoteDesktop(m_shotBus, m_remoteSession, kSessionInterface, "Stop");
    m_remoteSession.clear();
}

// Treats the keysyms as one chord, not as text: they are pressed in order, held for 40 ms and
// released in reverse. {Control, c} gives Control down, c down, c up, Control up. Keys to be typed
// one after another need a call each.
bool GnomeBench::keys(const std::vector<unsigned>& keysyms, std::string& why) {
    return remoteInput(
        [&](const std::string& session) {
            const auto key = [&](dbus_uint32_t keysym, dbus_bool_t down) {
                return !remoteDesktop(m_shotBus, session, kSessionInterface, "NotifyKeyboardKeysym",
                                      [&](DBusMessage* m) {
                                          dbus_message_append_args(m, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_BOOLEAN,
                                                                   &down, DBUS_TYPE_INVALID);
                                      }).empty();
            };
            for (const unsigned keysym : keysyms)
                if (!key(keysym, TRUE)) return false;
            pause(40);
            for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
                if (!key(*it, FALSE)) return false;
            return true;
        },
        why);
}

bool GnomeBench::shareTheMonitor(std::string& why) {
    // The Share button: the topmost band of rows with GNOME's blue in them (the chosen monitor's
    // blue outline, below it, is no part of it).
    int left = 0, top = 0, right = -1, bottom = -1;
    const auto findButton = [&] {
        int width = 0, height = 0;
        std::vector<unsigned char> shot;
        if (!screenshot(width, height, shot)) return false;
        // Start values for an empty box, set again at each try: top == height means that no band
        // has begun, and any matching row replaces the others.
        left = width, top = height, right = bottom = -1;
        for (int y = 0; y < height; ++y) {
            int count = 0, from = width, to = -1;
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = shot.data() + (static_cast<std::size_t>(y) * width + x) * 4;
                // Bytes are in B, G, R order: strong blue, well above red, and not too much green.
                // B 228, G 132, R 53 passes with a difference of 175, while white fails because
                // its blue and red are equal.
                if (p[0] > 200 && p[0] - p[2] > 60 && p[1] < 220) {
                    ++count;
                    from = std::min(from, x), to = std::max(to, x);
                }
            }
            // A row belongs to the band with at least 30 blue points, which leaves out small blue
            // specks. The first row below that after the band has begun ends the search, so the
            // blue further down is not added to the box.
            if (count >= 30) {
                if (top == height) top = y;
                bottom = y;
                left = std::min(left, from), right = std::max(right, to);
            } else if (top != height) {
                break;
            }
        }
        // A band that is too low or too narrow counts as not found, and the next try takes a new
        // picture.
        return bottom - top >= 15 && right - left >= 40;
    };
    if (!waitUntil(findButton, std::chrono::seconds(60))) {
        why = "GNOME's screen share dialog did not show";
        return false;
    }
    // The middle of the box: columns 600 to 679 and rows 500 to 533 give a click at (639, 516).
    return click((left + right) / 2, (top + bottom) / 2, why);
}

bool GnomeBench::allowScreenshots(std::string& why) {
    // The dialog's dark grey ground stands in the middle of the dimmed desktop, lighter around
    // it. Its lowest row with that ground across the middle column is the top of its foot, where
    // Deny takes the left half and Allow the right; the focused one is framed in blue.
    int width = 0, height = 0, foot = -1, left = 0, right = 0;
    std::vector<unsigned char> shot;
    const auto at = [&](int x, int y) { return shot.data() + (static_cast<std::size_t>(y) * width + x) * 4; };
    // The brightness of a point whose three colours differ by less than 12: 48, 50, 52 gives 50. A
    // coloured point gives -1, which fails both the test for the dialog's ground and the one for
    // the lighter desktop beside it.
    const auto level = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
        return hi - lo < 12 ? (lo + hi) / 2 : -1;   // -1: not a grey
    };
    const auto ground = [&](int x, int y) {
        const int v = level(x, y);
        return v > 25 && v < 60;
    };
    const auto found = [&] {
        if (!screenshot(width, height, shot)) return false;
        foot = -1;
        // The loop does not stop at a match, so the last fitting row, the lowest, is the one that
        // stays in `foot`.
        for (int y = 0; y < height; ++y) {
            if (!ground(width / 2, y)) continue;
            int l = width / 2, r = width / 2;
            while (l > 0 && ground(l - 1, y)) --l;
            while (r + 1 < width && ground(r + 1, y)) ++r;
            // The run must be wide enough for the dialog and have lighter grey four points beyond
            // both ends. With a run from 440 to 840 the points at 436 and 844 are tested. The
            // limits on l and r come first, so that those two points lie inside the picture.
            if (r - l < 300 || l < 4 || r + 4 >= width || level(l - 4, y) < 90 || level(r + 4, y) < 90) continue;
            foot = y, left = l, right = r;
        }
        // The buttons lie below this row, so there must be room for them in the picture.
        return foot >= 0 && foot + 40 < height;
    };
    // Blue points (B, G, R) in a half of the foot: its button has the focus.
    const auto focused = [&](bool allowHalf) {
        // Takes a new picture but keeps foot, left and right from found(), so the dialog must not
        // move between the two.
        if (!screenshot(width, height, shot)) return false;
        const int from = allowHalf ? (left + right) / 2 : left, to = allowHalf ? right : (left + right) / 2;
        int blue = 0;
        // Counts over 44 rows of the chosen half. More than 100 blue points are asked for, so that
        // a few stray ones do not pass for the frame.
        for (int y = foot; y < foot + 44 && y < height; ++y)
            for (int x = from; x <= to; ++x) blue += at(x, y)[0] > at(x, y)[2] + 60 ? 1 : 0;
        return blue > 100;
    };
    if (!waitUntil(found, std::chrono::seconds(30))) {
        why = "GNOME's screenshot question did not show";
        return false;
    }
    if (!keys({0xff09}, why)) return false; // Tab
    // Return presses whichever button has the focus. It is sent only after a picture shows blue in
    // Allow's half and not in Deny's, or it might answer no.
    if (!waitUntil([&] { return focused(true) && !focused(false); }, std::chrono::seconds(5))) {
        why = "Tab did not bring the focus to Allow in GNOME's question";
        return false;
    }
    return keys({0xff0d}, why); // Return
}

// GNOME Shell starts in the overview: closed, the terminal fills the screen. Asked again until
// the shell's picture shows only the terminal: its black text on its white ground.
bool GnomeBench::closeOverview(std::string& why) {
    const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + m_busAddress +
                                "' gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "
                                "--method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "
                                "'<false>' >/dev/null 2>&1";
    const bool shown = waitUntil(
        [&] {
            // The exit status is not used, since the picture decides. A call that comes too early
            // is simply made again at the next try.
            [[maybe_unused]] const int asked = std::system(command.c_str());
            int width = 0, height = 0;
            std::vector<unsigned char> shot;
            if (!screenshot(width, height, shot)) return false;
            int dark = 0, white = 0;
            for (std::size_t i = 0; i + 3 < shot.size(); i += 4) {
                if (shot[i] < 60 && shot[i + 1] < 60 && shot[i + 2] < 60) ++dark;
                if (shot[i] > 240 && shot[i + 1] > 240 && shot[i + 2] > 240) ++white;
            }
            // Of 1280x800 points more than 921,600 must be white, which leaves no room for the
            // overview around the terminal. The dark points show that the text is drawn too, and
            // not just an empty window.
            return dark > 200 && white > width * height * 9 / 10;
        },
        std::chrono::seconds(60));
    if (!shown) why = "the terminal with the Japanese text did not fill the screen: " + readText(m_root + "/foot.log");
    return shown;
}

bool GnomeBench::openFloatingWindow(Place& where) {
    int width = 0, height = 0;
    std::vector<unsigned char> before;
    // The size of this picture is what the later ones are held to.
    if (!screenshot(width, height, before)) return false;
    const std::string config = m_desktop + "/floating.ini";
    writeText(config, readText(m_desktop + "/foot.ini") + "\n[colors]\nbackground=ffffcc\nforeground=000000\n");
    // Written by root after start() had handed the folder over, so it needs its own change of
    // owner.
    [[maybe_unused]] const int owned = chown(config.c_str(), m_uid, m_gid);
    m_floating = spawn({"/usr/bin/foot", "-c", config, "--app-id", "velto-float", "--window-size-pixels=640x240", "-T",
                        "jp-floating", "sh", "-c", "cat \"$HOME/../jp.txt\"; sleep 3600"},
                       m_footEnv, "floating");
    if (m_floating <= 0) return false;
    // Up once its cream ground shows, with text on it: the box of what changed is its place.
    return waitUntil([&] {
        int w = 0, h = 0;
        std::vector<unsigned char> now;
        // The loops below index the new picture by the first one's width and height, so a picture
        // of another size is turned down.
        if (!screenshot(w, h, now) || w != width || h != height) return false;
        int left = width, top = height, right = -1, bottom = -1, cream = 0, dark = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
                const unsigned char* p = now.data() + i;
                // The ground ffffcc reads as B 204, G 255, R 255 and passes. White has a blue of
                // 255, above the 225 limit, so the terminal behind the window is not counted.
                const bool isCream = p[0] > 180 && p[0] < 225 && p[1] > 240 && p[2] > 240;
                if (!isCream) continue;
                ++cream;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        // A window of 640x240 has 153,600 points, so this asks for about an eighth of it in cream
        // and passes over small patches of that colour.
        if (cream < 20000) return false;
        // Looks for text inside the box at every second point both ways, a quarter of the points,
        // so the 50 asked for below stand for about 200.
        for (int y = top; y <= bottom; y += 2)
            for (int x = left; x <= right; x += 2) {
                const unsigned char* p = now.data() + (static_cast<std::size_t>(y) * width + x) * 4;
                dark += p[0] < 60 && p[1] < 60 && p[2] < 60 ? 1 : 0;
            }
        where = {left, top, right - left + 1, bottom - top + 1};
        // `where` is already filled in when too few dark points make this try fail, so it holds a
        // result only once the method has returned true. Its size counts both edges: columns 300
        // to 939 are 640 wide.
        return dark > 50;
    });
}

void GnomeBench::closeFloatingWindow() {
    if (m_floating > 0) m_processes.stop(m_floating);
    // With -1 a second call stops nothing, and a process id that may since have been reused is not
    // kept.
    m_floating = -1;
}

// The variables that lead a program to this desktop; their values are there once start() has
// succeeded. DISPLAY is not among them, as start() sets it in the test's own environment.
std::vector<std::string> GnomeBench::environment() const {
    return {"WAYLAND_DISPLAY=" + m_waylandSocket, "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
            "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "XAUTHORITY=" + m_xauthority};
}

// Fills `bgrx` with four bytes a point, rows from the top without padding, and returns false if
// any step fails. The outputs count only after true. The first call also opens the connection that
// later calls and the input methods use.
bool GnomeBench::screenshot(int& width, int& height, std::vector<unsigned char>& bgrx) const {
    DBusError error;
    dbus_error_init(&error);
    // Opened once and kept, because the bus name belongs to the connection and is lost with it. If
    // opening fails, m_shotBus stays null and the next call tries again, which suits callers that
    // poll.
    if (m_shotBus == nullptr) {
        DBusConnection* bus = dbus_connection_open_private(m_busAddress.c_str(), &error);
        // A connection opened by address has to register with the bus before it can ask for a
        // name. DO_NOT_QUEUE makes the request fail at once if another client holds the name, and
        // only the owner's answer is accepted.
        if (bus != nullptr && dbus_bus_register(bus, &error) &&
            dbus_bus_request_name(bus, kScreenshotTool, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            m_shotBus = bus;
        } else if (bus != nullptr) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
    }
    bool taken = false;
    // The shell writes this file as the desktop user, so it lies in the folder that user owns.
    const std::string path = m_desktop + "/look.png";
    if (m_shotBus != nullptr) {
        DBusMessage* call = dbus_message_new_method_call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                                         "org.gnome.Shell.Screenshot", "Screenshot");
        // No pointer and no flash in the picture, as both would change the colours that the
        // callers count.
        dbus_bool_t cursor = FALSE, flash = FALSE;
        const char* file = path.c_str();
        dbus_message_append_args(call, DBUS_TYPE_BOOLEAN, &cursor, DBUS_TYPE_BOOLEAN, &flash, DBUS_TYPE_STRING, &file,
                                 DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_shotBus, call, 20000, &error);
        dbus_message_unref(call);
        if (reply != nullptr) {
            dbus_bool_t success = FALSE;
            const char* used = nullptr;
            // The call can be answered and still report failure, so both the reply's form and its
            // success flag are checked.
            taken = dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &success, DBUS_TYPE_STRING, &used,
                                          DBUS_TYPE_INVALID) && success;
            dbus_message_unref(reply);
        }
    }
    dbus_error_free(&error);
    if (!taken) return false;
    int channels = 0;
    // The 4 asks stb_image for RGBA whatever the file holds, so the steps of four below always
    // fit.
    unsigned char* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    // Removed whether or not it could be read, so a later call cannot take an old picture for its
    // own.
    std::remove(path.c_str());
    if (rgba == nullptr) return false;
    // The fourth byte of each point stays 0, as the loop copies the three colours and drops the
    // alpha.
    bgrx.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 0; i < bgrx.size(); i += 4) {
        bgrx[i] = rgba[i + 2];
        bgrx[i + 1] = rgba[i + 1];
        bgrx[i + 2] = rgba[i];
    }
    stbi_image_free(rgba);
    return true;
}

std::vector<std::string> GnomeBench::portalPicturesLeft() const {
    std::vector<std::string> left;
    std::error_code ec;
    // Searches all of the desktop user's home for names that begin with "Screenshot". With the
    // error code, a folder that cannot be opened gives an empty list and not an exception.
    for (const auto& entry : fs::recursive_directory_iterator(m_desktop + "/home", ec))
        if (entry.path().filename().string().starts_with("Screenshot")) left.push_back(entry.path().string());
    return left;
}

// Runs the call on the desktop's session bus. Its output file has a fixed name, so calls share it
// and must not overlap. start() takes an empty answer as a failure.
std::string GnomeBench::permissionStore(const std::string& method, const std::string& arguments) const {
    return callPermissionStore(m_busAddress, method, arguments, m_root + "/gdbus.out");
}

} // namespace ShellTest
