// Watch on a Wayland desktop. Where the desktop shares its screen as a stream (its screen cast
// portal, through PipeWire), Watch asks for the stream once and cuts its zone from the newest
// frame: no screenshot per look, so no flash and no shutter sound on desktops that make them.
// Where the desktop refuses the screen cast, Watch reads its zone through screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <X11/Xlib.h>

#include "program_helpers.h"
#include "screen_cast_producer_helpers.h"
#include "velto_platform/portal/fake_portal_helpers.h"
#include "wayland_bench_helpers.h"

namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

constexpr const char* kFirstLine = "日本語を読む";
constexpr const char* kNextLine = "日本は大きい";

class WaylandWatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!bench.start(kFirstLine, why)) GTEST_SKIP() << "no headless Wayland desktop here: " << why;
    }

    // An ordinary X11 window of the test's own that has the keyboard: the program's X11 shortcut
    // for Watch is heard only then (a native Wayland window's keys never reach XWayland).
    Window focusedX11Window(Desktop& desktop) {
        ::Display* d = desktop.display();
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
        XStoreName(d, w, "X11 program");
        XMapWindow(d, w);
        XSync(d, False);
        return waitUntil([&] { return desktop.focus() == w; }) ? w : 0;
    }

    // Ctrl+Alt+W, then a drag around the terminal's first line on the overlay's frozen screen.
    void watchTheFirstLine(Sandbox& box, Desktop& desktop) {
        ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
        ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
        ASSERT_NE(focusedX11Window(desktop), 0u) << "the desktop gave no X11 window the keyboard";
        desktop.keys({"Control_L", "Alt_L", "w"});
        ASSERT_TRUE(box.waitForLog("Watch mode requested")) << box.log();
        ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
        desktop.drag(4, 4, 560, 110);
        ASSERT_TRUE(box.waitForLog("Watch zone armed")) << box.log();
    }

    void quit(Sandbox& box, pid_t app) {
        std::string err;
        EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    }

    WaylandBench bench;
};

// The bench's screen cast: a source on the bench's PipeWire that sends the compositor's own pixels
// (wlroots' portal cannot cast here, see the producer), served by a portal of ours that shares it
// as GNOME's and KDE's do, with its position and size on the desktop.
class StreamedDesktop {
public:
    StreamedDesktop(WaylandBench& bench, const std::string& picture) : m_bench(bench), m_picture(picture) {}
    ~StreamedDesktop() {
        m_stop = true;
        if (m_feeder.joinable()) m_feeder.join();
        m_portal.reset();
        fs::remove(m_picture);
    }

    bool start(std::string& why) {
        int width = 0, height = 0;
        std::vector<unsigned char> shot;
        if (!m_bench.screenshot(width, height, shot)) {
            why = "grim read no picture of the desktop";
            return false;
        }
        if (!m_bench.startSessionManager(why) || !m_producer.start(m_bench.pipeWireSocket(), width, height, why))
            return false;
        m_producer.show(std::move(shot));
        if (!waitUntil([&] { return m_producer.node() != 0; })) {
            why = "PipeWire made no node for the source";
            return false;
        }
        // The desktop's pixels as the compositor draws them, a few times a second.
        m_feeder = std::thread([this] {
            while (!m_stop.load()) {
                int w = 0, h = 0;
                std::vector<unsigned char> frame;
                if (m_bench.screenshot(w, h, frame)) m_producer.show(std::move(frame));
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        });
        // The screenshot that freezes the screen for the zone's overlay is the desktop's picture.
        std::string wayland;
        for (const std::string& entry : m_bench.environment())
            if (entry.starts_with("WAYLAND_DISPLAY=")) wayland = entry;
        if (std::system((wayland + " grim -t png '" + m_picture + "' 2>/dev/null").c_str()) != 0) {
            why = "grim wrote no picture of the desktop";
            return false;
        }
        m_portal = std::make_unique<PortalTest::FakePortal>(PortalTest::FakePortal::Setup{
            .shortcuts = false, .screenshotFile = m_picture, .screenCast = true, .castNode = m_producer.node(),
            .castX = 0, .castY = 0, .castWidth = width, .castHeight = height,
            .pipeWireSocket = m_bench.pipeWireSocket()});
        if (!m_portal->ok()) {
            why = m_portal->why();
            return false;
        }
        return true;
    }

    PortalTest::FakePortal& portal() { return *m_portal; }
    int framesSent() const { return m_producer.framesSent(); }
    // The bench's desktop, with the portal's own session bus.
    std::vector<std::string> environment() const {
        std::vector<std::string> environment;
        for (const std::string& entry : m_bench.environment())
            if (!entry.starts_with("DBUS_SESSION_BUS_ADDRESS=")) environment.push_back(entry);
        environment.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

private:
    WaylandBench& m_bench;
    std::string m_picture;
    ScreenCastProducer m_producer;
    std::unique_ptr<PortalTest::FakePortal> m_portal;
    std::atomic<bool> m_stop{false};
    std::thread m_feeder;
};

// One screen cast for the whole Watch: a line changed on the screen comes up in the strip, read
// from the stream's frames, with no screenshot asked for meanwhile; ending Watch ends the cast.
TEST_F(WaylandWatch, TheZoneIsReadFromTheDesktopsScreenCastWithoutScreenshots) {
    StreamedDesktop streamed(bench, (fs::temp_directory_path() / ("velto-cast-" + std::to_string(getpid()) + ".png"))
                                        .string());
    std::string why;
    ASSERT_TRUE(streamed.start(why)) << why;
    PortalTest::FakePortal& portal = streamed.portal();
    Sandbox box;
    box.writeConfig("log_level: debug\n");
    box.addEnvironment(streamed.environment());
    Desktop desktop;
    const pid_t app = box.start();
    watchTheFirstLine(box, desktop);

    ASSERT_TRUE(box.waitForLog("Watch: the zone is read from the desktop's screen cast")) << box.log();
    ASSERT_TRUE(box.waitForLog(std::string("strip text=\"") + kFirstLine + "\"", std::chrono::seconds(120)))
        << box.log();
    EXPECT_EQ(portal.castsStarted(), 1);
    // Only the overlay's frozen screen was a screenshot.
    const int screenshots = portal.screenshots();
    EXPECT_EQ(screenshots, 1);

    bench.showLine(kNextLine);
    ASSERT_TRUE(box.waitForLog(std::string("strip text=\"") + kNextLine + "\"", std::chrono::seconds(120)))
        << box.log();
    EXPECT_EQ(portal.screenshots(), screenshots) << "a screenshot was asked for while the stream ran";
    EXPECT_GT(streamed.framesSent(), 0);
    EXPECT_EQ(box.log().find("Watch: the zone is read through screenshots"), std::string::npos) << box.log();
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) bench.savePicture(std::string(dir) + "/wayland_watch_cast.png");

    const std::size_t from = box.log().size();
    desktop.keys({"Control_L", "Alt_L", "w"});
    EXPECT_TRUE(waitUntil([&] { return box.log().find("Watch mode stopped", from) != std::string::npos; }))
        << box.log().substr(from);
    EXPECT_TRUE(box.waitForLog("ScreenCast: the screen cast ended")) << box.log();
    EXPECT_TRUE(waitUntil([&] { return portal.sessionsClosed() == 1; })) << "the screen cast's session stayed open";
    quit(box, app);
}

// wlroots' portal answers the screen cast with a refusal on this bench (code 2): Watch says so
// and reads its zone through screenshots, at the pace the desktop bears.
TEST_F(WaylandWatch, WhereTheDesktopRefusesItsScreenCastTheZoneIsReadThroughScreenshots) {
    Sandbox box;
    box.writeConfig("log_level: debug\n");
    box.addEnvironment(bench.environment());
    Desktop desktop;
    const pid_t app = box.start();
    watchTheFirstLine(box, desktop);

    ASSERT_TRUE(box.waitForLog("Watch: no screen cast for the zone (the desktop refused the screen cast)"))
        << box.log();
    EXPECT_TRUE(box.waitForLog("Watch: the zone is read through screenshots, every 1500ms")) << box.log();
    EXPECT_TRUE(box.waitForLog(std::string("strip text=\"") + kFirstLine + "\"", std::chrono::seconds(120)))
        << box.log();
    quit(box, app);
}

} // namespace
