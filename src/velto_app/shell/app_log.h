#pragma once
// The program's log: one rotating "log.txt" in the state folder, the console, or nothing,
// from the settings "log_type" and "log_level".
#include <cstdint>
#include <string>

#include "brisktrace/brisktrace.h"

namespace Log {

enum class TraceType : int { None = 0, Console = 1, File = 2 };

struct RotationConfig {
    std::uint64_t rotateAtBytes = 0;
    std::uint64_t maxFiles = 5;
    bool rotateOnOpen = false;
    std::uint32_t reserved = 19;
};

// Exact words: "console" 1, "devnull" and "none" 0, anything else 2.
TraceType traceTypeFromSetting(const std::string& text);
// Exact words: "verbose" 0, "debug" 1, "warning" 3, "error" 4, "critical" 5, anything else info.
brisktrace::Level levelFromSetting(const std::string& text);
// The logging library's configuration for a type and path (pure).
brisktrace::Config buildConfig(TraceType type, const std::string& path, const RotationConfig& rotation);
// Configures brisktrace once; keeps the level mask it found.
void configure(TraceType type, const std::string& path, const RotationConfig& rotation);

} // namespace Log
