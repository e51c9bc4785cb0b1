/*
 * Turns the log settings into a brisktrace configuration and starts the logger with it. The two
 * setting readers map words to a sink and a level, and the configuration is built apart from the
 * start, so it can be examined without opening a log. The level is not part of that configuration:
 * the mask is set separately.
 */
#include "velto_app/shell/app_log.h"

namespace Log {

// The match is case-sensitive: "Console" is no known word and so selects the file.
TraceType traceTypeFromSetting(const std::string& text) {
    if (text == "console") return TraceType::Console;
    if (text == "devnull" || text == "none") return TraceType::None;
    return TraceType::File;
}

brisktrace::Level levelFromSetting(const std::string& text) {
    if (text == "verbose") return brisktrace::Level::Verbose;
    if (text == "debug") return brisktrace::Level::Debug;
    if (text == "warning") return brisktrace::Level::Warning;
    if (text == "error") return brisktrace::Level::Error;
    if (text == "critical") return brisktrace::Level::Critical;
    return brisktrace::Level::Info;
}

// How long a logged line may wait before it reaches the file: soon enough that the file tells
// what the program did a moment ago, late enough that a burst of lines is one write.
constexpr std::uint64_t kFileCatchUpMs = 20;

// With type None neither branch runs, so the configuration has no console and no file sink. An
// empty path means "log.txt", relative to the working directory.
brisktrace::Config buildConfig(TraceType type, const std::string& path, const RotationConfig& rotation) {
    brisktrace::Config config;
    config.mode = 2;
    config.bufferBytes = 0x400000;
    config.flushIntervalMs = kFileCatchUpMs;
    config.flushOnError = 1;
    if (type == TraceType::Console) {
        config.console = true;
        config.consoleOptions.stream = 2;
        config.consoleOptions.colour = 1;
        config.consoleOptions.reserved = 0;
        config.consoleOptions.flags = 0x100;
    } else if (type == TraceType::File) {
        brisktrace::FileSinkConfig file;
        file.path = path.empty() ? std::string("log.txt") : path;
        file.rotateAtBytes = rotation.rotateAtBytes;
        file.maxFiles = static_cast<std::uint32_t>(rotation.maxFiles);
        file.rotateOnOpen = rotation.rotateOnOpen;
        file.reserved = rotation.reserved;
        file.bufferBytes = 0x400000;
        file.flushIntervalMs = kFileCatchUpMs;
        file.flags = 0x10000;
        config.files.push_back(std::move(file));
    }
    return config;
}

void configure(TraceType type, const std::string& path, const RotationConfig& rotation) {
    const brisktrace::Config config = buildConfig(type, path, rotation);
    // The mask is read before the start and put back after it, so a level chosen earlier survives
    // whatever mask the start leaves.
    const std::uint32_t mask = brisktrace::level_mask();
    brisktrace::detail::init_checked(config, 200);
    brisktrace::set_level_mask(mask);
}

} // namespace Log
