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

namespace ShellTest {

class WaylandBench {
public:
    WaylandBench() = default;
    ~WaylandBench();
    WaylandBench(const WaylandBench&) = delete;
    WaylandBench& operator=(const WaylandBench&) = delete;

    // Brings the desktop up and points DISPLAY at its XWayland; false with the reason when this
    // machine cannot run it (a missing program, no user to run sway as).
    bool start(const std::string& japanese, std::string& why);
    // What a program started on this desktop must find in its environment.
    std::vector<std::string> environment() const;
    // Ends the portal front end, as a desktop without a screenshot portal would be.
    void stopPortal();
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
    std::vector<pid_t> m_children;   // each the leader of its own process group
    pid_t m_portal = -1;
    int m_lockFd = -1;
};

} // namespace ShellTest
