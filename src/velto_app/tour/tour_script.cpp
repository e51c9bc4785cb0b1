/*
 * Builds the tour's script as plain data: chapters holding ordered steps, each naming a scene, a
 * caption key and, where the learner must act, the event that answers it. Two small builders make
 * the steps, one for awaited actions and one for Next, and the chapter functions list them in
 * teaching order. A separate table pairs hotkey setting names with the key combinations to show.
 * Apart from that constant table nothing is kept between calls.
 */
#include "velto_app/tour/tour_script.h"

namespace Tour {
namespace {

// Caption keys derive from step ids, so renaming a step also changes the text key it needs:
// "card.pitch" gives "tour.card.pitch.caption".
std::string captionOf(const std::string& id) { return "tour." + id + ".caption"; }

// A step that waits for a learner action; its demo, when it has one, bears the step's id.
Step act(std::string id, std::string captionKey, Event event, std::string detail,
         std::string demoId, std::string scene) {
    Step s;
    s.id = std::move(id);
    s.captionKey = std::move(captionKey);
    s.event = event;
    // nextStep never sets this flag or an event, which is what sets the two kinds of step apart.
    s.awaitsEvent = true;
    s.detail = std::move(detail);
    s.demoId = std::move(demoId);
    s.scene = std::move(scene);
    return s;
}

// Uses the one id for step, caption and demo; passing false for demo leaves demoId empty.
Step awaits(const std::string& id, Event event, std::string detail, std::string scene, bool demo = true) {
    return act(id, captionOf(id), event, std::move(detail), demo ? id : std::string(), std::move(scene));
}

// A step that waits for Next.
Step nextStep(const std::string& id, std::string scene) {
    Step s;
    s.id = id;
    s.captionKey = captionOf(id);
    s.scene = std::move(scene);
    return s;
}

// Scenes follow the learner's progress: the shortcut is awaited on "page", the drawing on
// "page.armed", the pointing on "page.popups".
Chapter reading() {
    return {ChapterId::Reading, "tour.chapter.reading",
            {nextStep("reading.welcome", "page"),
             awaits("reading.shortcut", Event::ShortcutPressed, "capture", "page"),
             awaits("reading.draw", Event::BoxOverText, "", "page.armed"),
             awaits("reading.words", Event::WordPointed, "", "page.popups"),
             nextStep("reading.card", "page.card:nihon"),
             nextStep("reading.done", "page")}};
}

// Only the strokes step uses the ".kanji" scene, following the step that opens that page; the
// examples step goes back to the plain card scene.
Chapter card() {
    return {ChapterId::Card, "tour.chapter.card",
            {nextStep("card.meanings", "page.card:nihon"),
             awaits("card.pitch", Event::PitchPointed, "", "page.card:nihon"),
             awaits("card.kanji", Event::KanjiPageOpened, "", "page.card:nihon"),
             awaits("card.strokes", Event::StrokesPointed, "", "page.card:nihon.kanji"),
             awaits("card.examples", Event::ExamplesOpened, "", "page.card:nihon"),
             awaits("card.hear", Event::HearItClicked, "", "page.card:nihon"),
             nextStep("card.size", "page.card:nihon")}};
}

// The "watch.follows" step waits for SubtitleAdvanced with detail "2" and is the only awaited step
// without a demo.
Chapter watch() {
    return {ChapterId::Watch, "tour.chapter.watch",
            {awaits("watch.shortcut", Event::ShortcutPressed, "watch", "video"),
             awaits("watch.box", Event::SubtitleBoxDrawn, "", "video.armed"),
             awaits("watch.follows", Event::SubtitleAdvanced, "2", "video.following", false),
             awaits("watch.point", Event::WordPointed, "", "video.following"),
             nextStep("watch.done", "video.following")}};
}

// With a tray the learner finds the program's menu at its icon; without one the menu is a
// window of its own, shown at start.
Chapter everything(bool trayShown) {
    // Without a tray there is no icon to click, so the opening step waits for Next instead; the
    // remaining steps are the same either way.
    Step first = trayShown ? awaits("everything.tray", Event::TrayIconClicked, "", "desktop")
                           : nextStep("everything.window", "desktop.menu");
    return {ChapterId::Everything, "tour.chapter.everything",
            {std::move(first),
             awaits("everything.search", Event::SearchTyped, "found", "desktop.search"),
             awaits("everything.settings", Event::SettingsOpened, "", "desktop.menu"),
             awaits("everything.theme", Event::SettingsThemeSwitched, "", "desktop.settings"),
             nextStep("everything.shortcuts", "desktop.settings")}};
}

} // namespace

std::vector<Chapter> pretendScript(bool trayShown) { return {reading(), card(), watch(), everything(trayShown)}; }

// The views point at string literals and the vector is static, so the returned reference stays
// valid between calls.
const std::vector<std::pair<std::string_view, std::string_view>>& knownKeys() {
    static const std::vector<std::pair<std::string_view, std::string_view>> keys{
        {"hotkeys.capture", "Ctrl+Alt+X"},
        {"hotkeys.dictionary", "Ctrl+Alt+S"},
        {"hotkeys.grammar", "Ctrl+Alt+G"},
        {"hotkeys.watch", "Ctrl+Alt+W"},
    };
    return keys;
}

} // namespace Tour
