/*
 * Holds notices under one mutex until a program takes them, dropping one whose kind and detail
 * match a notice still waiting.
 */
#include "velto_core/learner_notices.h"

#include <mutex>
#include <utility>

namespace LearnerNotices {

namespace {
std::mutex g_mtx;
std::vector<Notice> g_pending;
} // namespace

void post(Notice notice) {
    std::lock_guard lock(g_mtx);
    for (const Notice& n : g_pending)
        if (n.kind == notice.kind && n.detail == notice.detail) return;
    g_pending.push_back(std::move(notice));
}

// The exchange empties the queue, so a notice already taken can be posted again.
std::vector<Notice> take() {
    std::lock_guard lock(g_mtx);
    return std::exchange(g_pending, {});
}

} // namespace LearnerNotices
