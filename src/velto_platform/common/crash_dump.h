#pragma once
// Crash dumps: on a crash (or on request) a report of the process goes into the crash-dump
// folder as "<program>-<version>-YYYYMMDD-HHMMSS.dmp"; at start only the three newest of the
// program are kept. After writing, the crash goes on to the system's own handling.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Velto::Platform::CrashDump {

struct DumpFile {
    std::filesystem::path path;
    std::int64_t time = 0;   // last modification, in file-clock ticks; unreadable: the smallest value
};

// Prunes the folder to the three newest dumps of the program, then arms the crash handler.
void install(const std::filesystem::path& folder, const std::string& programName, const std::string& version);
// Gives the calling thread a stack of its own for the crash handler, so that a stack overflow
// in it still leaves a report (the handler cannot run on the stack that overflowed). install()
// does it for its thread; every thread the programs start calls it first. Nothing happens when
// the thread has such a stack already (a sanitizer's); the stack goes when the thread ends.
void armThread();
// Writes a report now (no crash record); nothing before `install`.
void writeNow();
// Crashes the process the way a stray memory access would, to test the handler.
[[noreturn]] void crashNow();

// Deletes the program's older dumps from the folder, keeping the `keep` newest.
void prune(const std::filesystem::path& folder, const std::string& programName, std::uint64_t keep);
// The dumps beyond the `keep` newest (newer first; equal times: greater path first).
std::vector<std::filesystem::path> surplus(std::vector<DumpFile> dumps, std::uint64_t keep);

} // namespace Velto::Platform::CrashDump
