// The desktop portal as a Wayland desktop offers it, played by a portal of our own on a private
// session bus: the portals and their versions, screenshots granted (cut to the rectangle, their
// file deleted) and refused, and global shortcuts bound, declined and pressed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <variant>

#include <stb/stb_image_write.h>

#include "fake_portal_helpers.h"
#include "velto_platform/common/events.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/linux/capture_linux.h"
#include "velto_platform/linux/portal_linux.h"
#include "velto_platform/linux/shortcut_portal_linux.h"

namespace {
using namespace Velto::Platform;
using PortalTest::FakePortal;
namespace fs = std::filesystem;

class DesktopPortal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The picture's own size stands for the screen's: no X display to ask.
        unsetenv("DISPLAY");
        g_portal = std::make_unique<FakePortal>(FakePortal::Setup{});
    }
    static void TearDownTestSuite() { g_portal.reset(); }
    void SetUp() override {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(g_portal->ok()) << g_portal->why();
        clearEvents();
    }

    // A picture whose pixel (x, y) is red x, green y, blue 7, written as the desktop's PNG.
    static std::string writePicture(int width, int height) {
        const std::string path = fs::temp_directory_path() / ("velto-portal-shot-" + std::to_string(getpid()) + ".png");
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
                p[2] = 7;
            }
        stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3);
        return path;
    }

    // Runs the main loop's pump until an event of type T arrives.
    template <typename T>
    static bool pumpUntil(T& out) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pump();
            Event event;
            while (nextEvent(event))
                if (auto* found = std::get_if<T>(&event)) {
                    out = *found;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static std::unique_ptr<FakePortal> g_portal;
};
std::unique_ptr<FakePortal> DesktopPortal::g_portal;

TEST_F(DesktopPortal, EachPortalIsListedWithItsVersion) {
    const auto portals = Velto::Platform::Portal::offered();
    const std::map<std::string, std::int32_t> expected{{"GlobalShortcuts", 1}, {"Screenshot", 2}};
    EXPECT_EQ(portals, expected);
}

TEST_F(DesktopPortal, AGrantedScreenshotIsCutToTheRectangleAndItsFileDeletedAtOnce) {
    const std::string file = writePicture(200, 100);
    g_portal->change({.screenshotFile = file});
    ScreenCapture::Linux::PortalOutcome outcome{};
    std::string why;
    int waited = 0;
    const Image image =
        ScreenCapture::Linux::grabThroughPortal(Rect{10, 20, 30, 40}, {[&] { ++waited; }, {}}, outcome, why);
    EXPECT_EQ(outcome, ScreenCapture::Linux::PortalOutcome::Granted) << why;
    ASSERT_EQ(image.width, 30);
    ASSERT_EQ(image.height, 40);
    EXPECT_EQ(image.x, 10);
    EXPECT_EQ(image.y, 20);
    const auto at = [&](int x, int y) { return image.pixels.data() + static_cast<std::size_t>(y) * image.stride + 4 * x; };
    EXPECT_EQ(at(0, 0)[0], 7);    // blue
    EXPECT_EQ(at(0, 0)[1], 20);   // green: the picture's row
    EXPECT_EQ(at(0, 0)[2], 10);   // red: the picture's column
    EXPECT_EQ(at(29, 39)[1], 59);
    EXPECT_EQ(at(29, 39)[2], 39);
    EXPECT_FALSE(fs::exists(file)) << "the whole desktop's picture stayed on the disk";
    EXPECT_EQ(waited, 0) << "an answer within a moment is no permission dialog";
}

TEST_F(DesktopPortal, ARefusedScreenshotIsDenied) {
    for (const std::uint32_t code : {1u, 2u}) {
        g_portal->change({.screenshotCode = code});
        ScreenCapture::Linux::PortalOutcome outcome{};
        std::string why;
        const Image image = ScreenCapture::Linux::grabThroughPortal(Rect{0, 0, 10, 10}, {}, outcome, why);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(outcome, ScreenCapture::Linux::PortalOutcome::Denied) << code;
        EXPECT_NE(why.find(code == 1 ? "ended" : "declined"), std::string::npos) << why;
        // Nobody is asked in a non-interactive request, so nobody cancelled it: KDE answers 1 when
        // it could not take the picture.
        EXPECT_EQ(why.find("cancel"), std::string::npos) << why;
    }
}

// A desktop that asks its user and gets no answer: the caller is told that the desktop asks,
// gives the request up, goes on at once, and the picture that comes later is deleted on arrival.
TEST_F(DesktopPortal, AScreenshotGivenUpIsClosedAndItsLateFileDeletedOnArrival) {
    const std::string file = writePicture(40, 30);
    g_portal->change({.screenshotFile = file, .holdScreenshots = true});
    const int closedBefore = g_portal->closes();
    std::atomic<bool> asked{false}, givenUp{false};
    ScreenCapture::Linux::PortalOutcome outcome{};
    std::string why;
    Image image;
    std::thread request([&] {
        image = ScreenCapture::Linux::grabThroughPortal(Rect{0, 0, 10, 10}, {[&] { asked = true; }, [&] { return givenUp.load(); }},
                                                        outcome, why);
    });
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return asked.load(); })) << "the caller was not told that the desktop asks";
    givenUp = true;
    request.join();
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(outcome, ScreenCapture::Linux::PortalOutcome::Failed);
    EXPECT_TRUE(waitFor([&] { return g_portal->closes() == closedBefore + 1; })) << "the request was not closed";
    ASSERT_TRUE(fs::exists(file));
    // The desktop answers all the same.
    g_portal->answerHeld();
    EXPECT_TRUE(waitFor([&] { return !fs::exists(file); })) << "the late picture of the desktop stayed on the disk";
}

TEST_F(DesktopPortal, ShortcutsAreBoundWithTheirTriggerTextAndTheirPressesArrive) {
    g_portal->change({.pressedId = "hotkey-4"});
    ASSERT_TRUE(Hotkeys::ShortcutPortal::open({}));
    Hotkeys::ShortcutPortal::bind(4, *parseCombo("Ctrl+Alt+X"));
    Hotkeys::ShortcutPortal::bind(9, *parseCombo("Ctrl+Shift+F12"));
    HotkeyPressed pressed;
    ASSERT_TRUE(pumpUntil(pressed));
    EXPECT_EQ(pressed.id, 4);
    const std::vector<std::string> expected{"hotkey-4=CTRL+ALT+x", "hotkey-9=CTRL+SHIFT+F12"};
    EXPECT_EQ(g_portal->triggers(), expected);
    Hotkeys::ShortcutPortal::unbind(4);
    Hotkeys::ShortcutPortal::unbind(9);
}

TEST_F(DesktopPortal, ShortcutsTheDesktopDeclinesAreAShortcutRefusal) {
    struct Case {
        FakePortal::Setup setup;
        const char* reason;
    };
    const std::vector<Case> cases{{{.bindCode = 2}, "shortcut-refused: the desktop declined them"},
                                  {{.bindCode = 1}, "shortcut-refused: they were cancelled on the desktop"},
                                  {{.bindNone = true}, "shortcut-refused: it did not bind Ctrl+Alt+W"}};
    for (const auto& c : cases) {
        g_portal->change(c.setup);
        std::map<int, Combo> fellBack;
        ASSERT_TRUE(Hotkeys::ShortcutPortal::open([&](const std::map<int, Combo>& wanted) { fellBack = wanted; }));
        Hotkeys::ShortcutPortal::bind(2, *parseCombo("Ctrl+Alt+W"));
        ServiceStateChanged changed;
        ASSERT_TRUE(pumpUntil(changed)) << c.reason;
        EXPECT_EQ(changed.service, "Hotkeys");
        EXPECT_EQ(changed.state, ServiceState::Refused);
        EXPECT_EQ(changed.detail, c.reason);
        // The declined set goes back to the X server's grabs, and the portal takes no more.
        ASSERT_EQ(fellBack.size(), 1u);
        EXPECT_EQ(fellBack.begin()->first, 2);
        EXPECT_EQ(fellBack.begin()->second.text, "Ctrl+Alt+W");
        EXPECT_FALSE(Hotkeys::ShortcutPortal::active());
    }
}

TEST(PortalPicture, AFinerPictureIsScaledBackToScreenPixels) {
    // A desktop at scale 2: 400x200 pixels for a 200x100 screen; each 2x2 block one screen pixel,
    // its four pixels 0, 0, 0 and 200 in green.
    Image picture;
    picture.width = 400;
    picture.height = 200;
    picture.stride = 1600;
    picture.pixels.assign(1600 * 200, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = picture.pixels.data() + y * 1600 + 4 * x;
            p[2] = static_cast<std::uint8_t>(x / 2);
            p[1] = (x % 2 == 1 && y % 2 == 1) ? 200 : 0;
        }
    const Image out = ScreenCapture::Linux::cropToRect(picture, Rect{190, 50, 20, 4}, 200, 100);
    ASSERT_EQ(out.width, 20);
    EXPECT_EQ(out.pixels[2], 190);   // the screen pixel's own column
    EXPECT_EQ(out.pixels[1], 50);    // the mean of its four
    // Beyond the screen's right edge nothing was captured.
    EXPECT_EQ(out.pixels[4 * 15 + 2], 0);
    EXPECT_EQ(out.pixels[4 * 15 + 1], 0);
    EXPECT_TRUE(ScreenCapture::Linux::allBlack(ScreenCapture::Linux::cropToRect(picture, Rect{300, 0, 5, 5}, 200, 100)));
}

} // namespace
