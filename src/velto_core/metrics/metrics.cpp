/*
 * Collects call counts and durations per timed site and turns them into a sorted summary or a text
 * table. A finishing ScopedTimer feeds Site::record, and snapshot walks the linked list of sites
 * for report to print.
 */
#include "velto_core/metrics/metrics.h"

#include <algorithm>

#include <fmt/format.h>

namespace Velto::Metrics {

namespace {
std::atomic<const Site*> g_sites{nullptr};
}

Site::Site(const char* name) : m_name(name) {
    const Site* head = g_sites.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so the link is set again before each try; the release
        // order then publishes it to snapshot's acquire load.
        m_next = head;
    } while (!g_sites.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void Site::record(std::uint64_t nanoseconds) {
    m_calls.fetch_add(1, std::memory_order_relaxed);
    m_totalNs.fetch_add(nanoseconds, std::memory_order_relaxed);
    std::uint64_t seen = m_maxNs.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this value is stored or another thread
    // has recorded one at least as large.
    while (nanoseconds > seen && !m_maxNs.compare_exchange_weak(seen, nanoseconds, std::memory_order_relaxed)) {
    }
}

ScopedTimer::~ScopedTimer() {
    auto elapsed = std::chrono::steady_clock::now() - m_start;
    m_site.record(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
}

std::vector<SiteSummary> snapshot() {
    std::vector<SiteSummary> out;
    for (const Site* s = g_sites.load(std::memory_order_acquire); s; s = s->next()) {
        // report divides by calls, so a site without any must stay out.
        if (s->calls() == 0) continue;
        out.push_back({s->name(), s->calls(), s->totalNs(), s->maxNs()});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.totalNs > b.totalNs; });
    return out;
}

std::string report() {
    std::string text = fmt::format("{:>10} {:>12} {:>12} {:>12}  {}\n", "calls", "total ms", "mean us", "max us", "site");
    for (const auto& s : snapshot()) {
        text += fmt::format("{:>10} {:>12.3f} {:>12.3f} {:>12.3f}  {}\n", s.calls, s.totalNs / 1e6,
                            s.totalNs / 1e3 / static_cast<double>(s.calls), s.maxNs / 1e3, s.name);
    }
    return text;
}

} // namespace Velto::Metrics
