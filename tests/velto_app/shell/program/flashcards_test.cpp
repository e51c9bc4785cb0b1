// A word goes to Anki as a learner sends it: Ctrl+Alt+X and a drag over a window showing a
// Japanese line, the pointer resting on the word box of 食べる opens its card, and the card's
// Save button sends the note to an AnkiConnect of ours on 127.0.0.1 (the deck and note type
// chosen in the settings). The server then holds the note with the word, reading and meaning in the note
// type's fields, and the card shows the word as saved. From the menu, the deck browser lists
// the decks; checking the saved word's deck and pressing Preview card brings the note in, and
// its window draws the word and its reading, read back from the screen by the program's own
// recogniser. A note the learner made in Anki with ruby shows its annotation above its base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Before the X11 headers, whose macros (Success, None, Status) clash with these.
#include "support/anki_connect_server.h"
#include "support/screen_reading.h"

#include "program_helpers.h"

#include <X11/extensions/XTest.h>

namespace {
using namespace ShellTest;
using TestSupport::AnkiConnectServer;

constexpr const char* kLine = "日本人は箸で食べる";
constexpr const char* kWord = "食べる";
constexpr const char* kReading = "たべる";
constexpr const char* kMeaning = "to eat";
constexpr const char* kDeck = "Veltoscope::Verbs";

struct Place {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool found() const { return x1 > x0 && y1 > y0; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The last place the log gives for an element ("<prefix> at x0,y0 to x1,y1").
Place lastPlace(const std::string& log, const std::string& prefix) {
    const std::regex line(prefix + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    Place place;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        place = {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])};
    return place;
}

// The log from the last occurrence of `mark` on (empty when it is not there).
std::string after(const std::string& log, const std::string& mark) {
    const auto at = log.rfind(mark);
    return at == std::string::npos ? std::string() : log.substr(at);
}

// "Popup[0]: horizontal, 5 words, 60 px, 560x76 at 112,140"
bool firstBox(const std::string& log, Place& box) {
    const std::regex line("Popup\\[0\\]: horizontal, \\d+ words, \\d+ px, (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)");
    std::smatch m;
    if (!std::regex_search(log, m, line)) return false;
    box.x0 = std::stoi(m[3]);
    box.y0 = std::stoi(m[4]);
    box.x1 = box.x0 + std::stoi(m[1]);
    box.y1 = box.y0 + std::stoi(m[2]);
    return true;
}

// The text the program's own recogniser reads in a part of a screenshot, lines joined.
std::string readBack(const Desktop::Shot& shot, const Place& part) {
    return TestSupport::joined(TestSupport::readLines(shot.width, shot.height, part.x0, part.y0, part.x1, part.y1, 8,
                                                      [&](int x, int y, int& r, int& g, int& b) { shot.pixel(x, y, r, g, b); }));
}

// The program's one main window, which shows the menu, the word card and the deck browser in
// turn, with the log that tells where each screen put its parts.
struct MainWindow {
    Sandbox& box;
    Desktop& desktop;
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;

    bool measure() { return desktop.geometry(id, x, y, width, height); }
    void click(const Place& p) { desktop.click(x + p.cx(), y + p.cy()); }
    std::string logFrom(std::size_t from) const { return box.log().substr(from); }
    // Waits until the window covers the place, measured anew each time.
    bool covers(const std::function<Place()>& where) {
        return waitUntil([&] {
            const Place p = where();
            return p.found() && measure() && width >= p.x1 && height >= p.y1;
        });
    }
};

// The menu's deck browser entry (command 5), clicked once the menu stands at its own size and
// place (it is centred anew as it takes its height).
void chooseDeckBrowser(MainWindow& w, std::size_t from) {
    Spot item;
    int x = 0, y = 0;
    ASSERT_TRUE(waitUntil([&] { return settledMenuItem(w.box, w.desktop, w.id, 5, item, x, y, from); }))
        << w.logFrom(from);
    w.desktop.click(x + item.cx(), y + item.cy());
    ASSERT_TRUE(w.box.waitForLog("Anki Deck Browser clicked")) << w.logFrom(from);
}

struct PreviewParts {
    Place surface, reading;
};

// In the deck browser opened after `from` in the log: the wheel brings the deck's row into
// view, a click checks it, Preview card brings one of its notes in; the parts of the preview.
void previewDeck(MainWindow& w, const std::string& deck, std::size_t from, PreviewParts& parts) {
    const std::string row = "Deck browser: deck \"" + deck + "\"";
    // The screen opens its window at 760 x 820; once it is drawn at that size its Close button and
    // the deck table lie inside it.
    Place table;
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = w.logFrom(from);
        const Place close = lastPlace(log, "Deck browser: close");
        table = lastPlace(log, "Deck browser: table");
        return w.measure() && w.width == 760 && w.height == 820 && close.found() && close.y1 <= w.height &&
               table.found() && table.y1 <= close.y0 && lastPlace(log, row).found();
    })) << w.width << "x" << w.height << "\n" << w.logFrom(from);
    // Every text the browser drew stands whole in it, the selection count and Close too.
    const auto cut = cutTexts(drawnTexts(w.logFrom(from), "anki"), w.width, w.height);
    EXPECT_TRUE(cut.empty()) << cut.front();
    Place check = lastPlace(w.logFrom(from), row);
    for (int turn = 0; turn < 20 && !(check.y0 >= table.y0 && check.y1 <= table.y1); ++turn) {
        w.desktop.move(w.x + table.cx(), w.y + table.cy());
        XTestFakeButtonEvent(w.desktop.display(), 5, True, CurrentTime);
        XTestFakeButtonEvent(w.desktop.display(), 5, False, CurrentTime);
        XSync(w.desktop.display(), False);
        const Place before = check;
        waitUntil([&] { return (check = lastPlace(w.logFrom(from), row)).y0 != before.y0; }, std::chrono::seconds(3));
        table = lastPlace(w.logFrom(from), "Deck browser: table");
    }
    ASSERT_TRUE(check.y0 >= table.y0 && check.y1 <= table.y1) << deck << " cannot be scrolled into view\n"
                                                              << w.logFrom(from);
    const std::size_t beforeCheck = w.box.log().size();
    w.click(check);
    Place preview;
    ASSERT_TRUE(waitUntil([&] { return (preview = lastPlace(w.logFrom(beforeCheck), "Deck browser: preview_card")).found(); }))
        << w.logFrom(beforeCheck);
    const std::size_t beforePreview = w.box.log().size();
    w.click(preview);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string log = w.logFrom(beforePreview);
            parts.surface = lastPlace(log, "Deck browser: preview.surface");
            parts.reading = lastPlace(log, "Deck browser: preview.reading");
            return parts.surface.found();
        },
        std::chrono::seconds(20)))
        << w.logFrom(beforePreview);
}

// A screenshot of the window once the recogniser reads `text` in the part (the frame that logged
// the part's place may not be on the screen yet); what it read is left in `read`.
Desktop::Shot shotShowing(MainWindow& w, const Place& part, const std::string& text, std::string& read) {
    Desktop::Shot shot;
    waitUntil(
        [&] {
            if (!w.measure()) return false;
            shot = w.desktop.screenshot(w.x, w.y, w.width, w.height);
            read = readBack(shot, part);
            return read.find(text) != std::string::npos;
        },
        std::chrono::seconds(20));
    return shot;
}

class Flashcards : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        m_anki.addModel("Japanese", {"Expression", "Meaning", "Reading"});
    }

    // The sandbox's settings: the loopback AnkiConnect, the deck and note type words are saved to.
    void configure(Sandbox& box) {
        box.writeConfig("log_level: debug\nui:\n  theme: light\nanki:\n  connect:\n    url: \"" + m_anki.url() +
                        "\"\n  save:\n    deck: \"" + kDeck + "\"\n    model: Japanese\n");
    }

    AnkiConnectServer m_anki;
};

TEST_F(Flashcards, ACapturedWordSavedFromItsCardIsInItsDeckAndPreviewed) {
    Sandbox box;
    configure(box);
    Desktop desktop;
    TextWindow page(kLine, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(60))) << box.log();
    ASSERT_TRUE(box.waitForLog("Warm-up: grammar and lookup log ready", std::chrono::seconds(60))) << box.log();

    // Capture the line; the pointer walks along it until it rests on 食べる, whose card opens.
    // Only the rest on the word looks it up (a click on its box would look it up once more, and
    // the card's header then gains a line of lookups whenever that second answer comes in).
    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(box.waitForLog("popup(s) on screen", std::chrono::seconds(30))) << box.log();
    Place words;
    ASSERT_TRUE(waitUntil([&] { return firstBox(box.log(), words); })) << box.log();
    bool onWord = false;
    for (int x = words.x0 + 6; x < words.x1 && !onWord; x += 10) {
        desktop.move(x, words.cy());
        onWord = waitUntil([&] { return box.log().find(std::string("Popup: hover '") + kWord + "'") != std::string::npos; },
                           std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(onWord) << box.log();
    const std::string cardLine = std::string("Card: ") + kWord + " " + kReading;
    ASSERT_TRUE(box.waitForLog(cardLine)) << box.log();
    MainWindow window{box, desktop};
    ASSERT_TRUE(waitUntil([&] { return (window.id = desktop.findWindow("Word lookup - Veltoscope")) != 0; })) << box.log();

    // The card's header is complete once the word's lookup count is in; the card logs its
    // places anew then.
    const std::string counted = std::string("Word card: ") + kWord + " looked up";
    Place save;
    ASSERT_TRUE(window.covers([&] {
        const std::string log = after(box.log(), cardLine);
        return save = log.find(counted) == std::string::npos ? Place{} : lastPlace(after(log, counted), "Word card: action.save");
    })) << box.log();
    const std::size_t beforeSave = box.log().size();
    window.click(save);
    ASSERT_TRUE(box.waitForLog(std::string("Flashcards: save of '") + kWord + "' ended with outcome 0"))
        << window.logFrom(beforeSave);
    // The card shows the word as saved: the Save button gives way to "Saved".
    EXPECT_TRUE(waitUntil([&] { return window.logFrom(beforeSave).find("Word card: action.saved at") != std::string::npos; }))
        << window.logFrom(beforeSave);
    if (std::getenv("VELTO_KEEP_SANDBOX") && window.measure())
        desktop.screenshot(window.x, window.y, window.width, window.height).savePpm(box.root() + "/card_saved.ppm");

    // On the server: one note, in the chosen deck, each text in its field of the note type.
    const auto notes = m_anki.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].deck, kDeck);
    EXPECT_EQ(notes[0].model, "Japanese");
    EXPECT_EQ(notes[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                   {"Expression", kWord}, {"Meaning", kMeaning}, {"Reading", kReading}}));
    EXPECT_TRUE(m_anki.decks().count(kDeck)) << "the deck was not created";

    // The deck browser, from the menu: it lists every deck, the saved word's deck among them.
    std::string err;
    const std::size_t beforeMenu = box.log().size();
    EXPECT_EQ(box.run({"--menu"}, std::chrono::seconds(90), &err), 0) << err;
    ASSERT_TRUE(waitUntil([&] { return window.logFrom(beforeMenu).find("Menu window opened") != std::string::npos; }))
        << window.logFrom(beforeMenu);
    chooseDeckBrowser(window, beforeMenu);
    if (HasFatalFailure()) return;
    PreviewParts parts;
    previewDeck(window, kDeck, beforeMenu, parts);
    if (HasFatalFailure()) return;
    const std::string browser = window.logFrom(beforeMenu);
    // The window no longer goes by the card's name.
    EXPECT_EQ(desktop.findWindow("Veltoscope"), window.id);
    EXPECT_NE(browser.find("Deck browser: status \"3 decks\""), std::string::npos) << browser;
    for (const char* deck : {"Default", "Veltoscope", kDeck})
        EXPECT_NE(browser.find(std::string("Deck browser: deck \"") + deck + "\" at"), std::string::npos) << deck;
    const auto asked = m_anki.actions();
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::string("findCards deck:\"") + kDeck + "\""), asked.end());

    // The note's fields drawn in the preview: the word, and its reading beside "Reading:".
    std::string word, kana;
    const Desktop::Shot shot = shotShowing(window, parts.surface, kWord, word);
    if (std::getenv("VELTO_KEEP_SANDBOX")) shot.savePpm(box.root() + "/preview.ppm");
    EXPECT_NE(word.find(kWord), std::string::npos) << word;
    ASSERT_TRUE(parts.reading.found()) << browser;
    kana = readBack(shot, parts.reading);
    EXPECT_NE(kana.find(kReading), std::string::npos) << kana;
    // Each text under the name of its field in the note type.
    const std::string drawn = window.logFrom(beforeMenu);
    for (const char* label : {"Expression:", "Reading:", "Meaning:"})
        EXPECT_TRUE(lastPlace(drawn, std::string("Deck browser: preview field \"") + label + "\"").found()) << label;

    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A note of Anki's Basic type holds the reading and the meaning in its Back: the preview shows
// them under "Back:", as the note has them, never under a name the note does not use.
TEST_F(Flashcards, APreviewedNoteDrawsItsRubyAboveItsBaseAndEachFieldUnderItsName) {
    m_anki.addExistingNote("Kanji", "Basic",
                           {{"Front", "<ruby>漢字<rt>かんじ</rt></ruby>"}, {"Back", "かんじ<br><b>kanji</b>"}});
    Sandbox box;
    configure(box);
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    // With no tray on this desktop the menu is the program's window from the start.
    ASSERT_TRUE(box.waitForLog("Menu window opened (no tray on this desktop)")) << box.log();
    MainWindow window{box, desktop};
    ASSERT_TRUE(waitUntil([&] { return (window.id = desktop.findWindow("Veltoscope")) != 0; })) << box.log();
    chooseDeckBrowser(window, 0);
    if (HasFatalFailure()) return;
    PreviewParts parts;
    previewDeck(window, "Kanji", 0, parts);
    if (HasFatalFailure()) return;

    std::string read;
    const Desktop::Shot shot = shotShowing(window, parts.surface, "漢字", read);
    if (std::getenv("VELTO_KEEP_SANDBOX")) shot.savePpm(box.root() + "/preview_ruby.ppm");
    EXPECT_NE(read.find("漢字"), std::string::npos) << read;
    // The annotation stands above its base, within the base's width.
    ASSERT_NO_FATAL_FAILURE(TestSupport::expectRubyAboveItsBase(
        shot.width, shot.height, parts.surface.x0, parts.surface.y0, parts.surface.x1, parts.surface.y1,
        [&](int x, int y, int& r, int& g, int& b) { shot.pixel(x, y, r, g, b); }));
    const std::string log = window.logFrom(0);
    EXPECT_TRUE(lastPlace(log, "Deck browser: preview field \"Front:\"").found()) << log;
    const Place back = lastPlace(log, "Deck browser: preview field \"Back:\"");
    ASSERT_TRUE(back.found()) << log;
    EXPECT_EQ(log.find("Deck browser: preview field \"Meaning:\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Deck browser: preview field \"Reading:\""), std::string::npos) << log;
    std::string backText;
    shotShowing(window, back, "かんじ", backText);
    EXPECT_NE(backText.find("かんじ"), std::string::npos) << backText;

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
