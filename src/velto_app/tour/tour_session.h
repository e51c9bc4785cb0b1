#pragma once
// The one tour session behind the tour window: the model with its chapter states and pending
// step records, the pretend screen the learner looks at, what its drawing keeps between frames,
// the demo being played and the window's own clocks and flags. The window's drawing and the
// entry points of tour_window.h share it through these functions. UI thread only.
//
// The session is shared: whoever works on it holds a reference of its own, so an action that
// ends the tour (the chapter done, Leave, the close button) takes it out of the window at once
// while the caller's copy, and the step it looks at, stay valid until the caller lets go.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "velto_app/tour/tour_demo.h"
#include "velto_app/tour/tour_model.h"
#include "velto_app/tour/tour_pretend_screen.h"
#include "velto_app/tour/tour_screen.h"

namespace Tour::Window {

struct Session {
    std::unique_ptr<Model> model;
    PretendScreen screen;
    ScreenDrawState drawState;
    SceneGeometry geometry;
    Canvas canvas;
    std::string stepId;                // the step last shown
    int shownStep = -1;
    std::optional<Timeline> demo;
    bool demoPending = false;          // the shown step's demo waits for its scene to be drawn
    bool demoOver = true;              // none plays: none, finished or interrupted
    float demoStartedAt = 0;           // ImGui clock
    std::uint64_t demoEmitted = 0;     // event texts of the demo applied so far
    std::chrono::steady_clock::time_point openedAt;
    std::optional<double> openedMs;
    bool openLogged = false;
    bool canvasShown = false;
    int lastWidth = 0;
    int lastHeight = 0;
    bool placePending = true;
    bool raisePending = false;
    float subtitleChangedAt = 0;       // ImGui clock
    bool startOverOffered = false;
    std::optional<ChapterId> chapterAfter;   // "Next chapter" was chosen at the chapter's end
    bool trayShown = true;                   // the desktop shows the program's tray icon
};

// The open session (null when none). Hold the returned pointer while working on it.
std::shared_ptr<Session> openSession();

std::map<ChapterId, ChapterState> loadStates();
// Writes the changed states and saves the settings once when any changed.
void saveStates(const std::map<ChapterId, ChapterState>& states);
// Appends the model's pending records to the record file and saves the chapter states.
void flushRecords();
// Writes what is pending, takes the session out of the window and gives the screen back.
void closeTour();
// The one road of every learner action: the pretend screen first, the model second.
void learnerDid(Event event, const std::string& detail);
// The learner's stored shortcut for a settings key, and the same as the desktop writes it.
std::string settingShortcut(const std::string& settingKey);
std::string shownKey(const std::string& settingKey);
// Shows the model's current step on a fresh pretend screen.
void showStep();
// Builds the shown step's demo once its scene was drawn, and plays it on.
void playDemo();
// After an accepted action, Next, Skip or a subtitle change: writes the records and shows the
// next step, or closes the tour when the chapter is done.
void afterStepEnded();

// Seconds on the ImGui clock (0 without a context), and the system clock for records.
float uiNow();
TimePoint systemNow();

} // namespace Tour::Window
