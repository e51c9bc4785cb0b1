// The screens at the size they open with, in both themes and both interface languages: every
// text they log having drawn stands whole inside its window (a list, a pane, the screen).
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

// Before the X11 headers, whose macros (Success, None, Status) clash with these.
#include "support/anki_connect_server.h"

#include "program_helpers.h"

// Last: X11's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// The last place of a line "<prefix> at x0,y0 to x1,y1" in the log, e.g. "Menu window: item 2".
bool placeOf(const std::string& log, const std::string& prefix, Spot& spot) {
    // The prefix is plain text (a shortcut's "+", a version's dots).
    const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    const std::regex line(std::regex_replace(prefix, special, R"(\$&)") + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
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

bool menuItem(const std::string& log, int id, Spot& spot) {
    return placeOf(log, "Menu window: item " + std::to_string(id), spot);
}

// The program's window as the desktop has it.
struct ProgramWindow {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Starts the program in the look (with more settings after it), waits for the menu it shows on
// a desktop without a tray and clicks the menu's item once it spans the window; `from` is the
// log's size before the click.
::testing::AssertionResult startAndChoose(Sandbox& box, Desktop& desktop, const Look& look, const std::string& more,
                                          int item, pid_t& app, ProgramWindow& w, std::size_t& from) {
    box.writeConfig(std::string("log_level: debug\nui:\n  theme: ") + look.theme + "\n  language: " + look.language +
                    "\n" + more);
    app = box.start();
    if (!box.waitForLog("Entering main loop...") || !box.waitForLog("Menu window opened (no tray on this desktop)"))
        return ::testing::AssertionFailure() << box.log();
    // The item is clicked once its logged place and the window have held for over a second: the
    // menu's first frame is laid out for the whole screen, before the window takes its own size.
    Spot spot, heldSpot;
    int heldWidth = 0, heldHeight = 0;
    auto heldSince = std::chrono::steady_clock::now();
    if (!waitUntil([&] {
            w.id = desktop.findWindow("Veltoscope");
            if (w.id == 0 || !menuItem(box.log(), item, spot) || !desktop.geometry(w.id, w.x, w.y, w.width, w.height) ||
                spot.x1 >= w.width)
                return false;
            const auto now = std::chrono::steady_clock::now();
            if (spot.x0 != heldSpot.x0 || spot.y0 != heldSpot.y0 || spot.x1 != heldSpot.x1 || spot.y1 != heldSpot.y1 ||
                w.width != heldWidth || w.height != heldHeight) {
                heldSpot = spot;
                heldWidth = w.width;
                heldHeight = w.height;
                heldSince = now;
            }
            return now - heldSince > std::chrono::milliseconds(1200);
        }, std::chrono::seconds(120)))
        return ::testing::AssertionFailure() << "no menu item " << item << "\n" << box.log();
    from = box.log().size();
    desktop.click(w.x + spot.cx(), w.y + spot.cy());
    return ::testing::AssertionSuccess();
}

// Waits until the screen's texts have stood still (a pane may take a frame to fit what it holds),
// then lists the cut ones. Each line names the size of the window it was drawn in.
std::vector<std::string> settledCuts(const Sandbox& box, Desktop& desktop, const std::string& screen, std::size_t from,
                                     const std::string& shot) {
    std::map<std::string, std::string> texts;
    // Under load frames come slowly: settled means unchanged for two seconds.
    waitUntil([&] {
        const auto before = drawnTexts(box.log(), screen, from);
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        texts = drawnTexts(box.log(), screen, from);
        return !texts.empty() && texts == before;
    });
    if (texts.empty()) return {"no text logged by " + screen};
    std::smatch m;
    const std::string& any = texts.begin()->second;
    if (!std::regex_search(any, m, std::regex(" in (\\d+)x(\\d+)"))) return {"no window size in " + any};
    const int width = std::stoi(m[1]), height = std::stoi(m[2]);
    int x = 0, y = 0, w = 0, h = 0;
    const Window window = desktop.findWindow("Veltoscope");
    if (std::getenv("VELTO_KEEP_SANDBOX")) {
        // A screen named after what it shows (the word card) is taken with the whole screen.
        if (window == 0 || !desktop.geometry(window, x, y, w, h)) {
            x = y = 0;
            w = DisplayWidth(desktop.display(), DefaultScreen(desktop.display()));
            h = DisplayHeight(desktop.display(), DefaultScreen(desktop.display()));
        }
        desktop.screenshot(x, y, w, h).savePpm(box.root() + "/" + shot);
    }
    return cutTexts(texts, width, height);
}

// The screen's texts from the log's offset `from` on, once they have stood still for a second.
std::map<std::string, std::string> settledTexts(const Sandbox& box, const std::string& screen, std::size_t from) {
    std::map<std::string, std::string> texts;
    waitUntil([&] {
        const auto before = drawnTexts(box.log(), screen, from);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        texts = drawnTexts(box.log(), screen, from);
        return !texts.empty() && texts == before;
    });
    return texts;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

TEST_P(ScreensFit, SettingsDictionaryAndWordCardShowEveryTextWhole) {
    const Look look = GetParam();
    Sandbox box;
    Desktop desktop;
    pid_t app = 0;
    ProgramWindow w;
    std::size_t from = 0;
    // Settings, from the menu's item 2.
    ASSERT_TRUE(startAndChoose(box, desktop, look, "", 2, app, w, from));
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    const auto settings = settledCuts(box, desktop, "settings", from, std::string("settings_") + look.theme + ".ppm");
    EXPECT_TRUE(settings.empty()) << joined(settings);
    // The whole content is checked, down to its last items below the fold at this size.
    const auto settingsTexts = drawnTexts(box.log(), "settings", from);
    for (const char* last : {"licences", "close"})
        EXPECT_NE(settingsTexts.find(last), settingsTexts.end()) << last << " was not checked\n" << box.log().substr(from);
    if (std::getenv("VELTO_KEEP_SANDBOX")) {
        // For a look at what lies below the fold: the wheel turned down to the content's end.
        ASSERT_TRUE(desktop.geometry(desktop.findWindow("Veltoscope"), w.x, w.y, w.width, w.height));
        desktop.move(w.x + w.width / 2, w.y + w.height / 2);
        for (const char* part : {"scrolled1", "scrolled2", "scrolled3", "scrolled4", "scrolled5", "scrolled6"}) {
            for (int i = 0; i < 5; ++i) {
                XTestFakeButtonEvent(desktop.display(), 5, True, CurrentTime);
                XTestFakeButtonEvent(desktop.display(), 5, False, CurrentTime);
            }
            XSync(desktop.display(), False);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            desktop.screenshot(w.x, w.y, w.width, w.height)
                .savePpm(box.root() + "/settings_" + part + "_" + look.theme + "_" + look.language + ".ppm");
        }
    }

    // The dictionary, by its hotkey, with a search that finds a word.
    desktop.keys({"Escape"});
    // Back to idle, where the window leaves the screen, before the next screen's hotkey.
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; })) << box.log();
    from = box.log().size();
    desktop.keys({"Control_L", "Alt_L", "s"});
    ASSERT_TRUE(box.waitForLog("Dictionary: screen opened")) << box.log();
    for (const char* key : {"t", "o", "space", "e", "a", "t", "Return"}) desktop.keys({key});
    ASSERT_TRUE(box.waitForLog("Text: dictionary.headword")) << box.log();
    const auto dictionary = settledCuts(box, desktop, "dictionary", from, std::string("dictionary_") + look.theme + ".ppm");
    EXPECT_TRUE(dictionary.empty()) << joined(dictionary);

    // The word card at its own size: a capture of a sentence, a click on a word.
    desktop.keys({"Escape"});
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; })) << box.log();
    TextWindow page("日本人は箸で食べる", 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(box.waitForLog("popup(s) on screen", std::chrono::seconds(120))) << box.log();
    int x = 0, y = 0;
    // Resting on a word may show its card already: the card's texts count from here.
    from = box.log().size();
    ASSERT_TRUE(hoverBoxedWord(desktop, box, "食べる", x, y)) << box.log();
    desktop.click(x, y);
    ASSERT_TRUE(box.waitForLog("Card: 食べる")) << box.log();
    const auto card = settledCuts(box, desktop, "card", from, std::string("card_") + look.theme + ".ppm");
    EXPECT_TRUE(card.empty()) << joined(card);
    // The pages (from the tabs' top to the card's foot) keep at least half the card, less the
    // spacing under the header.
    {
        const auto texts = drawnTexts(box.log(), "card", from);
        const auto tab = texts.find("tab.word");
        ASSERT_NE(tab, texts.end()) << box.log().substr(from);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(tab->second, m, std::regex(" at -?\\d+,(-?\\d+) to .* in \\d+x(\\d+)"))) << tab->second;
        const int top = std::stoi(m[1]), height = std::stoi(m[2]);
        EXPECT_GE(height - top, height / 2 - 16) << tab->second;
        // And the header in half the card stands whole without scrolling.
        for (const auto& [name, line] : texts) EXPECT_EQ(line.find(", out of view"), std::string::npos) << line;
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The deck browser with decks of notes, and the preview of a note whose fields have long names
// and long texts.
TEST_P(ScreensFit, DeckBrowserAndItsCardPreviewShowEveryTextWhole) {
    const Look look = GetParam();
    TestSupport::AnkiConnectServer anki;
    anki.addModel("Japanese (recognition)", {"Expression", "Reading", "Meaning", "Sentence", "SentenceMeaning"});
    anki.addExistingNote("Core 2000 Japanese vocabulary, step 01", "Japanese (recognition)",
                         {{"Expression", "図書館"},
                          {"Reading", "としょかん"},
                          {"Meaning", "library, a building that holds books for people to read and borrow"},
                          {"Sentence", "図書館で日本語の本を借りました。"},
                          {"SentenceMeaning", "I borrowed a Japanese book at the library."}},
                         {"JLPT_N4", "noun"});
    for (const char* deck : {"Kanji", "Grammar::N3", "Verbs"})
        anki.addExistingNote(deck, "Basic", {{"Front", "本"}, {"Back", "ほん<br>book"}});
    Sandbox box;
    Desktop desktop;
    pid_t app = 0;
    ProgramWindow w;
    std::size_t from = 0;
    // The deck browser, from the menu's item 5.
    ASSERT_TRUE(startAndChoose(box, desktop, look, "anki:\n  connect:\n    url: \"" + anki.url() + "\"\n", 5, app, w, from));
    ASSERT_TRUE(box.waitForLog("Anki Deck Browser clicked")) << box.log();
    const std::string row = "Deck browser: deck \"Core 2000 Japanese vocabulary, step 01\"";
    // The deck sorts first: its row stands whole in the table.
    Spot spot, table;
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = box.log().substr(from);
        return placeOf(log, row, spot) && placeOf(log, "Deck browser: table", table) && spot.y0 >= table.y0 &&
               spot.y1 <= table.y1 && desktop.geometry(w.id, w.x, w.y, w.width, w.height) && spot.y1 < w.height;
    })) << box.log().substr(from);
    const auto browser = settledCuts(box, desktop, "anki", from, std::string("decks_") + look.theme + ".ppm");
    EXPECT_TRUE(browser.empty()) << joined(browser);

    // The deck checked, its card previewed.
    std::size_t step = box.log().size();
    desktop.click(w.x + spot.cx(), w.y + spot.cy());
    ASSERT_TRUE(waitUntil([&] { return placeOf(box.log().substr(step), "Deck browser: preview_card", spot); }))
        << box.log().substr(step);
    step = box.log().size();
    desktop.click(w.x + spot.cx(), w.y + spot.cy());
    ASSERT_TRUE(waitUntil([&] { return placeOf(box.log().substr(step), "Deck browser: preview field \"Meaning:\"", spot); },
                          std::chrono::seconds(30)))
        << box.log().substr(step);
    const auto preview = settledCuts(box, desktop, "anki", step, std::string("preview_") + look.theme + ".ppm");
    EXPECT_TRUE(preview.empty()) << joined(preview);

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The in-window menu a desktop without a tray shows at start, and the grammar screen with a
// sentence analysed word by word.
TEST_P(ScreensFit, TheMenuAndTheGrammarScreenShowEveryTextWhole) {
    const Look look = GetParam();
    Sandbox box;
    Desktop desktop;
    box.writeConfig(std::string("log_level: debug\nui:\n  theme: ") + look.theme + "\n  language: " + look.language + "\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    ASSERT_TRUE(box.waitForLog("Text: menu.capture")) << box.log();
    const auto menu = settledCuts(box, desktop, "menu", 0, std::string("menu_") + look.theme + ".ppm");
    EXPECT_TRUE(menu.empty()) << joined(menu);

    desktop.keys({"Escape"});
    ASSERT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope") == 0; })) << box.log();
    std::size_t from = box.log().size();
    desktop.keys({"Control_L", "Alt_L", "g"});
    ASSERT_TRUE(box.waitForLog("Grammar: screen opened")) << box.log();
    ASSERT_TRUE(waitUntil([&] { return keysReach(desktop, desktop.findWindow("Veltoscope")); }, std::chrono::seconds(60)));
    {
        // 日本人は箸で食べる, pasted as a learner would paste it.
        ClipboardOwner owner("\xE6\x97\xA5\xE6\x9C\xAC\xE4\xBA\xBA\xE3\x81\xAF\xE7\xAE\xB8\xE3\x81\xA7"
                             "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B");
        ASSERT_TRUE(owner.ok());
        desktop.keys({"Control_L", "a"});
        desktop.keys({"Control_L", "v"});
        desktop.keys({"Return"});
        ASSERT_TRUE(box.waitForLog("Grammar: a sentence of", std::chrono::seconds(120))) << box.log();
    }
    ASSERT_TRUE(box.waitForLog("Text: grammar.word.1")) << box.log();
    const auto grammar = settledCuts(box, desktop, "grammar", from, std::string("grammar_") + look.theme + ".ppm");
    EXPECT_TRUE(grammar.empty()) << joined(grammar);

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, ScreensFit,
                         ::testing::Values(Look{"light", "en"}, Look{"dark", "en"}, Look{"light", "ru"},
                                           Look{"dark", "ru"}),
                         [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

} // namespace

namespace {

// A laptop's screen of 1280 x 800: the in-window menu, with its notices, fits it whole.
class SmallScreen : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why, "1280x800x24")) GTEST_SKIP() << why;
        Desktop desktop;
        if (DisplayHeight(desktop.display(), DefaultScreen(desktop.display())) != 800)
            GTEST_SKIP() << "this process's private display was started at another size";
    }
};

TEST_P(SmallScreen, TheMenuWithANoticeFitsTheScreen) {
    const Look look = GetParam();
    Desktop desktop;
    // Another program holds the capture shortcut: a notice, and the menu says how to bind one.
    ::Display* d = desktop.display();
    const KeyCode x = XKeysymToKeycode(d, XK_x);
    for (unsigned int lock : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask)})
        XGrabKey(d, x, ControlMask | Mod1Mask | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    ShownPlaces places(desktop);
    Sandbox box;
    box.writeConfig(std::string("log_level: debug\nui:\n  theme: ") + look.theme + "\n  language: " + look.language + "\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog(" notice(s) shown")) << box.log();
    ASSERT_TRUE(box.waitForLog("Text: menu.item.4")) << box.log();
    const auto cuts = settledCuts(box, desktop, "menu", 0, std::string("menu_small_") + look.theme + ".ppm");
    EXPECT_TRUE(cuts.empty()) << joined(cuts);
    const Window w = desktop.findWindow("Veltoscope");
    int wx = 0, wy = 0, width = 0, height = 0;
    ASSERT_TRUE(desktop.geometry(w, wx, wy, width, height));
    EXPECT_GE(wy, 0);
    EXPECT_LE(wy + height, 800) << "the menu runs off the screen";
    // Its texts taken beside its entries before it shows, not in front of the learner.
    const std::vector<std::string> before = places.otherThanNow(w);
    EXPECT_TRUE(before.empty()) << "the menu showed first at: " << ::testing::PrintToString(before);
    XUngrabKey(d, x, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, SmallScreen,
                         ::testing::Values(Look{"light", "en"}, Look{"dark", "en"}, Look{"light", "ru"},
                                           Look{"dark", "ru"}),
                         [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

} // namespace

namespace {

// The settings as a learner has them once every dictionary was installed (each with the date
// of its last update, the longest text of its row), in a window of the size it opens at and of
// the least size it allows, on a laptop's screen and a desktop's.
struct SettingsCase {
    const char* screen;
    Look look;
    int width = 0; // the window's; 0 for the size it opens at
    int height = 0;
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.screen << " " << c.look.theme << " " << c.look.language << " " << c.width << "x" << c.height;
}

class SettingsAtEverySize : public ::testing::TestWithParam<SettingsCase> {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why, GetParam().screen)) GTEST_SKIP() << why;
        Desktop desktop;
        const std::string screen = std::to_string(DisplayWidth(desktop.display(), DefaultScreen(desktop.display()))) + "x" +
                                   std::to_string(DisplayHeight(desktop.display(), DefaultScreen(desktop.display()))) + "x24";
        if (screen != GetParam().screen) GTEST_SKIP() << "this process's private display was started at another size";
    }
};

TEST_P(SettingsAtEverySize, EveryDictionaryRowAndHeaderStandsWhole) {
    const SettingsCase c = GetParam();
    // After the look's lines of its "ui:" block: the window's size there, then the dictionaries.
    std::string more;
    if (c.width > 0)
        more += "  settings:\n    width: " + std::to_string(c.width) + "\n    height: " + std::to_string(c.height) + "\n";
    more += "dictionaries:\n";
    // 2026-11-30 18:45 UTC: a date as wide as the column's dates come.
    for (const char* name : {"JLPT", "JMDICT", "TATOEBA", "KANJIDICT", "KANJI_VG", "SYNONYMS", "UNIDIC"})
        more += std::string("  ") + name + ":\n    last_update: \"1796064300\"\n";
    Sandbox box;
    Desktop desktop;
    pid_t app = 0;
    ProgramWindow w;
    std::size_t from = 0;
    ASSERT_TRUE(startAndChoose(box, desktop, c.look, more, 2, app, w, from));
    ASSERT_TRUE(box.waitForLog("Settings: screen opened")) << box.log();
    const std::string shot = std::string("settings_") + c.screen + "_" + std::to_string(c.width) + "_" + c.look.theme + "_" +
                             c.look.language + ".ppm";
    const auto cuts = settledCuts(box, desktop, "settings", from, shot);
    EXPECT_TRUE(cuts.empty()) << joined(cuts);
    const auto texts = drawnTexts(box.log(), "settings", from);
    for (const char* name : {"JLPT", "JMDICT", "TATOEBA", "KANJIDICT", "KANJI_VG", "SYNONYMS", "UNIDIC"})
        for (const char* part : {".name", ".last_update"})
            EXPECT_NE(texts.find(std::string("dictionaries.") + name + part), texts.end())
                << name << part << " was not checked\n" << box.log().substr(from);
    ASSERT_TRUE(desktop.geometry(desktop.findWindow("Veltoscope"), w.x, w.y, w.width, w.height));
    if (c.width > 0) {
        EXPECT_EQ(w.width, c.width);
    }
    // Turns the wheel over the window, a notch at a time (each waited for until the log has the
    // item's new place), until the settings' item `name` stands in the window's middle.
    auto bringIntoView = [&](const std::string& name, Spot& spot) {
        const std::string place = "Settings: " + name;
        desktop.move(w.x + w.width / 2, w.y + w.height / 2);
        for (int turn = 0; turn < 80; ++turn) {
            const bool known = placeOf(box.log().substr(from), place, spot);
            if (known && spot.y0 >= w.height / 8 && spot.y1 <= w.height * 7 / 8) return true;
            const int button = !known || spot.y1 > w.height * 7 / 8 ? 5 : 4;
            XTestFakeButtonEvent(desktop.display(), button, True, CurrentTime);
            XTestFakeButtonEvent(desktop.display(), button, False, CurrentTime);
            XSync(desktop.display(), False);
            waitUntil([&] {
                Spot now;
                return placeOf(box.log().substr(from), place, now) && (!known || now.y0 != spot.y0);
            }, std::chrono::seconds(3));
        }
        return false;
    };
    // The folded sections, opened: their paths, shortcuts, tour chapters and buttons.
    for (const char* section : {"folders", "hotkeys", "getting_started"}) {
        Spot spot;
        ASSERT_TRUE(bringIntoView(section, spot)) << section << " never came into view\n" << box.log().substr(from);
        const std::size_t before = box.log().size();
        desktop.click(w.x + spot.cx(), w.y + spot.cy());
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Text: settings.", before) != std::string::npos; }))
            << section << " did not open\n" << box.log().substr(before);
    }
    // Each of their texts judged while the wheel holds it in the window's middle: one that the
    // window's edge crosses is only scrolled away from.
    std::vector<std::string> opened = {"open_logs", "show_tour", "whats_new"};
    for (const auto& [name, line] : drawnTexts(box.log(), "settings", from))
        if (name.starts_with("tour.") || name.starts_with("hotkeys.")) opened.push_back(name);
    EXPECT_GT(opened.size(), 3u) << "no tour chapter was listed\n" << box.log().substr(from);
    for (const std::string& name : opened) {
        Spot spot;
        ASSERT_TRUE(bringIntoView(name, spot)) << name << " never came into view\n" << box.log().substr(from);
        const auto texts = settledTexts(box, "settings", from);
        const auto line = texts.find(name);
        ASSERT_NE(line, texts.end()) << name << " was not checked\n" << box.log().substr(from);
        EXPECT_EQ(line->second.find(", cut"), std::string::npos) << line->second;
    }
    // The tips of the recognition sliders, each shown by resting the pointer on its slider once
    // the wheel has brought it into the window.
    for (const char* slider : {"det_threshold", "rec_threshold", "max_side", "timeout"}) {
        Spot spot;
        ASSERT_TRUE(bringIntoView(slider, spot)) << slider << " never came into view\n" << box.log().substr(from);
        const std::size_t before = box.log().size();
        desktop.move(w.x + spot.cx(), w.y + spot.cy());
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Text: settings.tooltip", before) != std::string::npos; },
                              std::chrono::seconds(20)))
            << "no tip on " << slider << "\n" << box.log().substr(before);
        if (std::getenv("VELTO_KEEP_SANDBOX"))
            desktop.screenshot(w.x, w.y, w.width, w.height).savePpm(box.root() + "/tip_" + slider + "_" + shot);
        const auto texts = settledTexts(box, "settings", before);
        const auto tip = texts.find("tooltip");
        ASSERT_NE(tip, texts.end()) << slider;
        EXPECT_EQ(tip->second.find(", cut"), std::string::npos) << slider << "\n" << tip->second;
    }
    if (std::getenv("VELTO_KEEP_SANDBOX")) {
        // For a look at the tables below the fold: the wheel turned down, a picture at each step.
        desktop.move(w.x + w.width / 2, w.y + w.height / 2);
        for (int part = 1; part <= 12; ++part) {
            for (int i = 0; i < 3; ++i) {
                XTestFakeButtonEvent(desktop.display(), 5, True, CurrentTime);
                XTestFakeButtonEvent(desktop.display(), 5, False, CurrentTime);
            }
            XSync(desktop.display(), False);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            desktop.screenshot(w.x, w.y, w.width, w.height).savePpm(box.root() + "/scrolled" + std::to_string(part) + "_" + shot);
        }
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SettingsAtEverySize,
    ::testing::Values(SettingsCase{"1280x800x24", {"light", "ru"}}, SettingsCase{"1280x800x24", {"dark", "ru"}, 640, 480},
                      SettingsCase{"1280x800x24", {"dark", "en"}, 640, 480}, SettingsCase{"1920x1080x24", {"light", "en"}},
                      SettingsCase{"1920x1080x24", {"dark", "ru"}}, SettingsCase{"1920x1080x24", {"light", "ru"}, 640, 480}),
    [](const auto& info) {
        const SettingsCase& c = info.param;
        return std::string(c.screen).substr(0, std::string(c.screen).rfind('x')) + "_" +
               (c.width > 0 ? "smallest" : "default") + "_" + c.look.theme + "_" + c.look.language;
    });

// A netbook's screen of 1024 x 600, too narrow for the menu's texts beside its entries and too low
// for them over the entries: the entries show whole at the bottom, and the texts scroll in the
// room above them, each at the window's width.
class NetbookScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why, "1024x600x24")) GTEST_SKIP() << why;
        Desktop desktop;
        if (DisplayHeight(desktop.display(), DefaultScreen(desktop.display())) != 600)
            GTEST_SKIP() << "this process's private display was started at another size";
    }
};

TEST_F(NetbookScreen, TheMenuKeepsItsEntriesWholeAndItsTextsScrollAboveThem) {
    Desktop desktop;
    // Another program holds the capture shortcut: a notice, and the menu says how to bind one.
    ::Display* d = desktop.display();
    const KeyCode x = XKeysymToKeycode(d, XK_x);
    for (unsigned int lock : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask)})
        XGrabKey(d, x, ControlMask | Mod1Mask | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    Sandbox box;
    box.writeConfig("log_level: debug\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog(" notice(s) shown")) << box.log();
    ASSERT_TRUE(box.waitForLog("Text: menu.item.4")) << box.log();
    const auto cuts = settledCuts(box, desktop, "menu", 0, "menu_netbook.ppm");
    const Window w = desktop.findWindow("Veltoscope");
    int wx = 0, wy = 0, width = 0, height = 0;
    ASSERT_TRUE(desktop.geometry(w, wx, wy, width, height));
    EXPECT_LE(wy + height, 600) << "the menu runs off the screen";
    const std::string log = box.log();
    EXPECT_NE(log.rfind("Menu window: texts scroll above the entries"), std::string::npos) << log;
    for (const std::string& cut : cuts) {
        // Only a text may be cut, by the edge of the room it scrolls in, never across.
        EXPECT_EQ(cut.find("Text: menu.item."), std::string::npos) << cut;
        std::smatch m;
        static const std::regex across(" at (-?\\d+),-?\\d+ to (-?\\d+),");
        ASSERT_TRUE(std::regex_search(cut, m, across)) << cut;
        EXPECT_TRUE(std::stoi(m[1]) >= 0 && std::stoi(m[2]) <= width) << cut;
    }
    const auto texts = drawnTexts(log, "menu");
    for (const auto& [name, line] : texts) {
        if (name.starts_with("item.")) {
            EXPECT_EQ(line.find("out of view"), std::string::npos) << line;
        }
    }
    XUngrabKey(d, x, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
