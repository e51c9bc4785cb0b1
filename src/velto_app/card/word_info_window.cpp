// The word card screen: dresses the main window as an ordinary window beside the capture,
// keeps its size in the settings, steps through the word boxes with Space, and draws the card
// of the word-lookup service's current word every pass.
#include "velto_app/card/word_info_window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/card/card_actions.h"
#include "velto_app/card/card_view.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/card/word_card_data.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/app/card_anchor.h"
#include "velto_app/app/redraw.h"
#include "velto_app/app/window.h"
#include "velto_app/app/window_place.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/overlay.h"

namespace VeltoUI::CardScreen {

namespace {
constexpr int kSettleFrames = 30;
} // namespace

void SizeMemory::placed(int width, int height) {
    observedWidth = width;
    observedHeight = height;
    savePending = false;
    settleFrames = kSettleFrames;
}

bool SizeMemory::pass(int width, int height, bool maximized) {
    if (width == observedWidth && height == observedHeight) {
        if (settleFrames > 0) settleFrames = 0;
        return false;
    }
    if (settleFrames > 0) {
        if (--settleFrames == 0) {
            observedWidth = width;
            observedHeight = height;
        }
        return false;
    }
    observedWidth = width;
    observedHeight = height;
    return !maximized;
}

} // namespace VeltoUI::CardScreen

namespace {

using namespace VeltoUI;

VeltoUI::Card::State& cardState() {
    static VeltoUI::Card::State state;
    return state;
}

std::string g_loggedText; // the card last written to the log, so each is logged once

// Where the card's tabs and action buttons were last drawn (window pixels), logged when they
// move or first appear on a card: the layout follows the header's content, and the log tells
// where it went.
std::map<std::string, std::array<int, 4>> g_loggedPlaces;

void logTabPlace(const char* name, ImVec2 min, ImVec2 max) {
    if (std::strncmp(name, "tab.", 4) != 0 && std::strncmp(name, "action.", 7) != 0 &&
        std::strcmp(name, "voice_setup") != 0)
        return;
    const std::array<int, 4> place{static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x),
                                   static_cast<int>(max.y)};
    auto& last = g_loggedPlaces[name];
    if (last == place) return;
    last = place;
    BT_DEBUG("Word card: {} at {},{} to {},{}\n", name, place[0], place[1], place[2], place[3]);
}

WindowPlace::Box workAreaAtCursor() {
    const Velto::Platform::Rect r = Velto::Platform::Display::workArea(getMonitorAtCursor());
    return WindowPlace::Box{r.x, r.y, r.width, r.height};
}

WindowPlace::Frame frameOf(GLFWwindow* w) {
    const Velto::Platform::Edges e = Velto::Platform::Display::frame(w);
    return WindowPlace::Frame{e.left, e.top, e.right, e.bottom};
}

// The card stands inside the work area with the frame its window manager puts around it; the
// frame is known only once the manager has framed the window, so for a moment after placement
// each pass checks the window where it stands and moves it in.
constexpr double kSettleSeconds = 2.0;
double g_placedAt = -1.0;
WindowPlace::Box g_work;
// Where the card was put (client pixels): the window manager takes up a move and a resize in its
// own time, and until then the window reports the place and size it had before (the strip's,
// for a card opened from the strip), which are no measure of the card.
WindowPlace::Box g_placed;

void dressWindow(GLFWwindow* w) {
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    keepWindowTitle(w, Text::tr("card.window_title"));
    if (glfwGetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH)) glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwRestoreWindow(w);
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
    }
}

void placeWindow(GLFWwindow* w, CardScreen::SizeMemory& memory) {
    auto& settings = Settings::SettingsManager::get();
    g_work = workAreaAtCursor();
    const WindowPlace::Frame frame = frameOf(w);
    const WindowPlace::Box size =
        WindowPlace::fitSize(g_work, frame, settings.getInt("ui.word_lookup.width", 760),
                             settings.getInt("ui.word_lookup.height", 820), CardScreen::kMinWidth, CardScreen::kMinHeight);
    // A monitor smaller than the card's least size lowers that limit.
    keepSizeLimits(w, std::min(CardScreen::kMinWidth, size.width), std::min(CardScreen::kMinHeight, size.height));
    glfwSetWindowSize(w, size.width, size.height);
    double px = 0, py = 0;
    getGlobalMousePosX(overlayWindow, &px, &py);
    const CardAnchor::Anchor anchor = CardAnchor::get();
    // Narrower or shorter, down to its least size, where only so it leaves its word clear.
    const WindowPlace::Box at =
        WindowPlace::beside(g_work, frame, size.width, size.height, anchor.word, anchor.words, static_cast<int>(px),
                            static_cast<int>(py), CardScreen::kMinWidth, CardScreen::kMinHeight);
    if (at.width != size.width || at.height != size.height) glfwSetWindowSize(w, at.width, at.height);
    glfwSetWindowPos(w, at.x, at.y);
    g_placed = at;
    // A size taken for the place is not the learner's: it is not kept in the settings.
    memory.placed(at.width, at.height);
    g_placedAt = glfwGetTime();
    Redraw::passBy(g_placedAt + 0.2);
    BT_DEBUG("Word card: placed at {},{} ({}x{}) in the work area {},{} {}x{}\n", at.x, at.y, at.width, at.height,
             g_work.x, g_work.y, g_work.width, g_work.height);
}

// Moves the card inside the work area where the window manager's frame, known now, takes it out.
void keepInsideWhileSettling(GLFWwindow* w) {
    if (g_placedAt < 0.0) return;
    const double now = glfwGetTime();
    if (now - g_placedAt > kSettleSeconds) {
        g_placedAt = -1.0;
        return;
    }
    Redraw::passBy(now + 0.2);
    WindowPlace::Box client = g_placed;
    const WindowPlace::Frame frame = frameOf(w);
    if (WindowPlace::inside(g_work, frame, client)) return;
    const WindowPlace::Box size = WindowPlace::fitSize(g_work, frame, client.width, client.height,
                                                       std::min(CardScreen::kMinWidth, client.width),
                                                       std::min(CardScreen::kMinHeight, client.height));
    if (size.width != client.width || size.height != client.height) {
        glfwSetWindowSize(w, size.width, size.height);
        client.width = size.width;
        client.height = size.height;
    }
    const WindowPlace::Box at = WindowPlace::keepInside(g_work, frame, client);
    glfwSetWindowPos(w, at.x, at.y);
    g_placed = at;
    BT_DEBUG("Word card: moved inside the work area to {},{} ({}x{}, frame {} {} {} {})\n", at.x, at.y, at.width,
             at.height, frame.left, frame.top, frame.right, frame.bottom);
}

void logCard(const CardData::Pass& pass) {
    if (!pass.card->complete || pass.busy || pass.word == g_loggedText) return;
    g_loggedText = pass.word;
    // Each card logs the places of its own elements after its line, moved or not.
    g_loggedPlaces.clear();
    if (pass.found) {
        const WordInfo& entry = pass.card->words.front();
        std::string word = entry.writings.empty() ? (entry.readings.empty() ? pass.word : entry.readings.front())
                                                  : entry.writings.front();
        std::string reading = entry.readings.empty() ? std::string() : entry.readings.front();
        // A number and its counter is headed by the word on screen read as a whole.
        if (!entry.wholeReading.empty()) {
            word = pass.word;
            reading = entry.wholeReading;
        }
        BT_DEBUG("Card: {} {} {}\n", word, reading, entry.meanings.empty() ? std::string() : entry.meanings.front());
    } else {
        BT_DEBUG("Card: {} (no entry)\n", pass.word);
    }
}

} // namespace

CardView currentCardView() {
    SnippetProcessor& service = *SnippetProcessor::get();
    service.getNextWordSnippet();
    const SnippetProcessor::PublishedCard published = service.publishedCard();
    CardView view;
    view.text = service.requestedText();
    // An answer to an earlier pick is never shown under a later one.
    if (!published.card || !published.card->complete || published.text != view.text) return view;
    view.ready = true;
    if (!published.card->words.empty()) {
        const WordInfo& entry = published.card->words.front();
        view.found = true;
        view.word = entry.writings.empty() ? (entry.readings.empty() ? view.text : entry.readings.front())
                                           : entry.writings.front();
        if (!entry.readings.empty()) view.reading = entry.readings.front();
        if (!entry.wholeReading.empty()) {
            view.word = view.text;
            view.reading = entry.wholeReading;
        }
        if (!entry.meanings.empty()) view.meaning = entry.meanings.front();
    }
    return view;
}

void wordInfoWindowShutdown() { CardWorkers::shutdown(); }

void drawVelto_wordInfoWindow() {
    VELTO_TIMED_SCOPE();
    static int lastLookupFrame = -2;
    static CardScreen::SizeMemory sizeMemory;

    SnippetProcessor& service = *SnippetProcessor::get();
    CardData::Pass pass;
    pass.word = service.getNextWordSnippet();
    pass.busy = service.busy.load();
    if (pass.word.empty() && !pass.busy) return;

    const int frame = ImGui::GetFrameCount();
    const bool entry = lastLookupFrame + 1 != frame;
    lastLookupFrame = frame;

    GLFWwindow* w = overlayWindow;
    if (w != nullptr) {
        dressWindow(w);
        if (entry) {
            placeWindow(w, sizeMemory);
            // Above the word boxes, once: raised on every pass, a window manager answered each
            // raise with events that woke the loop for another pass, and the card never rested.
            Velto::Platform::Overlay::raise(w);
            // The card takes the keyboard when it opens, also when the main window was already
            // shown (Watch mode), so Escape and Space reach it rather than the window below.
            glfwFocusWindow(w);
        }
        keepInsideWhileSettling(w);
        setOverlayOpacity(w, 1.0f);
        int ww = 0, wh = 0;
        glfwGetWindowSize(w, &ww, &wh);
        if (sizeMemory.pass(ww, wh, glfwGetWindowAttrib(w, GLFW_MAXIMIZED) != 0)) {
            auto& settings = Settings::SettingsManager::get();
            settings.setInt("ui.word_lookup.width", ww);
            settings.setInt("ui.word_lookup.height", wh);
            sizeMemory.savePending = true;
        }
        if (sizeMemory.savePending && !Velto::Platform::Display::primaryButtonDown()) {
            Settings::SettingsManager::get().save();
            sizeMemory.savePending = false;
        }
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(w, &fw, &fh);
        glfwGetWindowSize(w, &ww, &wh);
        if (fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0) return;
    }

    veltoClearToGround();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_Always);
    ImGui::Begin(Text::label("card.title", "VeltoscopeWordInfo"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);

    if (!ImGui::GetIO().WantTextInput) {
        const ImGuiID owner = ImGui::GetID("##card_steps_words");
        ImGui::SetKeyOwner(ImGuiKey_Space, owner);
        if (hasOcrPopups() && ImGui::IsKeyPressed(ImGuiKey_Space, ImGuiInputFlags_None, owner))
            stepOcrWord(ImGui::GetIO().KeyShift ? -1 : +1);
    }

    const SnippetProcessor::PublishedCard published = service.publishedCard();
    pass.card = published.card ? published.card : std::make_shared<const SnippetInfo>();
    // An answer to an earlier pick is never shown under a later one.
    const bool forThisWord = published.text == pass.word;
    if (!forThisWord) pass.card = std::make_shared<const SnippetInfo>();
    pass.found = forThisWord && pass.card->complete && !pass.card->words.empty();
    logCard(pass);

    Card::View view;
    CardData::fillView(pass, cardState().page, view);
    // The lookups line may have come in and moved the header: the places are logged anew.
    static int statsLogged = 0;
    if (CardData::lookupStatsTaken() != statsLogged) {
        statsLogged = CardData::lookupStatsTaken();
        g_loggedPlaces.clear();
    }
    CardActions::fillActions(pass, view);
    Card::Sink sink = CardActions::makeSink(pass);
    // Places are logged from passes that show the whole card, laid out for the window's size
    // (the pass that gives the window its size, or one between two cards, puts them elsewhere).
    const ImVec2 laidOut = ImGui::GetIO().DisplaySize;
    int sw = static_cast<int>(laidOut.x), sh = static_cast<int>(laidOut.y);
    if (w != nullptr) glfwGetWindowSize(w, &sw, &sh);
    if (pass.found && !pass.busy && static_cast<int>(laidOut.x) == sw && static_cast<int>(laidOut.y) == sh)
        sink.placed = logTabPlace;
    Card::drawBody(view, cardState(), sink);
    // A stroke animation moves only while it runs, on the page that shows it: the next pass is
    // asked for then, and the card rests again once it ends.
    if (cardState().animating) Redraw::passBy(glfwGetTime() + 1.0 / 30.0);
    ImGui::End();
    veltoClearToGround();
}
