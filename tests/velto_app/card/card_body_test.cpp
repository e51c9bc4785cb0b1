// The card drawn in a Dear ImGui context without a window: the frame, tabs, pages and panels,
// the per-word reset of its state, stroke playback, and a card that is drawn whole from a
// view with odd data (no accents, spans out of order).
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "velto_app/card/card_helpers.h"
#include "velto_app/card/card_parts.h"
#include "velto_app/card/card_view.h"

namespace {

using namespace VeltoUI;
using namespace VeltoUI::Card;

View foundView() {
    View v;
    v.word = "食べた";
    v.found = true;
    v.model = buildWordCardModel("食べた", "食べる", "たべる", "to eat", {}, "past");
    v.accents = {2};
    Entry e;
    e.id = 7;
    e.surface = "食べた";
    e.writings = {"食べる"};
    e.readings = {"たべる"};
    e.meanings = {"to eat", "to eat", "to live on"};
    ExampleSentence s;
    s.japanese = "私はご飯を食べた。";
    s.english = "I ate rice.";
    s.tokens = {{"私", "私", "わたし", "I", true, true, true}, {"は", "は", "", "", false, false, false},
                {"食べた", "食べる", "たべる", "to eat", true, true, false}};
    e.examples = {s, ExampleSentence{"もう一つ。", "", {}}};
    v.entries = {e, Entry{8, "食べた", {}, {"たべ", "たべ", "だべ"}, {}, {}, false}};
    v.conjugationEntry = 7;
    v.conjugation = {{"plain", "食べる", false}, {"past", "食べた", true}};
    v.actions = cardActions({7, v.model.spans.size(), false});
    v.voice = 2;
    KanjiRow row;
    row.codePoint = U'食';
    row.kun = "た.べる";
    row.on = "ショク";
    row.meanings = "eat, food";
    row.strokeCount = 9;
    v.kanji = {row};
    return v;
}

struct Recorder {
    std::vector<std::string> placed;
    int relationsAsked = 0;
    int wantExamples = 0;
    Sink sink() {
        Sink s;
        s.placed = [this](const char* name, ImVec2, ImVec2) { placed.push_back(name); };
        s.relations = [this] {
            ++relationsAsked;
            return RelationshipsView{};
        };
        s.wantExampleWords = [this] { ++wantExamples; };
        return s;
    }
};

TEST(CardBody, EveryPageDrawsAndReportsItsPlaces) {
    CardTest::Headless ui;
    State state;
    Recorder rec;
    const Sink sink = rec.sink();
    View view = foundView();
    view.examplesPending = true;
    for (Page page : {Page::Word, Page::Kanji, Page::Examples}) {
        state.page = page;
        rec.placed.clear();
        ui.frame([&] { drawBody(view, state, sink); });
        EXPECT_NE(std::find(rec.placed.begin(), rec.placed.end(), "tab.word"), rec.placed.end());
        EXPECT_NE(std::find(rec.placed.begin(), rec.placed.end(), "tab.examples"), rec.placed.end());
        EXPECT_NE(std::find(rec.placed.begin(), rec.placed.end(), "pitch"), rec.placed.end());
    }
    EXPECT_EQ(rec.wantExamples, 1);
    EXPECT_GE(state.headerHeight, 96.0f);
}

// A verb's header with every line it may carry, at the card's smallest size and at its default:
// the buttons stand whole between the header's lines and the pages, and the pages keep at least
// half the card.
TEST(CardBody, TheButtonsStandWholeAboveThePagesAtEverySize) {
    for (const ImVec2 size : {ImVec2(520, 360), ImVec2(760, 820)}) {
        CardTest::Headless ui;
        ImGui::GetIO().DisplaySize = size;
        State state;
        std::map<std::string, std::pair<ImVec2, ImVec2>> places;
        Sink sink;
        sink.placed = [&](const char* name, ImVec2 min, ImVec2 max) { places[name] = {min, max}; };
        View view = foundView();
        view.model.meaning = "to eat; to take a meal; to live on (e.g. a salary); to live off; to subsist on; "
                             "to feed on; to consume";
        view.posDictionary = "v1";
        view.posSplitting = "v5";
        view.lookupCount = 4;
        view.firstLookup = 1700000000;
        view.speechMessage = "The voice could not be played. Is a sound device connected and on?";
        for (int i = 0; i < 4; ++i) ui.frame([&] { drawBody(view, state, sink); });
        ASSERT_TRUE(places.count("tab.word")) << size.x;
        const float pagesTop = places["tab.word"].first.y;
        EXPECT_LE(pagesTop, size.y / 2 + 8) << "the pages keep less than half of " << size.x << "x" << size.y;
        // The voice's button is "Hear it", or its set-up where no voice is ready.
        ASSERT_TRUE(places.count("hear") || places.count("voice_setup"));
        for (const char* name : {"action.save", places.count("hear") ? "hear" : "voice_setup", "speech_message"}) {
            ASSERT_TRUE(places.count(name)) << name;
            const auto& [min, max] = places[name];
            EXPECT_GE(min.y, 0.0f) << name;
            EXPECT_LE(max.y, pagesTop) << name << " runs under the pages at " << size.x << "x" << size.y;
            EXPECT_LE(max.x, size.x) << name << " runs past the card's edge at " << size.x << "x" << size.y;
        }
    }
}

// What the related-words button asks for comes right under the buttons, at the pages' top, in
// sight without scrolling.
TEST(CardBody, RelatedWordsComeAtThePagesTop) {
    for (const ImVec2 size : {ImVec2(520, 360), ImVec2(760, 820)}) {
        CardTest::Headless ui;
        ImGui::GetIO().DisplaySize = size;
        State state;
        View view = foundView();
        view.model.meaning = "to eat; to take a meal; to live on (e.g. a salary); to live off; to subsist on";
        view.lookupCount = 4;
        view.firstLookup = 1700000000;
        std::map<std::string, std::pair<ImVec2, ImVec2>> places;
        Sink sink;
        sink.placed = [&](const char* name, ImVec2 min, ImVec2 max) { places[name] = {min, max}; };
        ui.frame([&] { drawBody(view, state, sink); });
        RelationshipSection section;
        section.titleKey = "card.relations.family";
        section.words = {RelatedWord{"食う", "to eat (rough)", "くう"}};
        state.relations.sections = {section};
        state.panel = 2;
        for (int i = 0; i < 3; ++i) ui.frame([&] { drawBody(view, state, sink); });
        ASSERT_TRUE(places.count("tab.word") && places.count("related")) << size.x;
        const auto& [min, max] = places["related"];
        EXPECT_GE(min.y, places["tab.word"].first.y) << "above the pages, in the header, at " << size.x;
        EXPECT_LE(max.y, places["tab.word"].first.y + 4 * ImGui::GetFontSize()) << "far down the pages at " << size.x;
    }
}

// A stroke animation asks for passes only while it runs, and only on the page that shows it.
TEST(CardBody, AStrokeAnimationAnimatesOnlyWhileItRunsOnItsPage) {
    CardTest::Headless ui;
    State state;
    View view = foundView();
    Nihongo::KanjiStroke stroke;
    stroke.points = {{10, 20}, {50, 20}, {100, 20}};
    const StrokeList strokes{stroke, stroke};
    view.kanji.front().strokes = &strokes;
    ui.frame([&] { drawBody(view, state, Sink{}); });
    EXPECT_FALSE(state.animating) << "the word page, nothing playing";
    state.page = Page::Kanji;
    ui.frame([&] { drawBody(view, state, Sink{}); });
    EXPECT_FALSE(state.animating) << "the kanji page at rest";
    pressPlay(state.playback[view.kanji.front().codePoint], 2);
    ui.frame([&] { drawBody(view, state, Sink{}); });
    EXPECT_TRUE(state.animating) << "playing on its page";
    state.page = Page::Word;
    ui.frame([&] { drawBody(view, state, Sink{}); });
    EXPECT_FALSE(state.animating) << "playing, but on another page";
    state.page = Page::Kanji;
    // Two strokes of 0.7 s with their holds: over after some three seconds of frames.
    for (int i = 0; i < 240 && state.playback[view.kanji.front().codePoint].playing; ++i)
        ui.frame([&] { drawBody(view, state, Sink{}); });
    ui.frame([&] { drawBody(view, state, Sink{}); });
    EXPECT_FALSE(state.animating) << "the animation ended";
}

TEST(CardBody, AWordThatWasNotFoundHasNoTabs) {
    CardTest::Headless ui;
    State state;
    Recorder rec;
    const Sink sink = rec.sink();
    View view;
    view.word = "ぬ";
    ui.frame([&] { drawBody(view, state, sink); });
    EXPECT_TRUE(rec.placed.empty());
}

// An entry without accents and spans whose start lies past their end draw without harm.
TEST(CardBody, OddDataDrawsWithoutHarm) {
    CardTest::Headless ui;
    State state;
    state.panel = 1; // the grammar panel cuts the spans out of the surface
    View view = foundView();
    view.accents.clear();
    view.model.spans.push_back(CardSpan{5, 2, "odd", "", ""});
    view.model.spans.push_back(CardSpan{1, 99, "long", "", ""});
    state.word = view.word;
    ui.frame([&] { drawBody(view, state, Sink{}); });
    ui.frame([&] { EXPECT_FALSE(drawPitchReading("たべる", {}, true)); });
    // An accent that does not fit the reading draws nothing either.
    ui.frame([&] { EXPECT_FALSE(drawPitchReading("たべる", {9}, false)); });
}

TEST(CardBody, PitchLabelNamesTheFirstAccentsPattern) {
    CardTest::Headless ui;
    ui.frame([&] {
        EXPECT_EQ(detail::pitchLabel({0, 2}, 3), "[0] [2]  flat");
        EXPECT_EQ(detail::pitchLabel({2}, 3), "[2]  middle-high");
        EXPECT_EQ(detail::pitchLabel({1}, 2), "[1]  head-high");
        EXPECT_EQ(detail::pitchLabel({2}, 2), "[2]  tail-high");
    });
}

TEST(CardState, ANewWordResetsOnlyItsOwnPart) {
    State state;
    state.word = "a";
    state.page = Page::Examples;
    state.entryIndex = 2;
    state.panel = 2;
    state.relations.emptyKey = "x";
    state.playback[1] = StrokePlayback{3, true, 0};
    View view;
    view.word = "b";
    resetForView(view, state);
    EXPECT_EQ(state.word, "b");
    EXPECT_EQ(state.page, Page::Examples);
    EXPECT_EQ(state.entryIndex, 0);
    EXPECT_EQ(state.panel, 0);
    EXPECT_TRUE(state.relations.emptyKey.empty());
    EXPECT_EQ(state.playback.size(), 1u);
    // The same word while a lookup without result runs: back to the first entry.
    state.entryIndex = 1;
    view.lookingUp = true;
    resetForView(view, state);
    EXPECT_EQ(state.entryIndex, 0);
}

TEST(CardState, RelatedWordsAreAskedForOncePerOpening) {
    CardTest::Headless ui;
    State state;
    Recorder rec;
    const Sink sink = rec.sink();
    View view = foundView();
    ui.frame([&] { drawBody(view, state, sink); });
    // Opening the panel as the button does, twice with a close in between.
    for (int i = 0; i < 2; ++i) {
        state.relations = sink.relations();
        state.panel = 2;
        ui.frame([&] { drawBody(view, state, sink); });
        ui.frame([&] { drawBody(view, state, sink); });
        state.panel = 0;
    }
    EXPECT_EQ(rec.relationsAsked, 2);
}

struct PlaybackCase {
    const char* name;
    StrokePlayback before;
    int control; // 0 play, 1 back, 2 forward, 3 restart
    double progress;
    bool playing;
};

void PrintTo(const PlaybackCase& c, std::ostream* os) { *os << c.name; }

class Playback : public ::testing::TestWithParam<PlaybackCase> {};

TEST_P(Playback, Controls) {
    const PlaybackCase& c = GetParam();
    StrokePlayback p = c.before;
    const int n = 5;
    switch (c.control) {
    case 0: pressPlay(p, n); break;
    case 1: pressStepBack(p, n); break;
    case 2: pressStepForward(p, n); break;
    default: pressRestart(p); break;
    }
    EXPECT_DOUBLE_EQ(p.progress, c.progress) << c.name;
    EXPECT_EQ(p.playing, c.playing) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Playback,
    ::testing::Values(PlaybackCase{"play never started", {-1, false, 0}, 0, 0, true},
                      PlaybackCase{"play finished", {5, false, 0}, 0, 0, true},
                      PlaybackCase{"play mid-way resumes", {2.4, false, 0}, 0, 2.4, true},
                      PlaybackCase{"pause", {2.4, true, 0}, 0, 2.4, false},
                      PlaybackCase{"back never started", {-1, false, 0}, 1, 4, false},
                      PlaybackCase{"back mid-stroke", {2.4, true, 0}, 1, 2, false},
                      PlaybackCase{"back at zero", {0, false, 0}, 1, 0, false},
                      PlaybackCase{"forward never started", {-1, false, 0}, 2, 5, false},
                      PlaybackCase{"forward mid-stroke", {2.4, true, 0}, 2, 3, false},
                      PlaybackCase{"restart", {3, false, 0}, 3, 0, true}));

TEST(Playback, AdvancesAStrokeEvery07SecondsWithAHoldBetween) {
    StrokePlayback p{0, true, 0};
    advancePlayback(p, 0.35, 3);
    EXPECT_DOUBLE_EQ(p.progress, 0.5);
    advancePlayback(p, 0.42, 3); // crosses the first stroke's end
    EXPECT_DOUBLE_EQ(p.progress, 1.0);
    EXPECT_DOUBLE_EQ(p.hold, 0.25);
    advancePlayback(p, 0.2, 3); // held
    EXPECT_DOUBLE_EQ(p.progress, 1.0);
    advancePlayback(p, 0.1, 3);
    advancePlayback(p, 5.0, 3); // past the end
    EXPECT_DOUBLE_EQ(p.progress, 3.0);
    EXPECT_FALSE(p.playing);
    StrokePlayback idle;
    advancePlayback(idle, 1.0, 3);
    EXPECT_DOUBLE_EQ(idle.progress, -1.0);
}

} // namespace
