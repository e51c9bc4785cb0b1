// A window of ours that a window manager (openbox) maps, places and sizes is drawn as soon as it
// shows, with the pointer nowhere near it: Watch's reading strip over a line near the screen's
// foot (the strip above the line) and near its top (below it), each time Watch starts over it,
// shows its words in a screenshot, read back by the program's own recogniser, while the pointer
// rests in the screen's far corner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "program_helpers.h"
#include "support/screen_reading.h"
#include "work_area_helpers.h"

namespace {
using namespace ShellTest;

constexpr const char* kLine = "日本人は箸で食べる";
constexpr int kWidth = 1920, kHeight = 1080;

struct Zone {
    const char* name;
    int y; // the line's top; its left is kLeft
};
constexpr int kLeft = 60;

void PrintTo(const Zone& z, std::ostream* os) { *os << z.name; }

class DrawnWhenShown : public ::testing::TestWithParam<Zone> {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why, std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24")) GTEST_SKIP() << why;
        desktop = std::make_unique<Desktop>();
        ignoreXErrors();
        if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
        windowManager = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"});
        ::Display* d = desktop->display();
        ASSERT_TRUE(waitUntil([&] { return windowManagerUp(d); })) << "openbox did not start";
        ASSERT_TRUE(waitUntil([&] { return workArea(d).width > 0; })) << "openbox gives no work area";
        if (workArea(d).width != kWidth || workArea(d).height != kHeight)
            GTEST_SKIP() << "this process's private display was started at another size: the work area " << workArea(d);
    }
    void TearDown() override { windowManager.reset(); }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Background> windowManager;
};

TEST_P(DrawnWhenShown, WatchsStripShowsItsWordsWithoutThePointerOnIt) {
    const Zone& zone = GetParam();
    Sandbox box;
    box.writeConfig("log_level: debug\nui:\n  theme: light\n  language: en\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    if (desktop->findWindow("Veltoscope") != 0) {
        desktop->keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return desktop->findWindow("Veltoscope") == 0; })) << box.log();
    }

    TextWindow page(kLine, kLeft, zone.y, 700, 130, 64);
    ASSERT_TRUE(page.ok());
    // Whether the window manager grants the strip its size before or after the program's first
    // frame of it is a race: the strip comes up a few times.
    for (int shown = 1; shown <= 3; ++shown) {
        std::size_t from = box.log().size();
        desktop->keys({"Control_L", "Alt_L", "w"});
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Watch mode requested", from) != std::string::npos; }))
            << box.log().substr(from);
        ASSERT_NE(waitForCaptureOverlay(*desktop), 0u);
        desktop->drag(kLeft - 8, zone.y - 8, kLeft + 708, zone.y + 138);
        // The pointer leaves for the screen's far corner before the strip comes up, and stays there.
        desktop->move(kWidth - 2, zone.y < kHeight / 2 ? kHeight - 2 : 1);
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Strip: window ", from) != std::string::npos; },
                              std::chrono::seconds(120)))
            << box.log().substr(from);
        // The window manager maps the strip a little after the program asked it to.
        Window w = 0;
        ASSERT_TRUE(waitUntil([&] { return (w = desktop->findWindow("Veltoscope")) != 0; })) << box.log().substr(from);
        // The strip stands still where the window manager put it (a translation's note may give
        // it another height once), and the program has nothing more to draw.
        Box strip, held;
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] {
            if (!outerBox(*desktop, w, strip)) return false;
            if (strip.x != held.x || strip.y != held.y || strip.width != held.width || strip.height != held.height) {
                held = strip;
                since = std::chrono::steady_clock::now();
            }
            const std::string log = box.log();
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(2000) &&
                   log.find("Redraw: still after ", log.rfind("Strip: ")) != std::string::npos;
        })) << box.log().substr(from);

        const Desktop::Shot shot = desktop->screenshot(0, 0, kWidth, kHeight);
        if (const char* dir = std::getenv("VELTO_SHOT_DIR"))
            shot.savePpm(std::string(dir) + "/strip_" + zone.name + "_" + std::to_string(shown) + ".ppm");
        const std::string read = TestSupport::joined(TestSupport::readLines(
            shot.width, shot.height, strip.x, strip.y, strip.right(), strip.bottom(), 0,
            [&](int x, int y, int& r, int& g, int& b) { shot.pixel(x, y, r, g, b); }));
        EXPECT_NE(read.find("食べる"), std::string::npos) << zone.name << ", shown " << shown << " time(s): the strip at "
                                                         << strip << " reads \"" << read << "\"\n"
                                                         << box.log().substr(from);

        from = box.log().size();
        desktop->keys({"Control_L", "Alt_L", "w"});
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Watch strip released", from) != std::string::npos; }))
            << box.log().substr(from);
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, DrawnWhenShown,
                         ::testing::Values(Zone{"line_at_the_foot", kHeight - 200}, Zone{"line_at_the_top", 30}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
