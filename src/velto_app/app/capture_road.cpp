#include "velto_app/app/capture_road.h"

#include <chrono>
#include <mutex>

#include <sys/resource.h>

#include <fmt/format.h>

#include "brisktrace/brisktrace.h"

namespace CaptureRoad {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNames[] = {"unmap", "grab", "conversion", "recognition", "splitting", "boxes", "first frame"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<int>(Stage::Count));

std::mutex g_mutex;
bool g_open = false;
bool g_framed = false;
bool g_lookedUp = false;
bool g_presented = false;   // the boxes of this capture were handed to their window
Clock::time_point g_begin;
double g_stages[static_cast<int>(Stage::Count)] = {};
std::size_t g_lookupCount = 0;
double g_lookupsMs = -1.0;
long g_faultsAtBegin = 0;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The process's page faults so far that needed no reading: each is memory touched for the first
// time (or given back and touched again), dear on virtual machines.
long minorFaults() {
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : 0;
}

} // namespace

void begin() {
    std::lock_guard lock(g_mutex);
    g_open = true;
    g_framed = false;
    g_lookedUp = false;
    g_presented = false;
    g_lookupsMs = -1.0;
    g_lookupCount = 0;
    g_begin = Clock::now();
    g_faultsAtBegin = minorFaults();
    for (double& ms : g_stages) ms = 0.0;
}

void add(Stage stage, double ms) {
    std::lock_guard lock(g_mutex);
    if (!g_open || g_framed || stage == Stage::Count) return;
    g_stages[static_cast<int>(stage)] += ms;
    if (stage == Stage::Boxes) g_presented = true;
}

double sinceBegin() {
    std::lock_guard lock(g_mutex);
    return g_open ? msBetween(g_begin, Clock::now()) : 0.0;
}

std::string describe(const double (&stages)[static_cast<int>(Stage::Count)], double totalMs) {
    std::string line;
    double counted = 0.0;
    for (int i = 0; i < static_cast<int>(Stage::Count); ++i) {
        line += fmt::format("{} {:.1f} ms, ", kNames[i], stages[i]);
        counted += stages[i];
    }
    // What no stage accounts for: the hand-over between threads and the main loop's waits.
    line += fmt::format("waiting {:.1f} ms; {:.1f} ms in all", totalMs > counted ? totalMs - counted : 0.0, totalMs);
    return line;
}

namespace {

void logLookups(std::size_t count, double total) {
    BT_DEBUG("Capture road: first lookups ({}) done {:.1f} ms after the release\n", count, total);
}

} // namespace

void firstFrameDrawn(double frameMs) {
    std::string line;
    double lookupsMs = -1.0;
    std::size_t lookups = 0;
    {
        std::lock_guard lock(g_mutex);
        // Frames of boxes left from an earlier capture are not this one's.
        if (!g_open || g_framed || !g_presented) return;
        g_stages[static_cast<int>(Stage::FirstFrame)] += frameMs;
        g_framed = true;
        line = describe(g_stages, msBetween(g_begin, Clock::now()));
        line += fmt::format(", {} page faults", minorFaults() - g_faultsAtBegin);
        lookupsMs = g_lookupsMs;
        lookups = g_lookupCount;
    }
    BT_DEBUG("Capture road: {}\n", line);
    if (lookupsMs >= 0.0) logLookups(lookups, lookupsMs);
}

void lookupsDone(std::size_t count) {
    double total = 0.0;
    {
        std::lock_guard lock(g_mutex);
        if (!g_open || g_lookedUp) return;
        g_lookedUp = true;
        total = msBetween(g_begin, Clock::now());
        if (!g_framed) {
            // Written after the road's own line, once the first frame is drawn.
            g_lookupCount = count;
            g_lookupsMs = total;
            return;
        }
    }
    logLookups(count, total);
}

} // namespace CaptureRoad
