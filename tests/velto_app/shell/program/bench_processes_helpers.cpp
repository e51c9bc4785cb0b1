/*
 * Starts and ends the processes of a headless test desktop and looks at what they set up: bus
 * names, a Wayland socket, the permission store. desktopUser() finds the ids to run as, setUser()
 * hands them to the object, and spawn() uses them when a process is to leave root. Each child
 * leads its own process group, which is what lets stop() end the helpers it started as well.
 * stop() also removes the child from m_children, the list stopAll() works through from the end.
 */
#include "bench_processes_helpers.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_helpers.h"

namespace ShellTest {
namespace fs = std::filesystem;

bool desktopUser(uid_t& uid, gid_t& gid, std::string& why) {
    uid = getuid();
    gid = getgid();
    // Without root the test's own ids, set above, are the answer and no user is looked up.
    if (geteuid() != 0) return true;
    if (getpwnam(kDesktopUser) == nullptr)
        [[maybe_unused]] const int made = std::system(
            "useradd --system --no-create-home --shell /usr/sbin/nologin veltobench >/dev/null 2>&1");
    // Looked up again instead of trusting useradd's exit status: only a user that now exists
    // counts.
    const passwd* user = getpwnam(kDesktopUser);
    if (user == nullptr) {
        why = std::string("there is no user '") + kDesktopUser + "' to run the desktop as, and none could be made";
        return false;
    }
    uid = user->pw_uid;
    gid = user->pw_gid;
    return true;
}

pid_t BenchProcesses::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, How how,
                            const std::string& logPath) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Done here and again in the parent, so the group exists whichever of the two runs first;
        // stop() signals the group by this number.
        setpgid(0, 0);
        // Opened before the change of user, so the log may lie where only the test itself can
        // write.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        // GNOME Shell takes a visible /run/systemd for a systemd session and looks for its user
        // manager and logind, which a bench has not: it sees an empty folder there instead. A
        // machine that was not booted with systemd (a container, a chroot) has none to hide.
        if (how.hideSystemd && geteuid() == 0 && access("/run/systemd/system", F_OK) == 0) {
            // Needs root, so it comes before the change of user. Making the mounts private first
            // keeps the empty folder from spreading to the rest of the machine.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/run/systemd", "tmpfs", 0, nullptr) != 0)
                _exit(125);
        }
        if (how.asUser && geteuid() == 0) {
            // The user goes last: once root is given up, the groups could no longer be changed.
            if (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0) _exit(126);
        }
        if (!how.workDir.empty() && chdir(how.workDir.c_str()) != 0) _exit(126);
        // After the change of user: a change of credentials clears the setting.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // The environment is exactly envp, with nothing inherited from the test. Both arrays must
        // end in a null pointer.
        execve(args[0], args.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and buffered output the
        // child copied from the test. The caller sees this as exit status 127, not as -1 from
        // spawn().
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);
        m_children.push_back(pid);
    }
    return pid;
}

void BenchProcesses::stop(pid_t pid) {
    kill(-pid, SIGTERM);
    // The leader stays unreaped (a zombie) until its group is swept: its number cannot be given
    // to another process group meanwhile.
    siginfo_t info{};
    const bool ended = waitUntil(
        [&] {
            // With WNOHANG, waitid also returns 0 when nothing has ended yet; only si_pid tells
            // the two apart, so it is cleared before each look.
            info.si_pid = 0;
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        },
        std::chrono::seconds(5));
    kill(-pid, SIGKILL);   // what the leader started and left behind (XWayland, the terminal)
    if (!ended) kill(pid, SIGKILL);
    // Reaps the leader, which frees its number, so no signal may be sent to it or its group after
    // this.
    waitpid(pid, nullptr, 0);
    // stopAll() relies on this: its loop ends when the list is empty.
    std::erase(m_children, pid);
}

void BenchProcesses::stopAll() {
    while (!m_children.empty()) stop(m_children.back());
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool busNameOwned(const std::string& address, const char* name) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, because a shared one may not be closed by its user and would stay in
    // the process after the bench's bus is gone.
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    bool owned = false;
    if (bus != nullptr) {
        // A connection opened by address has to register before the bus answers other calls. A
        // failure at any step leaves owned false.
        if (dbus_bus_register(bus, &error)) owned = dbus_bus_name_has_owner(bus, name, &error);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
    return owned;
}

std::string waylandSocketIn(const std::string& run) {
    std::error_code ec;
    // A folder that is missing or unreadable gives an empty walk through ec, not an exception.
    for (const auto& entry : fs::directory_iterator(run, ec)) {
        const std::string name = entry.path().filename().string();
        // A compositor keeps a lock file beside its socket, such as wayland-0.lock next to
        // wayland-0, and that one is passed over.
        if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket(ec)) return entry.path().string();
    }
    return {};
}

std::string callPermissionStore(const std::string& address, const std::string& method, const std::string& arguments,
                                const std::string& scratch) {
    // The address and scratch are put in single quotes, so neither may contain one. The arguments
    // go to the shell as they are, and the caller quotes them.
    const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + address +
                                "' gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
                                "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
                                "org.freedesktop.impl.portal.PermissionStore." + method + " " + arguments + " > '" +
                                scratch + "' 2>/dev/null";
    // Checked before reading: the shell creates scratch even when gdbus fails.
    if (std::system(command.c_str()) != 0) return {};
    return readText(scratch);
}

} // namespace ShellTest
