#include "brisktrace/brisktrace.h"

#include <filesystem>
#include <mutex>

#include <spdlog/logger.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace brisktrace {
namespace detail {
std::atomic<std::uint32_t> g_level_mask{levelBit(Level::Info) | levelBit(Level::Warning) |
                                        levelBit(Level::Error) | levelBit(Level::Critical)};
}

namespace {

// Messages are written synchronously under the logger's own mutex, so "idle" is reached as
// soon as a call returns; that keeps the fatal path simple and nothing is ever lost in a queue.
std::mutex g_loggerMtx;
std::shared_ptr<spdlog::logger> g_logger;

constexpr std::uint64_t kDefaultRotateBytes = 5ull * 1024 * 1024;

spdlog::level::level_enum toSpd(Level level) {
    switch (level) {
    case Level::Verbose: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Critical: return spdlog::level::critical;
    default: return spdlog::level::off;
    }
}

std::shared_ptr<spdlog::logger> makeLogger(std::vector<spdlog::sink_ptr> sinks, bool flushOnError) {
    auto logger = std::make_shared<spdlog::logger>("velto", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::trace); // our own mask decides
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    logger->flush_on(flushOnError ? spdlog::level::err : spdlog::level::off);
    return logger;
}

spdlog::sink_ptr consoleSink(const ConsoleOptions& options) {
    auto mode = options.colour == 0   ? spdlog::color_mode::never
                : options.colour == 2 ? spdlog::color_mode::always
                                      : spdlog::color_mode::automatic;
    if (options.stream == 1) return std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
    return std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
}

std::shared_ptr<spdlog::logger> defaultLogger() {
    return makeLogger({consoleSink(ConsoleOptions{})}, true);
}

std::shared_ptr<spdlog::logger> current() {
    std::lock_guard lock(g_loggerMtx);
    if (!g_logger) g_logger = defaultLogger();
    return g_logger;
}

const char* baseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace

namespace detail {

bool init_checked(const Config& config, int /*maxWaitMs*/) {
    std::vector<spdlog::sink_ptr> sinks;
    bool ok = true;
    if (config.console) sinks.push_back(consoleSink(config.consoleOptions));
    for (const auto& file : config.files) {
        try {
            std::filesystem::path path(file.path.empty() ? "log.txt" : file.path);
            if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
            auto size = file.rotateAtBytes ? file.rotateAtBytes : kDefaultRotateBytes;
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                path.string(), size, file.maxFiles, file.rotateOnOpen));
        } catch (const std::exception& e) {
            ok = false;
            fmt::print(stderr, "brisktrace: cannot open log file {}: {}\n", file.path, e.what());
        }
    }
    for (const auto& sink : config.customSinks)
        if (sink) sinks.push_back(sink);
    if (!ok && sinks.empty()) sinks.push_back(consoleSink(ConsoleOptions{}));

    auto logger = makeLogger(std::move(sinks), config.flushOnError != 0);
    std::lock_guard lock(g_loggerMtx);
    if (g_logger) g_logger->flush();
    g_logger = std::move(logger);
    return ok;
}

void vlog(Level level, const SourceLocation& where, fmt::string_view format, fmt::format_args args) {
    auto logger = current();
    fmt::memory_buffer text;
    try {
        fmt::vformat_to(std::back_inserter(text), format, args);
    } catch (const fmt::format_error& e) {
        text.clear();
        fmt::format_to(std::back_inserter(text), "(bad log format \"{}\": {})", format, e.what());
    }
    // Every format ends with a line break of its own; the sinks add theirs.
    std::string_view body(text.data(), text.size());
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    logger->log(spdlog::source_loc{where.file, static_cast<int>(where.line), where.function}, toSpd(level),
                "{} [{}:{}]", body, baseName(where.file), where.line);
}

} // namespace detail

std::uint32_t level_mask() { return detail::g_level_mask.load(); }
void set_level_mask(std::uint32_t mask) { detail::g_level_mask.store(mask); }

void enable(Level level) {
    std::uint32_t mask = 0;
    for (unsigned l = static_cast<unsigned>(level); l <= static_cast<unsigned>(Level::Critical); ++l) mask |= 1u << l;
    detail::g_level_mask.store(mask);
}

void flush() { current()->flush(); }
void wait_idle() { current()->flush(); }

void reset() {
    std::lock_guard lock(g_loggerMtx);
    if (g_logger) g_logger->flush();
    g_logger.reset();
    detail::g_level_mask.store(levelBit(Level::Info) | levelBit(Level::Warning) | levelBit(Level::Error) |
                               levelBit(Level::Critical));
}

} // namespace brisktrace
