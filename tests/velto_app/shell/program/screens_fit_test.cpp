// The screens at the size they open with, in both themes and both interface languages: every
// text they log having drawn stands whole inside its window (a list, a pane, the screen).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

struct Look {
    const char* theme;
    const char* language;
};

class ScreensFit : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

// "Menu window: item 2 at 20,64 to 400,100"
bool menuItem(const std::string& log, int id, Spot& spot) {
    const std::regex line("Menu window: item " + std::to_string(id) + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    std::smatch m;
    std::string::const_iterator from = log.begin();
    bool found = false;
    while (std::regex_search(from, log.end(), m, line)) {
        spot = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
        found = true;
        from = m[0].second;
    }
    return found;
}

// Waits until the screen's texts have stood still in the window's final size, then lists the cut ones.
std::vector<std::string> settledCuts(const Sandbox& box, Desktop& desktop, const std::string& screen, std::size_t from,
                                     const std::string& shot) {
    int x = 0, y = 0, width = 0, height = 0;
    std::map<std::string, std::string> texts;
    std::size_t seen = 0;
    // Settled: the window's size is known and two looks a while apart find the same lines.
    waitUntil([&] {
        const Window w = desktop.findWindow("Veltoscope");
        if (w == 0 || !desktop.geometry(w, x, y, width, height)) return false;
        const std::size_t now = box.log().size();
        const auto before = drawnTexts(box.log(), screen, from);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        texts = drawnTexts(box.log(), screen, from);
        const bool still = !texts.empty() && texts == before && now == seen;
        seen = box.log().size();
        return still;
    });
    if (std::getenv("VELTO_KEEP_SANDBOX")) desktop.screenshot(x, y, width, height).savePpm(box.root() + "/" + shot);
    std::vector<std::string> cut = cutTexts(texts, width, height);
    if (texts.empty()) cut.push_back("no text logged by " + screen);
    return cut;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

TEST_P(ScreensFit, SettingsAndDictionaryShowEveryTextWhole) {
    const Look look = GetParam();
    Sandbox box;
    box.writeConfig(std::string("log_level: debug\nui:\n  theme: ") + look.theme + "\n  language: " + look.language + "\n");
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();

    // Settings, from the menu's item 2.
    Spot item;
    Window w = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(waitUntil([&] {
        w = desktop.findWindow("Veltoscope");
        return w != 0 && menuItem(box.log(), 2, item) && desktop.geometry(w, wx, wy, ww, wh) && item.x1 < ww;
    }, std::chrono::seconds(120))) << box.log();
    std::size_t from = box.log().size();
    desktop.click(wx + item.cx(), wy + item.cy());
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    const auto settings = settledCuts(box, desktop, "settings", from, std::string("settings_") + look.theme + ".ppm");
    EXPECT_TRUE(settings.empty()) << joined(settings);

    // The dictionary, by its hotkey, with a search that finds a word.
    desktop.keys({"Escape"});
    from = box.log().size();
    desktop.keys({"Control_L", "Alt_L", "s"});
    ASSERT_TRUE(box.waitForLog("Dictionary: screen opened")) << box.log();
    for (const char* key : {"t", "o", "space", "e", "a", "t", "Return"}) desktop.keys({key});
    ASSERT_TRUE(box.waitForLog("Text: dictionary.headword")) << box.log();
    const auto dictionary = settledCuts(box, desktop, "dictionary", from, std::string("dictionary_") + look.theme + ".ppm");
    EXPECT_TRUE(dictionary.empty()) << joined(dictionary);

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, ScreensFit,
                         ::testing::Values(Look{"light", "en"}, Look{"dark", "en"}, Look{"light", "ru"},
                                           Look{"dark", "ru"}),
                         [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

} // namespace
