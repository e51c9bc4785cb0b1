#pragma once
// A headless GNOME 43 desktop for a test program: GNOME Shell (mutter, no GPU) with XWayland on
// a virtual 1280x800 monitor, on a private system bus and a private session bus, with GNOME's
// screenshot portal (xdg-desktop-portal with only GNOME's back ends, the permission store) and a
// native Wayland terminal (foot, full screen) showing Japanese text in black on white. GNOME
// Shell wants a session of its own: /run/systemd is hidden from it in a mount namespace, which
// needs root, and it runs as the ordinary user "veltobench". The portal serves only programs of
// that user (it reads their /proc/PID/root): a program under test runs as user() too. The
// screenshot permission is pre-set, as a learner who once said Allow has it, the settings are
// pinned (no banners, no animations) and the overview is closed. Everything ends with the object.
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "bench_processes_helpers.h"

struct DBusConnection;

namespace ShellTest {

class GnomeBench {
public:
    GnomeBench() = default;
    ~GnomeBench();
    GnomeBench(const GnomeBench&) = delete;
    GnomeBench& operator=(const GnomeBench&) = delete;

    // Brings the desktop up and points DISPLAY (and XAUTHORITY) at its XWayland; false with the
    // reason when this machine cannot run it.
    bool start(const std::string& japanese, std::string& why);
    // What a program started on this desktop must find in its environment.
    std::vector<std::string> environment() const;
    // The user the desktop and its programs run as.
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // The shell's own pixels of the whole desktop, as B, G, R and a spare byte. Asked of GNOME
    // Shell directly, as GNOME's screenshot tool does (the shell serves that name only), with no
    // flash.
    bool screenshot(int& width, int& height, std::vector<unsigned char>& bgrx) const;
    // The pictures the screenshot portal wrote into the desktop user's home and nobody removed.
    std::vector<std::string> portalPicturesLeft() const;
    // Calls the permission store on the bench's bus (see callPermissionStore).
    std::string permissionStore(const std::string& method, const std::string& arguments) const;
    // Where a window stands on the desktop, in its pixels.
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Opens a second terminal with the Japanese text, smaller and on a cream ground, where GNOME
    // puts a new window: above the full-screen one. Found on the shell's picture (what changed);
    // false when it did not show.
    bool openFloatingWindow(Place& where);
    void closeFloatingWindow();
    // Starts PipeWire and WirePlumber as the desktop user: GNOME Shell's screen casts go through
    // them. False with the reason when PipeWire did not come up.
    bool startPipeWire(std::string& why);
    // Clicks Share in GNOME's screen share dialog once it shows (the one monitor is chosen in it
    // already), through GNOME Shell's own remote desktop input: the dialog is a native Wayland
    // window that X11 input never reaches. False with the reason.
    bool shareTheMonitor(std::string& why);
    // Answers Allow in GNOME's question "Allow Applications to Take Screenshots?" from that
    // keyboard once it shows, as a learner at the keyboard does: Tab takes the focus from Deny
    // (focused first) to Allow, seen on the shell's picture, and Return presses it. False with
    // the reason.
    bool allowScreenshots(std::string& why);
    // A click at x, y on the desktop through that input.
    bool click(int x, int y, std::string& why);
    // The pointer brought to x, y through that input and left there, no button pressed.
    bool point(int x, int y, std::string& why);
    // Keys (X key symbols) pressed in order and let go in reverse through that input, as the
    // learner's keyboard reaches the desktop: to the window GNOME has focused, native or not.
    bool keys(const std::vector<unsigned>& keysyms, std::string& why);
    // Unplugs that input's keyboard and pointer: XWayland's pointer follows XTest alone again.
    void endRemoteInput();

private:
    // Runs `send` in a remote desktop session of GNOME Shell's (its object path), then ends it.
    bool remoteInput(const std::function<bool(const std::string&)>& send, std::string& why);
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logName);
    bool closeOverview(std::string& why);
    std::string m_root;      // ours: the portal folder, logs
    std::string m_desktop;   // the desktop user's: buses, runtime folder, home
    std::string m_waylandSocket;
    std::string m_xauthority;
    std::string m_busAddress;
    std::string m_display;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    BenchProcesses m_processes;
    std::vector<std::string> m_footEnv;   // a terminal's environment on this desktop
    pid_t m_floating = -1;
    mutable DBusConnection* m_shotBus = nullptr;   // holds the screenshot tool's name, once asked
    std::string m_remoteSession;                   // the remote desktop input's, once started
    // DISPLAY and XAUTHORITY as they were before start.
    std::string m_oldDisplay, m_oldXauthority;
    bool m_hadDisplay = false, m_hadXauthority = false;
};

} // namespace ShellTest
