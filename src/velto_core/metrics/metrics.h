#pragma once
// Timing sites: a function-local static Site per timed function and a ScopedTimer over it.
// Counters are lock-free; sites link themselves into one list the first time they are built.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Velto::Metrics {

class Site {
public:
    explicit Site(const char* name);
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    void record(std::uint64_t nanoseconds);
    const char* name() const { return m_name; }
    std::uint64_t calls() const { return m_calls.load(std::memory_order_relaxed); }
    std::uint64_t totalNs() const { return m_totalNs.load(std::memory_order_relaxed); }
    std::uint64_t maxNs() const { return m_maxNs.load(std::memory_order_relaxed); }
    const Site* next() const { return m_next; }

private:
    const char* m_name;
    std::atomic<std::uint64_t> m_calls{0};
    std::atomic<std::uint64_t> m_totalNs{0};
    std::atomic<std::uint64_t> m_maxNs{0};
    const Site* m_next = nullptr;
};

class ScopedTimer {
public:
    explicit ScopedTimer(Site& site) : m_site(site), m_start(std::chrono::steady_clock::now()) {}
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
    Site& m_site;
    std::chrono::steady_clock::time_point m_start;
};

struct SiteSummary {
    std::string name;
    std::uint64_t calls = 0;
    std::uint64_t totalNs = 0;
    std::uint64_t maxNs = 0;
};

// Every site that has run at least once, busiest (by total time) first.
std::vector<SiteSummary> snapshot();
// A plain-text table of snapshot(), one site a line.
std::string report();

} // namespace Velto::Metrics

// Times the enclosing scope on a site named after the function.
#define VELTO_TIMED_SCOPE()                                            \
    static ::Velto::Metrics::Site veltoTimedSite_{__PRETTY_FUNCTION__}; \
    ::Velto::Metrics::ScopedTimer veltoTimedScope_ { veltoTimedSite_ }
