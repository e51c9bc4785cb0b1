#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/file_calls.h"
#include "velto_core/learner_notices.h"
#include "velto_core/settings/settings_manager.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velto_settings_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "config.yml").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string readAll(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Settings::SettingsManager& store = Settings::SettingsManager::get();
    fs::path dir;
    std::string path;
};

TEST_F(SettingsTest, RoundTripThroughTheFileKeepsNestedKeys) {
    ASSERT_TRUE(store.load(path));
    store.setString("hotkeys.capture", "Ctrl+Alt+X");
    store.setInt("ocr.paddleocr.max_side", 960);
    store.setFloat("ocr.paddleocr.det_thresh", 0.3f);
    store.setBool("linux.desktop_entry", false);
    store.setString("log_level", "debug");
    ASSERT_TRUE(store.save());

    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(store.getString("hotkeys.capture", ""), "Ctrl+Alt+X");
    EXPECT_EQ(store.getInt("ocr.paddleocr.max_side", 0), 960);
    EXPECT_FLOAT_EQ(store.getFloat("ocr.paddleocr.det_thresh", 0.f), 0.3f);
    EXPECT_FALSE(store.getBool("linux.desktop_entry", true));
    EXPECT_EQ(store.getString("log_level", ""), "debug");
    auto text = readAll(path);
    EXPECT_NE(text.find("paddleocr:"), std::string::npos) << "dotted keys are nested maps";
}

// A start that saves without changing anything leaves the user's file, comments and all.
TEST_F(SettingsTest, SaveWritesOnlyWhenAValueChanged) {
    const std::string mine = "# my settings\napp:\n  last_seen_version: 0.70.47   # seen\n\nlog_level: info\n";
    std::ofstream(path) << mine;
    ASSERT_TRUE(store.load(path));
    struct Step {
        const char* what;
        std::function<void()> change;
        bool rewritten;
    };
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"the same value again", [&] { store.setString("app.last_seen_version", "0.70.47"); }, false},
        {"a new value", [&] { store.setString("app.last_seen_version", "0.70.48"); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(store.save());
        EXPECT_EQ(readAll(path) == mine, !step.rewritten);
    }
    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(store.getString("app.last_seen_version", ""), "0.70.48");
    // Once written, saving again writes nothing; a file removed meanwhile is written again.
    const auto written = fs::last_write_time(path);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(fs::last_write_time(path), written);
    fs::remove(path);
    ASSERT_TRUE(store.save());
    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(store.getString("log_level", ""), "info");
}

TEST_F(SettingsTest, GettersGiveTheDefaultForAbsentOrUnfittingValues) {
    std::ofstream(path) << "ocr:\n  timeout_ms: soon\n  engine: paddle\nui: [1, 2]\n";
    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(store.getInt("ocr.timeout_ms", 5000), 5000);
    EXPECT_EQ(store.getString("ocr.engine", "x"), "paddle");
    EXPECT_EQ(store.getString("ocr", "whole map"), "whole map");
    EXPECT_EQ(store.getString("ui.language", "en"), "en");
    EXPECT_FALSE(store.getBool("missing.flag", false));
    EXPECT_TRUE(store.getBool("ocr.engine", true));
    EXPECT_FALSE(store.has("ocr.engine.deeper"));
}

TEST_F(SettingsTest, ACorruptFileIsMovedAsideAndNeverOverwritten) {
    const std::string damaged = "hotkeys:\n  capture: [unclosed\n";
    std::ofstream(path) << damaged;
    EXPECT_FALSE(store.load(path));
    EXPECT_EQ(store.getString("hotkeys.capture", "Ctrl+Alt+X"), "Ctrl+Alt+X");

    int asides = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        auto name = entry.path().filename().string();
        if (name.rfind("config.yml.bad-", 0) == 0) {
            ++asides;
            EXPECT_EQ(readAll(entry.path()), damaged);
        }
    }
    EXPECT_EQ(asides, 1);
    store.setString("ui.language", "ru");
    ASSERT_TRUE(store.save());
    EXPECT_EQ(readAll(path).find("unclosed"), std::string::npos);
}

// The learner is half-way through editing the file when the program saves: their text is
// moved aside whole (a second time in the same second too), never written over, and they
// are told.
TEST_F(SettingsTest, ASaveOverAFileItCannotReadKeepsThatFileAsideAndTellsTheLearner) {
    ASSERT_TRUE(store.load(path));
    LearnerNotices::take();
    const std::string edits[] = {"ui:\n  theme: dark\n  language: [ru\n", "hotkeys: {capture: \"Ctrl+Q\"\n"};
    for (const std::string& edit : edits) {
        std::ofstream(path, std::ios::trunc) << edit;
        store.setInt("ocr.timeout_ms", 4000 + static_cast<int>(edit.size()));
        ASSERT_TRUE(store.save());
    }
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("config.yml.bad-", 0) == 0) kept.push_back(readAll(entry.path()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{edits[1], edits[0]}));
    const auto notices = LearnerNotices::take();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, "settings_set_aside");
    EXPECT_NE(notices[0].detail.find("config.yml.bad-"), std::string::npos) << notices[0].detail;
    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(store.getInt("ocr.timeout_ms", 0), 4000 + static_cast<int>(edits[1].size()));
}

// A value outside its range is brought to the nearest end ("ocr.timeout_ms: 0" failed every
// capture); an absent or unreadable one gives the default.
TEST_F(SettingsTest, IntegersInARangeAreClamped) {
    ASSERT_TRUE(store.load(path));
    const struct {
        const char* text;
        int used;
    } cases[] = {{"0", 1000}, {"-1", 1000}, {"100000", 15000}, {"7000", 7000}, {"soon", 5000}};
    for (const auto& c : cases) {
        store.setString("ocr.timeout_ms", c.text);
        EXPECT_EQ(store.getIntInRange("ocr.timeout_ms", 5000, 1000, 15000), c.used) << c.text;
    }
    store.remove("ocr.timeout_ms");
    EXPECT_EQ(store.getIntInRange("ocr.timeout_ms", 5000, 1000, 15000), 5000);
}

// The new settings reach the disk before the rename that puts them in place.
TEST_F(SettingsTest, ASaveIsOnDiskBeforeItsRename) {
    ASSERT_TRUE(store.load(path));
    store.setString("ui.theme", "dark");
    TestSupport::FileCalls::take();
    ASSERT_TRUE(store.save());
    const auto calls = TestSupport::FileCalls::take();
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.rfind("rename " + path + ".tmp-", 0) == 0 && c.size() > path.size() && c.substr(c.size() - path.size()) == path;
    });
    ASSERT_NE(renamed, calls.end());
    const std::string temp = renamed->substr(7, renamed->size() - 7 - path.size() - 1);
    const auto synced = std::find(calls.begin(), calls.end(), "fsync " + temp);
    EXPECT_LT(synced, renamed) << "not flushed before the rename";
}

TEST_F(SettingsTest, ConcurrentSavesLeaveOneWholeFile) {
    ASSERT_TRUE(store.load(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                store.setInt("stress.thread" + std::to_string(t), i);
                store.save();
            }
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(store.load(path));
    for (int t = 0; t < 8; ++t) EXPECT_EQ(store.getInt("stress.thread" + std::to_string(t), -1), 24);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left a temporary file";
}

// Another program (or the user) writes the file after this one read it: a save writes only
// the keys this program changed, into the file as it is then, so the other writes stay.
TEST_F(SettingsTest, SaveMergesTheChangedKeysIntoTheFileAsItIsNow) {
    std::ofstream(path) << "ui:\n  theme: light\n  language: en\nlog_level: info\nold: 1\n";
    ASSERT_TRUE(store.load(path));
    store.setString("ui.theme", "dark");
    store.remove("old");
    // Meanwhile another program sets a key of its own and changes one this program read.
    std::ofstream(path, std::ios::trunc) << "ui:\n  theme: light\n  language: ru\nlog_level: info\nold: 1\n"
                                            "dictionaries:\n  JMDICT:\n    last_update: 42\n";
    ASSERT_TRUE(store.save());
    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(store.getString("ui.theme", ""), "dark");
    EXPECT_EQ(store.getString("ui.language", ""), "ru");
    EXPECT_EQ(store.getInt("dictionaries.JMDICT.last_update", 0), 42);
    EXPECT_EQ(store.getString("log_level", ""), "info");
    EXPECT_FALSE(store.has("old"));
    // The running store sees the other program's keys too once it has saved.
    store.setString("ui.theme", "light");
    std::ofstream(path, std::ios::app) << "hotkeys:\n  capture: Ctrl+Q\n";
    ASSERT_TRUE(store.save());
    EXPECT_EQ(store.getString("hotkeys.capture", ""), "Ctrl+Q");
}

// A settings file of many megabytes is damaged or not ours: it is moved aside unread (a
// start would otherwise spend a minute parsing it).
TEST_F(SettingsTest, AnOversizedFileIsMovedAsideUnread) {
    {
        std::ofstream out(path);
        out << "ui:\n  theme: dark\n";
        const std::string comment = "# " + std::string(1000, 'x') + "\n";
        for (int i = 0; i < 5000; ++i) out << comment;
    }
    const auto size = fs::file_size(path);
    EXPECT_FALSE(store.load(path));
    EXPECT_EQ(store.getString("ui.theme", "light"), "light");
    EXPECT_FALSE(fs::exists(path));
    int asides = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("config.yml.bad-", 0) == 0 && fs::file_size(entry.path()) == size) ++asides;
    EXPECT_EQ(asides, 1);
    // The console tool's reading of a named file refuses it the same way.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("config.yml.bad-", 0) == 0) {
            EXPECT_FALSE(store.reloadFromFile(entry.path().string(), false));
        }
}

TEST_F(SettingsTest, RemoveDropsAKeyButKeepsItsSiblings) {
    ASSERT_TRUE(store.load(path));
    store.setString("a.b", "1");
    store.setString("a.c", "2");
    store.remove("a.b");
    EXPECT_FALSE(store.has("a.b"));
    EXPECT_EQ(store.getString("a.c", ""), "2");
}

} // namespace
