#pragma once
// What the headless desktops of the tests (sway's, GNOME's) share: their processes, each the
// leader of its own process group and ended with the object, the ordinary user a desktop runs
// as when the tests run as root, and small looks at a session bus.
#include <string>
#include <vector>

#include <sys/types.h>

namespace ShellTest {

// The ordinary user the desktops run as when the tests run as root (compositors refuse root,
// and GNOME's portal will not serve a root caller); made when missing.
constexpr const char* kDesktopUser = "veltobench";
// Its ids, or the test's own when the test is not root; false with the reason when there is
// no such user and none could be made.
bool desktopUser(uid_t& uid, gid_t& gid, std::string& why);

class BenchProcesses {
public:
    struct How {
        bool asUser = false;         // as the desktop user (when the test is root)
        bool hideSystemd = false;    // in a mount namespace of its own with /run/systemd empty
        // Where it starts: the test's own folder (a build folder under root's home on some
        // machines) may be one the desktop user cannot enter, and a terminal then cannot start
        // its shell. Empty: the test's folder.
        std::string workDir;
    };
    BenchProcesses() = default;
    ~BenchProcesses() { stopAll(); }
    BenchProcesses(const BenchProcesses&) = delete;
    BenchProcesses& operator=(const BenchProcesses&) = delete;

    void setUser(uid_t uid, gid_t gid) {
        m_uid = uid;
        m_gid = gid;
    }
    // Starts argv[0] (a full path) with exactly `env`, its output in `logPath`; -1 when it could
    // not be started.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, How how,
                const std::string& logPath);
    // Ends one of them with its group.
    void stop(pid_t pid);
    // Ends them all, the last started first.
    void stopAll();

private:
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::vector<pid_t> m_children;   // each the leader of its own process group
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
// The bus at `address` answers and `name` has an owner there.
bool busNameOwned(const std::string& address, const char* name);
// The Wayland socket a compositor made in its runtime folder, or empty.
std::string waylandSocketIn(const std::string& run);
// Calls the desktop's permission store on the bus at `address` with gdbus: `method` of
// org.freedesktop.impl.portal.PermissionStore with `arguments` as gdbus takes them. The reply as
// gdbus prints it (kept in `scratch`); empty when the call failed.
std::string callPermissionStore(const std::string& address, const std::string& method, const std::string& arguments,
                                const std::string& scratch);

} // namespace ShellTest
