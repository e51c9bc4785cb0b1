#pragma once
// brisktrace: the program's logging front end. Levels are bits of one mask that is tested
// before any formatting; messages carry their source location and use fmt's "{}" syntax.
// Sinks (console, rotating file, custom) are spdlog's.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace spdlog::sinks { class sink; }

namespace brisktrace {

// verbose 0, debug 1, info 2, warning 3, error 4, critical 5; 6 is "off" and never logs.
enum class Level : std::uint8_t { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Critical = 5, Off = 6 };

struct SourceLocation {
    const char* file = "";
    const char* function = "";
    std::uint32_t line = 0;
};

// Console output: stream 1 stdout, 2 stderr; colour 0 never, 1 when a terminal, 2 always.
struct ConsoleOptions {
    std::uint16_t stream = 2;
    std::uint16_t colour = 1;
    std::uint16_t reserved = 0;
    std::uint16_t flags = 0x100;
};

// One log file that rotates by size: the file keeps at most maxFiles older copies.
struct FileSinkConfig {
    std::string path;
    std::uint64_t rotateAtBytes = 0;   // 0: the library's default of 5 MiB
    std::uint32_t maxFiles = 5;
    bool rotateOnOpen = false;
    std::uint32_t reserved = 19;
    std::uint64_t bufferBytes = 0x400000;
    std::uint64_t flushIntervalMs = 1000;
    std::uint32_t flags = 0x10000;
};

struct Config {
    std::uint8_t mode = 2;
    std::uint64_t bufferBytes = 0x400000;
    std::uint64_t flushIntervalMs = 1000;
    bool console = false;
    ConsoleOptions consoleOptions;
    std::vector<FileSinkConfig> files;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> customSinks;
    std::uint8_t flushOnError = 1;   // 1: error and critical messages reach the sinks at once
};

constexpr std::uint32_t levelBit(Level level) { return 1u << static_cast<unsigned>(level); }

namespace detail {
extern std::atomic<std::uint32_t> g_level_mask;
// Configures the sinks once per call; maxWaitMs bounds how long a previous configuration may
// take to drain. False when a sink could not be opened (the console stays as the sink then).
bool init_checked(const Config& config, int maxWaitMs);
void vlog(Level level, const SourceLocation& where, fmt::string_view format, fmt::format_args args);
} // namespace detail

std::uint32_t level_mask();
void set_level_mask(std::uint32_t mask);
// Enables the given level and every more severe one; disables the milder ones.
void enable(Level level);
inline void enable(int level) { enable(static_cast<Level>(level)); }
inline bool enabled(Level level) {
    return (detail::g_level_mask.load(std::memory_order_relaxed) & levelBit(level)) != 0;
}

void flush();
// Returns once every message handed over so far has reached its sinks.
void wait_idle();
// Drops the sinks and returns to the start-up state (stderr at info); for tests and shutdown.
void reset();

template <typename... Args>
void log(Level level, const SourceLocation& where, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(level)) return;
    detail::vlog(level, where, static_cast<fmt::string_view>(format), fmt::make_format_args(args...));
}

} // namespace brisktrace

#define BRISK_HERE (::brisktrace::SourceLocation{__FILE__, __func__, static_cast<std::uint32_t>(__LINE__)})
#define BT_LOG(level, ...)                                                           \
    do {                                                                             \
        if (::brisktrace::enabled(level)) ::brisktrace::log(level, BRISK_HERE, __VA_ARGS__); \
    } while (0)
#define BT_VERBOSE(...) BT_LOG(::brisktrace::Level::Verbose, __VA_ARGS__)
#define BT_DEBUG(...) BT_LOG(::brisktrace::Level::Debug, __VA_ARGS__)
#define BT_INFO(...) BT_LOG(::brisktrace::Level::Info, __VA_ARGS__)
#define BT_WARN(...) BT_LOG(::brisktrace::Level::Warning, __VA_ARGS__)
#define BT_ERROR(...) BT_LOG(::brisktrace::Level::Error, __VA_ARGS__)
#define BT_CRITICAL(...) BT_LOG(::brisktrace::Level::Critical, __VA_ARGS__)
