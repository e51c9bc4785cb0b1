// The dictionary and grammar screens as a new user meets them: the hotkey opens the screen,
// a word typed (or pasted, for Japanese) is searched or analysed, and the answer is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "program_helpers.h"
#include "support/shared_build.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/search/corpus_schema.h"
// Last: its macros (None, Bool...) break the headers above.
#include <X11/extensions/XTest.h>

namespace {
using namespace ShellTest;

constexpr const char* kTaberu = "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B";   // 食べる
constexpr const char* kTaberuKana = "\xE3\x81\x9F\xE3\x81\xB9\xE3\x82\x8B";   // たべる
// 食べさせられなかった
constexpr const char* kChained = "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x95\xE3\x81\x9B\xE3\x82\x89\xE3\x82\x8C\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F";

// The fixture word dictionary and the real KanjiVG strokes, where the program looks for its
// main database.
void installDictionary(const Sandbox& box) {
    const std::filesystem::path dir = box.root() + "/home/.local/share/Veltoscope/db";
    std::filesystem::create_directories(dir);
    const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
    SQLite::Database db((dir / "corpus.db3").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    Search::Schema::ensureMeta(db);
    Import::importEdict(db, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
    Import::importKanjiVg(db, std::string(VELTO_SHARED_DATA_DIR) + "/kanjivg/kvg_base.tar.xz");
    tx.commit();
}

// Types plain ASCII text one key at a time.
void type(Desktop& desktop, const std::string& text) {
    for (char c : text) {
        if (c == ' ') desktop.keys({"space"});
        else desktop.keys({std::string(1, c).c_str()});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Replaces the focused field's text with `text` through the clipboard, as a user pasting it,
// and submits it. The clipboard holds the text until the program's log shows `answer`: the
// program asks for it only when it reaches the keys, however late that is.
void paste(Desktop& desktop, const Sandbox& box, const std::string& text, const std::string& answer) {
    ClipboardOwner owner(text);
    ASSERT_TRUE(owner.ok());
    desktop.keys({"Control_L", "a"});
    desktop.keys({"Control_L", "v"});
    desktop.keys({"Return"});
    ASSERT_TRUE(box.waitForLog(answer, std::chrono::seconds(120))) << box.log();
}

// The program's screen window once keys typed reach it.
Window screenTakingKeys(const Desktop& desktop) {
    Window w = 0;
    waitUntil([&] { return keysReach(desktop, w = desktop.findWindow("Veltoscope")); }, std::chrono::seconds(120));
    return keysReach(desktop, w) ? w : 0;
}

// Pixels of the stroke-number ramp (light blue to orange) in a part of the screen.
int strokePixels(const Desktop::Shot& shot) {
    int count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            int r = 0, g = 0, b = 0;
            shot.pixel(x, y, r, g, b);
            const bool firstStrokes = r > 110 && r < 170 && g > 180 && g < 230 && b > 225;
            const bool lastStrokes = r > 235 && g > 160 && g < 200 && b > 50 && b < 110;
            if (firstStrokes || lastStrokes) ++count;
        }
    return count;
}

// A button stands in the rectangle (as far as it shows in the shot): most of it is one colour,
// its face, which is not the colour just left of it.
bool looksLikeButton(const Desktop::Shot& shot, int x0, int y0, int x1, int y1) {
    x1 = std::min(x1, shot.width);
    y1 = std::min(y1, shot.height);
    if (x0 < 3 || y0 < 0 || x1 - x0 < 8 || y1 - y0 < 8) return false;
    const auto colour = [&](int x, int y) {
        int r = 0, g = 0, b = 0;
        shot.pixel(x, y, r, g, b);
        return std::array<int, 3>{r, g, b};
    };
    const auto distance = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    const int middle = (y0 + y1) / 2;
    const auto face = colour(x0 + 3, middle);
    if (distance(face, colour(x0 - 3, middle)) < 30) return false;
    int same = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (distance(colour(x, y), face) < 25) ++same;
    return same * 2 > (x1 - x0) * (y1 - y0);
}

class LookupScreens : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

TEST_F(LookupScreens, DictionaryFindsTheWordByKanjiKanaAndEnglishAndShowsItsEntry) {
    Sandbox box;
    installDictionary(box);
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();

    desktop.keys({"Control_L", "Alt_L", "s"});
    ASSERT_TRUE(box.waitForLog("Dictionary lookup requested")) << box.log();
    ASSERT_TRUE(box.waitForLog("Dictionary: screen opened")) << box.log();
    ASSERT_NE(screenTakingKeys(desktop), 0u) << "typed keys do not reach the dictionary screen";

    type(desktop, "to eat");
    desktop.keys({"Return"});
    ASSERT_TRUE(box.waitForLog("results for \"to eat\"")) << box.log();
    const std::string shown = std::string("Dictionary: showing ") + kTaberu + " (" + kTaberuKana + "): 3 stroke boxes";
    ASSERT_TRUE(box.waitForLog(shown)) << box.log();
    EXPECT_TRUE(box.waitForLog("first \"to eat\"")) << box.log();

    // The strokes are drawn: the numbered ramp's colours stand in the window.
    const Window window = desktop.findWindow("Veltoscope");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(desktop.geometry(window, x, y, width, height));
    Desktop::Shot shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = desktop.screenshot(x, y, width, height);
        return strokePixels(shot) > 100;
    })) << strokePixels(shot) << " stroke pixels in " << x << "," << y << " " << width << "x" << height;
    if (std::getenv("VELTO_KEEP_SANDBOX")) shot.savePpm(box.root() + "/dictionary.ppm");

    for (const char* query : {kTaberu, kTaberuKana}) {
        const auto before = box.log().size();
        paste(desktop, box, query, std::string("results for \"") + query + "\"");
        // The entry is shown again for the new search.
        EXPECT_TRUE(waitUntil([&] { return box.log().find(shown, before) != std::string::npos; })) << box.log().substr(before);
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

TEST_F(LookupScreens, GrammarExplainsAChainedForm) {
    Sandbox box;
    installDictionary(box);
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();

    desktop.keys({"Control_L", "Alt_L", "g"});
    ASSERT_TRUE(box.waitForLog("Grammar analysis requested")) << box.log();
    ASSERT_TRUE(box.waitForLog("Grammar: screen opened")) << box.log();
    ASSERT_NE(screenTakingKeys(desktop), 0u) << "typed keys do not reach the grammar screen";
    paste(desktop, box, kChained, std::string("Analyzing word: ") + kChained);
    ASSERT_TRUE(box.waitForLog(std::string("Grammar: ") + kChained + " is ", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    const auto line = log.find(std::string("Grammar: ") + kChained + " is ");
    const std::string analysed = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(analysed.find(std::string(" of ") + kTaberu + " (ichidan verb)"), std::string::npos) << analysed;
    EXPECT_NE(analysed.find("forms"), std::string::npos) << analysed;
    EXPECT_EQ(analysed.find(" 0 forms"), std::string::npos) << analysed;

    // The second tab, beside the first at the top of the window, holds the conjugation table.
    const Window window = desktop.findWindow("Veltoscope");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(desktop.geometry(window, x, y, width, height));
    const auto rowCount = [&](const std::string& text) {
        const std::regex forms("Grammar: table of (\\d+) forms of " + std::string(kTaberu) + " shown");
        std::smatch m;
        return std::regex_search(text, m, forms) ? std::stoi(m[1]) : 0;
    };
    bool table = false;
    for (int tabX = 160; tabX < 320 && !table; tabX += 40) {
        desktop.click(x + tabX, y + 50);
        table = waitUntil([&] { return rowCount(box.log()) > 0; }, std::chrono::seconds(2));
    }
    ASSERT_TRUE(table) << box.log();
    EXPECT_GE(rowCount(box.log()), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto shot = desktop.screenshot(x, y, width, height);
    if (std::getenv("VELTO_KEEP_SANDBOX")) shot.savePpm(box.root() + "/grammar.ppm");

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// Debian's EDICT as the main database, built once per suite run; each test installs a copy.
void installRealWords(const Sandbox& box) {
    static const std::string built = TestSupport::sharedBuild("grammar-real-words", "corpus.db3", [](const std::string& path) {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(db);
        Search::Schema::ensureMeta(db);
        Import::importEdict(db, "/usr/share/edict/edict.utf8", "");
        tx.commit();
    });
    const std::filesystem::path dir = box.root() + "/home/.local/share/Veltoscope/db";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(built, dir / "corpus.db3", std::filesystem::copy_options::overwrite_existing);
}

// The grammar screen names a sentence's words as their cards do (の ending a question is the
// particle, not the noun 野 its entry alone would be), and a request with ください is polite.
TEST_F(LookupScreens, GrammarNamesAQuestionsParticleAsTheCardDoesAndARequestPolite) {
    if (!std::filesystem::exists("/usr/share/edict/edict.utf8")) GTEST_SKIP() << "the real word dictionary (edict) is not installed";
    Sandbox box;
    box.writeConfig("log_level: debug\n");
    installRealWords(box);
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    desktop.keys({"Control_L", "Alt_L", "g"});
    ASSERT_TRUE(box.waitForLog("Grammar: screen opened")) << box.log();
    ASSERT_NE(screenTakingKeys(desktop), 0u) << "typed keys do not reach the grammar screen";
    const Window window = desktop.findWindow("Veltoscope");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(window != 0 && desktop.geometry(window, x, y, width, height));
    // Kept for a look (VELTO_SHOT_DIR): the screen as it opens, and turned down to its end.
    const auto shoot = [&](const std::string& name) {
        const char* dir = std::getenv("VELTO_SHOT_DIR");
        if (!dir) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        desktop.screenshot(x, y, width, height).savePpm(std::string(dir) + "/" + name + ".ppm");
        desktop.move(x + width / 2, y + height - 80);
        for (int notch = 0; notch < 8; ++notch) {
            XTestFakeButtonEvent(desktop.display(), 5, True, CurrentTime);
            XTestFakeButtonEvent(desktop.display(), 5, False, CurrentTime);
            XFlush(desktop.display());
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        desktop.screenshot(x, y, width, height).savePpm(std::string(dir) + "/" + name + "_end.ppm");
    };

    paste(desktop, box, "どこへ行くの？", "Grammar: a sentence of");
    ASSERT_TRUE(box.waitForLog("Grammar: word の: ")) << box.log();
    EXPECT_TRUE(box.waitForLog("Grammar: word の: particle [")) << box.log();
    EXPECT_EQ(box.log().find("Grammar: word の: noun"), std::string::npos) << box.log();
    shoot("grammar_question_no");

    paste(desktop, box, "飲んでください", "Grammar: 飲んでください is ");
    const std::string log = box.log();
    const auto line = log.find("Grammar: 飲んでください is ");
    const std::string analysed = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(analysed.find(" of 飲む (godan verb)"), std::string::npos) << analysed;
    EXPECT_NE(analysed.find(", polite"), std::string::npos) << analysed;
    shoot("grammar_request");

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A folder of links to every program of /usr/bin but Open JTalk: the Japanese voice is gone
// from the program's view, espeak-ng and the rest stay.
std::string pathWithoutOpenJtalk(const Sandbox& box) {
    const std::filesystem::path dir = box.root() + "/path";
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator("/usr/bin")) {
        if (entry.path().filename() == "open_jtalk") continue;
        std::error_code ec;
        std::filesystem::create_symlink(entry.path(), dir / entry.path().filename(), ec);
    }
    return dir.string();
}

TEST_F(LookupScreens, WithoutTheJapaneseVoiceTheCardOffersItsSetUpNamingThePackages) {
    Sandbox box;
    installDictionary(box);
    box.setPath(pathWithoutOpenJtalk(box));
    Desktop desktop;
    TextWindow page("\xE6\x97\xA5\xE6\x9C\xAC\xE4\xBA\xBA\xE3\x81\xAF\xE7\xAE\xB8\xE3\x81\xA7\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B",
                    100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("Warm-up: grammar and lookup log ready", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(box.waitForLog("OCR requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen";
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(box.waitForLog("popup(s) on screen", std::chrono::seconds(120))) << box.log();
    int x = 0, y = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, kTaberu, x, y)) << box.log();
    const std::size_t beforePin = box.log().size();
    desktop.click(x, y);
    const std::string pinned = std::string("Popup: pin '") + kTaberu + "'";
    ASSERT_TRUE(waitUntil([&] { return box.log().find(pinned, beforePin) != std::string::npos; })) << box.log();
    ASSERT_TRUE(box.waitForLog(std::string("Card: ") + kTaberu)) << box.log();

    // The card shows "Set up a Japanese voice" in place of "Hear it". Shown again for the
    // pinned word, the card lays itself out anew (the button can stand in another column for a
    // frame or two): the button is clicked where the card last logged it since 食べる's card came
    // up, once that place has held for over a second and it is drawn there.
    const std::regex button("Word card: voice_setup at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    Window card = 0;
    int cx = 0, cy = 0, cw = 0, ch = 0;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    std::array<int, 4> heldPlace{};
    auto heldSince = std::chrono::steady_clock::now();
    const auto buttonDrawn = [&] {
        const std::string log = box.log();
        const auto shown = log.rfind(std::string("Card: ") + kTaberu);
        if (shown == std::string::npos) return false;
        bool found = false;
        for (auto it = std::sregex_iterator(log.begin() + static_cast<long>(shown), log.end(), button);
             it != std::sregex_iterator(); ++it) {
            bx0 = std::stoi((*it)[1]);
            by0 = std::stoi((*it)[2]);
            bx1 = std::stoi((*it)[3]);
            by1 = std::stoi((*it)[4]);
            found = true;
        }
        card = desktop.findWindow("Word lookup - Veltoscope");
        if (!found || card == 0 || !desktop.geometry(card, cx, cy, cw, ch)) return false;
        const std::array<int, 4> place{bx0, by0, bx1, by1};
        const auto now = std::chrono::steady_clock::now();
        if (place != heldPlace) {
            heldPlace = place;
            heldSince = now;
        }
        return now - heldSince > std::chrono::milliseconds(1200) &&
               looksLikeButton(desktop.screenshot(cx, cy, cw, ch), bx0, by0, bx1, by1);
    };
    ASSERT_TRUE(waitUntil(buttonDrawn, std::chrono::seconds(120))) << box.log();
    desktop.click(cx + (bx0 + bx1) / 2, cy + (by0 + by1) / 2);
    // The popup names the packages that give a Japanese voice on Debian.
    EXPECT_TRUE(box.waitForLog("Voice setup: missing_linux (no Japanese voice; packages: open-jtalk "
                               "open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001)"))
        << box.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto shot = desktop.screenshot(cx, cy, cw, ch);
    if (std::getenv("VELTO_KEEP_SANDBOX")) shot.savePpm(box.root() + "/voice_setup.ppm");

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
