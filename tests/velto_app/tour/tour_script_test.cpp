// The tour's script and the shortcut placeholders of its captions.
#include <gtest/gtest.h>

#include "velto_app/tour/tour_script.h"
#include "velto_app/ui_text/ui_text.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace Tour;

// The table fixes the order of the chapters as well as their contents. Its step counts, 6 + 7 + 5
// + 5, add up to the 23 rows of EveryStepAsScripted, so adding or removing a step means changing
// both tests.
TEST(TourScript, ChaptersAndSteps) {
    const auto script = pretendScript();
    // Fatal because the loop below runs to script.size() and indexes chapters[] with it; a fifth
    // chapter would read past the array.
    ASSERT_EQ(script.size(), 4u);
    const struct {
        ChapterId id;
        const char* title;
        std::size_t steps;
    } chapters[] = {{ChapterId::Reading, "tour.chapter.reading", 6},
                    {ChapterId::Card, "tour.chapter.card", 7},
                    {ChapterId::Watch, "tour.chapter.watch", 5},
                    {ChapterId::Everything, "tour.chapter.everything", 5}};
    for (std::size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(script[i].id, chapters[i].id);
        EXPECT_EQ(script[i].titleKey, chapters[i].title);
        EXPECT_EQ(script[i].steps.size(), chapters[i].steps);
    }
}

TEST(TourScript, EveryStepAsScripted) {
    // One expected step. With awaits false, event is only a filler (ShortcutPressed) and is not
    // compared, while detail is compared in every row. demo says whether the step has a demo,
    // which then carries the step's own id.
    struct Row {
        const char* id;
        bool awaits;
        Event event;
        const char* detail;
        bool demo;
        const char* scene;
    };
    // Rows are matched to steps by position across all chapters, so they must stand in script
    // order; a step inserted in the middle shifts every later row.
    const Row rows[] = {
        {"reading.welcome", false, Event::ShortcutPressed, "", false, "page"},
        {"reading.shortcut", true, Event::ShortcutPressed, "capture", true, "page"},
        {"reading.draw", true, Event::BoxOverText, "", true, "page.armed"},
        {"reading.words", true, Event::WordPointed, "", true, "page.popups"},
        {"reading.card", false, Event::ShortcutPressed, "", false, "page.card:nihon"},
        {"reading.done", false, Event::ShortcutPressed, "", false, "page"},
        {"card.meanings", false, Event::ShortcutPressed, "", false, "page.card:nihon"},
        {"card.pitch", true, Event::PitchPointed, "", true, "page.card:nihon"},
        {"card.kanji", true, Event::KanjiPageOpened, "", true, "page.card:nihon"},
        {"card.strokes", true, Event::StrokesPointed, "", true, "page.card:nihon.kanji"},
        {"card.examples", true, Event::ExamplesOpened, "", true, "page.card:nihon"},
        {"card.hear", true, Event::HearItClicked, "", true, "page.card:nihon"},
        {"card.size", false, Event::ShortcutPressed, "", false, "page.card:nihon"},
        {"watch.shortcut", true, Event::ShortcutPressed, "watch", true, "video"},
        {"watch.box", true, Event::SubtitleBoxDrawn, "", true, "video.armed"},
        {"watch.follows", true, Event::SubtitleAdvanced, "2", false, "video.following"},
        {"watch.point", true, Event::WordPointed, "", true, "video.following"},
        {"watch.done", false, Event::ShortcutPressed, "", false, "video.following"},
        {"everything.tray", true, Event::TrayIconClicked, "", true, "desktop"},
        {"everything.search", true, Event::SearchTyped, "found", true, "desktop.search"},
        {"everything.settings", true, Event::SettingsOpened, "", true, "desktop.menu"},
        {"everything.theme", true, Event::SettingsThemeSwitched, "", true, "desktop.settings"},
        {"everything.shortcuts", false, Event::ShortcutPressed, "", false, "desktop.settings"},
    };
    // Pointers into the script's steps, so they may only be taken from the named copy below, which
    // lives to the end of the test. The script in the next loop is a temporary that is gone once
    // that loop ends.
    std::vector<const Step*> steps;
    for (const Chapter& c : pretendScript())
        for (const Step& s : c.steps) {
            // The part of the id before the first dot must be its chapter's key: "card.pitch"
            // gives "card".
            EXPECT_EQ(s.id.substr(0, s.id.find('.')), chapterKey(c.id)) << s.id;
        }
    const auto script = pretendScript();
    for (const Chapter& c : script)
        for (const Step& s : c.steps) steps.push_back(&s);
    ASSERT_EQ(steps.size(), std::size(rows));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = *steps[i];
        const Row& r = rows[i];
        EXPECT_EQ(s.id, r.id);
        // The caption key is built from the id: "card.pitch" has "tour.card.pitch.caption".
        EXPECT_EQ(s.captionKey, std::string("tour.") + r.id + ".caption");
        EXPECT_EQ(s.awaitsEvent, r.awaits) << r.id;
        if (r.awaits) {
            EXPECT_EQ(s.event, r.event) << r.id;
        }
        EXPECT_EQ(s.detail, r.detail) << r.id;
        EXPECT_EQ(s.demoId, r.demo ? r.id : "") << r.id;
        EXPECT_EQ(s.scene, r.scene) << r.id;
    }
}

// Without a tray the last chapter opens on the menu's own window, with Next; the rest is the same.
TEST(TourScript, WithoutATrayTheLastChapterShowsTheMenuWindow) {
    const auto withTray = pretendScript(true);
    const auto without = pretendScript(false);
    // This check and the one on the last chapter's step count keep the paired indexing at the end
    // of the test within both scripts.
    ASSERT_EQ(without.size(), withTray.size());
    const Chapter& last = without.back();
    ASSERT_EQ(last.id, ChapterId::Everything);
    ASSERT_EQ(last.steps.size(), withTray.back().steps.size());
    EXPECT_EQ(last.steps[0].id, "everything.window");
    EXPECT_FALSE(last.steps[0].awaitsEvent);
    EXPECT_EQ(last.steps[0].scene, "desktop.menu");
    EXPECT_TRUE(last.steps[0].demoId.empty());
    // Starts at 1 because step 0 is the one that differs: "everything.window" here,
    // "everything.tray" with a tray.
    for (std::size_t i = 1; i < last.steps.size(); ++i) EXPECT_EQ(last.steps[i].id, withTray.back().steps[i].id);
    // Stops before the last chapter, compared above. Only the number of steps is checked here, not
    // their ids.
    for (std::size_t c = 0; c + 1 < without.size(); ++c) EXPECT_EQ(without[c].steps.size(), withTray[c].steps.size());
}

TEST(TourScript, EveryCaptionAndTitleHasItsTextInBothLanguages) {
    for (const char* language : {"en", "ru"}) {
        VeltoUI::Text::initFrom(language, {}, false);
        // Without this check, a language that failed to load could leave the lookups below testing
        // some other language's texts.
        ASSERT_EQ(VeltoUI::Text::currentCode(), language);
        // The script without a tray is walked too, as "everything.window" does not occur in the
        // default script and its caption would otherwise go unchecked.
        for (const Chapter& c : pretendScript(false))
            for (const Step& s : c.steps) EXPECT_TRUE(VeltoUI::Text::has(s.captionKey)) << language << " " << s.captionKey;
        for (const Chapter& c : pretendScript()) {
            EXPECT_TRUE(VeltoUI::Text::has(c.titleKey)) << language << " " << c.titleKey;
            for (const Step& s : c.steps) EXPECT_TRUE(VeltoUI::Text::has(s.captionKey)) << language << " " << s.captionKey;
        }
        VeltoUI::Text::resetForTests();
    }
}

TEST(TourScript, KnownKeys) {
    // Each pair is a setting's name, as written in a {key:...} placeholder, and its default
    // shortcut. The order is part of the check.
    const auto& keys = knownKeys();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].first, "hotkeys.capture");
    EXPECT_EQ(keys[0].second, "Ctrl+Alt+X");
    EXPECT_EQ(keys[1].first, "hotkeys.dictionary");
    EXPECT_EQ(keys[1].second, "Ctrl+Alt+S");
    EXPECT_EQ(keys[2].first, "hotkeys.grammar");
    EXPECT_EQ(keys[2].second, "Ctrl+Alt+G");
    EXPECT_EQ(keys[3].first, "hotkeys.watch");
    EXPECT_EQ(keys[3].second, "Ctrl+Alt+W");
}

TEST(TourScript, SubstituteKeys) {
    // An empty answer means the key is unknown, and the placeholder then stays as written. The
    // empty key gets a visible marker to show that "{key:}" is looked up too. The watch shortcut
    // differs from its default in KnownKeys, so the expected text can only come from this lookup.
    auto lookup = [](const std::string& key) -> std::string {
        if (key == "hotkeys.capture") return "Ctrl+Alt+X";
        if (key == "hotkeys.watch") return "Ctrl+Shift+W";
        if (key.empty()) return "<empty>";
        return "";
    };
    // A name runs from "{key:" to the first "}". In the nested case it is therefore
    // "{key:hotkeys.capture", which is unknown, so the whole text stays; retrying from the inner
    // brace would give "{key:Ctrl+Alt+X}". An unclosed placeholder stays as it is while those
    // before it are still replaced, and the prefix is case-sensitive.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"Press {key:hotkeys.capture}.", "Press Ctrl+Alt+X."},
        {"Press {key:hotkeys.unknown}.", "Press {key:hotkeys.unknown}."},
        {"{key:hotkeys.capture} or {key:hotkeys.watch}", "Ctrl+Alt+X or Ctrl+Shift+W"},
        {"{key:hotkeys.capture} then {key:hotkeys.watch", "Ctrl+Alt+X then {key:hotkeys.watch"},
        {"a {key:} b", "a <empty> b"},
        {"{Key:hotkeys.capture}", "{Key:hotkeys.capture}"},
        {"{key:{key:hotkeys.capture}}", "{key:{key:hotkeys.capture}}"},
        {"x{key:hotkeys.capture}", "xCtrl+Alt+X"},
    };
    for (const auto& c : cases) EXPECT_EQ(substituteKeys(c.text, lookup), c.expected) << c.text;

    // Counts lookups, since the unchanged text alone would not show that the lookup was never
    // called.
    int calls = 0;
    EXPECT_EQ(substituteKeys("No placeholder here.", [&](const std::string&) {
                  ++calls;
                  return std::string("x");
              }),
              "No placeholder here.");
    EXPECT_EQ(calls, 0);
    // A replacement is never scanned again.
    EXPECT_EQ(substituteKeys("{key:a}", [](const std::string&) { return std::string("{key:hotkeys.capture}"); }),
              "{key:hotkeys.capture}");
}

} // namespace
