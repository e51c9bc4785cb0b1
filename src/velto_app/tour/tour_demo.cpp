/*
 * Turns a demo id and the rectangles recorded from the drawn scene into timed keyframes, and works
 * out what the pretend pointer does at a given moment. demoFor gets the list from keyframesFor and
 * wraps it in a Timeline. Timeline::at replays that list from its start on each call and keeps
 * nothing in between, so equal times give equal frames. The event texts a frame carries are turned
 * back into Event values by readDemoEvent, so both sides must spell the names alike.
 */
#include "velto_app/tour/tour_demo.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace Tour {
namespace {

CanvasPoint lerp(CanvasPoint a, CanvasPoint b, float e) { return {a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e}; }

CanvasPoint centre(const CanvasRect& r) { return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f}; }

std::optional<CanvasRect> target(const SceneGeometry& g, const std::string& name) {
    auto it = g.named.find(name);
    if (it == g.named.end()) return std::nullopt;
    return it->second;
}

// The box a demo draws around the scene's text.
CanvasRect aroundText(const SceneGeometry& g) {
    // front() below needs at least one rectangle, so a scene without text gets a fixed box of 420
    // by 196 canvas units.
    if (g.textRects.empty()) return {238, 222, 658, 418};
    CanvasRect box = g.textRects.front();
    for (const CanvasRect& r : g.textRects) {
        box.x0 = std::min(box.x0, r.x0);
        box.y0 = std::min(box.y0, r.y0);
        box.x1 = std::max(box.x1, r.x1);
        box.y1 = std::max(box.y1, r.y1);
    }
    return {box.x0 - 18, box.y0 - 18, box.x1 + 18, box.y1 + 18};
}

// Glides to the middle of the rectangle, clicks if asked, then emits the text: 2.0 seconds in
// without a click, 2.15 with one, since the press is held for 0.15. A target the scene did not
// record gives a one-second wait and no event.
std::vector<Keyframe> tap(const std::optional<CanvasRect>& rect, std::string text, bool click) {
    if (!rect) return {Keyframe::wait(1.0f)};
    std::vector<Keyframe> out{Keyframe::move(centre(*rect), 1.6f, Easing::Smooth), Keyframe::wait(0.4f)};
    if (click) {
        out.push_back(Keyframe::press());
        out.push_back(Keyframe::wait(0.15f));
        out.push_back(Keyframe::release());
    }
    out.push_back(Keyframe::emit(std::move(text)));
    out.push_back(Keyframe::wait(2.6f));
    return out;
}

// `key` names the shortcut to show, `detail` goes into the event. The chord is visible from 0.6 to
// 2.0 seconds and the event follows as it ends.
std::vector<Keyframe> shortcut(const char* key, const char* detail) {
    return {Keyframe::wait(0.6f), Keyframe::chordFor(key, 1.4f), Keyframe::emit(demoEvent("ShortcutPressed", detail)),
            Keyframe::wait(1.6f)};
}

// The drag holds and lets go of the button by itself, so no press or release is listed. The move
// ends where the drag begins; otherwise the pointer would jump, because a drag starts from its own
// point. The event comes at 3.2 seconds, once the box is complete.
std::vector<Keyframe> boxAround(const SceneGeometry& g, const char* event, float rest) {
    const CanvasRect b = aroundText(g);
    const CanvasPoint topLeft{b.x0, b.y0};
    return {Keyframe::move(topLeft, 1.2f, Easing::Smooth), Keyframe::drag(topLeft, {b.x1, b.y1}, 2.0f),
            Keyframe::emit(event), Keyframe::wait(rest)};
}

std::vector<Keyframe> keyframesFor(std::string_view id, const SceneGeometry& g) {
    if (id == "reading.shortcut") return shortcut("hotkeys.capture", "capture");
    if (id == "reading.draw") return boxAround(g, "BoxOverText", 1.8f);
    if (id == "reading.words") {
        if (g.words.empty()) return {Keyframe::wait(1.0f)};
        const SceneWord& w = g.words.front();
        return {Keyframe::move(centre(w.rect), 1.6f, Easing::Smooth), Keyframe::wait(0.5f),
                Keyframe::emit(demoEvent("WordPointed", w.wordId)), Keyframe::wait(2.2f)};
    }
    if (id == "card.pitch") return tap(target(g, "pitch"), "PitchPointed", false);
    if (id == "card.kanji") return tap(target(g, "tab.kanji"), "KanjiPageOpened", true);
    if (id == "card.strokes") return tap(target(g, "strokes.0"), "StrokesPointed", false);
    if (id == "card.examples") return tap(target(g, "tab.examples"), "ExamplesOpened", true);
    if (id == "card.hear") return tap(target(g, "hear"), "HearItClicked", true);
    if (id == "watch.shortcut") return shortcut("hotkeys.watch", "watch");
    if (id == "watch.box") return boxAround(g, "SubtitleBoxDrawn", 2.0f);
    if (id == "watch.point") {
        const auto strip = target(g, "strip");
        if (!strip) return {Keyframe::wait(1.0f)};
        // Aims near the left end of the strip, a little above its middle: a strip from x 100 to
        // 900 gives x 196. This demo emits no event.
        const CanvasPoint p{strip->x0 + (strip->x1 - strip->x0) * 0.12f, strip->y0 + (strip->y1 - strip->y0) * 0.35f};
        return {Keyframe::move(p, 1.6f, Easing::Smooth), Keyframe::wait(2.2f)};
    }
    if (id == "everything.tray") return tap(target(g, "tray.icon"), "TrayIconClicked", true);
    if (id == "everything.search") return tap(target(g, "search.field"), demoEvent("SearchTyped", "yomu"), true);
    if (id == "everything.settings") return tap(target(g, "tray.settings"), "SettingsOpened", true);
    if (id == "everything.theme") return tap(target(g, "settings.theme"), "SettingsThemeSwitched", true);
    return {};
}

} // namespace

Keyframe Keyframe::move(CanvasPoint to, float seconds, Easing easing) {
    Keyframe k;
    k.kind = Kind::Move;
    k.to = to;
    k.seconds = seconds;
    k.easing = easing;
    return k;
}

Keyframe Keyframe::press() {
    Keyframe k;
    k.kind = Kind::Press;
    return k;
}

Keyframe Keyframe::release() {
    Keyframe k;
    k.kind = Kind::Release;
    return k;
}

Keyframe Keyframe::drag(CanvasPoint from, CanvasPoint to, float seconds) {
    Keyframe k;
    k.kind = Kind::Drag;
    k.from = from;
    k.to = to;
    k.seconds = seconds;
    return k;
}

Keyframe Keyframe::chordFor(std::string key, float seconds) {
    Keyframe k;
    k.kind = Kind::Chord;
    k.chord = std::move(key);
    k.seconds = seconds;
    return k;
}

Keyframe Keyframe::emit(std::string text) {
    Keyframe k;
    k.kind = Kind::Emit;
    k.event = std::move(text);
    return k;
}

Keyframe Keyframe::wait(float seconds) {
    Keyframe k;
    k.kind = Kind::Wait;
    k.seconds = seconds;
    return k;
}

// Negative durations become zero, so the running sum in at() never steps backwards and length() is
// not shortened by them.
Timeline::Timeline(std::vector<Keyframe> keyframesIn, CanvasPoint startIn)
    : keyframes(std::move(keyframesIn)), start(startIn) {
    for (Keyframe& k : keyframes) k.seconds = std::max(k.seconds, 0.0f);
}

float Timeline::length() const {
    float sum = 0;
    for (const Keyframe& k : keyframes) sum += k.seconds;
    return sum;
}

Frame Timeline::at(float t) const {
    Frame frame;
    frame.pointer = start;
    if (keyframes.empty()) {
        frame.done = true;
        return frame;
    }
    float sum = 0;
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        // The test is strict, so a keyframe starting exactly at t still runs: an emit placed at
        // 2.0 seconds already shows in the frame for t = 2.0. A negative t returns at once with
        // the start position.
        if (sum > t) return frame;
        const Keyframe& k = keyframes[i];
        const float d = k.seconds;
        // Keyframes of no length, such as press, release and emit, count as finished, which also
        // avoids dividing by zero.
        const float u = d > 0 ? (t - sum) / d : 1.0f;
        sum += d;
        const bool ended = t >= sum;
        const float c = std::clamp(u, 0.0f, 1.0f);
        switch (k.kind) {
        case Keyframe::Kind::Move:
            if (ended) {
                frame.pointer = k.to;
                break;
            }
            // A move starts from wherever the earlier keyframes left the pointer, not from k.from.
            // The smooth curve is slow at both ends: c = 0.25 gives 0.0625 * 2.5 = 0.15625, so a
            // glide from x 640 to 240 is then at 577.5.
            frame.pointer = lerp(frame.pointer, k.to, k.easing == Easing::Linear ? c : c * c * (3 - 2 * c));
            return frame;
        case Keyframe::Kind::Press: frame.pressed = true; break;
        case Keyframe::Kind::Release: frame.pressed = false; break;
        case Keyframe::Kind::Drag:
            if (ended) {
                frame.pressed = false;
                frame.pointer = k.to;
                break;
            }
            frame.pressed = true;
            frame.pointer = lerp(k.from, k.to, c);
            return frame;
        // A running chord is returned by the check after the switch; a finished one is cleared so
        // that it does not stay visible during later keyframes.
        case Keyframe::Kind::Chord: frame.chord = ended ? std::string() : k.chord; break;
        case Keyframe::Kind::Emit: frame.events.push_back(k.event); break;
        case Keyframe::Kind::Wait: break;
        }
        if (!ended) return frame;
    }
    frame.done = true;
    return frame;
}

// The rectangles are copied into the keyframes here, so a timeline keeps its old targets when the
// scene is drawn anew; aiming again takes a new call.
Timeline demoFor(std::string_view demoId, const SceneGeometry& geometry) {
    return Timeline(keyframesFor(demoId, geometry), geometry.pointerStart);
}

std::string demoEvent(std::string_view name, std::string_view detail) {
    std::string out(name);
    if (!detail.empty()) {
        out += ':';
        out += detail;
    }
    return out;
}

std::optional<DemoEvent> readDemoEvent(std::string_view text) {
    // An event text whose name has no row here is read as nothing, so a new event needs a row as
    // well as its emitter.
    static constexpr std::pair<std::string_view, Event> kNames[] = {
        {"ShortcutPressed", Event::ShortcutPressed},   {"BoxOverText", Event::BoxOverText},
        {"BoxMissedText", Event::BoxMissedText},       {"WordPointed", Event::WordPointed},
        {"CardOpened", Event::CardOpened},             {"PitchPointed", Event::PitchPointed},
        {"StrokesPointed", Event::StrokesPointed},     {"KanjiPageOpened", Event::KanjiPageOpened},
        {"ExamplesOpened", Event::ExamplesOpened},     {"HearItClicked", Event::HearItClicked},
        {"SubtitleBoxDrawn", Event::SubtitleBoxDrawn}, {"SubtitleAdvanced", Event::SubtitleAdvanced},
        {"TrayIconClicked", Event::TrayIconClicked},   {"SearchTyped", Event::SearchTyped},
        {"SettingsOpened", Event::SettingsOpened},     {"SettingsThemeSwitched", Event::SettingsThemeSwitched},
    };
    if (text.empty()) return std::nullopt;
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    for (const auto& [known, event] : kNames)
        if (known == name)
            return DemoEvent{event, colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1))};
    return std::nullopt;
}

} // namespace Tour
