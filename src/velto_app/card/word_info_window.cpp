// The word card in its plainest form: the picked word, its first reading and first meaning,
// in a small themed window. Shows a card only when it was built for the word picked last.
#include "velto_app/card/word_info_window.h"

#include <string>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/app/window.h"

namespace {

constexpr int kCardWidth = 520;
constexpr int kCardHeight = 260;

std::string g_loggedText; // the card last written to the log, so each is logged once

void bringForward() {
    GLFWwindow* w = overlayWindow;
    if (w == nullptr) return;
    glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    if (overlayOpacity(w) < 0.9f || !glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        centerWindowOnCursorMonitor(w, kCardWidth, kCardHeight);
        glfwRestoreWindow(w);
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
        setOverlayOpacity(w, 0.97f);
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
        if (!entry.meanings.empty()) view.meaning = entry.meanings.front();
    }
    return view;
}

void drawVelto_wordInfoWindow() {
    bringForward();
    const CardView view = currentCardView();
    if (view.ready && view.text != g_loggedText) {
        g_loggedText = view.text;
        if (view.found)
            BT_INFO("Card: {} {} {}\n", view.word, view.reading, view.meaning);
        else
            BT_INFO("Card: {} (no entry)\n", view.text);
    }

    const ImVec4 ground = veltoTheme().ground;
    glClearColor(ground.x, ground.y, ground.z, 1.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::Begin(VeltoUI::Text::label("card.title", "word_card"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    if (!view.ready) {
        ImGui::TextUnformatted(view.text.c_str());
        ImGui::TextDisabled("%s", VeltoUI::Text::tr("card.looking_up"));
    } else if (!view.found) {
        ImGui::TextUnformatted(view.text.c_str());
        ImGui::TextWrapped("%s", VeltoUI::Text::tr("card.no_entry"));
    } else {
        ImGui::TextUnformatted(view.word.c_str());
        if (!view.reading.empty() && view.reading != view.word) ImGui::TextUnformatted(view.reading.c_str());
        ImGui::Separator();
        if (view.meaning.empty())
            ImGui::TextWrapped("%s", VeltoUI::Text::tr("card.no_meanings"));
        else
            ImGui::TextWrapped("%s", view.meaning.c_str());
    }
    ImGui::End();
}
