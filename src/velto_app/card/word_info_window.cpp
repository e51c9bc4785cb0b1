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
#include "velto_app/app/window.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/overlay.h"

namespace VeltoUI::CardScreen {

namespace {
constexpr int kMinWidth = 520;
constexpr int kMinHeight = 360;
constexpr int kSettleFrames = 30;
} // namespace

Area enterSize(const Area& work, int keptWidth, int keptHeight) {
    return Area{0, 0, std::max(kMinWidth, std::min(keptWidth, work.width)),
                std::max(kMinHeight, std::min(keptHeight, work.height))};
}

Area enterPlace(const Area& work, int width, int height, double pointerX, double pointerY, double regionX,
                double regionY, double regionWidth, double regionHeight) {
    float x = static_cast<float>(pointerX);
    float y = static_cast<float>(pointerY);
    if (regionWidth > 0 && regionHeight > 0) {
        const float rx = static_cast<float>(regionX), ry = static_cast<float>(regionY);
        const float rw = static_cast<float>(regionWidth);
        const float roomLeft = rx - static_cast<float>(work.x);
        const float roomRight = static_cast<float>(work.x + work.width) - (rx + rw);
        x = roomLeft > roomRight ? rx - static_cast<float>(width) - 24.0f : rx + rw + 24.0f;
        y = ry;
    }
    x = std::max(static_cast<float>(work.x), std::min(static_cast<float>(work.x + work.width - width), x));
    y = std::max(static_cast<float>(work.y), std::min(static_cast<float>(work.y + work.height - height), y));
    return Area{static_cast<int>(x), static_cast<int>(y), width, height};
}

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

CardScreen::Area workAreaAtCursor() {
    CardScreen::Area area{0, 0, 1280, 720};
    if (GLFWmonitor* monitor = getMonitorAtCursor())
        glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    return area;
}

void dressWindow(GLFWwindow* w) {
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    keepSizeLimits(w, 520, 360);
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
    Velto::Platform::Overlay::raise(w);
}

void placeWindow(GLFWwindow* w, CardScreen::SizeMemory& memory) {
    auto& settings = Settings::SettingsManager::get();
    const CardScreen::Area size = CardScreen::enterSize(workAreaAtCursor(), settings.getInt("ui.word_lookup.width", 760),
                                                        settings.getInt("ui.word_lookup.height", 820));
    glfwSetWindowSize(w, size.width, size.height);
    const CardScreen::Area work = workAreaAtCursor();
    double px = 0, py = 0;
    getGlobalMousePosX(overlayWindow, &px, &py);
    const auto region = Velto::OCR::OCRManager::get().lastCaptureRegion();
    const CardScreen::Area at =
        CardScreen::enterPlace(work, size.width, size.height, px, py, region.x, region.y, region.width, region.height);
    glfwSetWindowPos(w, at.x, at.y);
    memory.placed(size.width, size.height);
    BT_DEBUG("Word card: placed at {},{} ({}x{})\n", at.x, at.y, size.width, size.height);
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
            // The card takes the keyboard when it opens, also when the main window was already
            // shown (Watch mode), so Escape and Space reach it rather than the window below.
            glfwFocusWindow(w);
        }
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
    ImGui::End();
    veltoClearToGround();
}
