/*
 * Runs one tour from opening to closing, with its progress kept in the settings. Starting a
 * chapter builds a model from the script and the stored states, shows its current step on a
 * pretend screen and switches the program to the tour's mode. From then on learner actions and
 * demo events change that screen, but only learner actions are offered to the model as events;
 * when it accepts one, the pending records are written and the next step is shown or the tour
 * closes. The functions meet in one shared session pointer, which each copies before working on
 * it.
 */
#include "velto_app/tour/tour_session.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/app/window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/tour/tour_mock.h"
#include "velto_app/tour/tour_record.h"
#include "velto_app/tour/tour_script.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"

namespace Tour::Window {
namespace {

std::shared_ptr<Session> g_session;
bool g_trayShown = true;

// Both the order in which startWhereLeft looks for a chapter and the full set whose states
// loadStates reads; a chapter left out here would be neither loaded nor resumed.
constexpr ChapterId kChapterOrder[] = {ChapterId::Reading, ChapterId::Card, ChapterId::Watch, ChapterId::Everything};

std::string settingKeyOf(ChapterId id) { return std::string("tour.") + chapterKey(id); }

// Appends the records' lines to the record file; each line is logged whether or not the
// file took it.
void writeRecords(const std::vector<StepRecord>& records) {
    const std::string path = recordFilePath();
    std::error_code ec;
    // The error code keeps a failed directory creation from throwing; the open below then fails
    // and the records are still logged.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    bool good = file != nullptr;
    for (const StepRecord& r : records) {
        const std::string line = formatRecord(r);
        // Once a write falls short, good stays false: later records go only to the log, so the
        // file gets no further lines after a broken one.
        if (good) good = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
        BT_INFO("Tour: {}\n", line);
    }
    if (file) std::fclose(file);
}

const std::string& sceneOf(const Session& s) {
    // Static because the function returns a reference, which must outlive the call when there is
    // no current step.
    static const std::string kPage = "page";
    const Step* step = s.model ? s.model->current() : nullptr;
    return step ? step->scene : kPage;
}

} // namespace

std::shared_ptr<Session> openSession() { return g_session; }

float uiNow() { return ImGui::GetCurrentContext() ? static_cast<float>(ImGui::GetTime()) : 0.0f; }

// The cast fixes the unit at nanoseconds, since the system clock's own tick differs between
// standard libraries.
TimePoint systemNow() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::map<ChapterId, ChapterState> loadStates() {
    auto& settings = Settings::SettingsManager::get();
    std::map<ChapterId, ChapterState> states;
    for (ChapterId id : kChapterOrder) states[id] = stateFromString(settings.getString(settingKeyOf(id), "not_started"));
    return states;
}

void saveStates(const std::map<ChapterId, ChapterState>& states) {
    auto& settings = Settings::SettingsManager::get();
    bool changed = false;
    for (const auto& [id, state] : states) {
        const std::string key = settingKeyOf(id);
        const std::string text = stateToString(state);
        // A key never stored reads as empty here, not as the "not_started" that loadStates
        // assumes, so a chapter's state is written out the first time even if it has not moved.
        if (settings.getString(key, "") != text) {
            settings.setString(key, text);
            changed = true;
        }
    }
    if (changed) settings.save();
}

void flushRecords() {
    const auto s = g_session;
    if (!s || !s->model) return;
    const std::vector<StepRecord> records = s->model->takeRecords();
    // Without records the states are not saved either; callers that change states without ending a
    // step call saveStates themselves.
    if (records.empty()) return;
    writeRecords(records);
    saveStates(s->model->states);
}

void closeTour() {
    // Must come before the reset, because flushRecords finds the model through g_session.
    flushRecords();
    g_session.reset();
    if (overlayWindow != nullptr) keepSizeLimits(overlayWindow, GLFW_DONT_CARE, GLFW_DONT_CARE);
    int tour = 13;
    // Swaps 13 for 0 only if the tour's mode is still set; a mode that something else has put
    // there meanwhile is left alone.
    veltoCurrentMode.compare_exchange_strong(tour, 0);
}

void afterStepEnded() {
    const auto s = g_session;
    if (!s) return;
    flushRecords();
    if (g_session != s) return;
    if (!s->model->active) {
        closeTour();
    } else if (s->model->stepIndex() != s->shownStep) {
        // Reached only when the index moved: an accepted action that stays on the same step keeps
        // the learner's screen as it is.
        showStep();
    }
}

void learnerDid(Event event, const std::string& detail) {
    const auto s = g_session;
    if (!s || !s->model) return;
    const MockSet* mock = mockSet();
    // Also true while a demo is still waiting for its scene, so an early action cancels it before
    // it starts.
    if (!s->demoOver) {
        // The action counts on the step's own starting scene, not on the half-played demo.
        s->model->demoInterrupted();
        s->demoPending = false;
        s->demoOver = true;
        s->demo.reset();
        s->screen = PretendScreen::fromScene(sceneOf(*s), s->screen.dark);
    }
    if (mock) s->screen.apply(event, detail, *mock, uiNow());
    // Read after apply, so the results are those of the text just typed. A search with hits
    // reaches the model as "found", one without hits as the typed text itself.
    const std::string told = event == Event::SearchTyped && !s->screen.searchResults.empty() ? std::string("found") : detail;
    if (s->model->event(event, told, systemNow())) afterStepEnded();
}

std::string settingShortcut(const std::string& settingKey) {
    auto& settings = Settings::SettingsManager::get();
    for (const auto& [key, chord] : knownKeys())
        if (key == settingKey) return settings.getString(settingKey, std::string(chord));
    return settings.getString(settingKey, "");
}

std::string shownKey(const std::string& settingKey) {
    const std::string text = settingShortcut(settingKey);
    return text.empty() ? std::string() : shownShortcut(text);
}

void showStep() {
    const auto s = g_session;
    if (!s || !s->model) return;
    const Step* step = s->model->current();
    if (!step) return;
    // The step id is empty only before a session's first step. That step takes the program's
    // theme; later ones keep whatever the pretend screen was switched to.
    const bool hadStep = !s->stepId.empty();
    s->stepId = step->id;
    s->shownStep = s->model->stepIndex();
    const std::optional<std::string> keptWord = s->screen.cardWord;
    const std::int32_t keptSubtitle = s->screen.subtitleIndex;
    const bool dark = hadStep ? s->screen.dark : veltoThemeMode() == VeltoThemeMode::Dark;
    PretendScreen screen = PretendScreen::fromScene(step->scene, dark);
    // The learner's word carries over only into a scene that opens with a card itself; it never
    // opens a card on a scene without one.
    if (keptWord && screen.cardWord) screen.cardWord = keptWord;
    screen.subtitleIndex = keptSubtitle;
    s->screen = std::move(screen);
    s->drawState = ScreenDrawState{};
    // Cleared so that playDemo waits for this scene's own rectangles and does not aim the pointer
    // at the previous step's.
    s->geometry = SceneGeometry{};
    s->demo.reset();
    s->demoEmitted = 0;
    s->demoPending = !step->demoId.empty();
    // A step without a demo counts as over at once, so the first action on it does not rebuild the
    // screen.
    s->demoOver = !s->demoPending;
    BT_DEBUG("Tour: showing step {}\n", step->id);
}

void playDemo() {
    const auto s = g_session;
    if (!s || !s->model) return;
    const float now = uiNow();
    if (s->demoPending && s->geometry.drawn) {
        const Step* step = s->model->current();
        s->demo = demoFor(step ? std::string_view(step->demoId) : std::string_view(), s->geometry);
        s->demoPending = false;
        s->demoEmitted = 0;
        s->demoStartedAt = now;
    }
    if (!s->demo || s->demoOver) return;
    const Frame frame = s->demo->at(now - s->demoStartedAt);
    const MockSet* mock = mockSet();
    // The frame lists all events up to now, not just new ones. With demoEmitted at 1 and three
    // events listed, the second and third are applied and the count becomes 3, so a slow frame
    // neither loses nor repeats any.
    for (std::size_t i = s->demoEmitted; i < frame.events.size(); ++i) {
        const auto e = readDemoEvent(frame.events[i]);
        if (e && mock) s->screen.apply(e->event, e->detail, *mock, now);
        ++s->demoEmitted;
    }
    if (frame.done) {
        BT_DEBUG("Tour: demo of {} over\n", s->stepId);
        s->model->demoWatched();
        s->demoOver = true;
        // Puts back the starting scene, so the learner does the step from the beginning and not
        // from where the demo ended.
        s->screen = PretendScreen::fromScene(sceneOf(*s), s->screen.dark);
        s->drawState = ScreenDrawState{};
    }
}

// Entry points.

void start(ChapterId chapter) {
    VELTO_TIMED_SCOPE();
    if (mockSet() == nullptr) {
        BT_ERROR("Tour: cannot start without its mock set\n");
        return;
    }
    // A session that is replaced writes what it has pending; its current step is not left.
    if (g_session) flushRecords();
    const auto s = std::make_shared<Session>();
    g_session = s;
    s->openedAt = std::chrono::steady_clock::now();
    s->trayShown = g_trayShown;
    s->model = std::make_unique<Model>(pretendScript(s->trayShown), loadStates());
    s->model->start(chapter, systemNow());
    if (!s->model->active) {
        g_session.reset();
        return;
    }
    // Offered only when the chapter resumes partway: index 2 offers it, index 0 has nothing to go
    // back over.
    s->startOverOffered = s->model->stepIndex() > 0;
    showStep();
    saveStates(s->model->states);
    BT_INFO("Tour: {} chapter, step {}\n", chapterKey(chapter), s->model->stepIndex());
    veltoCurrentMode = 13;
}

void setTrayShown(bool shown) { g_trayShown = shown; }

void startWhereLeft() {
    const auto states = loadStates();
    auto kindOf = [&](ChapterId id) {
        const auto it = states.find(id);
        return it == states.end() ? ChapterState::NotStarted : it->second.kind;
    };
    // A chapter in progress wins over an earlier one not started: with Reading untouched and Watch
    // in progress, Watch opens. When neither search finds one, Reading opens again.
    for (ChapterId id : kChapterOrder)
        if (kindOf(id) == ChapterState::InProgress) return start(id);
    for (ChapterId id : kChapterOrder)
        if (kindOf(id) == ChapterState::NotStarted) return start(id);
    start(ChapterId::Reading);
}

void maybeAutoStart() {
    static bool asked = false;
    if (asked) return;
    // Set before the checks, so the question is settled once per run even when the answer is no.
    asked = true;
    const bool tourDone = Settings::SettingsManager::get().getBool("app.tour_done", false);
    if (!shouldAutoStart(loadStates(), tourDone)) return;
    BT_INFO("Tour: opening by itself for a newcomer\n");
    start(ChapterId::Reading);
}

bool open() { return g_session != nullptr; }

void bringForward() {
    // Only a flag; the window's next draw restores, shows and focuses it.
    if (const auto s = g_session) s->raisePending = true;
}

void leave(const std::string& reason) {
    const auto s = g_session;
    if (!s) return;
    if (s->model && s->model->current()) {
        s->model->leave(systemNow());
        if (!reason.empty()) {
            // The records are taken out here to put the reason in their detail. With an empty
            // reason they stay in the model, and closeTour writes them unchanged.
            std::vector<StepRecord> records = s->model->takeRecords();
            for (StepRecord& r : records) r.detail = reason;
            if (!records.empty()) writeRecords(records);
        }
    }
    // The chapter stays in progress at the step left, so that it resumes there.
    if (s->model) saveStates(s->model->states);
    closeTour();
}

void onShortcut(int hotkeyId) {
    const auto s = g_session;
    if (!s) return;
    const std::string which = hotkeyId == kHotkeyCapture ? "capture" : hotkeyId == kHotkeyWatch ? "watch" : "";
    if (which.empty()) return;
    const Step* step = s->model ? s->model->current() : nullptr;
    // Worked out before learnerDid, which may move on to another step or end the tour. An empty
    // detail on the step accepts either shortcut.
    const bool taken = step != nullptr && step->awaitsEvent && step->event == Event::ShortcutPressed &&
                       (step->detail.empty() || step->detail == which);
    learnerDid(Event::ShortcutPressed, which);
    // A shortcut the step does not take would otherwise do nothing and say nothing.
    if (!taken) {
        BT_INFO("Tour: the {} shortcut pressed on a step that does not take it\n", which);
        showCaptureOutcome(VeltoUI::Text::tr("tour.shortcut.not_here"), 6.0);
    }
}

Snapshot snapshot() {
    Snapshot out;
    const auto s = g_session;
    if (!s) return out;
    const Canvas& c = s->canvas;
    // Canvas units to screen position: with the origin at 100 and a scale of 0.5, a canvas x of 40
    // lands at 120.
    auto point = [&](float x, float y) { return ScreenPoint{c.origin.x + x * c.scale, c.origin.y + y * c.scale}; };
    auto centre = [&](const CanvasRect& r) { return point((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2); };
    out.open = true;
    out.stepId = s->stepId;
    out.stepIndex = s->model ? s->model->stepIndex() : -1;
    out.stepCount = s->model ? s->model->stepCount() : 0;
    out.demoPlaying = !s->demoOver;
    out.canvasShown = s->canvasShown;
    out.openedMs = s->openedMs;
    out.pageArmed = s->screen.pageArmed;
    out.boxesShown = s->screen.boxesShown;
    out.cardOpen = s->screen.cardWord.has_value();
    // Before the scene's first drawing there are no rectangles, so the text, word and target
    // places stay at their defaults.
    if (!s->geometry.textRects.empty()) {
        const CanvasRect& r = s->geometry.textRects.front();
        const ScreenPoint a = point(r.x0, r.y0), b = point(r.x1, r.y1);
        out.firstTextRect = {a.x, a.y, b.x, b.y};
    }
    if (!s->geometry.words.empty()) out.firstWordCentre = centre(s->geometry.words.front().rect);
    for (const auto& [name, rect] : s->geometry.named) out.targets[name] = centre(rect);
    out.cardPage = s->screen.cardPage;
    out.startOverOffered = s->startOverOffered;
    return out;
}

} // namespace Tour::Window
