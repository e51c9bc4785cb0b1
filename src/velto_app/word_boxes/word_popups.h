#pragma once
// The word boxes of a recognition result: one box per recognised line, laid over the line, with
// its words in Japanese type. Kept between frames, drawn into the word-box window each pass;
// hovering, clicking and stepping look words up through the word-lookup service. UI thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "velto_app/jtext/jtext_layout.h"
#include "velto_app/word_boxes/popup_host_window.h"
#include "velto_app/word_boxes/popup_interaction.h"

struct ImGuiContext;

namespace VeltoUI::Popups {

struct Model {
    VeltoUI::PopupHost::Rect rect; // desktop pixels
    bool vertical = false;
    std::string line;              // the sentence context of every lookup from this box
    std::vector<PopupInteraction::Word> words;
    std::vector<std::string> keys; // lookup keys that words point into by keyIndex
};

enum class Host : int { Window = 0, Child = 1 };

// A box's laid-out text, kept by the caller across frames.
struct LayoutCache {
    std::optional<JText::Layout> layout;
    ImGuiContext* context = nullptr;
    float fixedSize = 0; // > 0: the text is set at this size rather than fitted to its box
    bool logged = false;  // its size and words' places went to the log
};

// One box's line as fitted to it alone: its box's height across the line (its width for a
// vertical one), its orientation, and the font size fitted.
struct FittedLine {
    float thickness = 0;
    bool vertical = false;
    float fontSize = 0;
};
// The size each line is set at: lines of one size on the page (boxes of about the same
// thickness and orientation) share the smallest size any of them fits, so that their words are
// drawn at one size; a line printed larger or smaller keeps its own.
std::vector<float> sharedFontSizes(const std::vector<FittedLine>& lines);
// Fits each box's text to its box and sets the lines of one size at one size (inside a frame).
void fitAtSharedSizes(const std::vector<const Model*>& models, const std::vector<const std::vector<JText::Token>*>& tokens,
                      const std::vector<LayoutCache*>& caches);

struct BoxHit {
    int hovered = -1;
    int clicked = -1;
    bool boxClicked = false; // clicked with the left button away from every word
};

struct Sink {
    std::function<void(const PopupInteraction::Word&)> onWordHover;
    std::function<void(const PopupInteraction::Word&)> onWordClick;
};

struct SetState {
    std::vector<LayoutCache> caches;
    std::string lastHover; // "box:word" hovered in the previous call, empty when none
};

void present(std::vector<Model> models);
void clear();
bool any();
void frame();
// Runs `task` once the next frame() has drawn the boxes (or, without boxes to draw, once it
// has passed); a later call or clear() drops a task not yet run.
void afterNextFrame(std::function<void()> task);
void drawInCurrentWindow();
void setHeadless(bool headless);
std::optional<PopupInteraction::WordPosition> pinned();
bool step(int direction);
// What the boxes may look up, to build ahead: construction keys, then words with their choices.
std::vector<ChosenText> prefetchItems();
// The texts of those.
std::vector<std::string> prefetchLookups();
std::vector<JText::Token> tokensOf(const Model& model);
// The boxes as they stand, for inspection.
const std::vector<Model>& models();

BoxHit drawOne(const std::string& id, int index, const Model& model, const std::vector<JText::Token>& tokens,
               ImVec2 pos, ImVec2 size, float alpha, Host host, bool front, LayoutCache& cache);
void drawSet(const std::vector<Model>& models, ImVec2 origin, float alpha, const Sink& sink, SetState& state);

} // namespace VeltoUI::Popups
