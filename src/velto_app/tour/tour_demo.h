#pragma once
// Pointer demos: a pretend mouse pointer that glides, clicks, drags and shows shortcuts on
// the pretend screen, emitting the learner events its actions stand for. A demo is data
// (keyframes) evaluated at a time; the targets come from the last drawn scene's geometry.
#include "velto_app/tour/tour_model.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tour {

// Canvas units: the pretend screen is 1280 x 800, origin top left, y downwards.
struct CanvasPoint {
    float x = 0;
    float y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

struct CanvasRect {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    bool operator==(const CanvasRect&) const = default;
};

struct SceneWord {
    std::string wordId;
    CanvasRect rect;
};

// What the last drawn scene recorded for the demos to aim at.
struct SceneGeometry {
    bool drawn = false;
    std::vector<CanvasRect> textRects;
    std::vector<SceneWord> words;
    std::map<std::string, CanvasRect> named;
    CanvasPoint pointerStart{640, 736};
};

enum class Easing : int { Linear = 0, Smooth = 1 };

struct Keyframe {
    enum class Kind : int { Move = 0, Press = 1, Release = 2, Drag = 3, Chord = 4, Emit = 5, Wait = 6 };
    Kind kind = Kind::Wait;
    CanvasPoint from;
    CanvasPoint to;
    float seconds = 0;
    Easing easing = Easing::Smooth;
    std::string chord;   // settings key of the shortcut shown
    std::string event;   // demo event text

    static Keyframe move(CanvasPoint to, float seconds, Easing easing);
    static Keyframe press();
    static Keyframe release();
    static Keyframe drag(CanvasPoint from, CanvasPoint to, float seconds);
    static Keyframe chordFor(std::string key, float seconds);   // named apart from the field
    static Keyframe emit(std::string text);
    static Keyframe wait(float seconds);
};

struct Frame {
    CanvasPoint pointer;
    bool pressed = false;
    std::string chord;
    std::vector<std::string> events;   // every text emitted up to the frame's time
    bool done = false;
};

struct Timeline {
    std::vector<Keyframe> keyframes;
    CanvasPoint start;

    Timeline() = default;
    Timeline(std::vector<Keyframe> keyframes, CanvasPoint start);
    float length() const;
    Frame at(float t) const;
};

// The demo of a step (its id is the step's id), aimed at the recorded geometry.
Timeline demoFor(std::string_view demoId, const SceneGeometry& geometry);
// "name" or "name:detail".
std::string demoEvent(std::string_view name, std::string_view detail);

struct DemoEvent {
    Event event = Event::ShortcutPressed;
    std::string detail;
};
// A demo event text split at its first ":"; nothing for an empty text or an unknown name.
std::optional<DemoEvent> readDemoEvent(std::string_view text);

} // namespace Tour
