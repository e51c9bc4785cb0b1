// The lock is an exclusive flock on a file in the runtime folder: the system drops it when
// the process ends, however it ends. The channel is a Unix socket beside it that only takes
// commands from processes of the same user.
#include "velto_platform/linux/instance_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "brisktrace/printable_text.h"
#include "velto_platform/common/crash_dump.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/install.h"
#include "velto_platform/common/instance.h"
#include "velto_platform/linux/runtime_folder_linux.h"

namespace Velto::Platform::Instance {
namespace Linux {

std::filesystem::path lockPath(const std::string& name) { return RuntimeFolder::get() / (name + "Running"); }
std::filesystem::path globalLockPath(const std::string& name) { return std::filesystem::path("/tmp") / (name + "Running"); }
std::filesystem::path socketPath(const std::string& name) { return RuntimeFolder::get() / (name + ".socket"); }

bool knownCommand(const std::string& command) {
    return command == "quit" || command == "capture" || command == "watch" || command == "menu" ||
           command == "activate";
}

} // namespace Linux

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRetryMs = 100;
constexpr int kReadLimitMs = 2000;      // a peer that says nothing is dropped after this
constexpr size_t kLineLimit = 1024;
constexpr size_t kPeerLimit = 64;       // peers served at once

struct State {
    std::mutex mutex;
    std::string name;
    int lockFd = -1;
    int globalFd = -1;
    int listenFd = -1;
    int wakeFd[2] = {-1, -1};
    fs::path socket;
    std::thread listener;

    ~State() { stop(); }

    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex);
            if (wakeFd[1] >= 0) (void)!::write(wakeFd[1], "x", 1);
            thread = std::move(listener);
        }
        if (thread.joinable()) thread.join();
        std::lock_guard lock(mutex);
        for (int* fd : {&listenFd, &wakeFd[0], &wakeFd[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        if (!socket.empty()) {
            std::error_code ec;
            fs::remove(socket, ec);
            socket.clear();
        }
    }
};

State& state() {
    static State instance;
    return instance;
}

std::atomic<int> g_waited{0};
std::mutex g_problemMutex;
std::string g_lockProblem;

void setLockProblem(const std::string& problem) {
    if (!problem.empty()) BT_WARN("Instance: {}\n", problem);
    std::lock_guard lock(g_problemMutex);
    g_lockProblem = problem;
}

bool validName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid();
}

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads one line (without its line break) before the deadline; false on time-out or error.
bool readLine(int fd, Clock::time_point deadline, std::string& line) {
    line.clear();
    while (line.size() < kLineLimit) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

bool writeAll(int fd, const std::string& text, Clock::time_point deadline) {
    size_t done = 0;
    while (done < text.size()) {
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool socketAddress(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The reply to one command line; a known command goes to the event queue.
std::string answer(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    InstanceCommand command;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t blank = line.find(' ', start);
        const std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!word.empty()) {
            if (command.command.empty()) command.command = word;
            else command.arguments.push_back(word);
        }
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    if (!Linux::knownCommand(command.command)) {
        // Any local process may write here: its bytes reach the log escaped.
        BT_INFO("Instance: unknown command \"{}\"\n", ::Text::printable(command.command, 80));
        return "unknown\n";
    }
    post(std::move(command));
    return "ok\n";
}

// One connected peer: its command line comes in, then the reply goes out. Every peer has its
// own deadline, so one that says nothing never holds up the others.
struct Peer {
    int fd = -1;
    Clock::time_point deadline;
    std::string line;
    std::string reply;   // set once the line is complete
    size_t sent = 0;
    bool done = false;
};

// Reads what the peer has sent so far; marks it done when it closed or broke off.
void readFrom(Peer& peer) {
    char buffer[256];
    while (peer.reply.empty()) {
        const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            // A peer that closes its side after a line without a break still gets its answer.
            if (peer.line.empty()) peer.done = true;
            else peer.reply = answer(std::move(peer.line));
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                peer.reply = answer(std::move(peer.line));
                return;   // anything after the first line is ignored
            }
            peer.line += buffer[i];
            if (peer.line.size() >= kLineLimit) {
                peer.done = true;
                return;
            }
        }
    }
}

void writeTo(Peer& peer) {
    while (peer.sent < peer.reply.size()) {
        const ssize_t n = ::send(peer.fd, peer.reply.data() + peer.sent, peer.reply.size() - peer.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) break;
        peer.sent += static_cast<size_t>(n);
    }
    peer.done = true;
}

// Takes every waiting connection; peers of another user are refused at once.
void acceptPeers(int listenFd, std::vector<Peer>& peers) {
    while (true) {
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (!sameUser(client)) {
            BT_INFO("Instance: a command from another user was refused\n");
            ::close(client);
            continue;
        }
        if (peers.size() >= kPeerLimit) {
            // Too many peers at once: the one waiting longest makes room.
            auto oldest = std::min_element(peers.begin(), peers.end(),
                                           [](const Peer& a, const Peer& b) { return a.deadline < b.deadline; });
            ::close(oldest->fd);
            peers.erase(oldest);
        }
        peers.push_back(Peer{client, Clock::now() + std::chrono::milliseconds(kReadLimitMs)});
    }
}

void listenLoop(int listenFd, int wakeFd) {
    Velto::Platform::CrashDump::armThread();
    std::vector<Peer> peers;
    std::vector<pollfd> fds;
    while (true) {
        fds.assign({{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}});
        int timeout = -1;
        for (const Peer& p : peers) {
            fds.push_back({p.fd, static_cast<short>(p.reply.empty() ? POLLIN : POLLOUT), 0});
            const int left = remainingMs(p.deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        for (size_t i = 0; i < peers.size(); ++i) {
            Peer& peer = peers[i];
            if (fds[i + 2].revents != 0) {
                if (peer.reply.empty()) readFrom(peer);
                if (!peer.done && !peer.reply.empty()) writeTo(peer);
            }
            if (!peer.done && Clock::now() >= peer.deadline) peer.done = true;   // silent too long
        }
        for (auto it = peers.begin(); it != peers.end();) {
            if (it->done) {
                ::close(it->fd);
                it = peers.erase(it);
            } else {
                ++it;
            }
        }
        if (fds[0].revents != 0) acceptPeers(listenFd, peers);
    }
    for (const Peer& p : peers) ::close(p.fd);
}

void takeGlobalLock(State& s, const std::string& name) {
    const fs::path path = Linux::globalLockPath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        BT_INFO("Instance: the global lock was not taken (error {})\n", errno);
        return;
    }
    ::fchmod(fd, 0666);   // every user's copy opens the same file (only its owner can change this)
    // Shared: it marks that a copy runs without keeping another user's copy from running.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        BT_INFO("Instance: the global lock was not taken (error {})\n", errno);
        ::close(fd);
        return;
    }
    s.globalFd = fd;
}

} // namespace

bool acquire(const std::string& name, int waitMs) {
    g_waited = 0;
    setLockProblem({});
    if (!validName(name)) {
        BT_WARN("Instance: \"{}\" cannot name a lock\n", name);
        return false;
    }
    if (RuntimeFolder::get().empty()) {
        setLockProblem("no safe runtime folder: " + RuntimeFolder::problem());
        return false;
    }
    const fs::path path = Linux::lockPath(name);
    int fd = -1;
    while (true) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Without a lock file nobody can tell copies apart: not held.
            setLockProblem("the lock " + path.string() + " cannot be opened: " + std::strerror(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            setLockProblem("the lock " + path.string() + " cannot be taken: " + std::strerror(error));
            return false;
        }
        if (waitMs <= g_waited) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
        g_waited += kRetryMs;
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.lockFd >= 0) ::close(s.lockFd);
    s.lockFd = fd;
    s.name = name;
    // A copy installed for every user (by hand or as a package) is one program for all of them.
    if (Install::mode() == Install::Mode::AllUsers || Install::mode() == Install::Mode::Package) takeGlobalLock(s, name);
    return true;
}

int waitedMs() { return g_waited; }

std::string lockProblem() {
    std::lock_guard lock(g_problemMutex);
    return g_lockProblem;
}

std::string send(const std::string& name, const std::string& command, int timeoutMs) {
    if (!validName(name) || command.empty() || command.find('\n') != std::string::npos) return {};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    sockaddr_un address;
    if (!socketAddress(Linux::socketPath(name), address)) return {};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {};
    std::string reply;
    // Only a listener of our own user gets the command.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && sameUser(fd) &&
        writeAll(fd, command + "\n", deadline)) {
        std::string line;
        if (readLine(fd, deadline, line)) reply = line;
    }
    ::close(fd);
    return reply;
}

void listen() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.lockFd < 0 || s.listenFd >= 0) return;
    const fs::path path = Linux::socketPath(s.name);
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        BT_WARN("Instance: the path {} is too long for the command socket\n", path.string());
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // A socket left by a copy that ended without cleaning up; we hold the lock, so it is stale.
    ::unlink(path.c_str());
    // Mode 0600 follows at once; a peer of another user that connects in between is refused
    // by its credentials anyway.
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        BT_WARN("Instance: the command socket {} cannot listen: {}\n", path.string(), std::strerror(errno));
        ::close(fd);
        return;
    }
    if (::pipe2(s.wakeFd, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return;
    }
    s.listenFd = fd;
    s.socket = path;
    s.listener = std::thread(listenLoop, fd, s.wakeFd[0]);
}

void stopListening() { state().stop(); }

void release() {
    State& s = state();
    s.stop();
    std::lock_guard lock(s.mutex);
    for (int* fd : {&s.lockFd, &s.globalFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    s.name.clear();
}

} // namespace Velto::Platform::Instance
