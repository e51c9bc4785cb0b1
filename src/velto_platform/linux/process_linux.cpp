#include "velto_platform/common/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/private_files.h"

namespace Velto::Platform::Process {
namespace {

std::string g_lastError;

// Finds a program without a slash in its name along PATH, as the shell would, but before
// forking so the child only calls what is safe after fork.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* pathVar = std::getenv("PATH");
    std::string_view path = pathVar && *pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (!program.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return {};
        path.remove_prefix(colon + 1);
    }
}

[[noreturn]] void reportAndExit(int fd, int error) {
    ssize_t written = ::write(fd, &error, sizeof error);
    (void)written;
    ::_exit(127);
}

// Runs in the grandchild: a clean signal state, no descriptors beyond the standard three
// carried into the program, then the program itself. Only async-signal-safe calls.
[[noreturn]] void execChild(const char* exe, char* const* argv, const char* workDir, int errorFd, long maxFd,
                            int userMask) {
    // The program is the user's, not ours: its files get the user's usual modes.
    if (userMask >= 0) ::umask(static_cast<mode_t>(userMask));
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (workDir && ::chdir(workDir) != 0) reportAndExit(errorFd, errno);
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (long fd = 3; fd < maxFd; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    ::execv(exe, argv);
    reportAndExit(errorFd, errno);
}

// Starts the program detached: a short-lived middle process forks the real child and exits at
// once, so the child is never left as a zombie of ours and nothing waits for it. The child
// reports a failed exec through a close-on-exec pipe. Answers 0 or the error number.
int spawnDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& workDir) {
    std::string exe = resolveProgram(program);
    if (exe.empty()) return ENOENT;
    std::vector<std::string> owned;
    owned.reserve(arguments.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    long maxFd = ::sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) maxFd = 65536;

    const int userMask = PrivateFiles::userMask();
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) return errno;
    pid_t middle = ::fork();
    if (middle < 0) {
        int error = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return error;
    }
    if (middle == 0) {
        // _Fork runs no fork handlers: safe in a child of a process that had other threads.
        pid_t child = ::_Fork();
        if (child < 0) reportAndExit(errorPipe[1], errno);
        if (child == 0) execChild(exe.c_str(), argv.data(), workDir.empty() ? nullptr : workDir.c_str(),
                                  errorPipe[1], maxFd, userMask);
        ::_exit(0);
    }
    ::close(errorPipe[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t got;
    while ((got = ::read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(errorPipe[0]);
    return got == static_cast<ssize_t>(sizeof error) ? (error ? error : ECHILD) : 0;
}

// The start as one line for the log: the program in double quotes, then each argument.
std::string commandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = "\"" + program + "\"";
    for (const auto& a : arguments) line += " " + a;
    return line;
}

bool start(const std::string& program, const std::vector<std::string>& arguments, const std::string& workDir) {
    int error = spawnDetached(program, arguments, workDir);
    if (error == 0) {
        g_lastError.clear();
        return true;
    }
    g_lastError = std::to_string(error);
    BT_INFO("Process: could not start {} (error {})\n", commandLine(program, arguments), g_lastError);
    return false;
}

} // namespace

bool launch(const std::string& program, const std::vector<std::string>& arguments) {
    return start(program, arguments, {});
}

bool relaunchSelf(const std::vector<std::string>& arguments) {
    std::string self = selfPath();
    if (self.empty()) {
        g_lastError = std::to_string(errno);
        return false;
    }
    return start(self, arguments, std::filesystem::path(self).parent_path().string());
}

bool openFolder(const std::string& folder) {
    int error = 0;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        error = errno;
    } else {
        // An absolute path cannot be taken for an option of the opener.
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        error = spawnDetached("xdg-open", {ec ? folder : absolute.string()}, {});
    }
    if (error == 0) {
        g_lastError.clear();
        return true;
    }
    g_lastError = std::to_string(error);
    BT_INFO("Process: could not open {} (error {})\n", folder, g_lastError);
    return false;
}

std::string lastError() { return g_lastError; }

std::string selfPath() {
    std::string buffer(260, '\0');
    while (true) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // the name was cut: ask again with more room
    }
}

void exitNow(int code) { ::_exit(code); }

} // namespace Velto::Platform::Process
