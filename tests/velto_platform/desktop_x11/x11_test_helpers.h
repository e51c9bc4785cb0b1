#pragma once
// Test support for the X11 services: an X server (a private Xvfb, else DISPLAY),
// a client connection of the test's own, and waits that end on a deadline.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include "velto_platform/common/events.h"
#include "velto_platform/common/platform.h"

namespace VeltoTest {

// True when an X server is reachable (DISPLAY then points at it); otherwise `why` says why not.
bool ensureXServer(std::string& why);

// Skips the test when no X server can be had at all.
#define VELTO_REQUIRE_X()                                                      \
    do {                                                                       \
        std::string velto_why_;                                                \
        if (!::VeltoTest::ensureXServer(velto_why_)) GTEST_SKIP() << velto_why_; \
    } while (0)

// Platform init once per process (the X tests each run in their own process).
bool ensurePlatform();

// A second client, as another application on the same desktop would be.
struct Client {
    ::Display* display = nullptr;
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Window root() const { return DefaultRootWindow(display); }
    KeyCode keycode(unsigned long keysym) const;
    // Presses and releases the keys in order through XTest; returns after the server took them.
    void tap(std::initializer_list<unsigned long> keysyms);
    void movePointer(int x, int y);
    void click(int x, int y);
};

// Repeats `step` until `done` or the deadline; true when done.
bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Pumps the platform and takes events until one of type T arrives; false on the deadline.
template <typename T>
bool nextEventOf(T& out, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    bool found = false;
    waitUntil(
        [&] {
            Velto::Platform::Event event;
            while (Velto::Platform::nextEvent(event)) {
                if (const T* hit = std::get_if<T>(&event)) {
                    out = *hit;
                    found = true;
                    return true;
                }
            }
            return false;
        },
        [] { Velto::Platform::pump(); }, limit);
    return found;
}

} // namespace VeltoTest
