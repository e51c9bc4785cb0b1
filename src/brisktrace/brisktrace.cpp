#include "brisktrace/brisktrace.h"
#include "brisktrace/printable_text.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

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

void flushConfigured() {
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(g_loggerMtx);
        logger = g_logger;
    }
    if (logger) logger->flush();
}

// A file sink writes only when flushed. A line is handed to the file's buffer at once; this
// thread writes the buffer out a short while after the first line that followed its last write
// (Config::flushIntervalMs), so the file tells what the program did a moment ago, while a
// burst of lines costs one write and the logging thread never waits for the disk. It sleeps
// while nothing is logged.
class LateFlusher {
public:
    ~LateFlusher() { stop(); }

    void start(std::chrono::milliseconds delay) {
        stop();
        std::lock_guard control(m_controlMtx);
        m_delay = delay;
        m_stopping = false;
        m_pending.store(false);
        m_thread = std::thread([this] { run(); });
        m_running.store(true);
    }

    // Not to be called under g_loggerMtx: the thread may be waiting for it.
    void stop() {
        std::lock_guard control(m_controlMtx);
        if (!m_thread.joinable()) return;
        m_running.store(false);
        {
            std::lock_guard lock(m_mtx);
            m_stopping = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }

    // After a line reached the sinks: only the first line since the last write wakes the thread.
    void lineWritten() {
        if (!m_running.load(std::memory_order_relaxed) || m_pending.exchange(true)) return;
        std::lock_guard lock(m_mtx);
        m_cv.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(m_mtx);
        while (!m_stopping) {
            m_cv.wait(lock, [this] { return m_stopping || m_pending.load(); });
            if (m_stopping) break;
            m_cv.wait_for(lock, m_delay, [this] { return m_stopping; });
            // Cleared before the write: a line that comes during it wakes the thread again.
            m_pending.store(false);
            lock.unlock();
            flushConfigured();
            lock.lock();
        }
    }

    std::mutex m_controlMtx;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_running{false};
    bool m_stopping = false;
    std::chrono::milliseconds m_delay{0};
    std::thread m_thread;
};

// Defined after g_logger, so it ends (and stops writing) before the logger goes.
LateFlusher g_lateFlusher;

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
    bool hasFile = false;
    if (config.console) sinks.push_back(consoleSink(config.consoleOptions));
    for (const auto& file : config.files) {
        try {
            std::filesystem::path path(file.path.empty() ? "log.txt" : file.path);
            if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
            auto size = file.rotateAtBytes ? file.rotateAtBytes : kDefaultRotateBytes;
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                path.string(), size, file.maxFiles, file.rotateOnOpen));
            hasFile = true;
        } catch (const std::exception& e) {
            ok = false;
            fmt::print(stderr, "brisktrace: cannot open log file {}: {}\n", file.path, e.what());
        }
    }
    for (const auto& sink : config.customSinks)
        if (sink) sinks.push_back(sink);
    if (!ok && sinks.empty()) sinks.push_back(consoleSink(ConsoleOptions{}));

    auto logger = makeLogger(std::move(sinks), config.flushOnError != 0);
    g_lateFlusher.stop();
    {
        std::lock_guard lock(g_loggerMtx);
        if (g_logger) g_logger->flush();
        g_logger = std::move(logger);
    }
    // 0 leaves the file to explicit flushes and to errors.
    if (hasFile && config.flushIntervalMs > 0)
        g_lateFlusher.start(std::chrono::milliseconds(config.flushIntervalMs));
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
                "{} [{}:{}]", Text::loggable(body), baseName(where.file), where.line);
    g_lateFlusher.lineWritten();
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
    g_lateFlusher.stop();
    std::lock_guard lock(g_loggerMtx);
    if (g_logger) g_logger->flush();
    g_logger.reset();
    detail::g_level_mask.store(levelBit(Level::Info) | levelBit(Level::Warning) | levelBit(Level::Error) |
                               levelBit(Level::Critical));
}

} // namespace brisktrace
