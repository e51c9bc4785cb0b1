/*
 * Finds an executable, spawns it with its standard streams redirected, feeds it input, gathers
 * what it prints if asked, and blocks the caller until it ends. Descriptors carry the state: each
 * pipe end is set to -1 once closed, and the transfer loop runs until both of the parent's ends
 * are gone. Only then is the child reaped and its exit status decoded. A failure before or during
 * the spawn returns a Result whose started is still false.
 */
#include "velto_platform/linux/child_process_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace Velto::Platform::ChildProcess {
namespace {

// Resetting the descriptor to -1 makes a second call harmless, so the cleanup after the loop can
// close both ends whatever the loop already closed.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writing to a child that has already ended must not kill us with SIGPIPE: the signal is
// blocked on this thread while feeding input and a pending one is consumed afterwards.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        const timespec zero{0, 0};
        // Pending SIGPIPEs are drained with a zero timeout before the old mask returns; in the
        // other order, unblocking would deliver them.
        while (sigtimedwait(&set, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
};

} // namespace

// A name containing a slash is checked as given and skips the search. Otherwise the folders are
// tried left to right and the first match wins: with "/usr/bin::/bin", the empty middle entry is
// skipped rather than read as the current folder.
std::string findProgram(const std::string& name, const char* path) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    if (path == nullptr) path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (true) {
        const size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            struct stat info {};
            // Folders usually carry the execute bit too, so access alone would accept one; hence
            // the regular file test.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

Result run(const std::vector<std::string>& argv, const Options& options) {
    Result result;
    if (argv.empty()) return result;
    const std::string program = findProgram(argv[0]);
    if (program.empty()) return result;

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0) return result;
    if (options.captureOutput && ::pipe2(output, O_CLOEXEC) != 0) {
        closeFd(input[0]);
        closeFd(input[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but dup2 clears that flag on the copy, so the child keeps just
    // its standard streams from them.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (options.captureOutput) posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with default signal handling and an empty mask, whatever ours are.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    // The pointers borrow argv's strings, which must stay unchanged until the spawn returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its copies of the child's ends: while it held the output's write end,
    // reading would never reach end of file.
    closeFd(input[0]);
    closeFd(output[1]);
    if (spawned != 0) {
        closeFd(input[1]);
        closeFd(output[0]);
        return result;
    }
    result.started = true;
    // Runs on the calling thread before any input is sent and before waitpid below collects the
    // child.
    if (options.onStart) options.onStart(pid);

    {
        SigpipeBlock block;
        size_t written = 0;
        // With nothing to send, closing at once gives the child end of file on its standard input.
        if (options.input.empty()) closeFd(input[1]);
        while (input[1] >= 0 || output[0] >= 0) {
            pollfd fds[2];
            nfds_t count = 0;
            if (input[1] >= 0) fds[count++] = {input[1], POLLOUT, 0};
            if (output[0] >= 0) fds[count++] = {output[0], POLLIN, 0};
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (nfds_t i = 0; i < count; ++i) {
                // A hang-up or error also sets revents, so the read or write below runs, meets the
                // end or the failure, and closes that descriptor.
                if (fds[i].revents == 0) continue;
                if (fds[i].fd == input[1]) {
                    const ssize_t n = ::write(input[1], options.input.data() + written, options.input.size() - written);
                    if (n > 0) written += static_cast<size_t>(n);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0 || written == options.input.size()) closeFd(input[1]);
                } else {
                    char buffer[4096];
                    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
                    if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
                    else if (n == 0 || errno != EINTR) closeFd(output[0]);
                }
            }
        }
        closeFd(input[1]);
        closeFd(output[0]);
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    // A child that calls exit(3) gives 3; one killed by a signal gives -1 with exited false.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace Velto::Platform::ChildProcess
