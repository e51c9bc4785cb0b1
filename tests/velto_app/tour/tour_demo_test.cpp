// Pointer demos: evaluating a timeline at a time, and the demo each step plays.
#include <gtest/gtest.h>

#include "velto_app/tour/tour_demo.h"
#include "velto_app/tour/tour_model.h"
#include "velto_app/tour/tour_script.h"

#include <string>
#include <vector>

namespace {

using namespace Tour;
using Strings = std::vector<std::string>;

// Where the pointer rests until a demo moves it. Demos that have nothing to point at, or only show
// a shortcut, keep it here throughout.
constexpr CanvasPoint kStart{640, 736};

// A scene in which every target the demos look up has been recorded. The two text rectangles
// together span (300, 300) to (600, 400), from which the draw demo's box is worked out.
SceneGeometry cardScene() {
    SceneGeometry g;
    g.drawn = true;
    g.textRects = {{300, 300, 600, 340}, {300, 360, 420, 400}};
    g.words = {{"nihon", {300, 300, 360, 340}}, {"no", {360, 300, 390, 340}}};
    // The named targets share one rectangle, so a tap on one of them lands on its centre (150,
    // 120).
    for (const char* name : {"pitch", "tab.word", "tab.kanji", "tab.examples", "hear", "strokes.0", "strip",
                             "tray.icon", "tray.settings", "search.field", "settings.theme"})
        g.named[name] = {100, 100, 200, 140};
    // The strip replaces its shared rectangle with a wide one of its own, because watch.point aims
    // at a spot inside it that is not the centre.
    g.named["strip"] = {200, 600, 1000, 700};
    return g;
}

// Steps without a demo and unknown ids alike give a timeline with no keyframes. It counts as done
// at any time, even a negative one, so nothing has to wait for it.
TEST(TourDemo, EmptyTimelineIsDoneAtOnce) {
    for (const char* id : {"", "reading.welcome", "watch.follows", "nonsense"}) {
        const Timeline t = demoFor(id, cardScene());
        EXPECT_TRUE(t.keyframes.empty()) << id;
        for (float time : {-1.0f, 0.0f, 5.0f}) {
            const Frame f = t.at(time);
            EXPECT_TRUE(f.done);
            EXPECT_EQ(f.pointer, kStart);
            EXPECT_TRUE(f.events.empty());
        }
    }
}

// The chord shows for a while and is gone by the time the event is out. Events add up: a frame
// lists everything emitted up to its time, so the press at 2.0 is still there at 9.0, and a caller
// that polls frames sees it more than once. A time before zero reads like the start, and the demo
// is done at 3.6 but not at 3.5.
TEST(TourDemo, ShortcutDemoOverTime) {
    const Timeline t = demoFor("reading.shortcut", SceneGeometry{});
    struct Row {
        float time;
        const char* chord;
        Strings events;
        bool done;
    } rows[] = {
        {-1.0f, "", {}, false},
        {0.5f, "", {}, false},
        {1.0f, "hotkeys.capture", {}, false},
        {2.0f, "", {"ShortcutPressed:capture"}, false},
        {3.5f, "", {"ShortcutPressed:capture"}, false},
        {3.6f, "", {"ShortcutPressed:capture"}, true},
        {9.0f, "", {"ShortcutPressed:capture"}, true},
    };
    for (const Row& r : rows) {
        const Frame f = t.at(r.time);
        EXPECT_EQ(f.pointer, kStart) << r.time;
        EXPECT_FALSE(f.pressed) << r.time;
        EXPECT_EQ(f.chord, r.chord) << r.time;
        EXPECT_EQ(f.events, r.events) << r.time;
        EXPECT_EQ(f.done, r.done) << r.time;
    }
    EXPECT_EQ(demoFor("watch.shortcut", {}).at(1.0f).chord, "hotkeys.watch");
    EXPECT_EQ(demoFor("watch.shortcut", {}).at(2.0f).events, Strings{"ShortcutPressed:watch"});
}

TEST(TourDemo, MoveEasesAndZeroLengthJumps) {
    const Timeline smooth({Keyframe::move({100, 0}, 2.0f, Easing::Smooth)}, {0, 0});
    EXPECT_EQ(smooth.at(0.0f).pointer, (CanvasPoint{0, 0}));
    EXPECT_FLOAT_EQ(smooth.at(1.0f).pointer.x, 50.0f);
    // Smooth easing is u * u * (3 - 2u) with u the share of time passed. At 0.5 of 2 seconds u is
    // 0.25, giving 15.625, where the linear move below has already reached 25.
    EXPECT_FLOAT_EQ(smooth.at(0.5f).pointer.x, 100.0f * 0.25f * 0.25f * (3 - 0.5f));
    EXPECT_EQ(smooth.at(2.0f).pointer, (CanvasPoint{100, 0}));
    EXPECT_TRUE(smooth.at(2.0f).done);
    const Timeline linear({Keyframe::move({100, 0}, 2.0f, Easing::Linear)}, {0, 0});
    EXPECT_FLOAT_EQ(linear.at(0.5f).pointer.x, 25.0f);
    // A move of zero length has arrived at time 0 already, although a wait follows it and the
    // timeline is still running.
    const Timeline instant({Keyframe::move({7, 9}, 0.0f, Easing::Smooth), Keyframe::wait(1.0f)}, {0, 0});
    EXPECT_EQ(instant.at(0.0f).pointer, (CanvasPoint{7, 9}));
    // A negative length is raised to zero when the timeline is built, so the emit after it is due
    // at time 0 and the length never goes below zero.
    const Timeline negative({Keyframe::wait(-3.0f), Keyframe::emit("x")}, {0, 0});
    EXPECT_EQ(negative.keyframes[0].seconds, 0.0f);
    EXPECT_TRUE(negative.at(0.0f).done);
    EXPECT_EQ(negative.at(0.0f).events, Strings{"x"});
    EXPECT_FLOAT_EQ(Timeline({Keyframe::wait(1.5f), Keyframe::move({}, 2.0f, Easing::Linear)}, {}).length(), 3.5f);
}

TEST(TourDemo, DrawDemoDragsAroundTheText) {
    const SceneGeometry g = cardScene();
    const Timeline t = demoFor("reading.draw", g);
    // The box is the union of both text rectangles grown by 18 on each side: 300 - 18 = 282 for
    // the top left corner, 600 + 18 and 400 + 18 for the bottom right.
    const CanvasPoint topLeft{282, 282}, bottomRight{618, 418};
    EXPECT_EQ(t.at(1.2f).pointer, topLeft);
    EXPECT_FALSE(t.at(1.19f).pressed);
    // The drag runs from 1.2 to 3.2, so 2.2 is its middle. Smooth and linear easing both give half
    // the way there, and the check does not depend on which is used.
    const Frame mid = t.at(2.2f);
    EXPECT_TRUE(mid.pressed);
    EXPECT_FLOAT_EQ(mid.pointer.x, (topLeft.x + bottomRight.x) / 2);
    EXPECT_FLOAT_EQ(mid.pointer.y, (topLeft.y + bottomRight.y) / 2);
    EXPECT_TRUE(mid.events.empty());
    // Release and event fall on the same moment, with the pointer left at the far corner. The
    // event must not come during the drag, as the frame at 2.2 shows.
    const Frame after = t.at(3.2f);
    EXPECT_FALSE(after.pressed);
    EXPECT_EQ(after.pointer, bottomRight);
    EXPECT_EQ(after.events, Strings{"BoxOverText"});
    EXPECT_FALSE(after.done);
    EXPECT_TRUE(t.at(5.0f).done);

    // Without recorded text the box is the fixed one.
    EXPECT_EQ(demoFor("watch.box", SceneGeometry{}).at(1.2f).pointer, (CanvasPoint{238 - 18 + 18, 222}));
    EXPECT_EQ(demoFor("watch.box", SceneGeometry{}).at(3.2f).events, Strings{"SubtitleBoxDrawn"});
    // watch.box runs on longer after its event than reading.draw, which is done by 5.0.
    EXPECT_FALSE(demoFor("watch.box", SceneGeometry{}).at(5.1f).done);
    EXPECT_TRUE(demoFor("watch.box", SceneGeometry{}).at(5.2f).done);
}

TEST(TourDemo, TapWithAClickPressesForAMomentThenEmits) {
    const Timeline t = demoFor("card.kanji", cardScene());
    // The centre of the shared rectangle (100, 100) to (200, 140).
    const CanvasPoint c{150, 120};
    EXPECT_EQ(t.at(1.6f).pointer, c);
    // The pointer arrives by 1.6 and rests until 2.0. The press then lasts 0.15 seconds, and the
    // event belongs to the release at 2.15, not to the press.
    EXPECT_FALSE(t.at(1.99f).pressed);
    EXPECT_TRUE(t.at(2.0f).pressed);
    EXPECT_TRUE(t.at(2.14f).pressed);
    EXPECT_TRUE(t.at(2.14f).events.empty());
    const Frame released = t.at(2.15f);
    EXPECT_FALSE(released.pressed);
    EXPECT_EQ(released.events, Strings{"KanjiPageOpened"});
    EXPECT_FALSE(t.at(4.7f).done);
    EXPECT_TRUE(t.at(4.75f).done);
}

// With nothing recorded, the demo neither moves nor emits, so it cannot complete a step by
// pointing at a target that is not on the screen. It still takes a second instead of ending at
// once like a step without a demo.
TEST(TourDemo, MissingTargetIsAOneSecondWait) {
    for (const char* id : {"card.pitch", "card.kanji", "card.strokes", "card.examples", "card.hear", "reading.words",
                           "watch.point", "everything.tray", "everything.search", "everything.settings",
                           "everything.theme"}) {
        const Timeline t = demoFor(id, SceneGeometry{});
        EXPECT_FALSE(t.at(0.99f).done) << id;
        const Frame end = t.at(1.0f);
        EXPECT_TRUE(end.done) << id;
        EXPECT_TRUE(end.events.empty()) << id;
        EXPECT_EQ(end.pointer, kStart) << id;
    }
}

TEST(TourDemo, EveryDemoEmitsWhatCompletesItsStep) {
    const SceneGeometry g = cardScene();
    int demos = 0;
    for (const Chapter& chapter : pretendScript())
        for (const Step& step : chapter.steps) {
            if (step.demoId.empty()) continue;
            ++demos;
            // A step either has no demo or names it by its own id.
            EXPECT_EQ(step.demoId, step.id);
            // 60 seconds lies beyond the end of every demo, which the next line confirms, so this
            // frame holds all the events the demo emits.
            const Frame end = demoFor(step.demoId, g).at(60.0f);
            ASSERT_TRUE(end.done) << step.id;
            if (step.id == "watch.point") {   // the learner's pointer on the strip completes it
                EXPECT_TRUE(end.events.empty());
                // 12% across and 35% down the strip, which is (296, 635) in this scene.
                EXPECT_EQ(end.pointer, (CanvasPoint{200 + 800 * 0.12f, 600 + 100 * 0.35f}));
                continue;
            }
            ASSERT_EQ(end.events.size(), 1u) << step.id;
            // A model of this chapter alone is started and skipped forward to the step, so that
            // the demo's event is tried while that step is the current one.
            Model m({chapter}, {});
            m.start(chapter.id, {});
            while (m.current() && m.current()->id != step.id) m.skip({});
            // The emitted text is read back into an event and its detail, the form the model
            // takes. This ties the names the demos use to the ones the reader knows.
            const auto ev = readDemoEvent(end.events[0]);
            ASSERT_TRUE(ev) << end.events[0];
            // The search demo types "yomu"; the window turns a search that finds something into "found".
            const std::string given = step.event == Event::SearchTyped ? "found" : ev->detail;
            EXPECT_EQ(ev->event, step.event) << step.id;
            EXPECT_TRUE(m.event(ev->event, given, {})) << step.id << " " << end.events[0];
        }
    // Without this the test would pass on a script in which no step has a demo.
    EXPECT_GT(demos, 0);
}

// The detail follows the name after a colon, and an empty detail leaves the colon out.
TEST(TourDemo, DemoEventText) {
    EXPECT_EQ(demoEvent("BoxOverText", ""), "BoxOverText");
    EXPECT_EQ(demoEvent("WordPointed", "nihon"), "WordPointed:nihon");
    EXPECT_EQ(demoFor("reading.words", cardScene()).at(9.0f).events, Strings{"WordPointed:nihon"});
    EXPECT_EQ(demoFor("everything.search", cardScene()).at(9.0f).events, Strings{"SearchTyped:yomu"});
}

// The name ends at the first colon and the rest is the detail, so "WordPointed:a:b" keeps "a:b"
// whole. Names are matched with their case, and a text with no name before the colon is refused. A
// colon with nothing after it reads the same as no colon.
TEST(TourDemo, ReadDemoEvent) {
    const struct {
        const char* text;
        bool ok;
        Event event;
        const char* detail;
    } cases[] = {
        {"ShortcutPressed:capture", true, Event::ShortcutPressed, "capture"},
        {"BoxOverText", true, Event::BoxOverText, ""},
        {"SubtitleAdvanced:2", true, Event::SubtitleAdvanced, "2"},
        {"SettingsThemeSwitched", true, Event::SettingsThemeSwitched, ""},
        {"WordPointed:a:b", true, Event::WordPointed, "a:b"},
        {"WordPointed:", true, Event::WordPointed, ""},
        {"", false, Event::ShortcutPressed, ""},
        {"wordpointed", false, Event::ShortcutPressed, ""},
        {":capture", false, Event::ShortcutPressed, ""},
    };
    for (const auto& c : cases) {
        const auto ev = readDemoEvent(c.text);
        ASSERT_EQ(ev.has_value(), c.ok) << c.text;
        // Rows that expect a refusal carry an event only to fill the struct. There is no result to
        // compare it with.
        if (!c.ok) continue;
        EXPECT_EQ(ev->event, c.event) << c.text;
        EXPECT_EQ(ev->detail, c.detail) << c.text;
    }
}

} // namespace
