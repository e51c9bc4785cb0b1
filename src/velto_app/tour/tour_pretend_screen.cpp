/*
 * Turns a scene name into the starting state of the pretend desktop, then changes that state one
 * event at a time. fromScene builds a fresh value and takes nothing from an earlier screen but the
 * theme its caller passes. apply then moves the flags that the drawing code reads, and some flags
 * gate others: a subtitle box counts only while the video is armed, and strokes only on the kanji
 * page. chordOf stands apart and turns shortcut text into an ImGui key chord.
 */
#include "velto_app/tour/tour_pretend_screen.h"

#include <imgui.h>

#include "velto_platform/common/keys.h"

namespace Tour {

namespace {

// The bare prefix passes as well as longer names: for "video" the test is 5 > 4, so the scene
// "video" is a video with nothing armed.
bool startsWithLonger(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() - 1 && name.substr(0, prefix.size()) == prefix;
}

// Digits, letters and function keys are mapped by their distance from the first of their run,
// which needs both enums to keep those runs unbroken: 'C' is 67, 67 - 65 = 2, hence ImGuiKey_A +
// 2. A key found nowhere gives ImGuiKey_None, which chordOf takes as no shortcut.
ImGuiKey imguiKeyOf(Velto::Platform::Key key) {
    using Velto::Platform::Key;
    const auto code = static_cast<int>(key);
    if (key == Key::Enter) return ImGuiKey_Enter;
    if (key == Key::Escape) return ImGuiKey_Escape;
    if (key == Key::Space) return ImGuiKey_Space;
    if (code >= '0' && code <= '9') return static_cast<ImGuiKey>(ImGuiKey_0 + (code - '0'));
    if (code >= 'A' && code <= 'Z') return static_cast<ImGuiKey>(ImGuiKey_A + (code - 'A'));
    if (code >= 256 && code <= 279) return static_cast<ImGuiKey>(ImGuiKey_F1 + (code - 256));
    switch (key) {
    case Key::Insert: return ImGuiKey_Insert;
    case Key::Delete: return ImGuiKey_Delete;
    case Key::Home: return ImGuiKey_Home;
    case Key::End: return ImGuiKey_End;
    case Key::PageUp: return ImGuiKey_PageUp;
    case Key::PageDown: return ImGuiKey_PageDown;
    case Key::Left: return ImGuiKey_LeftArrow;
    case Key::Right: return ImGuiKey_RightArrow;
    case Key::Up: return ImGuiKey_UpArrow;
    case Key::Down: return ImGuiKey_DownArrow;
    case Key::Tab: return ImGuiKey_Tab;
    case Key::Backspace: return ImGuiKey_Backspace;
    case Key::Pause: return ImGuiKey_Pause;
    case Key::PrintScreen: return ImGuiKey_PrintScreen;
    case Key::Grave: return ImGuiKey_GraveAccent;
    case Key::Minus: return ImGuiKey_Minus;
    case Key::Equals: return ImGuiKey_Equal;
    case Key::Comma: return ImGuiKey_Comma;
    case Key::Period: return ImGuiKey_Period;
    case Key::Slash: return ImGuiKey_Slash;
    case Key::Semicolon: return ImGuiKey_Semicolon;
    case Key::Apostrophe: return ImGuiKey_Apostrophe;
    case Key::LeftBracket: return ImGuiKey_LeftBracket;
    case Key::RightBracket: return ImGuiKey_RightBracket;
    case Key::Backslash: return ImGuiKey_Backslash;
    default: return ImGuiKey_None;
    }
}

} // namespace

PretendScreen PretendScreen::fromScene(std::string_view scene, bool dark) {
    PretendScreen screen;
    screen.dark = dark;
    if (startsWithLonger(scene, "video")) {
        screen.kind = Video;
        screen.videoArmed = scene == "video.armed";
        screen.following = scene == "video.following";
        return screen;
    }
    if (startsWithLonger(scene, "desktop")) {
        screen.kind = Desktop;
        screen.trayMenuOpen = scene == "desktop.menu";
        screen.searchOpen = scene == "desktop.search";
        screen.settingsOpen = scene == "desktop.settings";
        return screen;
    }
    // Any other scene name, even an unknown or empty one, ends up as the page.
    screen.kind = Page;
    constexpr std::string_view kCardPrefix = "page.card:";
    if (scene == "page.armed") {
        screen.pageArmed = true;
    } else if (scene == "page.popups") {
        screen.boxesShown = true;
    } else if (scene.size() > kCardPrefix.size() && scene.substr(0, kCardPrefix.size()) == kCardPrefix) {
        const std::string_view rest = scene.substr(kCardPrefix.size());
        screen.boxesShown = true;
        // The id ends at the first dot, so an id cannot hold a dot itself: "page.card:neko.kanji"
        // opens the word "neko" on page 1. A suffix other than kanji or examples gives page 0.
        const auto dot = rest.find('.');
        if (dot == std::string_view::npos) {
            screen.cardWord = std::string(rest);
        } else {
            screen.cardWord = std::string(rest.substr(0, dot));
            const std::string_view page = rest.substr(dot + 1);
            screen.cardPage = page == "kanji" ? 1 : page == "examples" ? 2 : 0;
        }
    }
    return screen;
}

void PretendScreen::apply(Event event, std::string_view detail, const MockSet& mockSet, float now) {
    // An Event cast from a number outside the enum is dropped before any field is touched.
    if (static_cast<int>(event) < 0 || static_cast<int>(event) > 15) return;
    switch (event) {
    case Event::ShortcutPressed:
        nothingFound = false;
        if (detail == "watch") {
            videoArmed = true;
        } else {
            // Arming the page takes away the old boxes and card, so the next capture starts on
            // bare text; arming the video leaves both alone.
            pageArmed = true;
            boxesShown = false;
            cardWord.reset();
        }
        break;
    case Event::BoxOverText:
        nothingFound = false;
        pageArmed = false;
        boxesShown = true;
        break;
    case Event::BoxMissedText:
        videoArmed = false;
        pageArmed = false;
        boxesShown = false;
        nothingFound = true;
        break;
    case Event::WordPointed:
    case Event::CardOpened:
        // An id the mock set does not know leaves the open card as it was. A known one starts
        // again on the word page with nothing pointed at, even when that card is already open.
        if (mockSet.word(detail) != nullptr) {
            cardWord = std::string(detail);
            cardPage = 0;
            pitchPointed = false;
            strokesPointed = false;
        }
        break;
    case Event::PitchPointed:
        pitchPointed = cardWord.has_value();
        break;
    case Event::StrokesPointed:
        strokesPointed = cardWord.has_value() && cardPage == 1;
        break;
    case Event::KanjiPageOpened:
        if (cardWord) cardPage = 1;
        break;
    case Event::ExamplesOpened:
        if (cardWord) cardPage = 2;
        break;
    case Event::HearItClicked:
        if (cardWord) speakingUntil = now + 1.5f;
        break;
    case Event::SubtitleBoxDrawn:
        if (videoArmed) {
            subtitleChanges = 0;
            videoArmed = false;
            following = true;
        }
        break;
    case Event::SubtitleAdvanced:
        if (!mockSet.subtitles.empty()) {
            const auto count = static_cast<std::int32_t>(mockSet.subtitles.size());
            // Wraps as 32-bit signed arithmetic would, without overflowing in C++.
            const auto next = static_cast<std::int64_t>(subtitleIndex) + 1;
            const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(next));
            // With 3 subtitles, index 2 gives 3 % 3 = 0. After a 32-bit wrap the result can be
            // negative, which the drawing code folds back into range.
            subtitleIndex = wrapped % count;
        }
        if (following) ++subtitleChanges;
        break;
    case Event::TrayIconClicked:
        trayMenuOpen = true;
        break;
    case Event::SearchTyped: {
        searchText = std::string(detail);
        searchResults = searchMock(mockSet, searchText);
        break;
    }
    case Event::SettingsOpened:
        settingsOpen = true;
        trayMenuOpen = false;
        break;
    case Event::SettingsThemeSwitched:
        dark = !dark;
        break;
    }
}

int chordOf(std::string_view text, bool macBehaviour) {
    const auto combo = Velto::Platform::parseCombo(text);
    if (!combo) return 0;
    const ImGuiKey key = imguiKeyOf(combo->key);
    if (key == ImGuiKey_None) return 0;
    int chord = key;
    const auto mods = combo->modifiers;
    if (mods & Velto::Platform::kModAlt) chord |= ImGuiMod_Alt;
    if (mods & Velto::Platform::kModShift) chord |= ImGuiMod_Shift;
    // ImGui itself exchanges Ctrl and Super when its macOS behaviour is on; exchanging them here
    // too keeps the setting tied to the key it names.
    if (mods & Velto::Platform::kModCtrl) chord |= macBehaviour ? ImGuiMod_Super : ImGuiMod_Ctrl;
    if (mods & Velto::Platform::kModWin) chord |= macBehaviour ? ImGuiMod_Ctrl : ImGuiMod_Super;
    return chord;
}

} // namespace Tour
