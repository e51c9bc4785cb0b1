#include "velto_platform/common/events.h"

#include <deque>
#include <mutex>
#include <utility>

namespace Velto::Platform {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<Event> events;
};

// Built on first use so the first post may come from any thread, even before main, and never
// destroyed: a listener thread (hotkeys, the instance channel) may still post while the
// statics are destroyed at exit.
Queue& queue() {
    static Queue* q = new Queue();
    return *q;
}

} // namespace

void post(Event event) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    q.events.push_back(std::move(event));
}

bool nextEvent(Event& out) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.events.empty()) return false;
    out = std::move(q.events.front());
    q.events.pop_front();
    return true;
}

std::size_t pendingEvents() {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.events.size();
}

void clearEvents() {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    q.events.clear();
}

} // namespace Velto::Platform
