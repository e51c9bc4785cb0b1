// A Wayland desktop, as most Linux desktops now are: the program runs through XWayland, where the
// root window holds only black, so the pixels come from the desktop's screenshot portal. A
// capture over a native Wayland window reads its Japanese text; a desktop without the portal is
// an honest refusal in the capture status, never an empty recognition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "program_helpers.h"
#include "wayland_bench_helpers.h"

namespace {
using namespace ShellTest;

constexpr const char* kJapanese = "日本語を読む";
// The narrowest column the menu's sentences read well in.
constexpr int kReadableColumn = 300;

// Where sway keeps the X11 window `w` in its tree (swaymsg -t get_tree): "floating" among a
// workspace's floating nodes, "tiled" among its tiles, "" when it is not there.
std::string swayPlace(const nlohmann::json& node, unsigned long w, const char* kind = "tiled") {
    // Native windows have no X11 window: theirs is null.
    if (node.contains("window") && node["window"].is_number() && node["window"].get<unsigned long>() == w) return kind;
    for (const char* list : {"nodes", "floating_nodes"})
        if (node.contains(list))
            for (const nlohmann::json& child : node[list]) {
                const std::string place = swayPlace(child, w, list[0] == 'f' ? "floating" : kind);
                if (!place.empty()) return place;
            }
    return "";
}

// The menu's texts and entries as last drawn, logged from `from` on, once it stands still at the
// size sway gives `w` (width x height); false while it has not settled.
bool settledMenuTexts(const Sandbox& box, const Desktop& desktop, Window w, std::size_t from,
                      std::map<std::string, std::string>& texts, int& width, int& height) {
    texts = drawnTexts(box.log(), "menu", from);
    int lastEntry = -1;
    for (const auto& [name, line] : texts)
        if (name.starts_with("item.")) lastEntry = std::max(lastEntry, std::stoi(name.substr(5)));
    Spot entry;
    int x = 0, y = 0;
    if (lastEntry < 0 || !settledMenuItem(box, desktop, w, lastEntry, entry, x, y, from)) return false;
    if (!desktop.geometry(w, x, y, width, height)) return false;
    texts = drawnTexts(box.log(), "menu", from);
    return true;
}

class Wayland : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!bench.start(kJapanese, why)) GTEST_SKIP() << "no headless Wayland desktop here: " << why;
        // Made once the desktop is up: a bench may first wait for another test's to end.
        sandbox.emplace();
        sandbox->addEnvironment(bench.environment());
    }

    // Opens the capture overlay through the instance channel, as a desktop shortcut bound to
    // "velto_app --capture" does, and drags over the terminal's first line at its top left.
    void captureTheFirstLine(Desktop& desktop) {
        std::string err;
        ASSERT_EQ(sandbox->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
        ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
        desktop.drag(4, 4, 560, 110);
    }

    // A capture whose picture the desktop does not give: the overlay never covers the screen.
    void askForCapture() {
        std::string err;
        ASSERT_EQ(sandbox->run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    }

    // The capture status's texts from the log's offset `from` on, once the strip has its size:
    // those that stand cut in it (none when every text is whole, its button's label inside the
    // button). A strip first drawn before the window took its size is judged by its last lines.
    static std::vector<std::string> settledToastCuts(const Sandbox& box, std::size_t from) {
        std::vector<std::string> cuts;
        waitUntil([&] {
            const auto texts = drawnTexts(box.log(), "capture_status", from);
            cuts.clear();
            for (const char* name : {"text", "button"})
                if (texts.find(name) == texts.end()) cuts.push_back(std::string("no line for ") + name);
            if (!cuts.empty()) return false;
            std::smatch m;
            const std::string& any = texts.at("text");
            if (!std::regex_search(any, m, std::regex(" in (\\d+)x(\\d+)"))) {
                cuts.push_back(any);
                return false;
            }
            cuts = cutTexts(texts, std::stoi(m[1]), std::stoi(m[2]));
            return cuts.empty();
        }, std::chrono::seconds(10));
        return cuts;
    }

    void quit(pid_t app) {
        std::string err;
        EXPECT_EQ(sandbox->run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(sandbox->wait(app, std::chrono::seconds(90)), 0);
    }

    WaylandBench bench;
    std::optional<Sandbox> sandbox;
};

TEST_F(Wayland, TheSessionReportListsThePortalsAndTheServicesTheyChoose) {
    Sandbox& box = *sandbox;
    std::string err;
    ASSERT_EQ(box.run({"--log-session"}, std::chrono::seconds(60), &err), 0) << err;
    EXPECT_NE(err.find("session=wayland desktop=sway xwayland=yes"), std::string::npos) << err;
    EXPECT_NE(err.find("Screenshot=v"), std::string::npos) << err;
    EXPECT_NE(err.find("ScreenCapture: portal-screenshot ready"), std::string::npos) << err;
    // wlroots' portal holds no shortcuts.
    EXPECT_EQ(err.find("GlobalShortcuts=v"), std::string::npos) << err;
    EXPECT_NE(err.find("Hotkeys: x11-xgrabkey"), std::string::npos) << err;

    bench.stopPortal();
    ASSERT_EQ(box.run({"--log-session"}, std::chrono::seconds(60), &err), 0) << err;
    EXPECT_NE(err.find("portals: none"), std::string::npos) << err;
    EXPECT_NE(err.find("ScreenCapture: x11-getimage refused"), std::string::npos) << err;
}

// sway tiles every window by default (the terminal fills the screen). The menu window, which
// opens where no tray shows, floats at its own size instead of taking half the screen beside the
// terminal; tiled all the same (a learner's own rule), it lays its texts and entries out whole in
// the tile it is given.
TEST_F(Wayland, TheMenuWindowFloatsOnATilingDesktopAndShowsWholeAtAnySize) {
    Sandbox& box = *sandbox;
    box.writeConfig("log_level: debug\n");
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    // Laid out hidden first, at the sizes it asks for.
    ASSERT_TRUE(box.waitForLog("Menu window: shown after")) << box.log();
    Window menu = 0;
    ASSERT_TRUE(waitUntil([&] { return (menu = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    struct Step {
        const char* what;
        const char* swayCommand;   // given to the menu window first; none for the first look
        const char* place;
        bool textsMayScroll;       // a window shorter than its content: the texts scroll above the entries
    };
    const Step steps[] = {
        {"as sway places it", "", "floating", false},
        {"tiled by the learner", "floating disable", "tiled", true},
    };
    int lastWidth = 0, lastHeight = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t from = box.log().size();
        const bool commanded = *step.swayCommand != '\0';
        if (commanded) {
            ASSERT_FALSE(bench.swayMessage("'[id=" + std::to_string(menu) + "] " + step.swayCommand + "'").empty());
        }
        std::string place;
        EXPECT_TRUE(waitUntil([&] {
            place = swayPlace(nlohmann::json::parse(bench.swayMessage("-t get_tree"), nullptr, false), menu);
            return place == step.place;
        })) << "sway keeps the menu window " << (place.empty() ? "nowhere" : place);
        std::map<std::string, std::string> texts;
        int width = 0, height = 0;
        // After a command, a layout for the new size sway gave; the first look takes the layout so far.
        const std::size_t laidOut = commanded ? from : 0;
        ASSERT_TRUE(waitUntil([&] {
            return settledMenuTexts(box, desktop, menu, laidOut, texts, width, height) &&
                   (!commanded || width != lastWidth || height != lastHeight);
        })) << "the menu window never stood still at a size of its own\n" << box.log().substr(from);
        lastWidth = width, lastHeight = height;
        ASSERT_TRUE(texts.contains("no_tray") && texts.contains("capture")) << box.log().substr(laidOut);
        const std::string log = box.log();
        const auto lastAt = [&](const char* text) {
            const std::size_t at = log.rfind(text);
            return at == std::string::npos ? -1L : static_cast<long>(at);
        };
        const bool scrolling = step.textsMayScroll && lastAt("Menu window: texts scroll above the entries") >
                                                          lastAt("Menu window: texts shown whole");
        for (const std::string& cut : cutTexts(texts, width, height)) {
            // Every entry whole; a text cut only at the edge of the pane its texts scroll in, and
            // never across.
            const bool entry = cut.find("Text: menu.item.") != std::string::npos;
            if (entry || !scrolling) ADD_FAILURE() << "cut at " << width << "x" << height << ": " << cut;
        }
        static const std::regex across(" at (-?\\d+),-?\\d+ to (-?\\d+),");
        for (const auto& [name, line] : texts) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(line, m, across)) << line;
            const int x0 = std::stoi(m[1]), x1 = std::stoi(m[2]);
            // Wrapped in a column of readable width (the tile once gave the texts one letter a line).
            if (!name.starts_with("item.")) {
                EXPECT_TRUE(x0 >= 0 && x1 <= width && x1 - x0 >= kReadableColumn)
                    << "in " << width << "x" << height << ": " << line;
            }
        }
        // The compositor shows the frame of that size.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const char* shots = std::getenv("VELTO_SHOT_DIR");
        bench.savePicture((shots != nullptr ? std::string(shots) : box.root()) + "/sway_" + step.place + "_menu.png");
    }
    quit(app);
}

TEST_F(Wayland, ADragOverANativeWindowReadsItsTextAndShowsTheWordBoxes) {
    Sandbox& box = *sandbox;
    Desktop desktop;
    int width = 0, height = 0;
    std::vector<unsigned char> before;
    ASSERT_TRUE(bench.screenshot(width, height, before));
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();
    // No shortcut portal on this desktop: the learner is told how else to start a capture.
    EXPECT_TRUE(box.waitForLog("no-shortcut-service")) << box.log();
    // ... naming the command a desktop shortcut runs: the program's own path, as its desktop entry
    // has it (the tray menu has no capture entry).
    EXPECT_TRUE(box.waitForLog("“" + box.root() + "/prefix/bin/velto_app --capture”")) << box.log();
    EXPECT_EQ(box.log().find("tray menu"), std::string::npos) << box.log();

    captureTheFirstLine(desktop);
    ASSERT_TRUE(box.waitForLog("[OCR] Region origin:", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("[OCR] 日本語"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;

    // The word boxes stand on the words, and the compositor shows them there.
    Spot spot;
    ASSERT_TRUE(waitUntil([&] { return boxedWordPlace(box, "日本語", spot); })) << box.log();
    EXPECT_LT(spot.x0, 200);
    EXPECT_LT(spot.y0, 110);
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
    std::vector<unsigned char> after;
    const bool drawn = waitUntil([&] {
        int w = 0, h = 0;
        if (!bench.screenshot(w, h, after) || w != width || h != height) return false;
        int changed = 0;
        for (int y = spot.y0; y < spot.y1 && y < height; ++y)
            for (int x = spot.x0; x < spot.x1 && x < width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
                if (std::abs(after[i] - before[i]) + std::abs(after[i + 1] - before[i + 1]) +
                        std::abs(after[i + 2] - before[i + 2]) > 40)
                    ++changed;
            }
        return changed > 20;
    });
    EXPECT_TRUE(drawn) << "the compositor shows no word box over the word";
    // The window stands where the program put it: the desktop neither centred nor tiled it.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(desktop.geometry(desktop.findWindow("Veltoscope popups"), wx, wy, ww, wh));
    EXPECT_TRUE(wx <= spot.x0 && wy <= spot.y0 && spot.x1 <= wx + ww && spot.y1 <= wy + wh)
        << "the word boxes' window is at " << wx << "," << wy << " " << ww << "x" << wh;
    bench.savePicture(box.root() + "/word_boxes.png");

    // The card opens beside the captured line, not over it nor in the middle of the screen, and
    // takes the keys: Space steps to the next word, Escape closes it.
    int hx = 0, hy = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, "日本語", hx, hy)) << box.log();
    Window card = 0;
    ASSERT_TRUE(waitUntil([&] { return (card = desktop.findWindow("Word lookup - Veltoscope")) != 0; }))
        << box.log();
    const std::regex placed("Word card: placed at (-?\\d+),(-?\\d+)");
    std::smatch at;
    std::string cardLog;
    ASSERT_TRUE(waitUntil([&] {
        cardLog = box.log();
        return std::regex_search(cardLog, at, placed);
    })) << cardLog;
    const int px = std::stoi(at[1]), py = std::stoi(at[2]);
    // Beside the line it came from (the screen's right edge may push it onto the line's end).
    EXPECT_GT(px, spot.x1) << "the card was placed at " << px << "," << py;
    EXPECT_LT(py, 100) << "the card was placed at " << px << "," << py;
    int cx = 0, cy = 0, cw = 0, ch = 0;
    EXPECT_TRUE(waitUntil([&] { return desktop.geometry(card, cx, cy, cw, ch) && cx == px && cy == py; }))
        << "the card stands at " << cx << "," << cy << ", placed at " << px << "," << py;
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Card: ") != std::string::npos; })) << box.log();
    // The compositor shows the card drawn: the window stands black until its first frame reaches
    // the compositor, a moment after the card is ready.
    const bool cardShown = waitUntil([&] {
        int w = 0, h = 0;
        std::vector<unsigned char> shot;
        if (!bench.screenshot(w, h, shot)) return false;
        long lit = 0, all = 0;
        for (int y = std::max(cy, 0); y < std::min(cy + ch, h); ++y)
            for (int x = std::max(cx, 0); x < std::min(cx + cw, w); ++x, ++all) {
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                if (shot[i] + shot[i + 1] + shot[i + 2] > 3 * 128) ++lit;
            }
        return all > 0 && lit * 2 > all;
    });
    EXPECT_TRUE(cardShown) << "the compositor shows no drawn card at " << cx << "," << cy << " " << cw << "x" << ch;
    bench.savePicture(box.root() + "/card.png");
    const std::size_t beforeSpace = box.log().size();
    desktop.keys({"space"});
    EXPECT_TRUE(waitUntil([&] { return box.log().find("Card: ", beforeSpace) != std::string::npos; }))
        << box.log().substr(beforeSpace);
    // The card holds the keyboard, so the desktop-wide shortcuts see nothing: the card hands the
    // capture shortcut on, and the capture overlay comes up over it.
    const std::size_t beforeCapture = box.log().size();
    desktop.keys({"Control_L", "Alt_L", "x"});
    EXPECT_NE(waitForCaptureOverlay(desktop), 0u) << "Ctrl+Alt+X over the card started no capture";
    // Escape as soon as the overlay is on the screen: the program holds the keys from then on.
    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] {
        return desktop.findWindow("Word lookup - Veltoscope") == 0 && desktop.findWindow("Veltoscope") == 0;
    })) << "Escape did not end the capture\n" << box.log().substr(beforeCapture);
    quit(app);
}

// sway keeps a floating native window above every window its XWayland manages: the capture
// overlay stands above it all the same, and the drag over it is the program's.
TEST_F(Wayland, AFloatingNativeWindowDoesNotTakeTheDrag) {
    Sandbox& box = *sandbox;
    Desktop desktop;
    ASSERT_TRUE(bench.openFloatingWindow()) << "the floating terminal did not show";
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("models primed for capture sizes", std::chrono::seconds(120))) << box.log();
    std::string err;
    ASSERT_EQ(box.run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    const WaylandBench::Place f = WaylandBench::kFloating;
    desktop.drag(f.x + 4, f.y + 4, f.x + f.width - 10, f.y + 110);
    ASSERT_TRUE(box.waitForLog("[OCR] Region origin: (" + std::to_string(f.x + 4) + ", " + std::to_string(f.y + 4) + ")",
                               std::chrono::seconds(120)))
        << box.log();
    EXPECT_TRUE(box.waitForLog("[OCR] 日本語")) << box.log();
    quit(app);
}

// GNOME asks once and keeps a "Deny" for every program outside a sandbox (app id ""), so later
// captures are refused without a question. The capture status says so and offers to be asked
// again; the button forgets that one answer in the desktop's permission store.
TEST_F(Wayland, AStoredDenyIsToldAndCanBeForgotten) {
    Sandbox& box = *sandbox;
    Desktop desktop;
    std::string why;
    if (!bench.useDenyingPortal(why)) GTEST_SKIP() << why;
    if (bench.permissionStore("SetPermission", "screenshot true screenshot '' \"['no']\"").empty())
        GTEST_SKIP() << "gdbus could not reach the permission store";
    // The strip and its button in the language whose label is longest, then in English, where
    // the button is clicked: the texts stand whole, the label inside its button.
    {
        box.writeConfig("log_level: debug\nui:\n  language: ru\n");
        const pid_t russian = box.start();
        ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
        askForCapture();
        ASSERT_TRUE(box.waitForLog("Capture status: button 'Спросить снова'")) << box.log();
        const std::vector<std::string> cuts = settledToastCuts(box, 0);
        EXPECT_TRUE(cuts.empty()) << ::testing::PrintToString(cuts);
        bench.savePicture(box.root() + "/stored_deny_ru.png");
        quit(russian);
    }
    box.writeConfig("log_level: debug\n");
    const std::size_t start = box.log().size();
    const pid_t app = box.start();
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Entering main loop...", start) != std::string::npos; }))
        << box.log().substr(start);
    const std::string refusal = "Capture status (error): The screen was not shared.\nThe desktop remembers a “Deny”";
    std::string err;
    ASSERT_EQ(box.run({"--capture"}, std::chrono::seconds(60), &err), 0) << err;
    // The desktop is asked for its picture before the overlay shows: the refusal comes at once.
    ASSERT_TRUE(box.waitForLog(refusal)) << box.log();
    EXPECT_EQ(waitForCaptureOverlay(desktop, std::chrono::milliseconds(500)), 0u) << "an overlay with nothing to show";
    EXPECT_EQ(box.log().find("No text recognized"), std::string::npos) << box.log();
    const std::regex button("Capture status: button 'Ask me again' at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    std::smatch m;
    std::string log;
    ASSERT_TRUE(waitUntil([&] {
        log = box.log().substr(start);
        return std::regex_search(log, m, button);
    })) << log;
    const int bx = (std::stoi(m[1]) + std::stoi(m[3])) / 2, by = (std::stoi(m[2]) + std::stoi(m[4])) / 2;
    {
        const std::vector<std::string> cuts = settledToastCuts(box, start);
        EXPECT_TRUE(cuts.empty()) << ::testing::PrintToString(cuts);
    }
    bench.savePicture(box.root() + "/stored_deny.png");
    EXPECT_NE(bench.permissionStore("Lookup", "screenshot screenshot").find("'': ['no']"), std::string::npos);
    const std::size_t before = box.log().size();
    // The store answers late, as one writing its file on a busy disk does.
    ASSERT_TRUE(bench.pausePermissionStore(true));
    // The pointer rests on the button before the click, as a hand's would.
    bool clicked = false;
    for (int attempt = 0; attempt < 5 && !clicked; ++attempt) {
        desktop.move(bx, by);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        desktop.click(bx, by);
        clicked = waitUntil([&] { return box.log().find("asked to forget", before) != std::string::npos; },
                            std::chrono::seconds(3));
    }
    ASSERT_TRUE(clicked) << box.log().substr(before);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(bench.pausePermissionStore(false));
    EXPECT_TRUE(waitUntil([&] { return box.log().find("Capture status: The desktop will ask again", before) !=
                                       std::string::npos; },
                          std::chrono::seconds(10)))
        << box.log().substr(before);
    EXPECT_EQ(bench.permissionStore("Lookup", "screenshot screenshot").find("'': "), std::string::npos)
        << bench.permissionStore("Lookup", "screenshot screenshot");
    quit(app);
}

// The portal went away after the start: the capture is refused and says what to do.
TEST_F(Wayland, APortalThatStoppedIsARefusalInTheCaptureStatus) {
    Sandbox& box = *sandbox;
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    bench.stopPortal();
    askForCapture();
    ASSERT_TRUE(box.waitForLog("Capture status (error): The screen was not shared.")) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("screenshot portal did not answer"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;
    quit(app);
}

// No portal from the start: XWayland's root window is all the program can read, and it is black
// (or refuses the read).
TEST_F(Wayland, WithoutAPortalTheBlackGrabIsARefusalThatSaysWhatToDo) {
    Sandbox& box = *sandbox;
    bench.stopPortal();
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    askForCapture();
    ASSERT_TRUE(box.waitForLog("Capture status (error): The screen was not shared.")) << box.log();
    const std::string log = box.log();
    EXPECT_NE(log.find("offers no screenshot portal"), std::string::npos) << log;
    EXPECT_NE(log.find("Install xdg-desktop-portal"), std::string::npos) << log;
    EXPECT_EQ(log.find("No text recognized"), std::string::npos) << log;
    // That reason is wider than the screen: the status wraps it and stands whole on the screen.
    Window status = 0;
    ASSERT_TRUE(waitUntil([&] { return (status = desktop.findWindow("Veltoscope capture status")) != 0; }));
    int x = 0, y = 0, w = 0, h = 0, screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(desktop.geometry(status, x, y, w, h));
    std::vector<unsigned char> shot;
    ASSERT_TRUE(bench.screenshot(screenWidth, screenHeight, shot));
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        // For a look at the wrapped status, once the desktop shows it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        bench.savePicture(std::string(dir) + "/sway_no_portal_status.png");
    }
    EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= screenWidth && y + h <= screenHeight)
        << "the status stands at " << x << "," << y << " " << w << "x" << h << " on a " << screenWidth << "x"
        << screenHeight << " screen";
    quit(app);
}

} // namespace
