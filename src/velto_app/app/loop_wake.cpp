#include "velto_app/app/loop_wake.h"

#include <atomic>
#include <mutex>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace LoopWake {
namespace {

std::mutex g_mutex;          // keeps a post from reaching the window system as it goes down
bool g_open = false;
std::atomic<bool> g_posted{false};
thread_local int g_samePass = 0;   // SamePass scopes open on this thread

} // namespace

void open() {
    std::lock_guard lock(g_mutex);
    g_open = true;
}

void close() {
    std::lock_guard lock(g_mutex);
    g_open = false;
}

void post() {
    if (g_samePass > 0) return;
    g_posted.store(true);
    std::lock_guard lock(g_mutex);
    if (g_open) glfwPostEmptyEvent();
}

SamePass::SamePass() { ++g_samePass; }
SamePass::~SamePass() { --g_samePass; }

bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    // Window events wake the wait too; they are handled here and the frame keeps its pace.
    // Only a posted wake ends it early.
    while (!g_posted.exchange(false)) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        glfwWaitEventsTimeout(std::chrono::duration<double>(left).count());
    }
    return true;
}

Woken waitForAny(std::chrono::steady_clock::time_point deadline) {
    if (g_posted.exchange(false)) return Woken::kPosted;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Woken::kTimeout;
    glfwWaitEventsTimeout(std::chrono::duration<double>(left).count());
    if (g_posted.exchange(false)) return Woken::kPosted;
    // The wait returns early only when something arrived.
    return std::chrono::steady_clock::now() < deadline ? Woken::kEvent : Woken::kTimeout;
}

} // namespace LoopWake
