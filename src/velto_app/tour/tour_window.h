#pragma once
// The guided tour's window as the shell and the settings screen see it. At most one tour
// session is open at a time; while it is, the tour owns the program's main window in screen
// mode 13 and the shell calls draw() once per pass. UI thread only.
#include <map>
#include <optional>
#include <string>

#include "velto_app/tour/tour_model.h"

namespace Tour::Window {

// Screen pixels.
struct ScreenPoint {
    float x = 0;
    float y = 0;
};

struct ScreenRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// A copy of what an open session shows; all defaults without one.
struct Snapshot {
    bool open = false;
    std::string stepId;
    int stepIndex = -1;
    int stepCount = 0;
    bool demoPlaying = false;
    bool canvasShown = false;
    std::optional<double> openedMs;
    bool pageArmed = false;
    bool boxesShown = false;
    bool cardOpen = false;
    ScreenRect firstTextRect;
    ScreenPoint firstWordCentre;
    std::map<std::string, ScreenPoint> targets;   // centres of the named places of the last scene
    int cardPage = 0;
    bool startOverOffered = false;
};

// Whether the desktop shows the program's tray icon (start-up tells; true until told): without
// one the last chapter teaches the menu's own window.
void setTrayShown(bool shown);
// Opens a new session at a chapter (a stored step of an unfinished chapter is resumed).
void start(ChapterId chapter);
// The first unfinished chapter, else the first not started one, else Reading.
void startWhereLeft();
// Once per run: opens the tour for a newcomer who has not done it.
void maybeAutoStart();
bool open();
// The next frame raises and focuses the window.
void bringForward();
// Ends the session; the current step is recorded as left, with the reason as its detail.
void leave(const std::string& reason);
// A global hotkey pressed while the tour is open (1 capture, 5 Watch).
void onShortcut(int hotkeyId);
Snapshot snapshot();
// One frame of the tour window, while the screen mode is 13.
void draw();

} // namespace Tour::Window
