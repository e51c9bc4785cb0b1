// The crash handler runs inside a signal handler: it uses only async-signal-safe calls
// (open, write, read, close, time, getpid, syscall, raise) and the backtrace functions,
// which are primed at install so that they need no allocation later.
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/crash_dump.h"

namespace Velto::Platform::CrashDump {
namespace {

constexpr size_t kPathCapacity = 1024;   // whole path, terminator included
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 128;

char g_prefix[kPathCapacity] = {};       // folder + "/" + program + "-" + version + "-"
size_t g_prefixLength = 0;
char g_title[256] = {};                  // "<program> <version>"
size_t g_titleLength = 0;
std::atomic<long> g_utcOffset{0};        // seconds east of UTC, kept fresh outside the handler
std::atomic<long> g_writer{0};          // the thread writing the report; 0 while none is

// The handler's own stack for one thread: mapped on first use, given back when the thread ends.
struct ThreadStack {
    void* memory = nullptr;
    size_t size = 0;
    ~ThreadStack() {
        if (memory == nullptr) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
        ::munmap(memory, size);
    }
};
thread_local ThreadStack g_threadStack;

// A small text buffer on the stack of the writer; never allocates.
struct Line {
    char text[512];
    size_t length = 0;
    void add(const char* s) {
        while (*s && length + 1 < sizeof text) text[length++] = *s++;
    }
    void add(const char* s, size_t n) {
        for (size_t i = 0; i < n && length + 1 < sizeof text; ++i) text[length++] = s[i];
    }
    void addUnsigned(unsigned long long value, int width = 0, int base = 10) {
        char digits[32];
        int n = 0;
        do {
            const int d = static_cast<int>(value % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && n < 32);
        while (n < width && n < 32) digits[n++] = '0';
        while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
    }
};

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void writeLine(int fd, const Line& line) { writeAll(fd, line.text, line.length); }

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian), without the C library.
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// "YYYYMMDD-HHMMSS" of the local time, from the offset kept outside the handler.
void addLocalStamp(Line& line) {
    const long long local = static_cast<long long>(::time(nullptr)) + g_utcOffset.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    line.addUnsigned(static_cast<unsigned long long>(year), 4);
    line.addUnsigned(month, 2);
    line.addUnsigned(day, 2);
    line.add("-");
    line.addUnsigned(static_cast<unsigned long long>(seconds / 3600), 2);
    line.addUnsigned(static_cast<unsigned long long>(seconds / 60 % 60), 2);
    line.addUnsigned(static_cast<unsigned long long>(seconds % 60), 2);
}

void refreshUtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) g_utcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
}

void copyFile(int out, const char* path) {
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        writeAll(out, buffer, static_cast<size_t>(n));
    }
    ::close(in);
}

// Writes one report; `info` is null for a report on request.
void writeDump(int sig, const siginfo_t* info) {
    if (g_prefixLength == 0) return;
    Line stamp;
    addLocalStamp(stamp);
    char path[kPathCapacity];
    static constexpr char kExtension[] = ".dmp";
    const size_t length = g_prefixLength + stamp.length + sizeof kExtension - 1;
    if (length + 1 > kPathCapacity) return;   // the name does not fit: no dump
    std::memcpy(path, g_prefix, g_prefixLength);
    std::memcpy(path + g_prefixLength, stamp.text, stamp.length);
    std::memcpy(path + g_prefixLength + stamp.length, kExtension, sizeof kExtension);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Line line;
    line.add(g_title, g_titleLength);
    line.add(" crash report\ntime: ");
    line.add(stamp.text, stamp.length);
    line.add("\n");
    if (info != nullptr) {
        line.add("signal: ");
        line.addUnsigned(static_cast<unsigned>(sig));
        line.add(" ");
        line.add(signalName(sig));
        line.add(" (code ");
        if (info->si_code < 0) line.add("-");
        line.addUnsigned(static_cast<unsigned>(info->si_code < 0 ? -info->si_code : info->si_code));
        line.add(", address 0x");
        line.addUnsigned(reinterpret_cast<unsigned long long>(info->si_addr), 0, 16);
        line.add(")\n");
    } else {
        line.add("reason: requested\n");
    }
    line.add("process: ");
    line.addUnsigned(static_cast<unsigned long long>(::getpid()));
    line.add("\nthread: ");
    line.addUnsigned(static_cast<unsigned long long>(::syscall(SYS_gettid)));
    line.add("\nbacktrace:\n");
    writeLine(fd, line);

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    // The module map lets the addresses be symbolised later for code without exported names.
    static constexpr char kMaps[] = "maps:\n";
    writeAll(fd, kMaps, sizeof kMaps - 1);
    copyFile(fd, "/proc/self/maps");
    ::close(fd);
}

void endWith(int sig) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(sig, &standard, nullptr);
    // Raised again, the signal ends the process once the handler returns (a faulting
    // instruction would fault again anyway).
    ::raise(sig);
}

void onCrash(int sig, siginfo_t* info, void*) {
    const long self = ::syscall(SYS_gettid);
    long none = 0;
    if (g_writer.compare_exchange_strong(none, self)) {
        writeDump(sig, info);
        endWith(sig);
        return;
    }
    // A crash inside the writer itself goes straight on to the default action.
    if (none == self) endWith(sig);
    // Another thread crashed at the same time and writes the report: this one waits for it,
    // as ending the process now would cut that report short (a stack overflow under a small
    // stack limit often brings down several threads at once).
    for (;;) ::pause();
}

void copyText(char* out, size_t capacity, size_t& length, const std::string& text) {
    length = text.size() < capacity ? text.size() : 0;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

} // namespace

void install(const std::filesystem::path& folder, const std::string& programName, const std::string& version) {
    try {
        prune(folder, programName, 3);
    } catch (const std::exception& e) {
        BT_WARN("CrashDump: pruning the old dumps in {} failed: {}\n", folder.string(), e.what());
    }
    // An over-long prefix is kept empty, so that no dump can be written.
    copyText(g_prefix, kPathCapacity, g_prefixLength, (folder / (programName + "-" + version + "-")).string());
    copyText(g_title, sizeof g_title, g_titleLength, programName + " " + version);
    if (g_prefixLength == 0) g_prefix[0] = '\0';
    refreshUtcOffset();

    void* warmUp[4];
    ::backtrace(warmUp, 4);   // loads the unwinder now, not inside the handler

    armThread();   // lets a stack overflow of this thread be reported too

    struct sigaction action {};
    action.sa_sigaction = onCrash;
    // No SA_RESETHAND: a second thread crashing while the first writes would meet the default
    // action and end the process mid-report; the handler puts the default back itself.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

void armThread() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    // The writer's buffers and the unwinder fit in 64 KiB with room to spare.
    const long minimum = ::sysconf(_SC_MINSIGSTKSZ);
    const size_t size = 64 * 1024 + static_cast<size_t>(minimum > 0 ? minimum : 0);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, size);
        return;
    }
    g_threadStack.memory = memory;
    g_threadStack.size = size;
}

void writeNow() {
    if (g_prefixLength == 0) return;
    refreshUtcOffset();
    writeDump(0, nullptr);
}

void crashNow() {
    ::raise(SIGSEGV);
    std::abort();
}

} // namespace Velto::Platform::CrashDump
