// A new user's first run, driven as the user would drive it: the program starts on an empty
// data folder and opens its setup screen; the user accepts the licences and either builds the
// dictionaries from their sources or downloads the published corpus from the local download
// server (restarting to install it), and then a capture and a pick show a real card; after a
// build the guided tour opens by itself first. A cancel in the middle of a build leaves the
// previous data as it was and the screen usable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

// Before X11's headers, whose macros clash with the HTTP library's names.
#include "support/loopback_server.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"

#include "program_helpers.h"
#include <nlohmann/json.hpp>

#include "velto_app/setup/third_party_notices.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/corpus_schema.h"

// Last: its macros (Success, None...) break cpp-httplib's header.
#include <X11/Xlib.h>

namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

constexpr const char* kSentence = "日本人は箸で食べる";

std::string fixture(const std::string& name) { return std::string(VELTO_FIXTURES_DIR) + "/dict/" + name; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The word dictionary alone, as a setup that stopped half-way leaves it.
void installWords(const fs::path& db) {
    fs::create_directories(db.parent_path());
    SQLite::Database d(db.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(d);
    Search::Schema::ensureMeta(d);
    Import::importEdict(d, fixture("edict_small.utf8"), fixture("jmdict_antonyms_small.json"));
    tx.commit();
}

// A size as the screens write it: KB (rounded up) below a mebibyte, MB below a gibibyte.
std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024 * 1024) return std::to_string((bytes + 1023) / 1024) + " KB";
    return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

// The parts the named screen's licence list showed, in order ("<screen>: licence row '<part>'").
std::vector<std::string> loggedLicenceRows(const std::string& log, const std::string& screen) {
    std::vector<std::string> rows;
    const std::string mark = screen + ": licence row '";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t start = at + mark.size();
        const size_t lineEnd = log.find('\n', start);
        if (lineEnd == std::string::npos) break;
        // The part ends at the line's last quote (a log line may end in the place it was written).
        const size_t end = log.rfind('\'', lineEnd);
        if (end == std::string::npos || end < start) break;
        rows.push_back(log.substr(start, end - start));
    }
    return rows;
}

std::string fileBase() { return "file://" + std::string(VELTO_FIXTURES_DIR) + "/dict/"; }

struct Place {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// Where the setup screen last drew a button ("Setup: button <id> at x,y wxh").
bool buttonPlace(const Sandbox& box, const std::string& id, Place& place, size_t from = 0) {
    const std::string log = box.log();
    const std::regex line("Setup: button " + std::regex_replace(id, std::regex("\\."), "\\.") + " at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)");
    bool found = false;
    for (std::sregex_iterator it(log.begin() + static_cast<long>(std::min(from, log.size())), log.end(), line), end; it != end; ++it) {
        place = {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])};
        found = true;
    }
    return found;
}

// True when the place lies on the program's window as the server has it now.
bool onProgramWindow(const Desktop& desktop, const Place& place) {
    const Window w = desktop.findWindow("Veltoscope");
    int x = 0, y = 0, width = 0, height = 0;
    return w != 0 && desktop.geometry(w, x, y, width, height) && place.x >= x && place.y >= y &&
           place.x + place.w <= x + width && place.y + place.h <= y + height;
}

// Clicks a button once the screen has drawn it (after the log offset `from`) on its window.
// The screen logs a button's place from passes laid out for the window's size only, so the
// place logged is where the button stands.
void clickButton(Desktop& desktop, const Sandbox& box, const std::string& id, size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    // The button is clicked once its logged place has held for over a second: a view's first
    // frame can put it where the next frames no longer do.
    Place place, held;
    auto heldSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] {
        if (!buttonPlace(box, id, place, from) || !onProgramWindow(desktop, place)) return false;
        const auto now = std::chrono::steady_clock::now();
        if (place.x != held.x || place.y != held.y || place.w != held.w || place.h != held.h) {
            held = place;
            heldSince = now;
        }
        return now - heldSince > std::chrono::milliseconds(1200);
    }, limit)) << id << "\n" << box.log();
    desktop.click(place.cx(), place.cy());
}

// Clicks a button until the program logs `confirmed`: a change in the screen's content (a new
// stage's row) can move the button after its place was logged and before a starved program has
// drawn the pass that logs the new one, so a click that missed is made again where it now stands.
void clickButtonUntil(Desktop& desktop, const Sandbox& box, const std::string& id, const std::string& confirmed,
                      size_t from = 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
        clickButton(desktop, box, id, from);
        if (box.waitForLog(confirmed, std::chrono::seconds(10))) return;
    }
    ADD_FAILURE() << id << " never led to \"" << confirmed << "\"\n" << box.log();
}

// Where the log last says `text` (its start), so that later lines can be told apart.
size_t logMark(const Sandbox& box, const std::string& text) {
    const size_t at = box.log().rfind(text);
    return at == std::string::npos ? 0 : at;
}

// Ctrl+Alt+X, a drag over the sentence, then the pointer along the word boxes to 食べる and a
// click: the card shows the word's reading and meaning from the installed dictionaries.
void captureAndPick(Desktop& desktop, const Sandbox& box, size_t from) {
    auto after = [&](const std::string& text) { return box.log().find(text, from) != std::string::npos; };
    ASSERT_TRUE(waitUntil([&] { return after("OCRManager: engine ready"); }, std::chrono::seconds(90))) << box.log();
    desktop.keys({"Control_L", "Alt_L", "x"});
    ASSERT_TRUE(waitUntil([&] { return after("OCR requested"); })) << box.log();
    ASSERT_NE(waitForCaptureOverlay(desktop), 0u) << "the capture overlay did not cover the screen\n" << box.log();
    desktop.drag(90, 90, 1010, 270);
    ASSERT_TRUE(waitUntil([&] { return after("popup(s) on screen"); }, std::chrono::seconds(120))) << box.log();
    int x = 0, y = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, "食べる", x, y, from)) << box.log();
    desktop.click(x, y);
    EXPECT_TRUE(waitUntil([&] { return after("Card: 食べる たべる to eat"); }, std::chrono::seconds(120))) << box.log();
}

// Every copy of the sandbox's program still running (a restarted copy is no child of ours).
void endProgramsOf(const Sandbox& box) {
    const std::string program = box.root() + "/prefix/bin/velto_app";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "exe", ec).string() == program) kill(std::stoi(pid), SIGKILL);
    }
}

// The desktop has a tray host, as most have: the program starts in the tray, idle, and the
// setup screen comes up by itself.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
        if (system("command -v trayer >/dev/null 2>&1") != 0) GTEST_SKIP() << "trayer is not installed";
        m_trayer = std::make_unique<Background>(std::vector<std::string>{
            "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200", "--height", "32"});
        Desktop desktop;
        const Atom selection = XInternAtom(desktop.display(), "_NET_SYSTEM_TRAY_S0", False);
        ASSERT_TRUE(waitUntil([&] { return XGetSelectionOwner(desktop.display(), selection) != None; }))
            << "trayer did not take the tray selection";
    }
    void TearDown() override { m_trayer.reset(); }

    std::unique_ptr<Background> m_trayer;
};

TEST_F(FirstRun, BuildFromSourcesLeadsToWorkingLookups) {
    Sandbox box(Sandbox::Data::Empty);
    box.writeConfig("log_level: debug\ncorpus:\n  build_from_source: true\n" + fixtureSources(fileBase(), fileBase()));
    box.keepTourForNewcomer();
    Desktop desktop;
    TextWindow page(kSentence, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Setup: consent view")) << box.log();
    EXPECT_FALSE(fs::exists(box.databasePath()));

    clickButton(desktop, box, "setup.accept");
    ASSERT_TRUE(box.waitForLog("Setup: licences accepted")) << box.log();
    EXPECT_NE(readFile(box.configPath()).find("licence_accepted: true"), std::string::npos) << "stored at once";
    clickButton(desktop, box, "setup.build_from_sources", logMark(box, "Setup: licences accepted"));
    ASSERT_TRUE(box.waitForLog("Setup: build view")) << box.log();
    EXPECT_TRUE(box.waitForLog("Dictionary update: stage dict.jmdict")) << box.log();
    clickButton(desktop, box, "setup.start", 0, std::chrono::seconds(120));
    ASSERT_TRUE(box.waitForLog("Setup: left")) << box.log();
    EXPECT_TRUE(fs::exists(box.databasePath()));

    // Once the setup is answered, the guided tour opens by itself; Escape gives the screen back.
    ASSERT_TRUE(box.waitForLog("Tour: opening by itself for a newcomer")) << box.log();
    ASSERT_TRUE(box.waitForLog("Tour: opened in")) << box.log();
    desktop.keys({"Escape"});
    ASSERT_TRUE(box.waitForLog("reading.welcome\tleft\t")) << box.log();

    captureAndPick(desktop, box, 0);
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// A corpus the program cannot read (the break test's: only JmEntry, with one row) is no
// dictionaries: the setup screen says they are missing and offers them; the program runs on,
// with no fatal error and no crash dump, and quits when asked.
TEST_F(FirstRun, ACorpusTheProgramCannotReadIsMissingDictionaries) {
    Sandbox box(Sandbox::Data::Dictionaries);
    {
        SQLite::Database db(box.databasePath(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM JmEntry WHERE id <> (SELECT min(id) FROM JmEntry); DROP TABLE JmKanji; DROP TABLE JmReading;"
                " DROP TABLE JmGloss; DROP TABLE JmGlossWord; DROP TABLE JmSense; DROP TABLE JmAntonym;");
    }
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Setup: consent view")) << box.log();
    EXPECT_TRUE(box.waitForLog("DictSearch: JMDICT is left unread")) << box.log();
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        // Drawn once its licence rows are laid out.
        ASSERT_TRUE(box.waitForLog("Setup: licences of")) << box.log();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Window w = desktop.findWindow("Veltoscope");
        int x = 0, y = 0, width = 0, height = 0;
        if (desktop.geometry(w, x, y, width, height))
            desktop.screenshot(x, y, width, height).savePpm(std::string(dir) + "/unreadable_corpus_setup.ppm");
    }
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    EXPECT_EQ(box.log().find("Fatal:"), std::string::npos) << box.log();
    const fs::path dumps = fs::path(box.root()) / "home/.local/state/Veltoscope/crashdumps";
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(dumps, ec) || fs::is_empty(dumps, ec));
}

// The published corpus downloaded from the local server at a first run, installed by the
// restart, and a lookup with it. On a desktop with or without a tray host the setup screen opens
// by itself, before anything else; after the restart the "installed" view is the first thing
// shown and stays until the learner leaves it; only then does a desktop without a tray get the
// in-window menu.
void downloadInstallRestartAndLookUp(bool tray) {
    // A corpus built by velto_cli from the fixture sources, published into the sandbox's
    // download server folder by the setup scripts' publishing step.
    const fs::path work = TestSupport::tempDir("firstrun-publish");
    fs::create_directories(work / "bin");
    TestSupport::placeProgram(fs::path(VELTO_BIN_DIR) / "velto_cli", work / "bin" / "velto_cli");
    std::ofstream(work / "bin" / ".velto-build-tree");
    std::ofstream(work / "bin" / "config.yml") << fixtureSources(fileBase(), fileBase());
    ASSERT_EQ(std::system(("'" + (work / "bin" / "velto_cli").string() + "' --update >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(fs::exists(work / "bin" / "db" / "corpus.db3"));

    Sandbox box(Sandbox::Data::Empty);
    const std::string server = box.root() + "/home/.cache/veltoscope-deps/server";
    const std::string publish = "VELTO_BUILD_DIR='" + fs::path(VELTO_BIN_DIR).parent_path().string() + "' bash '" +
                                VELTO_SOURCE_DIR + "/scripts/publish_corpus.sh' --from '" + (work / "bin" / "db" / "corpus.db3").string() +
                                "' --server '" + server + "' >'" + (work / "publish.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(publish.c_str()), 0) << readFile(work / "publish.txt");
    ASSERT_TRUE(fs::exists(server + "/corpus/velto_corpus_manifest.json"));

    Desktop desktop;
    TextWindow page(kSentence, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    struct Ender {
        const Sandbox& box;
        ~Ender() { endProgramsOf(box); }
    } ender{box};
    ASSERT_TRUE(box.waitForLog("Setup: consent view")) << box.log();
    EXPECT_EQ(box.log().find("Menu window opened"), std::string::npos) << "the setup screen comes first\n" << box.log();

    // The sizes the screen gives are those of the corpus it would download.
    const nlohmann::json manifest = nlohmann::json::parse(readFile(server + "/corpus/velto_corpus_manifest.json"));
    const std::string sizes = "Setup: sizes shown: About " + sizeText(manifest.at("size").get<std::uint64_t>()) +
                              " to download, " + sizeText(manifest.at("installed_size").get<std::uint64_t>()) +
                              " once installed.";
    EXPECT_EQ(manifest.at("installed_size").get<std::uint64_t>(), fs::file_size(work / "bin" / "db" / "corpus.db3"));
    EXPECT_TRUE(box.waitForLog(sizes)) << sizes << "\n" << box.log();
    // The licences card lists exactly the rows of the notices file.
    std::vector<std::string> expected;
    for (const auto& n : ThirdParty::parseNotices(readFile(fs::path(VELTO_SOURCE_DIR) / "THIRD-PARTY-NOTICES.md")))
        expected.push_back(n.part);
    std::vector<std::string> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = loggedLicenceRows(box.log(), "Setup");
        return shown.size() >= expected.size();
    })) << box.log();
    EXPECT_EQ(shown, expected);
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        const Window w = desktop.findWindow("Veltoscope");
        int x = 0, y = 0, width = 0, height = 0;
        if (w != 0 && desktop.geometry(w, x, y, width, height))
            desktop.screenshot(x, y, width, height).savePpm(std::string(dir) + "/first_run_consent.ppm");
    }

    clickButton(desktop, box, "setup.accept");
    ASSERT_TRUE(box.waitForLog("Setup: licences accepted")) << box.log();
    clickButton(desktop, box, "setup.download", logMark(box, "Setup: licences accepted"));
    ASSERT_TRUE(box.waitForLog("Setup: download view")) << box.log();
    clickButton(desktop, box, "setup.restart_now", 0, std::chrono::seconds(120));
    ASSERT_TRUE(box.waitForLog("Restart: started a new Veltoscope")) << box.log();
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);

    ASSERT_TRUE(box.waitForLog("Corpus: installed the staged corpus", std::chrono::seconds(120))) << box.log();
    const std::string log = box.log();
    const size_t restarted = log.find("Restart: this copy was started");
    ASSERT_NE(restarted, std::string::npos) << log;
    // The restarted program says the dictionaries are installed, and each dictionary the corpus
    // supplied was last updated now.
    ASSERT_TRUE(box.waitForLog("Setup: installed view")) << box.log();
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        const Window w = desktop.findWindow("Veltoscope");
        int x = 0, y = 0, width = 0, height = 0;
        if (w != 0 && desktop.geometry(w, x, y, width, height))
            desktop.screenshot(x, y, width, height).savePpm(std::string(dir) + "/first_run_installed.ppm");
    }
    const std::string config = readFile(box.configPath());
    EXPECT_NE(config.find("JMDICT:"), std::string::npos) << config;
    EXPECT_EQ(config.find("last_update: \"0\""), std::string::npos) << config;
    EXPECT_NE(config.find("last_update:"), std::string::npos) << config;
    // Nothing else opened over it, and it waits for the learner.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const size_t installed = box.log().find("Setup: installed view", restarted);
    EXPECT_EQ(box.log().find("Menu window opened", restarted), std::string::npos) << box.log();
    EXPECT_EQ(box.log().find("Tour: opening", restarted), std::string::npos) << box.log();
    EXPECT_EQ(box.log().find("Setup: left", restarted), std::string::npos) << box.log();
    clickButton(desktop, box, "setup.start", installed);
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Setup: left", restarted) != std::string::npos; })) << box.log();
    const size_t left = box.log().find("Setup: left", restarted);
    if (!tray) {
        // The menu comes once the learner has left the setup screen.
        ASSERT_TRUE(waitUntil([&] { return box.log().find("Menu window opened (no tray on this desktop)", left) != std::string::npos; }))
            << box.log();
    }
    captureAndPick(desktop, box, restarted);
    EXPECT_EQ(box.log().find("Setup: consent view", restarted), std::string::npos) << "no setup after the install";
    // Recognition decodes with the character model the download brought, as a built install does:
    // the engine's log and the session report say so.
    const std::string model = (fs::path(box.databasePath()).parent_path() / "ocr_char_model.bin").string();
    EXPECT_NE(box.log().find("PaddleOCR: beam decoding with the character model " + model, restarted), std::string::npos)
        << box.log();
    std::string err;
    ASSERT_EQ(box.run({"--log-session"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_NE(err.find("recognition: beam decoding with the character model " + model + "\n"), std::string::npos) << err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
}

TEST_F(FirstRun, DownloadFromTheLocalServerInstallsAtTheRestartAndLeadsToWorkingLookups) {
    downloadInstallRestartAndLookUp(true);
}

// Most Wayland desktops and many tiling window managers show no tray icons.
class FirstRunWithoutTray : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

TEST_F(FirstRunWithoutTray, DownloadFromTheLocalServerInstallsAtTheRestartAndLeadsToWorkingLookups) {
    downloadInstallRestartAndLookUp(false);
}

// "Skip for now" at a first run, on a desktop without a tray: a capture still shows its line as
// it reads, in words to point at (the analyser's, or its characters), not the whole line as one
// word; the word's card and the capture's note say that lookups need the dictionaries and name
// the menu window, where this desktop has the entry that installs them (it has no tray menu).
TEST_F(FirstRunWithoutTray, SkippedDictionariesLeaveTheLineInWordsAndSayWhereToInstallThem) {
    Sandbox box(Sandbox::Data::Empty);
    box.writeConfig("log_level: debug\n");
    Desktop desktop;
    TextWindow page(kSentence, 100, 100, 900, 160, 72);
    ASSERT_TRUE(page.ok());
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Setup: consent view")) << box.log();
    clickButton(desktop, box, "setup.not_now");
    ASSERT_TRUE(box.waitForLog("Setup: left")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();

    const size_t from = box.log().size();
    ASSERT_TRUE(captureByHotkey(desktop, box, 90, 90, 1010, 270));
    const auto after = [&](const std::string& text) { return box.log().find(text, from) != std::string::npos; };
    ASSERT_TRUE(waitUntil([&] { return after("Capture status (error): "); })) << box.log();
    EXPECT_TRUE(after("Capture status (error): Dictionaries are not installed. Menu window: Install the dictionaries"))
        << box.log().substr(from);
    EXPECT_FALSE(after("Tray menu")) << box.log().substr(from);
    // The line stands in words: 箸 is one of its own. The boxes are drawn in the frame after the
    // capture's note is set, so their line comes a little later.
    const std::regex words("Popup\\[0\\]: horizontal, (\\d+) words");
    std::smatch m;
    std::string log;
    ASSERT_TRUE(waitUntil([&] {
        log = box.log().substr(from);
        return std::regex_search(log, m, words);
    })) << log;
    EXPECT_GE(std::stoi(m[1]), 3) << log;
    int x = 0, y = 0;
    ASSERT_TRUE(hoverBoxedWord(desktop, box, "箸", x, y, from)) << box.log().substr(from);
    ASSERT_TRUE(waitUntil([&] { return after("Text: card.no_dictionaries at"); })) << box.log().substr(from);
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        desktop.screenshot(0, 0, 1920, 1080).savePpm(std::string(dir) + "/no_dictionaries_card.ppm");
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

// The word dictionary is already there (setup did not finish last time); a build from
// sources is cancelled while the server holds its word source: the database stays as it was,
// and the screen offers Retry, which then finishes.
TEST_F(FirstRun, CancelInTheMiddleKeepsThePreviousDataAndTheScreenUsable) {
    TestSupport::LoopbackServer server;
    std::atomic<bool> open{false};
    std::atomic<bool> asked{false};
    server.server().Get("/gate/edict_small.utf8", [&](const httplib::Request&, httplib::Response& res) {
        asked = true;
        // Held until the test opens it (a guard of two minutes against a hang).
        for (int i = 0; i < 12000 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(readFile(fixture("edict_small.utf8")), "text/plain");
    });
    server.start();

    Sandbox box(Sandbox::Data::Empty);
    std::string sources = fixtureSources(fileBase(), server.url("/gate/"));
    sources.replace(0, std::string("dictionaries:\n").size(), "dictionaries:\n  licence_accepted: true\n");
    box.writeConfig("log_level: debug\ncorpus:\n  build_from_source: true\n" + sources);
    const fs::path db = box.databasePath();
    installWords(db);
    const std::string before = readFile(db);

    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Setup: consent view")) << box.log();
    clickButton(desktop, box, "setup.build_from_sources");
    ASSERT_TRUE(waitUntil([&] { return asked.load(); }, std::chrono::seconds(120))) << box.log();
    clickButtonUntil(desktop, box, "setup.cancel", "Dictionary update: cancel asked for");
    ASSERT_TRUE(box.waitForLog("Dictionary update: stage cancelled")) << box.log();
    EXPECT_EQ(readFile(db), before) << "the cancelled build changed nothing";
    EXPECT_FALSE(fs::exists(db.string() + ".building"));

    // The screen is still there and offers Retry, which now finishes.
    open = true;
    clickButton(desktop, box, "setup.retry");
    clickButton(desktop, box, "setup.start", 0, std::chrono::seconds(120));
    ASSERT_TRUE(box.waitForLog("Setup: left")) << box.log();
    EXPECT_NE(readFile(db), before);
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}


// A user who did not publish a corpus has no download server in the home folder: the download
// fails. The screen says so as its heading, once, with the reason and the step that works on this
// computer (the console tool's build from the system's dictionaries); no "getting ready" above it.
TEST_F(FirstRun, ADownloadWithoutAServerSaysItFailedAndWhatWorksInstead) {
    Sandbox box(Sandbox::Data::Empty);
    const std::string server = box.root() + "/no-server";
    box.writeConfig("log_level: debug\nupdate:\n  server: \"file://" + server + "\"\n");
    Desktop desktop;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Setup: consent view")) << box.log();
    clickButton(desktop, box, "setup.accept");
    ASSERT_TRUE(box.waitForLog("Setup: licences accepted")) << box.log();
    clickButton(desktop, box, "setup.download", logMark(box, "Setup: licences accepted"));
    ASSERT_TRUE(box.waitForLog("Setup: download failed view", std::chrono::seconds(60))) << box.log();
    const std::size_t failed = box.log().find("Setup: download failed view");
    ASSERT_TRUE(waitUntil([&] { return box.log().find("Text: setup.next_step at", failed) != std::string::npos; }))
        << box.log().substr(failed);
    // Drawn a few passes more: the texts drawn are those of the failed view alone.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string after = box.log().substr(failed);
    for (const char* text : {"Text: setup.download_failed at", "Text: setup.failure_detail at", "Text: setup.next_step at"}) {
        const std::size_t at = after.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << after;
        EXPECT_EQ(after.substr(at, after.find('\n', at) - at).find(", cut"), std::string::npos) << after;
    }
    if (const char* dir = std::getenv("VELTO_SHOT_DIR")) {
        const Window w = desktop.findWindow("Veltoscope");
        int x = 0, y = 0, width = 0, height = 0;
        if (w != 0 && desktop.geometry(w, x, y, width, height))
            desktop.screenshot(x, y, width, height).savePpm(std::string(dir) + "/first_run_download_failed.ppm");
    }
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}
} // namespace
