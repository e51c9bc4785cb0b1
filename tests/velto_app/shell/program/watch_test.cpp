// Watch mode as a new user goes: Ctrl+Alt+W, a drag around a window showing a Japanese line,
// and from then on each new line in that window comes up in the reading strip under it, with
// its words, furigana and a translation - from our LibreTranslate-speaking server, or from a
// stored example sentence. Resting the pointer on a strip word opens its card, and Escape goes
// back to Watch.
// cpp-httplib comes before the X11 headers, whose macros (Success, None) clash with its names.
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include "program_helpers.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"

namespace {
using namespace ShellTest;

constexpr const char* kFirstLine = "日本人は食べる";
constexpr const char* kStoredLine = "日本は大きい";
constexpr const char* kStoredEnglish = "Japan is big.";

// Words from the fixtures, and one stored example sentence of our own.
void installDictionary(const Sandbox& box) {
    const std::filesystem::path dir = box.root() + "/home/.local/share/Veltoscope/db";
    std::filesystem::create_directories(dir);
    const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
    const std::string tsv = box.root() + "/sentences.tsv";
    std::ofstream(tsv) << "eng\tjpn\t" << kStoredEnglish << "\t" << kStoredLine << "\n";
    SQLite::Database db((dir / "corpus.db3").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    Search::Schema::ensureMeta(db);
    Import::importEdict(db, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
    Import::importTatoeba(db, tsv, "/var/lib/mecab/dic/ipadic-utf8");
    tx.commit();
}

struct StripPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// "Strip: window 640x131 at 230,270, ..." - the last one logged.
bool stripFromLog(const std::string& log, StripPlace& place) {
    const std::regex line("Strip: window (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)");
    bool found = false;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        place = {std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[1]), std::stoi((*it)[2])};
        found = true;
    }
    return found;
}

// Where the strip last put the first word of `line` ("Strip: word '<word>' at x0,y0 to x1,y1",
// after the line itself was logged).
bool stripWordPlace(const std::string& log, const std::string& line, Spot& place) {
    const auto at = log.rfind("strip text=\"" + line + "\"");
    if (at == std::string::npos) return false;
    const std::regex word("Strip: word '([^']+)' at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    std::string first;
    bool found = false;
    for (auto it = std::sregex_iterator(log.begin() + static_cast<long>(at), log.end(), word); it != std::sregex_iterator(); ++it) {
        if (first.empty()) first = (*it)[1];
        if ((*it)[1] != first) continue;
        place = {std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
        found = true;
    }
    return found;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Enough pixels of the strip differ from its ground colour: words are drawn on it.
bool stripShowsText(const Desktop& desktop, const StripPlace& p) {
    const Desktop::Shot shot = desktop.screenshot(p.x, p.y, p.width, p.height);
    if (shot.width == 0) return false;
    int r0 = 0, g0 = 0, b0 = 0;
    shot.pixel(2, 2, r0, g0, b0);
    int differing = 0;
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2) {
            int r = 0, g = 0, b = 0;
            shot.pixel(x, y, r, g, b);
            if (std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) > 60) ++differing;
        }
    return differing > 40;
}

class Watch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        translator.server().Post("/translate", [this](const httplib::Request& req, httplib::Response& res) {
            const auto body = nlohmann::json::parse(req.body, nullptr, false);
            ++requests;
            if (!body.is_object() || !body.contains("q") || body.value("source", "") != "ja") {
                res.status = 400;
                res.set_content(R"({"error":"bad request"})", "application/json");
                return;
            }
            res.set_content(nlohmann::json{{"translatedText", "[en] " + body["q"].get<std::string>()}}.dump(),
                            "application/json");
        });
        translator.start();
    }
    TestSupport::LoopbackServer translator;
    std::atomic<int> requests{0};
};

TEST_F(Watch, NewLinesComeUpInTheStripWithTranslationsAndOpenTheirCards) {
    Sandbox box;
    installDictionary(box);
    box.writeConfig("log_level: debug\nocr:\n  watch:\n    interval_ms: 250\nstrip:\n  translator:\n    endpoint: \"" +
                    translator.url("/translate") + "\"\n    name: Loopback\n");
    Desktop desktop;
    auto page = std::make_unique<TextWindow>(kFirstLine, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page->ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    desktop.keys({"Control_L", "Alt_L", "w"});
    ASSERT_TRUE(box.waitForLog("Watch mode requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(box.waitForLog("Watch zone armed: (90,90) 920x180")) << box.log();

    // The first line, its words with furigana, and the translator's answer.
    ASSERT_TRUE(box.waitForLog(std::string("strip text=\"") + kFirstLine + "\"", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    // 日本人 as ordinary text reads it (にほんじん), not as the analyser's dictionary does.
    EXPECT_NE(log.find("日本人(にほんじん):new/0d"), std::string::npos) << log;
    EXPECT_NE(log.find("食べる(たべる):new/0d"), std::string::npos) << log;
    EXPECT_EQ(count(log, "strip text of 21 bytes"), count(log, std::string("strip text=\"") + kFirstLine + "\""))
        << "the info level carries the line's size";
    EXPECT_TRUE(box.waitForLog("Strip: translation from Loopback")) << box.log();
    EXPECT_TRUE(box.waitForLog(std::string("Strip: translation row: [en] ") + kFirstLine + "   — Loopback")) << box.log();
    StripPlace strip;
    ASSERT_TRUE(stripFromLog(box.log(), strip));
    EXPECT_EQ(strip.y, 270) << "the strip stands right under the zone";
    EXPECT_GE(strip.width, 320);
    EXPECT_TRUE(waitUntil([&] { return stripShowsText(desktop, strip); })) << "the strip shows no words";

    // The window shows another line: a stored example sentence, translated from the examples.
    const int before = requests.load();
    auto next = std::make_unique<TextWindow>(kStoredLine, 100, 100, 900, 160, 72);
    ASSERT_TRUE(next->ok());
    page.reset();
    ASSERT_TRUE(box.waitForLog(std::string("strip text=\"") + kStoredLine + "\"", std::chrono::seconds(120))) << box.log();
    EXPECT_TRUE(box.waitForLog("大きい(おおきい):new/0d")) << box.log();
    EXPECT_TRUE(box.waitForLog("Strip: translation from example sentences")) << box.log();
    EXPECT_TRUE(box.waitForLog(std::string("Strip: translation row: ") + kStoredEnglish + "   — example sentences"))
        << box.log();
    EXPECT_EQ(requests.load(), before) << "a stored sentence is not sent to the translator";
    ASSERT_TRUE(stripFromLog(box.log(), strip));
    EXPECT_TRUE(waitUntil([&] { return stripShowsText(desktop, strip); }));

    // The pointer rests on a word of the strip: its card opens.
    const std::size_t shown = count(box.log(), std::string("strip text=\"") + kStoredLine + "\"");
    Spot place;
    ASSERT_TRUE(waitUntil([&] { return stripWordPlace(box.log(), kStoredLine, place); }, std::chrono::seconds(120)))
        << box.log();
    ASSERT_TRUE(nudgeUntil(desktop, place.cx(), place.cy(),
                           [&] { return box.log().find("Strip: card for '") != std::string::npos; }))
        << box.log();
    std::smatch m;
    const std::string withCard = box.log();
    ASSERT_TRUE(std::regex_search(withCard, m, std::regex("Strip: card for '([^']+)'")));
    const std::string word = m[1];
    EXPECT_NE(std::string(kStoredLine).find(word), std::string::npos) << word;
    EXPECT_TRUE(box.waitForLog("Card: ")) << box.log();
    // The card has a window of its own size, not the strip's.
    Window main = 0;
    ASSERT_TRUE(waitUntil([&] { return (main = desktop.findWindow("Word lookup - Veltoscope")) != 0; }));
    int gx = 0, gy = 0, gw = 0, gh = 0;
    EXPECT_TRUE(waitUntil([&] { return desktop.geometry(main, gx, gy, gw, gh) && gw >= 500 && gh >= 250; }))
        << gw << "x" << gh;

    // Escape on the card goes back to Watch: the line comes up again in the strip.
    desktop.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return count(box.log(), std::string("strip text=\"") + kStoredLine + "\"") > shown; }))
        << box.log();
    // The pointer still rests where it was: the card does not open again by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(count(box.log(), "Strip: card for '"), 1u) << box.log();

    // A window without Japanese: the strip shows an empty line, and nothing is sent to translate.
    const int sent = requests.load();
    auto blank = std::make_unique<TextWindow>("Hello", 100, 100, 900, 160, 72);
    ASSERT_TRUE(blank->ok());
    next.reset();
    EXPECT_TRUE(box.waitForLog("strip text=\"\" side=below rows=1 tokens=[] no-words-recognised translation=no source",
                               std::chrono::seconds(120)))
        << box.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(requests.load(), sent);

    // What the screen showed never reaches the info level of the log.
    std::istringstream lines(box.log());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[info]") == std::string::npos) continue;
        EXPECT_EQ(line.find(kFirstLine), std::string::npos) << line;
        EXPECT_EQ(line.find(kStoredLine), std::string::npos) << line;
    }

    // The Watch hotkey again ends Watch and gives the main window back.
    desktop.keys({"Control_L", "Alt_L", "w"});
    EXPECT_TRUE(box.waitForLog("Watch strip released; overlay restored to monitor size")) << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

TEST_F(Watch, WithTheStripOffNewLinesComeAsWordBoxes) {
    Sandbox box;
    installDictionary(box);
    box.writeConfig("log_level: debug\nocr:\n  watch:\n    interval_ms: 250\nstrip:\n  enabled: false\n");
    Desktop desktop;
    auto page = std::make_unique<TextWindow>(kFirstLine, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page->ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    desktop.keys({"Control_L", "Alt_L", "w"});
    ASSERT_TRUE(box.waitForLog("Watch mode requested")) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the overlay for the Watch zone did not cover the screen";
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(box.waitForLog("Watch presentation: popups (strip.enabled=false)")) << box.log();
    ASSERT_TRUE(box.waitForLog("popup(s) on screen", std::chrono::seconds(120))) << box.log();
    EXPECT_TRUE(waitUntil([&] { return desktop.findWindow("Veltoscope popups") != 0; }));
    EXPECT_EQ(box.log().find("strip text"), std::string::npos) << "no strip while it is off";

    // A new line replaces the boxes.
    const std::size_t before = count(box.log(), "popup(s) on screen");
    auto next = std::make_unique<TextWindow>(kStoredLine, 100, 100, 900, 160, 72);
    ASSERT_TRUE(next->ok());
    page.reset();
    EXPECT_TRUE(waitUntil([&] { return count(box.log(), "popup(s) on screen") > before; }, std::chrono::seconds(120)))
        << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
