#pragma once
// A headless Wayland desktop for one test: sway (pixman renderer) with XWayland, a session bus
// with the screenshot portal (xdg-desktop-portal, its wlroots back end, the GTK one for the
// Access portal the front end wants beside a screenshot, PipeWire for wlroots') and a native Wayland
// terminal (foot) showing Japanese text in black on white. sway refuses to run as root, so as
// root the desktop runs as the ordinary user "veltobench" (made here when missing); the bus and
// the portals run as the test's own user. Everything ends with the object.
#include <string>
#include <vector>

#include <sys/types.h>

#include "bench_processes_helpers.h"

namespace ShellTest {

class WaylandBench {
public:
    struct Place {
        int x, y, width, height;
    };
    // Where the floating native window stands.
    static constexpr Place kFloating{380, 300, 560, 200};

    WaylandBench() = default;
    ~WaylandBench();
    WaylandBench(const WaylandBench&) = delete;
    WaylandBench& operator=(const WaylandBench&) = delete;

    // Brings the desktop up and points DISPLAY at its XWayland; false with the reason when this
    // machine cannot run it (a missing program, no user to run sway as).
    bool start(const std::string& japanese, std::string& why);
    // What a program started on this desktop must find in its environment.
    std::vector<std::string> environment() const;
    // A second native terminal with the same text, floating above the tiled one at kFloating (sway
    // keeps floating windows above tiled ones); false when it did not show.
    bool openFloatingWindow();
    // Calls the desktop's permission store (xdg-permission-store) on the bench's bus with gdbus:
    // `method` of org.freedesktop.impl.portal.PermissionStore with `arguments` as gdbus takes them.
    // The reply as gdbus prints it; empty when the call failed.
    std::string permissionStore(const std::string& method, const std::string& arguments) const;
    // Stops (SIGSTOP) or resumes that store, as a store busy writing its file keeps its callers
    // waiting.
    bool pausePermissionStore(bool paused) const;
    // Puts a screenshot portal of ours in the front end's place that answers as GNOME's does for a
    // program outside a sandbox: it keeps the learner's answer in the permission store under the
    // app id "", refuses at once (code 2) while that answer is "no", and stores a "no" when it
    // asks (its learner always says Deny). False when it did not come up (no python3-gi).
    bool useDenyingPortal(std::string& why);
    // Ends the portal front end, as a desktop without a screenshot portal would be.
    void stopPortal();
    // Clears the tiled terminal and shows `line` at its top instead of the first text.
    void showLine(const std::string& line);
    // The bench's PipeWire daemon (the one wlroots' portal casts through).
    std::string pipeWireSocket() const { return m_root + "/run/pipewire-0"; }
    // Starts WirePlumber on that PipeWire: it links a screen cast's consumer to its source.
    // False with the reason when it did not come up.
    bool startSessionManager(std::string& why);
    // Runs swaymsg on the bench's sway with `arguments` as a shell passes them ("-t get_tree", a
    // command in quotes); what it printed, empty when it failed.
    std::string swayMessage(const std::string& arguments) const;
    // The compositor's own picture of the whole desktop (grim) as a PNG file, to look at.
    bool savePicture(const std::string& path) const;
    // The compositor's own pixels of the whole desktop (grim), as B, G, R and a spare byte.
    bool screenshot(int& width, int& height, std::vector<unsigned char>& bgrx) const;

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool asDesktopUser,
                const std::string& logName);
    std::string m_root;         // ours: the bus, the portals' runtime folder, logs
    std::string m_desktopRun;   // the desktop user's runtime folder and home
    std::string m_waylandSocket;
    std::string m_busAddress;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    BenchProcesses m_processes;
    pid_t m_portal = -1;
    pid_t m_permissionStore = -1;
    int m_lockFd = -1;
};

} // namespace ShellTest
