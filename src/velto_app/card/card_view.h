#pragma once
// What a word card draws (View, rebuilt by the caller every frame), what it keeps between
// frames (State, one per place a card is shown) and how it reports what the learner did
// (Sink, callbacks run inside the drawing call). Plain value types; the only pointers are
// the stroke lists, which live in the stroke cache for the whole run.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "velto_app/card/word_card_model.h"
#include "velto_app/lookup/snippet_info.h"
#include "velto_core/nihongo/kanji_strokes.h"

namespace VeltoUI::Card {

using StrokeList = std::vector<Nihongo::KanjiStroke>;

struct Entry {
    std::uint32_t id = 0;
    std::string surface;
    std::vector<std::string> writings;
    std::vector<std::string> readings;
    std::vector<std::string> meanings;
    std::vector<ExampleSentence> examples;
    bool inMyWords = false;
    std::vector<std::string> otherForms; // kanji spellings other than the headword
    bool usuallyKana = false;            // headed by its kana, as usually written
};

struct LookAlikeView {
    std::uint32_t codePoint = 0;
    std::string kanji;
    std::string here;
    std::string there;
    const StrokeList* strokes = nullptr;
};

struct KanjiRow {
    std::uint32_t codePoint = 0;
    std::string kun;
    std::string on;
    std::string meanings;
    int strokeCount = 0;
    const StrokeList* strokes = nullptr;
    std::vector<LookAlikeView> lookAlikes;
};

struct ConjugationRow {
    std::string form;
    std::string text;
    bool marked = false;
};

enum class Page : std::int32_t { Word = 0, Kanji = 1, Examples = 2 };

struct StrokePlayback {
    double progress = -1;
    bool playing = false;
    double hold = 0;
};

struct View {
    std::string word;
    bool lookingUp = false;
    bool found = false;
    // Not found because no dictionary is installed: the interface-text key of the note that says
    // lookups need them and where to install them; empty otherwise.
    std::string noDictionariesKey;
    WordCardModel model;
    std::string posDictionary;
    std::string posSplitting;
    std::vector<int> accents;
    std::int32_t lookupCount = 0;
    std::int64_t firstLookup = 0;
    std::vector<Entry> entries;
    bool examplesPending = false;
    std::vector<KanjiRow> kanji;
    bool iPlusOne = false;
    bool noKnownWords = false;
    std::uint32_t conjugationEntry = 0;
    std::vector<ConjugationRow> conjugation;
    std::vector<CardAction> actions;
    bool saving = false;
    bool saved = false;
    std::string saveMessage;
    std::int32_t voice = 0; // 0 not yet known, 1 a Japanese voice, 2 none
    std::string voiceLabel;
    bool speaking = false;
    std::string speechMessage; // why the word read aloud was not heard
    bool pitchTooltipOpen = false;
    std::int32_t zoomKanji = -1;
    bool zoomBoundsSet = false;
    ImVec2 zoomBoundsMin{0, 0};
    ImVec2 zoomBoundsMax{0, 0};
};

struct State {
    std::map<std::uint32_t, StrokePlayback> playback;
    std::string word;
    Page page = Page::Word;
    std::int32_t entryIndex = 0;
    float headerHeight = 150;  // what the header's lines took last pass
    float actionsHeight = 30;  // what the action row and its messages took last pass
    std::int32_t panel = 0; // 0 none, 1 grammar, 2 related words
    std::int32_t panelShown = 0; // the panel the page area showed last pass
    bool animating = false;      // a stroke animation ran on the page shown this pass
    RelationshipsView relations;
};

struct Sink {
    std::function<void(const std::string& text)> lookUp;
    std::function<void()> save;
    std::function<void()> speak;
    std::function<void()> setUpVoice;
    std::function<void()> voiceSetupPopup;
    std::function<RelationshipsView()> relations;
    std::function<void()> wantExampleWords;
    std::function<void(bool on)> iPlusOneChanged;
    std::function<void(std::uint32_t entryId, bool add)> myWordChanged;
    std::function<void(Page page)> pageChanged;
    std::function<void()> pitchPointed;
    std::function<void()> strokesPointed;
    std::function<void(const char* name, ImVec2 min, ImVec2 max)> placed;
};

// Draws the whole card into the current ImGui window.
void drawBody(const View& view, State& state, const Sink& sink);

// One frame of a kanji's stroke playback: advances it by dt seconds.
void advancePlayback(StrokePlayback& playback, double dt, int strokeCount);
// The playback controls' effects, for n strokes.
void pressPlay(StrokePlayback& playback, int strokeCount);
void pressStepBack(StrokePlayback& playback, int strokeCount);
void pressStepForward(StrokePlayback& playback, int strokeCount);
void pressRestart(StrokePlayback& playback);

// The per-word part of the state, reset when a different word is drawn.
void resetForView(const View& view, State& state);

// The pitch-accent line of a reading; true when the pointer is on it. Draws nothing for an
// empty accent list or an accent that does not fit the reading.
bool drawPitchReading(const std::string& reading, const std::vector<int>& accents, bool pinned);

} // namespace VeltoUI::Card
