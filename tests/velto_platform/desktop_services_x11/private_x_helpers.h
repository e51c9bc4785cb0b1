#pragma once
// Test support for desktop services that need an X server of their own (a tray host must not
// meet other tests' tray hosts): a private Xvfb per test process, helper programs run in the
// background, window lookup by name and XTest input.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <X11/Xlib.h>

namespace VeltoTestX {

// Starts the process's private X server (1280x800) once and points DISPLAY at it.
bool startPrivateServer(std::string& why);

#define VELTO_PRIVATE_X()                                                        \
    do {                                                                         \
        std::string velto_why_;                                                  \
        if (!::VeltoTestX::startPrivateServer(velto_why_)) GTEST_SKIP() << velto_why_; \
    } while (0)

// A program running in the background for one test; ended when this goes.
class Background {
public:
    explicit Background(const std::vector<std::string>& argv);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Repeats `step` until `done` or the limit; true when done.
bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// The first window (depth first from the root) whose WM_NAME is `name`; None when there is none.
Window findWindow(Display* display, const std::string& name);
// The window's parent; None when that is the root window.
Window parentOf(Display* display, Window window);
// The window's position on the root window.
void rootPosition(Display* display, Window window, int& x, int& y);

void pressKey(Display* display, unsigned long keysym);
// Moves the pointer there and clicks `button` (0: only moves).
void click(Display* display, int x, int y, unsigned int button);

} // namespace VeltoTestX
