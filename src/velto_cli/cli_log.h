/*
 * Turns a numeric severity into a brisktrace level and hands literal format strings, with at most
 * one string argument, to the logger. Both log_at overloads return early when the level's bit is
 * missing from the shared mask, so a muted message costs a switch and a relaxed load. CLI_DEBUG
 * adds the location of its use; its arguments are evaluated even when debug output is muted.
 */
#pragma once
// The console tool's logging adapter: a bit-flag severity mapped onto the logger's levels,
// tested against the level mask before anything is formatted.
#include <cstdint>

#include "brisktrace/brisktrace.h"

namespace Log {

enum TraceSeverity : std::uint32_t {
    TraceInfo = 1,
    TraceWarning = 2,
    TraceError = 4,
    TraceDebug = 8,
    TraceVerbose = 16,
    TraceCritical = 32,
    TraceOff = 64,
};

// Expects a single flag: a combination such as 2 | 4 = 6 matches no case and becomes Info.
inline brisktrace::Level levelOf(std::uint32_t severity) {
    switch (severity) {
    case 1: return brisktrace::Level::Info;
    case 2: return brisktrace::Level::Warning;
    case 4: return brisktrace::Level::Error;
    case 8: return brisktrace::Level::Debug;
    case 16: return brisktrace::Level::Verbose;
    case 32: return brisktrace::Level::Critical;
    case 64: return brisktrace::Level::Off;
    default: return brisktrace::Level::Info;
    }
}

template <std::size_t N>
void log_at(std::uint32_t severity, const brisktrace::SourceLocation& where, const char (&format)[N]) {
    const brisktrace::Level level = levelOf(severity);
    if ((brisktrace::detail::g_level_mask.load(std::memory_order_relaxed) & brisktrace::levelBit(level)) == 0) return;
    // N counts the literal's closing null, so "ab" has N = 3 and is passed with length 2.
    brisktrace::detail::vlog(level, where, fmt::string_view(format, N - 1), fmt::format_args());
}

template <std::size_t N>
void log_at(std::uint32_t severity, const brisktrace::SourceLocation& where, const char (&format)[N], const std::string& arg) {
    const brisktrace::Level level = levelOf(severity);
    if ((brisktrace::detail::g_level_mask.load(std::memory_order_relaxed) & brisktrace::levelBit(level)) == 0) return;
    brisktrace::detail::vlog(level, where, fmt::string_view(format, N - 1), fmt::make_format_args(arg));
}

} // namespace Log

#define CLI_DEBUG(...) ::Log::log_at(::Log::TraceDebug, BRISK_HERE, __VA_ARGS__)
