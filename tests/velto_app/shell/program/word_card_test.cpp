// The word card as a new user meets it: Ctrl+Alt+X, a drag over a window showing a Japanese
// sentence, the pointer on the inflected verb 読まなかった and a click. The card shows the
// dictionary form, reading, pitch accent, meanings and the conjugation row that was met; its
// kanji page draws the strokes, its examples page real example sentences. Each page is
// captured and read back where the layout puts it, in the light and the dark theme. Space and
// Shift+Space step through the word boxes with the card following; Escape goes back to them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "program_helpers.h"
#include "support/shared_build.h"
#include "support/temp_dirs.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/word_index.h"

namespace WordCardTest {
namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

// The lines of a program's log that mention any of `words` (what a failure shows of the lookups).
std::string linesWith(const std::string& log, std::initializer_list<const char*> words) {
    std::string out;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        for (const char* w : words)
            if (line.find(w) != std::string::npos) {
                out += line + '\n';
                break;
            }
        start = end + 1;
    }
    return out;
}

constexpr const char* kSentence = "私は本を読まなかった";
constexpr const char* kVerb = "読まなかった";
constexpr const char* kCardLine = "Card: 読む よむ to read";

// Where the index of a built database lies: beside it, named as the installed copy's index.
std::string wordIndexOf(const std::string& database) {
    return (fs::path(database).parent_path() / "corpus.words").string();
}

// A main database from the real dictionaries: JMdict words (EDICT), KANJIDIC2, KanjiVG strokes,
// Tatoeba sentences and kanjium's pitch accents. Built once per suite run; each test installs
// a copy.
std::string realDictionary() {
    static const std::string path = TestSupport::sharedBuild("card-dict-indexed", "corpus.db3", [](const std::string& db) {
        const std::string data = VELTO_SHARED_DATA_DIR;
        const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        const long long words = Import::importEdict(corpus, "/usr/share/edict/edict.utf8", "");
        // Recorded as an update records it, so that the word index is stored beside the
        // database as an install stores it; the program then maps it at start instead of
        // building it anew for each test.
        Search::Schema::recordImport(corpus, Search::Schema::kJmdict, words, "edict.utf8");
        Import::importKanjidic(corpus, "/usr/share/edict/kanjidic2.xml.gz", {data + "/kanjium/lookalikes.txt"});
        Import::importKanjiVg(corpus, data + "/kanjivg/kvg_base.tar.xz");
        Import::importTatoeba(corpus, data + "/tatoeba/eng-jpn.tsv", "/var/lib/mecab/dic/ipadic-utf8");
        Import::importUniDic(corpus, {fixtures + "ipadic/Noun.csv", fixtures + "ipadic/Verb.csv"},
                             data + "/kanjium/accents.txt");
        tx.commit();
        if (!Segmenter::storeWordIndex(db, wordIndexOf(db)))
            throw std::runtime_error("the word index of " + db + " could not be stored");
    });
    return path;
}

void installDictionary(const Sandbox& box) {
    const fs::path dir = box.root() + "/home/.local/share/Veltoscope/db";
    fs::create_directories(dir);
    const std::string database = realDictionary();
    fs::copy_file(database, dir / "corpus.db3", fs::copy_options::overwrite_existing);
    fs::copy_file(wordIndexOf(database), dir / "corpus.words", fs::copy_options::overwrite_existing);
}

struct BoxPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

bool boxFromLog(const std::string& log, BoxPlace& place) {
    const std::regex line("Popup\\[0\\]: horizontal, \\d+ words, \\d+ px, (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)");
    std::smatch m;
    if (!std::regex_search(log, m, line)) return false;
    place = {std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
    return true;
}

using Rgb = std::array<int, 3>;

Rgb at(const Desktop::Shot& shot, int x, int y) {
    Rgb c{};
    shot.pixel(x, y, c[0], c[1], c[2]);
    return c;
}

int distance(const Rgb& a, const Rgb& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Pixels in the rectangle that differ clearly from the ground colour.
int drawn(const Desktop::Shot& shot, int x0, int y0, int x1, int y1, const Rgb& ground) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x)
            if (distance(at(shot, x, y), ground) > 90) ++n;
    return n;
}

// Pixels close to a colour (the stroke-order ramp runs from light blue to orange).
int near(const Desktop::Shot& shot, int x0, int y0, int x1, int y1, const Rgb& colour, int within) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x)
            if (distance(at(shot, x, y), colour) < within) ++n;
    return n;
}

// Where the card drew its tabs, from its log ("Word card: tab.kanji at 500,430 to 663,470"):
// the last place of each tab.
struct Tab {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};

Tab tabFromLog(const std::string& log, const std::string& name) {
    const std::regex line("Word card: " + name + " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    Tab tab;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        tab = {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])};
    return tab;
}

class WordCard : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        if (!fs::exists(std::string(VELTO_SHARED_DATA_DIR) + "/kanjivg/kvg_base.tar.xz") ||
            !fs::exists("/usr/share/edict/edict.utf8"))
            GTEST_SKIP() << "the real dictionaries are not installed";
    }
};

TEST_P(WordCard, AnInflectedVerbFromCaptureToEveryPage) {
    const std::string theme = GetParam();
    const Rgb ground = theme == "dark" ? Rgb{0x1A, 0x20, 0x30} : Rgb{0xF7, 0xF3, 0xEA};
    Sandbox box;
    box.writeConfig("log_level: debug\nui:\n  theme: " + theme + "\n  word_lookup:\n    width: 900\n    height: 1000\n");
    installDictionary(box);
    Desktop desktop;
    TextWindow page(kSentence, 60, 80, 1100, 150, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    ASSERT_TRUE(box.waitForLog("Warm-up: grammar and lookup log ready", std::chrono::seconds(120))) << box.log();

    ASSERT_TRUE(captureByHotkey(desktop, box, 50, 70, 1170, 240));
    BoxPlace place;
    ASSERT_TRUE(waitUntil([&] { return boxFromLog(box.log(), place); })) << box.log();
    const int y = place.top + place.height / 2;

    // The pointer rests on the verb, and a click opens its card.
    int vx = 0, vy = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, kVerb, vx, vy)) << box.log();
    desktop.click(vx, vy);
    ASSERT_TRUE(box.waitForLog(kCardLine)) << box.log();
    Window card = 0;
    ASSERT_TRUE(waitUntil([&] { return (card = desktop.findWindow("Word lookup - Veltoscope")) != 0; })) << box.log();
    int cx = 0, cy = 0, cw = 0, ch = 0;
    ASSERT_TRUE(waitUntil([&] { return desktop.geometry(card, cx, cy, cw, ch) && cw >= 520 && ch >= 360; }));
    // Beside the words where the screen has room for it; here (a 900-px card right of a line
    // that spans most of the screen) there is none, and it stands clear of the verb it explains,
    // on the screen.
    Spot verb;
    ASSERT_TRUE(boxedWordPlace(box, kVerb, verb));
    EXPECT_TRUE(cx >= verb.x1 || cx + cw <= verb.x0 || cy >= verb.y1 || cy + ch <= verb.y0)
        << "the card " << cw << "x" << ch << " at " << cx << "," << cy << " covers the verb at " << verb.x0 << ","
        << verb.y0;
    EXPECT_GE(cx, 0);
    EXPECT_GE(cy, 0);
    EXPECT_LE(cx + cw, 1920);
    EXPECT_LE(cy + ch, 1080);
    // Word page: the headline, the pitch accent line (plot colour) and the word page's text,
    // once the card has drawn them around the tabs where its log last put them (the page
    // follows the header, which fills as the analyser's card comes in).
    Desktop::Shot shot;
    Tab tabs[3];
    int pageTop = 0, pageRight = 0;
    // Where the card last put its tabs (it logs them from passes that show the whole card).
    const auto readTabs = [&] {
        const std::string log = box.log();
        tabs[0] = tabFromLog(log, "tab.word");
        tabs[1] = tabFromLog(log, "tab.kanji");
        tabs[2] = tabFromLog(log, "tab.examples");
        pageTop = tabs[0].y0;
        pageRight = tabs[0].x0 - 2;
        return tabs[2].y1 > 0;
    };
    const bool wordPageDrawn = waitUntil(
        [&] {
            if (!readTabs()) return false;
            shot = desktop.screenshot(cx, cy, cw, ch);
            return distance(at(shot, 2, ch - 2), ground) < 12 && drawn(shot, 0, 0, cw, 60, ground) > 300 &&
                   drawn(shot, 0, pageTop, pageRight, pageTop + 160, ground) > 400 &&
                   drawn(shot, tabs[0].x0, tabs[0].y0, tabs[2].x1, tabs[2].y1, ground) > 100 &&
                   drawn(shot, 0, 60, pageRight, pageTop, ground) > 300;
        },
        std::chrono::seconds(120));
    ASSERT_GT(tabs[2].y1, 0) << box.log();
    EXPECT_TRUE(wordPageDrawn);
    // The window is in the theme asked for: its ground shows at the corner.
    ASSERT_LT(distance(at(shot, 2, ch - 2), ground), 12) << theme;
    EXPECT_GT(pageRight, cw / 2);
    EXPECT_GT(drawn(shot, 0, 0, cw, 60, ground), 300) << "no headline";
    EXPECT_GT(drawn(shot, 0, pageTop, pageRight, pageTop + 160, ground), 400) << "empty word page";
    EXPECT_GT(drawn(shot, tabs[0].x0, tabs[0].y0, tabs[2].x1, tabs[2].y1, ground), 100) << "no tabs";
    // The pitch accent's line over the reading, in the plot colour, between headline and page.
    EXPECT_GT(drawn(shot, 0, 60, pageRight, pageTop, ground), 300) << "no summary";
    shot.savePpm(box.root() + "/word_page.ppm");

    // A click on a tab; the page is read back once the card shows what `shown` looks for.
    // A click that lands while the card lays itself out again (a late line such as the lookup
    // count moves the tabs) misses; choosing a tab twice changes nothing, so the tab is clicked
    // again where it now stands until its page shows.
    auto openTab = [&](int index, const std::function<bool(const Desktop::Shot&)>& shown) {
        const auto clickTab = [&] {
            readTabs();
            desktop.click(cx + (tabs[index].x0 + tabs[index].x1) / 2, cy + (tabs[index].y0 + tabs[index].y1) / 2);
            return std::chrono::steady_clock::now();
        };
        auto clicked = clickTab();
        Desktop::Shot page;
        waitUntil(
            [&] {
                page = desktop.screenshot(cx, cy, cw, ch);
                if (shown(page)) return true;
                if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(3)) clicked = clickTab();
                return false;
            },
            std::chrono::seconds(120));
        return page;
    };

    // Kanji page: the stroke box of 読 in the numbered colour ramp (light blue first stroke).
    const auto firstStrokes = [&](const Desktop::Shot& s) {
        return near(s, 0, pageTop, pageRight, pageTop + 200, {135, 207, 250}, 60);
    };
    const auto lastStrokes = [&](const Desktop::Shot& s) {
        return near(s, 0, pageTop, pageRight, pageTop + 200, {255, 178, 79}, 60);
    };
    shot = openTab(1, [&](const Desktop::Shot& s) { return firstStrokes(s) > 20 && lastStrokes(s) > 5; });
    shot.savePpm(box.root() + "/kanji_page.ppm");
    EXPECT_GT(firstStrokes(shot), 20) << "no first strokes drawn";
    EXPECT_GT(lastStrokes(shot), 5) << "no last strokes drawn";

    // Examples page: numbered sentences whose words are coloured, with translations.
    const auto sentences = [&](const Desktop::Shot& s) { return drawn(s, 0, pageTop + 30, pageRight, ch, ground); };
    shot = openTab(2, [&](const Desktop::Shot& s) { return sentences(s) > 2000; });
    shot.savePpm(box.root() + "/examples_page.ppm");
    EXPECT_GT(sentences(shot), 2000) << "no sentences";
    // Once the lookup service has described the sentences' words (in the background), the
    // dictionary words take the word colours of the theme.
    const Rgb firstWordColour = theme == "dark" ? Rgb{0x8C, 0xBE, 0xFF} : Rgb{0x1B, 0x4F, 0xA8};
    const Rgb secondWordColour = theme == "dark" ? Rgb{0x93, 0xD9, 0x93} : Rgb{0x2E, 0x6B, 0x2B};
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = desktop.screenshot(cx, cy, cw, ch);
            return near(shot, 0, pageTop, pageRight, ch, firstWordColour, 40) > 30 &&
                   near(shot, 0, pageTop, pageRight, ch, secondWordColour, 40) > 30;
        },
        std::chrono::seconds(20)))
        << "no coloured words\n" << linesWith(box.log(), {"Card", "Snippet", "snippet"});
    shot.savePpm(box.root() + "/examples_page.ppm");
    {
        Search::DictSearch search(realDictionary());
        ASSERT_TRUE(search.TATOEBA);
        EXPECT_FALSE(search.TATOEBA->examples_for_plain_form("読む", 5).empty());
    }

    // Shift+Space steps to the word before the verb and the card follows; Space steps back.
    readTabs();
    desktop.click(cx + (tabs[0].x0 + tabs[0].x1) / 2, cy + (tabs[0].y0 + tabs[0].y1) / 2);
    const std::size_t before = box.log().size();
    desktop.keys({"Shift_L", "space"});
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = box.log().substr(before);
        return log.find("Card: ") != std::string::npos;
    })) << box.log().substr(before);
    EXPECT_EQ(box.log().substr(before).find(kCardLine), std::string::npos);
    const std::size_t back = box.log().size();
    desktop.keys({"space"});
    EXPECT_TRUE(waitUntil([&] { return box.log().substr(back).find(kCardLine) != std::string::npos; }))
        << box.log().substr(back);

    // Escape goes back to the word boxes: the main window lets the pointer through again and
    // resting on a word box hovers it.
    const std::size_t afterEscape = box.log().size();
    desktop.keys({"Escape"});
    // Nothing of the card stays behind: the main window is off the screen, not an empty slab.
    EXPECT_TRUE(waitUntil([&] {
        return desktop.findWindow("Word lookup - Veltoscope") == 0 && desktop.findWindow("Veltoscope") == 0;
    })) << "a window stayed on the screen after Escape";
    EXPECT_TRUE(nudgeUntil(desktop, place.left + 14, y,
                           [&] { return box.log().find("Popup: hover", afterEscape) != std::string::npos; }))
        << box.log().substr(afterEscape);
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(Themes, WordCard, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

// A capture of one sentence on the real dictionaries; each word in turn is hovered and its card
// is checked by its log line ("Card: <headword> <reading> <first meaning>").
class WordChoiceCard : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        if (!fs::exists("/usr/share/edict/edict.utf8") ||
            !fs::exists(std::string(VELTO_SHARED_DATA_DIR) + "/kanjivg/kvg_base.tar.xz"))
            GTEST_SKIP() << "the real dictionaries are not installed";
    }

    struct Hover {
        const char* word;
        const char* card;
    };

    // `logged`: lines the card logs besides, once the last word is hovered.
    void hoverEach(const char* sentence, const std::vector<Hover>& hovers, const char* never = nullptr,
                   const std::vector<const char*>& logged = {}, const std::string& picture = "") {
        Sandbox box;
        box.writeConfig("log_level: debug\n");
        installDictionary(box);
        Desktop desktop;
        TextWindow page(sentence, 60, 80, 1100, 150, 72);
        ASSERT_TRUE(page.ok());
        const pid_t app = box.start();
        ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
        ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

        ASSERT_TRUE(captureByHotkey(desktop, box, 50, 70, 1170, 240));
        int x = 0, y = 0;
        // The pointer moves on from word to word while the card stands.
        for (const Hover& h : hovers) {
            ASSERT_TRUE(hoverBoxedWord(desktop, box, h.word, x, y)) << box.log();
            EXPECT_TRUE(box.waitForLog(h.card)) << box.log();
        }
        for (const char* line : logged) EXPECT_TRUE(box.waitForLog(line)) << box.log();
        if (never) {
            EXPECT_EQ(box.log().find(never), std::string::npos) << box.log();
        }
        // A picture of the card to look at, once it has laid out its tabs again after the lines above.
        if (const char* dir = std::getenv("VELTO_SHOT_DIR"); dir && !picture.empty()) {
            const std::size_t from = box.log().size();
            Window card = 0;
            int cx = 0, cy = 0, cw = 0, ch = 0;
            Desktop::Shot shot;
            // Taken once the card's ground (the light theme's) shows in its corner.
            if (waitUntil([&] {
                    if (box.log().find("Word card: tab.examples", from) == std::string::npos ||
                        (card = desktop.findWindow("Word lookup - Veltoscope")) == 0 ||
                        !desktop.geometry(card, cx, cy, cw, ch) || cw < 520 || ch < 360)
                        return false;
                    shot = desktop.screenshot(cx, cy, cw, ch);
                    return distance(at(shot, 2, ch - 2), Rgb{0xF7, 0xF3, 0xEA}) < 12;
                }))
                shot.savePpm(std::string(dir) + "/" + picture);
        }

        std::string err;
        EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    }
};

// The word boxes of a sentence open the entries the splitting chose: the particle は (its first
// meaning the topic), not 歯 or 葉, and 私 read わたし.
TEST_F(WordChoiceCard, AParticleAndAPronounOpenTheirOwnEntries) {
    hoverEach("私の猫は魚が好きです。", {{"は", "Card: は は indicates sentence topic"}, {"私", "Card: 私 わたし I"}});
}

// A word written in kana is headed by its kana, not by a rare kanji spelling of its entry
// (これ, not 惟 or 此れ), and a particle stays the particle.
TEST_F(WordChoiceCard, AWordWrittenInKanaIsHeadedByItsKana) {
    hoverEach("これは私の本です。", {{"これ", "Card: これ これ this"}, {"の", "Card: の の indicates possessive"}}, "Card: 惟");
}

// A verb written in kana on a captured line: its card is headed by the entry's common writing
// (見る, not 観る, which the dictionary file lists first) and shows the accent the data gives
// that word.
TEST_F(WordChoiceCard, AVerbWrittenInKanaShowsItsCommonWritingAndItsAccent) {
    hoverEach("テレビをみる。", {{"みる", "Card: 見る みる to see"}}, "Card: 観る",
              {"Word card: accent of 見る みる: 1"}, "kana_verb_card.ppm");
}

// A particle's sense follows its place: の ending a question is the asking の on the card, not
// the possessive its entry lists first.
TEST_F(WordChoiceCard, AParticleEndingAQuestionLeadsWithItsAskingSense) {
    hoverEach("どこへ行くの？", {{"の", "Card: の の indicates question"}}, "Card: の の indicates possessive");
}

// と after a companion and before a deed done with them is "with" on the card, not the "and" of
// nouns it joins, though the analyser reads it as joining them.
TEST_F(WordChoiceCard, AndAfterACompanionBeforeADeedIsWith) {
    hoverEach("友達と映画を見に行った。", {{"と", "Card: と と with"}}, "Card: と と and", {}, "card_to_with.ppm");
}

// A word opens the entry its line gave it, not the one it would get alone: 7時 is one word read
// しちじ, its entry the counter 時 read じ ("o'clock"), while 時 alone is とき ("time").
TEST_F(WordChoiceCard, AWordOpensTheEntryItsLineChoseNotTheOneItWouldGetAlone) {
    hoverEach("毎朝7時に起きます。", {{"7時", "Card: 7時 しちじ hour"}}, "Card: 時 とき");
}

// A number and its counter is one word read as Japanese reads it: 一人 is ひとり on the card,
// not the analyser's いちにん.
TEST_F(WordChoiceCard, ANumberAndItsCounterAreReadAsOneWord) {
    hoverEach("一人で行きます。", {{"一人", "Card: 一人 ひとり one person"}}, "Card: 一人 いちにん");
}

// A number and its counter the dictionary does not list whole is still one word: the card reads
// 三杯 as a whole and opens the counter's entry, what it counts first, not the number 三 the
// longest listed word is.
TEST_F(WordChoiceCard, ANumberAndCounterTheDictionaryDoesNotListOpenTheCounter) {
    hoverEach("コーヒーを三杯飲んだ。", {{"三杯", "Card: 三杯 さんばい counter for cupfuls"}}, "Card: 三 さん");
}

} // namespace
} // namespace WordCardTest
