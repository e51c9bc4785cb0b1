/*
 * Keeps the boxes of the current recognition result, draws them each frame and carries out what
 * the pointer or a step asks for. present replaces the whole set and shows the window; frame then
 * draws it, asks PopupInteraction for a decision on a word that was hit and hands the rectangles
 * back as the places that take clicks. A lookup that the word service accepts opens the card by
 * switching the shared mode, and a pinned word stays lit while that mode lasts. step follows the
 * same route without a pointer.
 */
#include "velto_app/word_boxes/word_popups.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>
#include <utility>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_road.h"
#include "velto_app/app/card_anchor.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/settings/settings_manager.h"

namespace VeltoUI::Popups {
namespace {

using PopupInteraction::Decision;
using PopupInteraction::WordPosition;

constexpr std::size_t kPrefetchLimit = 160;
// Values of the shared veltoCurrentMode; 3 is the mode of the word card screen, so these numbers
// cannot be changed here alone.
constexpr int kModeIdle = 0;
constexpr int kModeBoxes = 2;
constexpr int kModeCard = 3;
constexpr int kModeWatch = 9;

// tokens runs parallel to model.words, so one word index serves both; pinning a clicked word
// relies on that.
struct Popup {
    Model model;
    std::vector<JText::Token> tokens;
    LayoutCache cache;
    std::string lastShown;
};

std::vector<Popup> g_popups;
std::vector<Model> g_models; // the models of g_popups, for inspection
bool g_headless = false;
std::function<void()> g_afterFrame;   // see afterNextFrame
bool g_pinActive = false;
WordPosition g_pinned;
// The word last looked up by hover, click or step. It outlives unpinWord, and step goes on from it
// while the card is open.
WordPosition g_shown;

// Null for the empty position (-1, -1) and for one beyond the present boxes, so callers need not
// check a position first.
JText::Token* tokenAt(const WordPosition& p) {
    if (p.line < 0 || p.index < 0 || static_cast<std::size_t>(p.line) >= g_popups.size()) return nullptr;
    auto& tokens = g_popups[static_cast<std::size_t>(p.line)].tokens;
    if (static_cast<std::size_t>(p.index) >= tokens.size()) return nullptr;
    return &tokens[static_cast<std::size_t>(p.index)];
}

void pinWord(const WordPosition& position) {
    // The old word is dimmed before the new one is lit; the other way round, pinning the same word
    // again would leave it dark.
    if (JText::Token* old = tokenAt(g_pinned)) old->highlighted = false;
    g_pinActive = true;
    g_pinned = position;
    g_shown = position;
    JText::Token* token = tokenAt(position);
    if (token != nullptr) token->highlighted = true;
    if (position.line >= 0 && position.index >= 0 && token != nullptr) BT_DEBUG("Popup: pin '{}'\n", token->text);
}

void unpinWord() {
    if (JText::Token* token = tokenAt(g_pinned)) token->highlighted = false;
    g_pinActive = false;
    g_pinned = {};
}

WindowPlace::Box boxOf(const VeltoUI::PopupHost::Rect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// The word card opens beside the boxes (the line of `popup` first); Escape on it goes back to
// where the lookup started.
void openCard(const Popup& popup) {
    WindowPlace::Box all = boxOf(popup.model.rect);
    for (const Popup& other : g_popups) {
        const WindowPlace::Box b = boxOf(other.model.rect);
        // Both far edges are taken before x and y move, because the size is worked out from them:
        // 10 to 50 joined with 5 to 30 gives right 50, x 5 and width 45.
        const int right = std::max(all.right(), b.right()), bottom = std::max(all.bottom(), b.bottom());
        all.x = std::min(all.x, b.x);
        all.y = std::min(all.y, b.y);
        all.width = right - all.x;
        all.height = bottom - all.y;
    }
    CardAnchor::set(boxOf(popup.model.rect), all);
    veltoLookupReturnMode = veltoCurrentMode.load() == kModeWatch ? kModeWatch : kModeBoxes;
    veltoCurrentMode = kModeCard;
}

// `word`, when given, is the box's word the decision came from: a lookup of that very word
// carries the entry the line's splitting chose for it.
bool execute(Popup& popup, const Decision& decision, const PopupInteraction::Word* word) {
    // True means that the decision was handled, so the caller may mark the word as shown; for a
    // lookup the card opens only when addSnippet accepts the text.
    switch (decision.kind) {
    case PopupInteraction::kLookupKey:
        // Recorded whether or not the lookup is accepted, so that a moving pointer does not ask
        // for the same key on every frame.
        popup.lastShown = decision.shown;
        BT_DEBUG("Popup lookup: {}\n", decision.key);
        if (!decision.key.empty() && SnippetProcessor::get()->addSnippet(decision.key, popup.model.line)) openCard(popup);
        return true;
    case PopupInteraction::kScanLookup: {
        // The word as the splitting cut it, when the splitting chose its entry (三杯, a number
        // and its counter, is one word the dictionary need not list) or the dictionary knows it
        // (as written or inflected), so the card shows the entry the boxes show; else the
        // longest word the rest of the line begins with.
        const bool chosen = word && word->text == decision.text && word->choice.entryId != 0;
        // A chosen entry skips the dictionary scan. Otherwise the word stands only if its scan
        // gives back the whole word; any other result leaves text empty and moves on to the longer
        // key.
        std::string text =
            chosen || Grammar::scanLookupPrefix(decision.text) == decision.text ? decision.text : std::string();
        if (text.empty()) text = Grammar::scanLookupPrefix(decision.key);
        if (text.empty()) text = decision.text;
        if (text.empty()) return false;
        popup.lastShown = decision.shown;
        BT_DEBUG("Popup scan lookup: {}\n", text);
        // The choice belongs to the word's own text, so a different text found by the scan goes
        // without it.
        const WordChoice choice = word && word->text == text ? word->choice : WordChoice{};
        if (SnippetProcessor::get()->addSnippet(text, popup.model.line, choice)) openCard(popup);
        return true;
    }
    case PopupInteraction::kCloseBoxes:
        veltoCurrentMode = kModeIdle;
        return true;
    case PopupInteraction::kLeaveCard:
        SnippetProcessor::get()->clearSnippet();
        veltoCurrentMode = veltoLookupReturnMode.load();
        return true;
    default:
        return false;
    }
}

float boxAlpha() {
    const float opacity = Settings::SettingsManager::get().getFloat("ocr.overlay.opacity_results", 1.0f);
    // A setting of 0 still gives 0.2, so the boxes cannot fade out while they take clicks.
    return std::clamp(opacity, 0.2f, 1.0f);
}

std::vector<VeltoUI::PopupHost::Rect> drawAll(const ImVec2& origin) {
    std::vector<VeltoUI::PopupHost::Rect> rects;
    rects.reserve(g_popups.size());
    const float alpha = boxAlpha();
    // Leaving the card lifts the pin. This has to come before hoverCounts, or hovering would stay
    // off for one more frame.
    if (g_pinActive && veltoCurrentMode.load() != kModeCard) unpinWord();
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    // A word under a resting pointer is not looked up, nor anything while a word is pinned.
    const bool hoverCounts = (delta.x != 0.0f || delta.y != 0.0f) && !g_pinActive;

    {
        // The lines of one size on the page are drawn at one size.
        std::vector<const Model*> models;
        std::vector<const std::vector<JText::Token>*> tokens;
        std::vector<LayoutCache*> caches;
        for (Popup& popup : g_popups) {
            models.push_back(&popup.model);
            tokens.push_back(&popup.tokens);
            caches.push_back(&popup.cache);
        }
        // Sizes depend on all the lines together, so they are settled before the first box is
        // drawn; the three lists match by index.
        fitAtSharedSizes(models, tokens, caches);
    }
    for (std::size_t i = 0; i < g_popups.size(); ++i) {
        Popup& popup = g_popups[i];
        const auto& r = popup.model.rect;
        rects.push_back(r);
        const BoxHit hit =
            drawOne("##popup" + std::to_string(i), static_cast<int>(i), popup.model, popup.tokens,
                    ImVec2(static_cast<float>(r.left) - origin.x, static_cast<float>(r.top) - origin.y),
                    ImVec2(static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top)), alpha,
                    Host::Window, g_headless, popup.cache);
        const int box = static_cast<int>(i);
        // One box gives at most one action a frame: a clicked word comes first, then a click
        // beside the words, which looks up the whole line, then a hover.
        if (hit.clicked >= 0) {
            const Decision d = PopupInteraction::onClick(popup.model.words, hit.clicked, popup.model.keys);
            if (execute(popup, d, &popup.model.words[static_cast<std::size_t>(hit.clicked)])) pinWord({box, hit.clicked});
        } else if (hit.boxClicked) {
            BT_DEBUG("Clicked OCR popup: {}\n", popup.model.line);
            if (!popup.model.line.empty() && SnippetProcessor::get()->addSnippet(popup.model.line, std::string()))
                openCard(popup);
        } else if (hit.hovered >= 0 && hoverCounts) {
            const Decision d =
                PopupInteraction::onHover(popup.model.words, hit.hovered, popup.model.keys, popup.lastShown);
            if (execute(popup, d, &popup.model.words[static_cast<std::size_t>(hit.hovered)])) {
                g_shown = {box, hit.hovered};
                BT_DEBUG("Popup: hover '{}'\n", d.shown);
            }
        }
    }
    return rects;
}

} // namespace

std::vector<JText::Token> tokensOf(const Model& model) {
    std::vector<JText::Token> tokens;
    tokens.reserve(model.words.size());
    int n = 0;
    for (const auto& word : model.words) {
        JText::Token token;
        token.text = word.text;
        // Words cycle through colours 10 to 14, so the sixth is 10 again; other tokens take 0 and
        // do not advance n.
        token.colour = word.isWord ? 10 + (n++ % 5) : 0;
        token.group = word.keyIndex;
        token.hoverable = word.isWord;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

void present(std::vector<Model> models) {
    // This also drops a task waiting in g_afterFrame, so afterNextFrame has to be called after
    // present, not before.
    clear();
    VeltoUI::PopupHost::Rect area;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const auto& r = models[i].rect;
        if (i == 0) {
            area = r;
        } else {
            area = {std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                    std::max(area.bottom, r.bottom)};
        }
        Popup popup;
        popup.tokens = tokensOf(models[i]);
        popup.model = std::move(models[i]);
        g_popups.push_back(std::move(popup));
    }
    if (!g_popups.empty() && !g_headless) {
        using VeltoUI::PopupHost::kMargin;
        const VeltoUI::PopupHost::Rect grown{area.left - kMargin, area.top - kMargin, area.right + kMargin,
                                             area.bottom + kMargin};
        if (!VeltoUI::PopupHost::show(grown)) {
            BT_ERROR("Popups: no host window; {} popup(s) not shown\n", g_popups.size());
            // With the boxes dropped, any is false and frame draws nothing; g_models is filled
            // after this so that it agrees.
            g_popups.clear();
        }
    }
    g_models.clear();
    for (const auto& p : g_popups) g_models.push_back(p.model);
}

void clear() {
    g_afterFrame = nullptr;
    g_popups.clear();
    g_models.clear();
    g_pinActive = false;
    g_pinned = {};
    g_shown = {};
    if (!g_headless) VeltoUI::PopupHost::hide();
}

bool any() { return !g_popups.empty(); }

const std::vector<Model>& models() { return g_models; }

void frame() {
    if (!g_popups.empty() && !g_headless) {
        const auto started = std::chrono::steady_clock::now();
        std::vector<VeltoUI::PopupHost::Rect> rects;
        VeltoUI::PopupHost::frame([&rects] { rects = drawAll(VeltoUI::PopupHost::origin()); });
        VeltoUI::PopupHost::setHitRects(std::move(rects));
        CaptureRoad::firstFrameDrawn(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    // The slot is emptied before the task runs, so a task may queue another, which then waits for
    // the next frame.
    if (g_afterFrame) std::exchange(g_afterFrame, nullptr)();
}

void afterNextFrame(std::function<void()> task) { g_afterFrame = std::move(task); }

void drawInCurrentWindow() {
    if (g_popups.empty()) return;
    drawAll(ImGui::GetMainViewport()->Pos);
}

// Choose this before present: it decides whether a window is shown, and while it is on, clear
// leaves the window alone.
void setHeadless(bool headless) { g_headless = headless; }

std::optional<PopupInteraction::WordPosition> pinned() {
    if (!g_pinActive) return std::nullopt;
    return g_pinned;
}

bool step(int direction) {
    std::vector<std::vector<bool>> map;
    map.reserve(g_popups.size());
    for (const auto& popup : g_popups) {
        std::vector<bool> flags;
        for (const auto& word : popup.model.words) flags.push_back(word.isWord);
        map.push_back(std::move(flags));
    }
    // Without the card the start is (-1, -1), so a step forward begins at the first word and a
    // step back at the last.
    const WordPosition start = veltoCurrentMode.load() == kModeCard ? g_shown : WordPosition{};
    const WordPosition next = PopupInteraction::stepWord(map, start, direction);
    if (next.line < 0 || next.index < 0) return false;
    Popup& popup = g_popups[static_cast<std::size_t>(next.line)];
    // With no keys a step is always a scan from the stepped-to word.
    const Decision d = PopupInteraction::onClick(popup.model.words, next.index, {});
    const bool done = execute(popup, d, &popup.model.words[static_cast<std::size_t>(next.index)]);
    if (done) {
        pinWord(next);
        BT_DEBUG("Popup: step -> '{}' (popup {})\n", popup.model.words[static_cast<std::size_t>(next.index)].text,
                next.line);
    }
    return done;
}

std::vector<ChosenText> prefetchItems() {
    std::vector<ChosenText> list;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& text, const WordChoice& choice) {
        // insert comes last, so an empty text or one over the limit is not recorded as seen. A
        // box's keys are added before its words, and both count towards the limit.
        if (text.empty() || list.size() >= kPrefetchLimit ||
            !seen.insert(SnippetProcessor::poolKey(text, choice)).second)
            return;
        list.push_back({text, choice});
    };
    for (const auto& popup : g_popups) {
        for (const auto& key : popup.model.keys) add(key, {});
        for (const auto& word : popup.model.words)
            if (word.isWord) add(word.text, word.choice);
    }
    return list;
}

std::vector<std::string> prefetchLookups() {
    std::vector<std::string> texts;
    for (ChosenText& item : prefetchItems()) texts.push_back(std::move(item.text));
    return texts;
}

} // namespace VeltoUI::Popups
