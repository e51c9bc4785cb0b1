#pragma once
// The pretend desktop drawn on a 1280 x 800 canvas scaled into the tour window: the page, the
// video or the desktop with its tray, search and settings, over which the program's real word
// boxes, reading strip and word card are drawn from the mock set. Reports what the learner did
// on it as acts, and records where it put texts, words and named targets for the demos.
// UI thread, inside an ImGui window whose draw list covers the canvas.
#include <string>
#include <vector>

#include <imgui.h>

#include "velto_app/card/card_view.h"
#include "velto_app/tour/tour_demo.h"
#include "velto_app/tour/tour_model.h"
#include "velto_app/tour/tour_pretend_screen.h"
#include "velto_app/word_boxes/word_popups.h"

namespace Tour {

inline constexpr float kCanvasWidth = 1280;
inline constexpr float kCanvasHeight = 800;

// Canvas point p is drawn at origin + p * scale (screen pixels).
struct Canvas {
    ImVec2 origin{0, 0};
    float scale = 1.0f;
};

struct LearnerAct {
    Event event = Event::ShortcutPressed;
    std::string detail;
};

// What the drawing keeps across frames; the session resets it with each new scene.
struct ScreenDrawState {
    bool dragging = false;
    CanvasPoint dragStart;
    bool demoDragging = false;
    CanvasPoint demoDragStart;
    VeltoUI::Popups::SetState boxes;
    float boxesScale = 0;   // the canvas scale the word boxes' text was laid out for
    VeltoUI::Card::State card;
    std::string searchText;
    bool stripEnabled = true;
};

// One frame of the pretend screen; the acts in the order they happened. Draws nothing and
// reports nothing without a mock set.
std::vector<LearnerAct> drawScreen(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
                                   SceneGeometry& geometry, ScreenDrawState& state);

// The desktop's parts; each appends its acts.
void drawTrayArea(const PretendScreen& screen, const Canvas& canvas, TrayPlace place, SceneGeometry& geometry,
                  std::vector<LearnerAct>& acts);
// The program's menu as its own window, on a desktop without a tray.
void drawMenuWindow(const PretendScreen& screen, const Canvas& canvas, SceneGeometry& geometry,
                    std::vector<LearnerAct>& acts);
void drawSearch(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
                SceneGeometry& geometry, ScreenDrawState& state, std::vector<LearnerAct>& acts);
void drawSettings(const PretendScreen& screen, const Canvas& canvas, const ScreenContext& context,
                  SceneGeometry& geometry, ScreenDrawState& state, std::vector<LearnerAct>& acts);

} // namespace Tour
