#pragma once
// A window manager of the test's own, as bare as they come: it maps the windows that ask to be
// mapped and places them where they ask, on a thread with a connection of its own. It says it
// answers _NET_ACTIVE_WINDOW, so a program asks it for the focus rather than taking it (GLFW
// does), and it never hands the focus on: the window the learner works in keeps it, as under a
// window manager that refuses a program the focus or gets to the request late. Ends with the
// object, taking its marks off the root window.
#include <atomic>
#include <thread>

typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

namespace ShellTest {

class BareWindowManager {
public:
    BareWindowManager();
    ~BareWindowManager();
    BareWindowManager(const BareWindowManager&) = delete;
    BareWindowManager& operator=(const BareWindowManager&) = delete;
    // False when another window manager runs on the display.
    bool ok() const { return m_check != 0; }
    // The requests for the focus it was sent (and left unanswered).
    int focusRequests() const { return m_focusRequests.load(); }

private:
    void serve();
    ::Display* m_display = nullptr;
    Window m_check = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_focusRequests{0};
    std::thread m_thread;
};

} // namespace ShellTest
