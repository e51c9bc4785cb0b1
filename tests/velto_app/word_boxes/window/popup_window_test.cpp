// The word boxes in their own click-through window under X: the pointer over a word looks it
// up, a click on a word pins it and opens the card, and clicks beside the boxes reach the
// window below.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "popup_window_helpers.h"
#include "velto_app/app/app_state.h"
#include "velto_app/word_boxes/popup_models.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/word_boxes/word_popups.h"
#include "velto_platform/common/platform.h"

namespace {

using VeltoUI::PopupHost::Rect;

constexpr Rect kBox{200, 200, 440, 260};

// A window of another application below the boxes, and XTest input as a user gives it.
struct PointerDesk {
    ::Display* display = XOpenDisplay(nullptr);
    Window below = None;

    PointerDesk() {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ExposureMask;
        below = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 600, 400, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, below);
        XEvent event;
        XWindowEvent(display, below, ExposureMask, &event);
    }
    ~PointerDesk() {
        XDestroyWindow(display, below);
        XCloseDisplay(display);
    }
    void move(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSync(display, False);
    }
    void click(int x, int y) {
        move(x, y);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    // The top-level windows named as the word-box window, shown or not, and the last of them.
    // The program's requests travel on a connection of its own, which the server may read after
    // this one's: a count is taken again until it is `expected` or a few seconds have passed.
    int boxWindowsOnceThereAre(int expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int count = static_cast<int>(namedBoxWindows().size());
        while (count != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            count = static_cast<int>(namedBoxWindows().size());
        }
        return count;
    }
    Window boxWindow() {
        const std::vector<Window> all = namedBoxWindows();
        return all.empty() ? None : all.back();
    }
    std::vector<Window> namedBoxWindows() {
        XSync(display, False);
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name) == "Veltoscope popups") found.push_back(children[i]);
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }
    int clicksBelow() {
        XSync(display, False);
        int count = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(display, below, ButtonPress, &event)) ++count;
        return count;
    }
};

// Frames until `done` or a deadline; frames are the boxes' only way to see input.
bool framesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        glfwPollEvents();
        VeltoUI::Popups::frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class PopupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!PopupWindowTest::ensurePrivateDisplay(why)) GTEST_SKIP() << why;
        static const bool platform = Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true}).ok;
        ASSERT_TRUE(platform);
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
        ASSERT_TRUE(glfwInit());
        m_desktop.emplace();
        veltoCurrentMode = 2;
        veltoLookupReturnMode = 0;
        VeltoUI::Popups::present({PopupModels::build(kBox, "猫が好き", "猫 が 好き", false)});
        ASSERT_TRUE(VeltoUI::PopupHost::visible());
        // The first frames lay the text out and take the pointer where it stands.
        m_desktop->move(10, 10);
        for (int i = 0; i < 3; ++i) VeltoUI::Popups::frame();
    }
    void TearDown() override {
        VeltoUI::Popups::clear();
        VeltoUI::PopupHost::shutdown();
        m_desktop.reset();
        glfwTerminate();
    }

    // Middle of the first word: the text fills the box's height, so each character is about
    // as wide as the box is high.
    int firstWordX() const { return kBox.left + 4 + (kBox.bottom - kBox.top - 8) / 2; }
    int middleY() const { return (kBox.top + kBox.bottom) / 2; }

    std::optional<PointerDesk> m_desktop;
};

TEST_F(PopupWindow, ClicksBesideTheBoxesReachTheWindowBelow) {
    EXPECT_EQ(m_desktop->clicksBelow(), 0);
    // Inside the word-box window (its area grows 2 pixels past the box) but beside the box.
    m_desktop->click(kBox.left - 1, middleY());
    EXPECT_TRUE(framesUntil([&] { return m_desktop->clicksBelow() > 0; }));
    m_desktop->click(600, 450);
    EXPECT_TRUE(framesUntil([&] { return m_desktop->clicksBelow() > 0; }));
    EXPECT_EQ(veltoCurrentMode.load(), 2);
}

TEST_F(PopupWindow, ClickOnAWordPinsItAndOpensTheCard) {
    // As a user does: the pointer comes to rest on the word (which looks it up), then clicks.
    m_desktop->move(firstWordX(), middleY());
    VeltoUI::Popups::frame();
    m_desktop->move(firstWordX() + 2, middleY());
    ASSERT_TRUE(framesUntil([] { return veltoCurrentMode.load() == 3; }));
    EXPECT_FALSE(VeltoUI::Popups::pinned().has_value());
    m_desktop->click(firstWordX() + 2, middleY());
    ASSERT_TRUE(framesUntil([] { return VeltoUI::Popups::pinned().has_value(); }));
    EXPECT_EQ(veltoCurrentMode.load(), 3);
    EXPECT_EQ(veltoLookupReturnMode.load(), 2);
    const auto pin = VeltoUI::Popups::pinned();
    ASSERT_TRUE(pin.has_value());
    EXPECT_EQ(pin->line, 0);
    EXPECT_EQ(pin->index, 0);
    EXPECT_EQ(m_desktop->clicksBelow(), 0);

    // Leaving the card releases the pin on the next frame.
    veltoCurrentMode = 2;
    EXPECT_TRUE(framesUntil([] { return !VeltoUI::Popups::pinned().has_value(); }));
}

TEST_F(PopupWindow, MovingOverAWordLooksItUpOnce) {
    const int x = firstWordX();
    m_desktop->move(x, middleY());
    VeltoUI::Popups::frame();
    m_desktop->move(x + 2, middleY());
    ASSERT_TRUE(framesUntil([] { return veltoCurrentMode.load() == 3; }));
    EXPECT_FALSE(VeltoUI::Popups::pinned().has_value());

    // Moving within the same word does not look it up again.
    veltoCurrentMode = 2;
    m_desktop->move(x - 2, middleY());
    for (int i = 0; i < 5; ++i) {
        glfwPollEvents();
        VeltoUI::Popups::frame();
    }
    EXPECT_EQ(veltoCurrentMode.load(), 2);
}

TEST_F(PopupWindow, SteppingWalksTheWordsAndWraps) {
    ASSERT_TRUE(VeltoUI::Popups::step(1));
    EXPECT_EQ(veltoCurrentMode.load(), 3);
    EXPECT_EQ(VeltoUI::Popups::pinned()->index, 0);
    ASSERT_TRUE(VeltoUI::Popups::step(1));
    EXPECT_EQ(VeltoUI::Popups::pinned()->index, 1);
    ASSERT_TRUE(VeltoUI::Popups::step(-1));
    ASSERT_TRUE(VeltoUI::Popups::step(-1));
    EXPECT_EQ(VeltoUI::Popups::pinned()->index, 2);
}

TEST_F(PopupWindow, PresentingShowsTheWindowOverTheUnionOfTheBoxes) {
    VeltoUI::Popups::present({PopupModels::build({100, 100, 200, 130}, "猫", "猫", false),
                              PopupModels::build({150, 300, 400, 340}, "犬", "犬", false)});
    EXPECT_TRUE(VeltoUI::PopupHost::visible());
    EXPECT_EQ(VeltoUI::PopupHost::origin().x, 98.0f);
    EXPECT_EQ(VeltoUI::PopupHost::origin().y, 98.0f);
    VeltoUI::Popups::present({});
    EXPECT_FALSE(VeltoUI::Popups::any());
    EXPECT_FALSE(VeltoUI::PopupHost::visible());
}

// The memory of this process that only it holds and the shared memory it has attached, in kB.
long ownAndSharedKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    long total = 0;
    while (std::getline(in, line))
        if (line.rfind("RssAnon:", 0) == 0 || line.rfind("RssShmem:", 0) == 0) total += std::atol(line.c_str() + 9);
    return total;
}

// Boxes over more than a whole 4K screen (words far apart on a huge one) draw the window that
// large, with frame buffers of its size (two of some 60 MB here). Once the boxes are gone, that
// memory goes back to the system; the next boxes, of an ordinary size, show as before.
TEST_F(PopupWindow, BoxesFarLargerThanAScreenLeaveNoBuffersOnceGone) {
    VeltoUI::Popups::present({PopupModels::build({100, 100, 300, 140}, "猫", "猫", false),
                              PopupModels::build({5600, 2900, 5800, 2940}, "犬", "犬", false)});
    ASSERT_TRUE(VeltoUI::PopupHost::visible());
    for (int i = 0; i < 3; ++i) VeltoUI::Popups::frame();
    const long withBoxes = ownAndSharedKb();
    VeltoUI::Popups::clear();
    glfwPollEvents();
    const long gone = ownAndSharedKb();
    EXPECT_GT(withBoxes - gone, 80 * 1024) << "still held: " << withBoxes / 1024 << " MB with the boxes, "
                                           << gone / 1024 << " MB once they were gone";

    // The idle program makes the window again, and keeps it through its next passes, which clear
    // the boxes there are not.
    ASSERT_EQ(m_desktop->boxWindowsOnceThereAre(0), 0);
    VeltoUI::PopupHost::prepareAgain();
    ASSERT_EQ(m_desktop->boxWindowsOnceThereAre(1), 1);
    const Window remade = m_desktop->boxWindow();
    ASSERT_NE(remade, 0u) << "the window was not made again";
    for (int pass = 0; pass < 3; ++pass) {
        VeltoUI::Popups::clear();
        VeltoUI::PopupHost::prepareAgain();
    }
    EXPECT_EQ(m_desktop->boxWindow(), remade) << "the window made again was let go once more";
    VeltoUI::Popups::present({PopupModels::build(kBox, "猫が好き", "猫 が 好き", false)});
    ASSERT_TRUE(VeltoUI::PopupHost::visible());
    for (int i = 0; i < 3; ++i) VeltoUI::Popups::frame();
    m_desktop->move(firstWordX(), middleY());
    VeltoUI::Popups::frame();
    m_desktop->move(firstWordX() + 2, middleY());
    EXPECT_TRUE(framesUntil([] { return veltoCurrentMode.load() == 3; })) << "the new boxes do not look words up";
}

} // namespace
