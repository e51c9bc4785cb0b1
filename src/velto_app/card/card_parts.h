#pragma once
// The pieces of the word card's drawing, shared by the card's own source files only.
#include <string>
#include <vector>

#include "velto_app/card/card_view.h"

namespace VeltoUI::Card::detail {

void drawHeadline(const View& view);
void drawSummary(const View& view, State& state, const Sink& sink);
// The action row (its buttons wrap whole onto more lines) and the messages of its actions.
void drawActions(const View& view, State& state, const Sink& sink);
// What an action's button asked for (the grammar of the word, related words), drawn at the top
// of the page area under the buttons; false when none is open.
bool drawActionPanel(const View& view, State& state, const Sink& sink);
void drawWordPage(const View& view, State& state, const Sink& sink);
void drawKanjiPage(const View& view, State& state, const Sink& sink);
void drawExamplesPage(const View& view, State& state, const Sink& sink);

void drawExampleSentence(const ExampleSentence& sentence, std::size_t number, std::string& lookUpText);
void drawFuriganaSegments(const std::vector<Nihongo::FuriganaSegment>& segments, const char* id);
void drawLookAlikes(const KanjiRow& row, const Sink& sink);

// The headline's bracket edges for a span of code points, at the current font scale.
float prefixWidth(const std::string& text, std::size_t n);

// The label under the pitch line: "[a] [b]" and the first accent's category name.
std::string pitchLabel(const std::vector<int>& accents, std::size_t moraCount);

// Distinct strings, first occurrence kept.
std::vector<std::string> distinct(const std::vector<std::string>& items);

} // namespace VeltoUI::Card::detail
