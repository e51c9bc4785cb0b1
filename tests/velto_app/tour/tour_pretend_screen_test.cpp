// The pretend screen as a value: scene names, the learner's and the demos' events, and the
// shortcut texts as ImGui key chords.
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "shipped_mock_set.h"
#include "velto_app/tour/tour_mock.h"
#include "velto_app/tour/tour_pretend_screen.h"

namespace {

using namespace Tour;

using TourTest::shipped;

// One row: a scene name and the whole state it must give. The kinds are 0 for the page, 1 for the
// video and 2 for the desktop; the flags follow in the order declared here.
struct SceneCase {
    const char* name;
    int kind;
    bool pageArmed, boxesShown, videoArmed, following, trayMenu, search, settings;
    // No value means no card is open. The name "page.card:" without a word gives this, not a card
    // with an empty word.
    std::optional<std::string> card;
    // 0 is the word page, 1 the kanji page and 2 the examples page.
    int cardPage;
};

// The kind comes from how the name begins, so "videos" is still the video scene, while "vide" and
// unknown names fall back to the page. The rest must match exactly: "video.armed.x" keeps the kind
// but arms nothing. An unknown card page such as ".strokes" opens the word page.
TEST(TourPretendScreen, SceneNames) {
    const SceneCase cases[] = {
        {"page", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"page.armed", 0, true, false, false, false, false, false, false, std::nullopt, 0},
        {"Page.armed", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"page.popups", 0, false, true, false, false, false, false, false, std::nullopt, 0},
        {"page.card:nihon", 0, false, true, false, false, false, false, false, "nihon", 0},
        {"page.card:nihon.kanji", 0, false, true, false, false, false, false, false, "nihon", 1},
        {"page.card:nihon.examples", 0, false, true, false, false, false, false, false, "nihon", 2},
        {"page.card:nihon.strokes", 0, false, true, false, false, false, false, false, "nihon", 0},
        {"page.card:nobody.kanji", 0, false, true, false, false, false, false, false, "nobody", 1},
        {"page.card:", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"nonsense", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"vide", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"video", 1, false, false, false, false, false, false, false, std::nullopt, 0},
        {"videos", 1, false, false, false, false, false, false, false, std::nullopt, 0},
        {"video.armed", 1, false, false, true, false, false, false, false, std::nullopt, 0},
        {"video.following", 1, false, false, false, true, false, false, false, std::nullopt, 0},
        {"video.armed.x", 1, false, false, false, false, false, false, false, std::nullopt, 0},
        {"deskto", 0, false, false, false, false, false, false, false, std::nullopt, 0},
        {"desktop", 2, false, false, false, false, false, false, false, std::nullopt, 0},
        {"desktop.menu", 2, false, false, false, false, true, false, false, std::nullopt, 0},
        {"desktop.menu.more", 2, false, false, false, false, false, false, false, std::nullopt, 0},
        {"desktop.search", 2, false, false, false, false, false, true, false, std::nullopt, 0},
        {"desktop.settings", 2, false, false, false, false, false, false, true, std::nullopt, 0},
    };
    for (const SceneCase& c : cases) {
        // The theme comes from the argument alone, so each name is tried with both values.
        for (const bool dark : {false, true}) {
            const PretendScreen s = PretendScreen::fromScene(c.name, dark);
            EXPECT_EQ(s.kind, c.kind) << c.name;
            EXPECT_EQ(s.pageArmed, c.pageArmed) << c.name;
            EXPECT_EQ(s.boxesShown, c.boxesShown) << c.name;
            EXPECT_EQ(s.videoArmed, c.videoArmed) << c.name;
            EXPECT_EQ(s.following, c.following) << c.name;
            EXPECT_EQ(s.trayMenuOpen, c.trayMenu) << c.name;
            EXPECT_EQ(s.searchOpen, c.search) << c.name;
            EXPECT_EQ(s.settingsOpen, c.settings) << c.name;
            EXPECT_EQ(s.cardWord, c.card) << c.name;
            EXPECT_EQ(s.cardPage, c.cardPage) << c.name;
            EXPECT_EQ(s.dark, dark) << c.name;
            // No scene name sets these two fields; only events change them later.
            EXPECT_FALSE(s.nothingFound);
            EXPECT_EQ(s.subtitleIndex, 0);
        }
    }
}

TEST(TourPretendScreen, CaptureAndWatchShortcuts) {
    const MockSet& set = shipped();
    // Starts with boxes and a card already on screen, so the test can see which shortcut clears
    // them.
    PretendScreen s = PretendScreen::fromScene("page.card:nihon.kanji", false);
    // Set by hand because no scene name gives this state; the next shortcut has to clear it.
    s.nothingFound = true;
    // Arming the video leaves the page as it is: the card and the boxes stay. The capture shortcut
    // below removes both, since a new box is about to be drawn.
    s.apply(Event::ShortcutPressed, "watch", set, 0);
    EXPECT_TRUE(s.videoArmed);
    EXPECT_FALSE(s.nothingFound);
    EXPECT_EQ(s.cardWord, "nihon");
    EXPECT_TRUE(s.boxesShown);
    EXPECT_FALSE(s.pageArmed);

    s.apply(Event::ShortcutPressed, "capture", set, 0);
    EXPECT_TRUE(s.pageArmed);
    EXPECT_FALSE(s.boxesShown);
    EXPECT_FALSE(s.cardWord.has_value());

    // Drawing a box uses up the armed state whether or not it hit text. Here it missed, so the
    // "nothing found" notice appears and nothing stays armed.
    s.apply(Event::BoxMissedText, "", set, 0);
    EXPECT_FALSE(s.pageArmed);
    EXPECT_FALSE(s.videoArmed);
    EXPECT_TRUE(s.nothingFound);

    // The same path with a hit: the boxes appear and the notice from the miss before is gone.
    s.apply(Event::ShortcutPressed, "capture", set, 0);
    s.apply(Event::BoxOverText, "", set, 0);
    EXPECT_FALSE(s.pageArmed);
    EXPECT_TRUE(s.boxesShown);
    EXPECT_FALSE(s.nothingFound);

    // A missed box leaves an open card open.
    s.apply(Event::WordPointed, "hon", set, 0);
    s.apply(Event::BoxMissedText, "", set, 0);
    EXPECT_EQ(s.cardWord, "hon");
}

TEST(TourPretendScreen, CardEvents) {
    const MockSet& set = shipped();
    // Boxes are shown but no card is open, which is the case where the card's events must be
    // ignored.
    PretendScreen s = PretendScreen::fromScene("page.popups", false);
    // Without a card the card's events change nothing.
    s.apply(Event::PitchPointed, "", set, 0);
    s.apply(Event::KanjiPageOpened, "", set, 0);
    s.apply(Event::StrokesPointed, "", set, 0);
    s.apply(Event::HearItClicked, "", set, 5);
    EXPECT_FALSE(s.pitchPointed);
    EXPECT_EQ(s.cardPage, 0);
    EXPECT_FALSE(s.strokesPointed);
    // The click came at time 5, so an open card would have given 6.5 here.
    EXPECT_EQ(s.speakingUntil, 0);
    // An unknown word opens nothing.
    s.apply(Event::WordPointed, "nobody", set, 0);
    // Events look the word up in the mock set. fromScene has no set to ask, which is why the scene
    // name "page.card:nobody" does open a card.
    EXPECT_FALSE(s.cardWord.has_value());

    s.apply(Event::WordPointed, "nihon", set, 0);
    EXPECT_EQ(s.cardWord, "nihon");
    s.apply(Event::PitchPointed, "", set, 0);
    EXPECT_TRUE(s.pitchPointed);
    s.apply(Event::StrokesPointed, "", set, 0);
    EXPECT_FALSE(s.strokesPointed) << "strokes are on the kanji page only";
    // The order matters: the strokes can be pointed at only after this event has turned the card
    // to page 1, as the refused attempt above shows.
    s.apply(Event::KanjiPageOpened, "", set, 0);
    EXPECT_EQ(s.cardPage, 1);
    s.apply(Event::StrokesPointed, "", set, 0);
    EXPECT_TRUE(s.strokesPointed);
    s.apply(Event::ExamplesOpened, "", set, 0);
    EXPECT_EQ(s.cardPage, 2);
    s.apply(Event::HearItClicked, "", set, 10.0f);
    // The last argument of apply is the current time, and speaking lasts 1.5 after it: 10 + 1.5 =
    // 11.5.
    EXPECT_FLOAT_EQ(s.speakingUntil, 11.5f);
    // Opening a card again starts it on its word page with nothing pointed at.
    s.apply(Event::CardOpened, "hon", set, 0);
    EXPECT_EQ(s.cardWord, "hon");
    EXPECT_EQ(s.cardPage, 0);
    EXPECT_FALSE(s.pitchPointed);
    EXPECT_FALSE(s.strokesPointed);
}

TEST(TourPretendScreen, SubtitlesAndFollowing) {
    const MockSet& set = shipped();
    // The expected indexes depend on this number. With three subtitles the index runs 1, 2, 0, 1,
    // wrapping after the last; another count would need other values.
    ASSERT_EQ(set.subtitles.size(), 3u);
    PretendScreen s = PretendScreen::fromScene("video", false);
    // The watch shortcut must come first; a box drawn without it starts nothing.
    s.apply(Event::SubtitleBoxDrawn, "", set, 0);
    EXPECT_FALSE(s.following) << "not armed";
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        s.apply(Event::SubtitleAdvanced, "", set, 0);
        seen.push_back(s.subtitleIndex);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    // Subtitles advanced four times, but changes count only while following.
    EXPECT_EQ(s.subtitleChanges, 0);

    s.apply(Event::ShortcutPressed, "watch", set, 0);
    // Drawing the box uses up the armed state and starts following, with the count of changes
    // still at 0.
    s.apply(Event::SubtitleBoxDrawn, "", set, 0);
    EXPECT_TRUE(s.following);
    EXPECT_FALSE(s.videoArmed);
    EXPECT_EQ(s.subtitleChanges, 0);
    s.apply(Event::SubtitleAdvanced, "", set, 0);
    s.apply(Event::SubtitleAdvanced, "", set, 0);
    EXPECT_EQ(s.subtitleChanges, 2);

    // Without subtitles the index stays, and the changes still count while following.
    const MockSet none;
    s.apply(Event::SubtitleAdvanced, "", none, 0);
    // The two steps before went from 1 to 2 and back to 0. An empty set has nothing to step
    // through or to wrap by, so the index must be left alone.
    EXPECT_EQ(s.subtitleIndex, 0);
    EXPECT_EQ(s.subtitleChanges, 3);
}

TEST(TourPretendScreen, DesktopEvents) {
    const MockSet& set = shipped();
    PretendScreen s = PretendScreen::fromScene("desktop", false);
    s.apply(Event::TrayIconClicked, "", set, 0);
    EXPECT_TRUE(s.trayMenuOpen);
    // Opening the settings also closes the tray menu it was reached from.
    s.apply(Event::SettingsOpened, "", set, 0);
    EXPECT_TRUE(s.settingsOpen);
    EXPECT_FALSE(s.trayMenuOpen);

    // The typed text is kept as it is, and the results are worked out anew for each event.
    s.apply(Event::SearchTyped, "よむ", set, 0);
    EXPECT_EQ(s.searchText, "よむ");
    EXPECT_EQ(s.searchResults, (std::vector<std::string>{"yomu"}));
    s.apply(Event::SearchTyped, " よむ", set, 0);
    EXPECT_EQ(s.searchText, " よむ");
    // The leading space is not trimmed, so nothing matches, and the earlier "yomu" must not stay
    // in the list.
    EXPECT_TRUE(s.searchResults.empty());

    s.apply(Event::SettingsThemeSwitched, "", set, 0);
    EXPECT_TRUE(s.dark);
    s.apply(Event::SettingsThemeSwitched, "", set, 0);
    EXPECT_FALSE(s.dark);
    EXPECT_EQ(s.kind, PretendScreen::Desktop) << "events never change the scene";

    // An event value outside the list changes nothing.
    const PretendScreen before = s;
    // The detail is a word the set knows; if the value were handled like a word event, a card
    // would open and show it.
    s.apply(static_cast<Event>(16), "nihon", set, 0);
    EXPECT_EQ(s.cardWord, before.cardWord);
    EXPECT_EQ(s.trayMenuOpen, before.trayMenuOpen);
    EXPECT_EQ(s.searchText, before.searchText);
}

// The pretend dictionary finds a word the way a learner would look for it: its romaji, its
// reading, its written or inflected form, or a meaning in either language.
TEST(TourPretendScreen, TheSearchFindsAWordByWhatALearnerTypes) {
    const MockSet& set = shipped();
    const struct {
        const char* typed;
        std::vector<std::string> found;
    } cases[] = {
        {"taberu", {"taberu"}},     {"Taberu", {"taberu"}},   {"たべる", {"taberu"}},  {"食べる", {"taberu"}},
        {"yomu", {"yomu"}},         {"読む", {"yomu"}},       {"読みました", {"yomu"}}, {"read", {"yomu"}},
        {"eat", {"taberu"}},        {"to eat", {"taberu"}},   {"umbrella", {"kasa"}}, {"книга", {"hon"}},
        {"кушать", {"taberu"}},     {"tabe", {}},             {"e", {}},              {"", {}},
        {" よむ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(searchMock(set, c.typed), c.found) << c.typed;
}

// With mac set, Ctrl becomes Super and Win becomes Ctrl, so "Ctrl+Alt+X" gives Super and Alt. A
// text with both, "Ctrl+Win+Shift+7", gives the same chord on either system because the two only
// swap places. Names are read without regard to case or to spaces round the plus.
TEST(TourPretendScreen, ShortcutChords) {
    struct Case {
        const char* text;
        bool mac;
        // The key and its modifiers joined into one value. 0 means no chord: the text has no key,
        // as in "Ctrl+Alt", or an unknown one, as in "Ctrl+F25".
        int chord;
    } cases[] = {
        {"Ctrl+Alt+X", false, ImGuiKey_X | ImGuiMod_Ctrl | ImGuiMod_Alt},
        {"Ctrl+Alt+X", true, ImGuiKey_X | ImGuiMod_Super | ImGuiMod_Alt},
        {"Ctrl+Alt+W", false, ImGuiKey_W | ImGuiMod_Ctrl | ImGuiMod_Alt},
        {"Win+F13", true, ImGuiKey_F13 | ImGuiMod_Ctrl},
        {"Win+F13", false, ImGuiKey_F13 | ImGuiMod_Super},
        {"Ctrl+Win+Shift+7", true, ImGuiKey_7 | ImGuiMod_Ctrl | ImGuiMod_Super | ImGuiMod_Shift},
        {"Ctrl+Win+Shift+7", false, ImGuiKey_7 | ImGuiMod_Ctrl | ImGuiMod_Super | ImGuiMod_Shift},
        {"Alt+F24", false, ImGuiKey_F24 | ImGuiMod_Alt},
        {"shift + f1", false, ImGuiKey_F1 | ImGuiMod_Shift},
        {"Ctrl+F25", false, 0},
        {"Ctrl+Alt+A", false, ImGuiKey_A | ImGuiMod_Ctrl | ImGuiMod_Alt},
        {"Ctrl+Alt+Z", false, ImGuiKey_Z | ImGuiMod_Ctrl | ImGuiMod_Alt},
        {"Ctrl+Alt+0", false, ImGuiKey_0 | ImGuiMod_Ctrl | ImGuiMod_Alt},
        {"Ctrl+Alt", false, 0},
        {"", false, 0},
        {"nonsense", true, 0},
    };
    for (const Case& c : cases) {
        // The message names the system, because the same text appears in rows for both.
        EXPECT_EQ(chordOf(c.text, c.mac), c.chord) << c.text << (c.mac ? " (macOS)" : "");
    }
}

} // namespace
