/*
 * Tests Clipboard against other owners of the X selection CLIPBOARD. ClipboardOwner plays a second
 * application: it claims the selection on its own connection and answers from its own thread, so
 * Clipboard::text() can block in the test thread while the reply is prepared. Texts travel in one
 * property or, for incremental offers, in pieces paced by the reader's deletions. The watch state
 * outlives a single test, so the order of the tests matters: the first needs a platform not yet
 * started, and the last leaves the state at Ready.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>

#include "velto_platform/common/clipboard.h"
#include "x11_test_helpers.h"

using namespace Velto::Platform;

namespace {

struct Offer {
    std::string target;   // "UTF8_STRING", "image/png", ...
    std::string bytes;
    bool incremental = false;   // hand it over in pieces
    bool silent = false;        // never answer a request
};

// Another application that owns CLIPBOARD and answers requests on a thread of its own.
class ClipboardOwner {
public:
    explicit ClipboardOwner(Offer offer) : m_offer(std::move(offer)) {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, atom("CLIPBOARD"), m_window, CurrentTime);
        // Makes the server process the claim before the constructor returns, so a text() call
        // right after it finds this owner.
        XSync(m_display, False);
        if (pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardOwner() {
        // The flag is set before the byte is written, so the thread, once woken from its endless
        // poll, sees it and leaves the loop. The pipe and the display are closed after the join
        // because the thread uses them until then.
        m_stop = true;
        [[maybe_unused]] const ssize_t n = write(m_wake[1], "x", 1);
        m_thread.join();
        close(m_wake[0]);
        close(m_wake[1]);
        XCloseDisplay(m_display);
    }

private:
    static constexpr std::size_t kPiece = 4096;

    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    void serve() {
        while (!m_stop) {
            // Empties Xlib's own queue before sleeping. Events already read from the socket would
            // not make poll return, so a request could otherwise wait there unanswered. XPending
            // also flushes pending output.
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest && !m_offer.silent) answer(event.xselectionrequest);
                // Writing a property raises PropertyNotify as well, with the state
                // PropertyNewValue. Reacting only to deletions keeps this owner from answering its
                // own writes.
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) nextPiece(event.xproperty);
            }
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            poll(fds, 2, -1);
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor that the conversion was refused. It stays for a target other
        // than the one offered, so a request for UTF8_STRING to an owner of image/png is answered
        // with a refusal and not left hanging.
        reply.xselection.property = None;
        const Atom offered = atom(m_offer.target.c_str());
        if (request.target == offered) {
            if (m_offer.incremental) {
                // Asks for property events on the requestor's window; this affects only what this
                // connection receives. It has to precede the reply, or the deletion that starts
                // the transfer could be missed.
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                // Xlib expects format 32 data as an array of long, even where long has 64 bits, so
                // the size must not be held in a narrower type.
                const long size = static_cast<long>(m_offer.bytes.size());
                XChangeProperty(m_display, request.requestor, request.property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                m_incrWindow = request.requestor;
                m_incrProperty = request.property;
                m_sent = 0;
                m_incrDone = false;
            } else {
                XChangeProperty(m_display, request.requestor, request.property, offered, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_offer.bytes.data()),
                                static_cast<int>(m_offer.bytes.size()));
            }
            reply.xselection.property = request.property;
        }
        // Sent after the property is written, since the requestor reads the property as soon as
        // this event arrives.
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    // Each deletion by the requestor asks for the next piece; an empty piece ends the transfer.
    void nextPiece(const XPropertyEvent& event) {
        // The requestor also deletes the final empty piece. Without m_incrDone that deletion would
        // trigger yet another empty write, leaving a stray property on its window.
        if (event.window != m_incrWindow || event.atom != m_incrProperty || m_incrDone) return;
        // For 10000 bytes the counts are 4096, 4096, 1808 and then 0. The cut is made by bytes and
        // may split a UTF-8 character, so the reader has to join the pieces before it decodes
        // them.
        const std::size_t count = std::min(kPiece, m_offer.bytes.size() - m_sent);
        XChangeProperty(m_display, m_incrWindow, m_incrProperty, atom(m_offer.target.c_str()), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(m_offer.bytes.data() + m_sent),
                        static_cast<int>(count));
        m_sent += count;
        m_incrDone = count == 0;
        XFlush(m_display);
    }

    Offer m_offer;
    ::Display* m_display = nullptr;
    Window m_window = None;
    int m_wake[2] = {-1, -1};
    // Atomic because the test thread sets it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // State of the one incremental transfer that can run at a time; a new incremental request
    // overwrites it. It is used on the serving thread alone and needs no lock.
    Window m_incrWindow = None;
    Atom m_incrProperty = None;
    std::size_t m_sent = 0;
    bool m_incrDone = false;
};

struct ClipboardTest : ::testing::Test {
    void SetUp() override {
        VELTO_REQUIRE_X();
        ASSERT_TRUE(VeltoTest::ensurePlatform());
        clearEvents();
    }
};

std::string bigText() {
    std::string text;
    // Stops at the first line that reaches 300000 bytes, which takes 74 pieces of 4096 bytes plus
    // the empty one. The running number makes lines differ, so a lost, repeated or swapped piece
    // changes the text.
    for (int i = 0; text.size() < 300000; ++i) text += "行" + std::to_string(i) + " かな カナ 漢字\n";
    return text;
}

} // namespace

// Has no fixture, so ensurePlatform is not called here. It must run before the tests that start
// the platform in the same process.
TEST(ClipboardBeforeStart, WatchDoesNothingAndTextIsEmpty) {
    Clipboard::watch(true);
    EXPECT_EQ(Clipboard::state(), ServiceState::Unavailable);
    EXPECT_EQ(Clipboard::text(), "");
}

TEST_F(ClipboardTest, AChangeByAnotherClientPostsClipboardChanged) {
    EXPECT_EQ(Clipboard::state(), ServiceState::Unavailable);
    Clipboard::watch(true);
    // The second call must change nothing: a single watch(false) further down is enough to return
    // to Unavailable, so calls are not counted.
    Clipboard::watch(true);
    EXPECT_EQ(Clipboard::state(), ServiceState::Ready);

    ClipboardOwner owner({"UTF8_STRING", "猫が好き"});
    ClipboardChanged changed;
    ASSERT_TRUE(VeltoTest::nextEventOf(changed));
    EXPECT_EQ(Clipboard::text(), "猫が好き");

    // Takes the selection over while the first owner is still alive, so the change comes from a
    // new claim and not from an owner disappearing.
    ClipboardOwner next({"UTF8_STRING", "犬も"});
    ASSERT_TRUE(VeltoTest::nextEventOf(changed));
    EXPECT_EQ(Clipboard::text(), "犬も");

    Clipboard::watch(false);
    EXPECT_EQ(Clipboard::state(), ServiceState::Unavailable);
    Clipboard::watch(false);
    EXPECT_EQ(Clipboard::state(), ServiceState::Unavailable);
}

TEST_F(ClipboardTest, TextIsHandedOverUnchangedUpToAZero) {
    struct Case {
        const char* what;
        Offer offer;
        std::string expected;
    };
    const std::string big = bigText();
    const Case cases[] = {
        {"line breaks kept", {"UTF8_STRING", "一行目\r\n二行目\n  三 "}, "一行目\r\n二行目\n  三 "},
        {"outside the BMP", {"UTF8_STRING", "𠮷野家 😀"}, "𠮷野家 😀"},
        {"up to the first zero", {"UTF8_STRING", std::string("abc\0def", 7)}, "abc"},
        {"ill-formed bytes", {"UTF8_STRING", "a\xFF b\xC3"}, "a\xEF\xBF\xBD b\xEF\xBF\xBD"},
        {"an image only", {"image/png", "\x89PNG\r\n"}, ""},
        {"a large text in pieces", {"UTF8_STRING", big, true}, big},
    };
    for (const auto& c : cases) {
        ClipboardOwner owner(c.offer);
        const std::string text = Clipboard::text();
        EXPECT_EQ(text.size(), c.expected.size()) << c.what;
        // Compares inside EXPECT_TRUE so that a mismatch in the large case does not print both
        // texts of some 300000 bytes.
        EXPECT_TRUE(text == c.expected) << c.what;
    }
}

TEST_F(ClipboardTest, NoOwnerOrASilentOwnerGivesAnEmptyText) {
    {
        ClipboardOwner gone({"UTF8_STRING", "x"});
    }   // its connection closed: CLIPBOARD has no owner now
    EXPECT_EQ(Clipboard::text(), "");

    // This owner exists but sends neither data nor a refusal, so text() has to give up by itself.
    // The test accepts any wait below five seconds.
    ClipboardOwner silent({"UTF8_STRING", "never sent", false, true});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Clipboard::text(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(ClipboardTest, TextCopiedFromOurOwnWindowsIsReadWithoutWaitingForThem) {
    // Selects X11 even where GLFW could use another window system, so the text really ends up in
    // the X selection. The window stays hidden, as it is needed only to call the clipboard
    // function.
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "clipboard", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwSetClipboardString(window, "自分の窓から");
    // GLFW only answers inside its own event polling, which cannot run while text() waits.
    EXPECT_EQ(Clipboard::text(), "自分の窓から");
    glfwDestroyWindow(window);
    glfwTerminate();
}

// Leaves the state at Ready with the platform shut down. A test expecting Unavailable at its
// start, such as the one for changes by another client, has to run before this one in the same
// process.
TEST_F(ClipboardTest, ShutdownStopsTheNotificationsButKeepsTheState) {
    Clipboard::watch(true);
    shutdown();
    EXPECT_EQ(Clipboard::state(), ServiceState::Ready);
}
