/*
 * Builds a throwaway Wayland desktop for tests: headless sway with XWayland, a terminal showing
 * Japanese text, a private session bus, PipeWire and the desktop portals. start() has to succeed
 * first, because it fills in the folder, socket, bus address and process ids from which the other
 * methods build their commands. Sway and the terminals run as the desktop user inside
 * m_desktopRun, while the bus, PipeWire and the portals are spawned without that switch and use
 * m_root/run as their runtime folder. Every stage is polled until it answers, and a failure comes
 * back as false, mostly with the reason in `why`.
 */
#include "wayland_bench_helpers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "program_helpers.h"
#include "support/temp_dirs.h"

namespace ShellTest {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPortalWlr = "/usr/libexec/xdg-desktop-portal-wlr";
// Where Debian's back ends put their .portal files.
constexpr const char* kPortalFiles = "/usr/share/xdg-desktop-portal/portals";
constexpr const char* kPermissionStore = "/usr/libexec/xdg-permission-store";
// The front end offers the screenshot only beside an Access portal, which wlroots' lacks.
constexpr const char* kPortalGtk = "/usr/libexec/xdg-desktop-portal-gtk";
// xdg-desktop-portal-wlr writes every screenshot to one fixed file, /tmp/out.png: two benches at
// once would read each other's pictures, so one runs at a time.
constexpr const char* kBenchLock = "/tmp/velto-wayland-bench.lock";

// Relies on the exit status of the shell's own "command -v". The name goes into the command
// unquoted, so it has to be a plain program name like the literals passed here.
bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// The order matters: the processes go first, since they still write logs and sockets under m_root,
// and the lock goes last, so that a waiting bench starts only after this one's portals have been
// stopped.
WaylandBench::~WaylandBench() {
    m_processes.stopAll();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    // m_root is still empty when start() gave up before making its folder. VELTO_KEEP_SANDBOX
    // keeps the folder whatever its value, since only its presence is tested.
    if (!m_root.empty() && !std::getenv("VELTO_KEEP_SANDBOX")) fs::remove_all(m_root, ec);
    // Closing the descriptor releases the flock; the lock file itself stays in /tmp for the next
    // bench.
    if (m_lockFd >= 0) close(m_lockFd);
}

// The log lands in m_root/<logName>.log, the same path start() and the others read back for their
// failure messages, so the two names have to stay in step.
pid_t WaylandBench::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          bool asDesktopUser, const std::string& logName) {
    return m_processes.spawn(argv, env, {.asUser = asDesktopUser, .workDir = asDesktopUser ? m_desktopRun : ""},
                             m_root + "/" + logName + ".log");
}

// The stages depend on each other in this order: sway gives the X display and the Wayland socket,
// the bus needs neither, PipeWire comes before the wlroots portal, and both portal back ends come
// before the front end. After a false return the destructor cleans up whatever had been started.
bool WaylandBench::start(const std::string& japanese, std::string& why) {
    // Programs are checked before the lock is taken, so a machine without them gets its answer at
    // once instead of waiting for another bench to finish.
    for (const char* program : {"sway", "swaymsg", "Xwayland", "foot", "grim", "xhost", "dbus-daemon", "pipewire"})
        if (!onPath(program)) {
            why = std::string(program) + " is not installed (scripts/setup.sh installs the Wayland bench)";
            return false;
        }
    // These are full paths outside the usual PATH, hence access() rather than onPath().
    for (const char* program : {kPortal, kPortalWlr, kPortalGtk, kPermissionStore})
        if (access(program, X_OK) != 0) {
            why = std::string(program) + " is not installed (scripts/setup.sh installs the Wayland bench)";
            return false;
        }
    // A flock belongs to the open file, which a forked child shares. Without O_CLOEXEC a daemon
    // that outlived the bench would go on holding the lock.
    m_lockFd = open(kBenchLock, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Without LOCK_NB this blocks for as long as another bench runs, with no time limit.
    if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX) != 0) {
        why = std::string("the bench's lock ") + kBenchLock + " could not be taken";
        return false;
    }
    // getpwuid() returns static storage that a later lookup may overwrite, so the name is copied
    // right away. It is used below in sway's xhost line.
    const passwd* self = getpwuid(geteuid());
    const std::string selfName = self != nullptr ? self->pw_name : "root";
    // sway will not run as root: an ordinary user runs the desktop then.
    if (!desktopUser(m_uid, m_gid, why)) return false;
    // Has to come before the first spawn as the desktop user, which is sway.
    m_processes.setUser(m_uid, m_gid);

    std::string tmpl = TestSupport::tempTemplate("velto-wayland-XXXXXX");
    // mkdtemp() writes the real folder name over the X's in tmpl, so tmpl is the path from here
    // on.
    if (mkdtemp(tmpl.data()) == nullptr) {
        why = "no temporary folder";
        return false;
    }
    // Once this is set, the destructor removes the folder even if a later stage fails.
    m_root = tmpl;
    m_desktopRun = m_root + "/desktop";
    fs::create_directories(m_root + "/run");
    fs::create_directories(m_desktopRun);
    // The XDG rules ask for a runtime folder that only its owner can enter.
    chmod((m_root + "/run").c_str(), 0700);
    // The desktop user must reach its own folder through ours.
    chmod(m_root.c_str(), 0711);
    writeText(m_desktopRun + "/jp.txt", japanese + "\n");
    // Made empty in advance so that tail -f finds it when the terminal starts; showLine() appends
    // to it later.
    writeText(m_desktopRun + "/more.txt", "");
    writeText(m_desktopRun + "/foot.ini", "font=Noto Sans Mono CJK JP:size=30\npad=24x24\n"
                                          "[colors]\nbackground=ffffff\nforeground=000000\n"
                                          "[tweak]\nfont-monospace-warn=no\n");
    // The output stands at 0,0, so a pixel's position in a screenshot is also its position in
    // sway's layout, which openFloatingWindow() counts on. The x-display file is written after
    // xhost has run, so once start() sees it the access has already been asked for.
    // $XDG_RUNTIME_DIR is left for the shell that sway starts and means m_desktopRun there.
    writeText(m_desktopRun + "/sway.conf",
              "output * resolution 1280x800 position 0,0\n"
              "default_border none\n"
              "xwayland force\n"
              // A native window floating where the program's windows stand (openFloatingWindow).
              "for_window [app_id=\"velto-float\"] floating enable, resize set " + std::to_string(kFloating.width) +
              " " + std::to_string(kFloating.height) + ", move position " + std::to_string(kFloating.x) + " " +
              std::to_string(kFloating.y) + "\n"
              // The test's own user (root, mostly) may use this XWayland: then its name is told.
              "exec sh -c 'xhost +si:localuser:" + selfName + " >/dev/null 2>&1; "
              "echo $DISPLAY > \"$XDG_RUNTIME_DIR/x-display\"'\n"
              // The terminal then shows what showLine() adds.
              "exec foot -c \"$XDG_RUNTIME_DIR/foot.ini\" -T jp-native sh -c 'cat \"$XDG_RUNTIME_DIR/jp.txt\"; "
              "exec tail -f \"$XDG_RUNTIME_DIR/more.txt\"'\n");
    // The empty name stands for the folder itself. The files were made by the test's own user, so
    // they are handed over only after they are all written.
    for (const char* name : {"", "/jp.txt", "/more.txt", "/foot.ini", "/sway.conf"})
        [[maybe_unused]] const int owned = chown((m_desktopRun + name).c_str(), m_uid, m_gid);
    chmod(m_desktopRun.c_str(), 0700);

    // The headless backend with the pixman software renderer needs neither a screen nor a graphics
    // card, and WLR_LIBINPUT_NO_DEVICES lets wlroots start without a keyboard or mouse.
    spawn({"/usr/bin/sway", "-c", m_desktopRun + "/sway.conf"},
          {"HOME=" + m_desktopRun, "XDG_RUNTIME_DIR=" + m_desktopRun, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
           "WLR_LIBINPUT_NO_DEVICES=1", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "XDG_CURRENT_DESKTOP=sway"},
          true, "sway");
    std::string display;
    // The result is not needed: the check below looks at the two captured values themselves and
    // reports sway's log if either is still empty.
    waitUntil(
        [&] {
            // echo ends the name with a newline, so ":0\n" becomes ":0" before it is used as a
            // display name.
            display = readText(m_desktopRun + "/x-display");
            while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
            m_waylandSocket = waylandSocketIn(m_desktopRun);
            return !display.empty() && !m_waylandSocket.empty();
        },
        std::chrono::seconds(30));
    if (display.empty() || m_waylandSocket.empty()) {
        why = "sway did not come up: " + readText(m_root + "/sway.log").substr(0, 2000);
        return false;
    }
    // A display name in the file does not yet prove that the server takes clients, so a real
    // connection is tried, and closed again at once on success.
    const bool xUp = waitUntil(
        [&] {
            ::Display* probe = XOpenDisplay(display.c_str());
            if (probe != nullptr) XCloseDisplay(probe);
            return probe != nullptr;
        },
        std::chrono::seconds(30));
    if (!xUp) {
        why = "XWayland on " + display + " took no connection";
        return false;
    }
    // Changes the test process itself, replacing any earlier DISPLAY, so X connections opened by
    // default name from now on reach this bench's XWayland.
    setenv("DISPLAY", display.c_str(), 1);

    // The session bus with no services to start on demand: a portal ended here stays ended.
    const std::string busPath = m_root + "/run/bus";
    writeText(m_root + "/bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:path=" + busPath + "</listen><auth>EXTERNAL</auth>"
              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // With --nofork the daemon stays the very process that was spawned, so m_processes can stop
    // it.
    spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + m_root + "/bus.conf"}, {"PATH=/usr/bin:/bin"}, false,
          "bus");
    m_busAddress = "unix:path=" + busPath;
    // The bus itself owns this name, so the question amounts to whether the bus answers at all.
    if (!waitUntil([&] { return busNameOwned(m_busAddress, "org.freedesktop.DBus"); }, std::chrono::seconds(20))) {
        why = "the session bus did not come up: " + readText(m_root + "/bus.log");
        return false;
    }
    // The runtime folder here is not the one sway's socket lives in. That works because
    // m_waylandSocket is a full path, which libwayland takes as it is instead of looking in
    // XDG_RUNTIME_DIR.
    const std::vector<std::string> portalEnv = {"HOME=" + m_root,
                                                "XDG_RUNTIME_DIR=" + m_root + "/run",
                                                "WAYLAND_DISPLAY=" + m_waylandSocket,
                                                "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress,
                                                "XDG_CURRENT_DESKTOP=sway",
                                                "PATH=/usr/bin:/bin",
                                                "LANG=C.UTF-8"};
    // wlroots' portal ends at once without a PipeWire daemon (it needs one for its screen casts).
    spawn({"/usr/bin/pipewire"}, portalEnv, false, "pipewire");
    // PipeWire's socket appears under this name in its runtime folder, and clients find the daemon
    // through it.
    if (!waitUntil([&] { return fs::exists(m_root + "/run/pipewire-0"); }, std::chrono::seconds(20))) {
        why = "pipewire did not come up: " + readText(m_root + "/pipewire.log");
        return false;
    }
    // The process id is kept so that pausePermissionStore() can signal it.
    m_permissionStore = spawn({kPermissionStore, "-r"}, portalEnv, false, "permission-store");
    spawn({kPortalGtk, "-r"}, portalEnv, false, "portal-gtk");
    // Its screen cast shares the one monitor without asking (no chooser to click), whatever the
    // machine's own configuration says.
    writeText(m_root + "/portal-wlr.ini", "[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n");
    // HEADLESS-1 in the file is the name wlroots gives its first headless output.
    spawn({kPortalWlr, "-r", "-l", "INFO", "-c", m_root + "/portal-wlr.ini"}, portalEnv, false, "portal-wlr");
    // Both back ends must own their names before the front end starts, because this bus starts no
    // service on demand and the front end could not bring them up itself.
    for (const char* name : {"org.freedesktop.impl.portal.desktop.wlr", "org.freedesktop.impl.portal.desktop.gtk"})
        if (!waitUntil([&] { return busNameOwned(m_busAddress, name); }, std::chrono::seconds(20))) {
            why = std::string(name) + " did not come up: " + readText(m_root + "/portal-wlr.log") +
                  readText(m_root + "/portal-gtk.log");
            return false;
        }
    // The front end reads its back ends' .portal files from one folder: ours lists only the two
    // started here, so a desktop's portal installed beside them (GNOME's, KDE's) offers the bench
    // nothing it does not run.
    const std::string portalDir = m_root + "/portals";
    fs::create_directories(portalDir);
    std::error_code ec;
    for (const char* file : {"wlr.portal", "gtk.portal"})
        fs::copy_file(std::string(kPortalFiles) + "/" + file, portalDir + "/" + file, ec);
    // A copy, so that the folder setting reaches the front end alone.
    std::vector<std::string> frontEnv = portalEnv;
    frontEnv.push_back("XDG_DESKTOP_PORTAL_DIR=" + portalDir);
    m_portal = spawn({kPortal, "-r"}, frontEnv, false, "portal");
    if (!waitUntil([&] { return busNameOwned(m_busAddress, "org.freedesktop.portal.Desktop"); },
                   std::chrono::seconds(20))) {
        why = "xdg-desktop-portal did not come up: " + readText(m_root + "/portal.log");
        return false;
    }
    // The terminal is up once its black text stands on its white ground.
    const bool shown = waitUntil(
        [&] {
            int width = 0, height = 0;
            std::vector<unsigned char> shot;
            if (!screenshot(width, height, shot)) return false;
            int dark = 0;
            for (std::size_t i = 0; i + 3 < shot.size(); i += 4)
                if (shot[i] < 60 && shot[i + 1] < 60 && shot[i + 2] < 60) ++dark;
            // On the 1280x800 output there are 1,024,000 pixels, so between 201 and 255,999 of
            // them must be dark. A blank white terminal gives 0 and a still black screen gives
            // 1,024,000, and both are refused.
            return dark > 200 && dark < width * height / 4;
        },
        std::chrono::seconds(30));
    if (!shown) {
        why = "the terminal with the Japanese text did not show: " + readText(m_root + "/sway.log").substr(0, 2000);
        return false;
    }
    return true;
}

// Swaps the real front end for a small Python one that owns the same bus name and refuses every
// screenshot. It needs the bus from start(), and the permission store for remembering the refusal.
bool WaylandBench::useDenyingPortal(std::string& why) {
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'from gi.repository import Gio' >/dev/null 2>&1") != 0) {
        why = "python3-gi is not installed";
        return false;
    }
    // The old front end has to give up the name first. Otherwise the script would only queue for
    // it, and the wait below would be satisfied by the old owner.
    stopPortal();
    // The script first returns a request handle, then emits Response on it from an idle callback,
    // so the reply is sent before the signal. The handle follows from the caller: sender ":1.42"
    // with token "t" gives ".../request/1_42/t". When the stored permission is not yet "no", it
    // prints its "asked" line and stores "no", so later calls are refused without another such
    // line until the store is changed.
    writeText(m_root + "/denying_portal.py", R"PY(from gi.repository import Gio, GLib
XML = """<node><interface name="org.freedesktop.portal.Screenshot">
<method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
<arg type="o" direction="out"/></method><property name="version" type="u" access="read"/>
</interface></node>"""
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
STORE = ("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
         "org.freedesktop.impl.portal.PermissionStore")
def store(method, args, signature):
    return bus.call_sync(*STORE, method, GLib.Variant(signature, args), None, 0, 5000, None)
def stored():
    try:
        return store("Lookup", ("screenshot", "screenshot"), "(ss)").unpack()[0].get("", [""])[0]
    except GLib.Error:
        return ""
def call(conn, sender, path, interface, name, params, invocation):
    token = params.unpack()[1].get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if stored() != "no":
        print("asked; the learner says Deny", flush=True)
        store("SetPermission", ("screenshot", True, "screenshot", "", ["no"]), "(sbssas)")
    def respond():
        conn.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (2, {})))
        return False
    GLib.idle_add(respond)
def get(conn, sender, path, interface, name):
    return GLib.Variant("u", 2)
bus.register_object("/org/freedesktop/portal/desktop", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, get,
                    None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", 0, None, None)
GLib.MainLoop().run()
)PY");
    const std::vector<std::string> env = {"HOME=" + m_root, "XDG_RUNTIME_DIR=" + m_root + "/run",
                                          "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "PATH=/usr/bin:/bin",
                                          "LANG=C.UTF-8"};
    // Kept in m_portal like the real front end, so stopPortal() ends this one too.
    m_portal = spawn({"/usr/bin/python3", m_root + "/denying_portal.py"}, env, false, "denying-portal");
    if (!waitUntil([&] { return busNameOwned(m_busAddress, "org.freedesktop.portal.Desktop"); },
                   std::chrono::seconds(20))) {
        why = "our portal did not come up: " + readText(m_root + "/denying-portal.log");
        return false;
    }
    return true;
}

// Opens a second terminal whose app id matches the for_window rule in sway.conf, which makes it
// float at kFloating's place and size. The sleep keeps the window open for an hour after its text
// is printed.
bool WaylandBench::openFloatingWindow() {
    // Here the socket goes by its bare file name, since this process has m_desktopRun as its
    // XDG_RUNTIME_DIR and libwayland joins the two.
    const pid_t pid = spawn({"/usr/bin/foot", "-c", m_desktopRun + "/foot.ini", "--app-id", "velto-float", "-T",
                             "jp-floating", "sh", "-c", "cat \"$XDG_RUNTIME_DIR/jp.txt\"; sleep 3600"},
                            {"HOME=" + m_desktopRun, "XDG_RUNTIME_DIR=" + m_desktopRun, "WAYLAND_DISPLAY=" +
                             fs::path(m_waylandSocket).filename().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
                            true, "floating");
    if (pid <= 0) return false;
    // Up once its text shows in its own place: dark pixels inside it, on its white ground.
    return waitUntil(
        [&] {
            int width = 0, height = 0;
            std::vector<unsigned char> shot;
            if (!screenshot(width, height, shot)) return false;
            int dark = 0, white = 0;
            // The extra bounds keep the loop inside the picture if it is smaller than the window's
            // rectangle.
            for (int y = kFloating.y; y < kFloating.y + kFloating.height && y < height; ++y)
                for (int x = kFloating.x; x < kFloating.x + kFloating.width && x < width; ++x) {
                    // Rows are packed without padding at four bytes per pixel: with width 1280,
                    // the pixel at x=10, y=2 starts at (2*1280+10)*4 = 10280.
                    const unsigned char* p = shot.data() + (static_cast<std::size_t>(y) * width + x) * 4;
                    // Pixels between the two limits, such as the smoothed edges of letters, count
                    // as neither dark nor white.
                    if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++dark;
                    if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++white;
                }
            return dark > 200 && white > kFloating.width * kFloating.height / 2;
        },
        std::chrono::seconds(30));
}

// Settings for a program that is to run on this desktop, valid once start() has succeeded. DISPLAY
// is not among them because start() sets it in the test process.
std::vector<std::string> WaylandBench::environment() const {
    return {"WAYLAND_DISPLAY=" + m_waylandSocket, "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=sway",
            "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress};
}

// Ends whichever front end is running, real or denying. A second call does nothing, since m_portal
// is then -1. The wait lets the bus drop the name, so that a caller can rely on finding no portal
// or can start another under that name.
void WaylandBench::stopPortal() {
    if (m_portal <= 0) return;
    m_processes.stop(m_portal);
    m_portal = -1;
    waitUntil([&] { return !busNameOwned(m_busAddress, "org.freedesktop.portal.Desktop"); }, std::chrono::seconds(10));
}

// The terminal runs tail -f on this file, so the text must be appended. The escape codes clear the
// screen and move the cursor to the top left, so the new line replaces what was shown, the first
// text included, while the file keeps growing.
void WaylandBench::showLine(const std::string& line) {
    std::ofstream(m_desktopRun + "/more.txt", std::ios::app) << "\033[2J\033[H" << line << "\n" << std::flush;
}

// Adds WirePlumber to a bench that start() has already brought up; start() itself runs PipeWire
// without it.
bool WaylandBench::startSessionManager(std::string& why) {
    if (!onPath("wireplumber")) {
        why = "wireplumber is not installed (scripts/setup.sh installs the Wayland bench)";
        return false;
    }
    // Configuration and state folders lie under m_root, so the settings and saved state in the
    // user's own home are not used.
    const std::vector<std::string> env = {"HOME=" + m_root, "XDG_RUNTIME_DIR=" + m_root + "/run",
                                          "XDG_CONFIG_HOME=" + m_root + "/config",
                                          "XDG_STATE_HOME=" + m_root + "/state",
                                          "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "PATH=/usr/bin:/bin",
                                          "LANG=C.UTF-8"};
    spawn({"/usr/bin/wireplumber"}, env, false, "wireplumber");
    // Up once PipeWire lists it among its clients.
    const bool up = waitUntil(
        [&] {
            // pw-cli finds the daemon through the same runtime folder. The pipeline's exit status
            // is grep's, so zero means the client was listed.
            const std::string command = "XDG_RUNTIME_DIR='" + m_root + "/run' pw-cli ls Client 2>/dev/null | "
                                        "grep -q 'application.name = \"WirePlumber\"'";
            return std::system(command.c_str()) == 0;
        },
        std::chrono::seconds(20));
    if (!up) why = "wireplumber did not come up: " + readText(m_root + "/wireplumber.log").substr(0, 2000);
    return up;
}

std::string WaylandBench::permissionStore(const std::string& method, const std::string& arguments) const {
    return callPermissionStore(m_busAddress, method, arguments, m_root + "/gdbus.out");
}

// A stopped process keeps its bus name but answers nothing, so calls to it hang until they time
// out or it is continued, instead of failing at once. The check for a positive id matters because
// kill() takes 0 and negative values as whole groups of processes.
bool WaylandBench::pausePermissionStore(bool paused) const {
    return m_permissionStore > 0 && kill(m_permissionStore, paused ? SIGSTOP : SIGCONT) == 0;
}

// Returns what swaymsg printed, or an empty string when there is no socket or the command fails.
// The arguments go into a shell command as they stand, so the caller does the quoting.
std::string WaylandBench::swayMessage(const std::string& arguments) const {
    // sway names its socket after its user and process: sway-ipc.<uid>.<pid>.sock.
    std::string socket;
    std::error_code ec;
    // With the error_code form an unreadable folder gives an empty loop, which ends in the empty
    // reply below.
    for (const auto& entry : fs::directory_iterator(m_desktopRun, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("sway-ipc.") && entry.is_socket(ec)) socket = entry.path().string();
    }
    if (socket.empty()) return {};
    // std::system() hands back only an exit status, so the reply travels through a file.
    const std::string out = m_root + "/swaymsg.out";
    const std::string command = "SWAYSOCK='" + socket + "' swaymsg " + arguments + " > '" + out + "' 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0;
    const std::string text = readText(out);
    std::remove(out.c_str());
    return ok ? text : std::string();
}

// The path is put between single quotes for the shell, so it must not contain one itself.
bool WaylandBench::savePicture(const std::string& path) const {
    const std::string command = "WAYLAND_DISPLAY='" + m_waylandSocket + "' XDG_RUNTIME_DIR='" + m_root +
                                "/run' grim '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Fills bgrx with four bytes per pixel, rows from the top without padding. On false, width and
// height may already have changed, but bgrx is as the caller left it.
bool WaylandBench::screenshot(int& width, int& height, std::vector<unsigned char>& bgrx) const {
    const std::string path = m_root + "/grim.ppm";
    const std::string command = "WAYLAND_DISPLAY='" + m_waylandSocket + "' XDG_RUNTIME_DIR='" + m_root +
                                "/run' grim -t ppm '" + path + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    // A binary PPM: "P6", width, height, 255, then R, G, B per pixel.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> width >> height >> max;
    // Takes exactly the one whitespace byte that ends the header. Skipping whitespace in general
    // could swallow the first pixels, whose bytes may happen to equal a space or a newline.
    in.get();
    // A maximum of 255 means one byte per colour, which the sizes below assume.
    if (magic != "P6" || width < 1 || height < 1 || max != 255) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A file cut short makes read() set the fail state, so half a picture is never returned.
    if (!in) return false;
    bgrx.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // Three bytes in, four out, with red and blue swapped: 10 20 30 becomes 30 20 10 0. The fourth
    // byte keeps the zero from assign().
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        bgrx[j] = rgb[i + 2];
        bgrx[j + 1] = rgb[i + 1];
        bgrx[j + 2] = rgb[i];
    }
    std::remove(path.c_str());
    return true;
}

} // namespace ShellTest
