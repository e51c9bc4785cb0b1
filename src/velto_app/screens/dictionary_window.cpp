// The dictionary search screen (mode 4): a query in Japanese or English, the matching
// entries, and the selected one with its kanji strokes, readings and meanings in read-only
// fields whose text can be selected and copied.
#include "velto_app/screens/dictionary_window.h"

#include <algorithm>
#include <string>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/window.h"
#include "velto_app/card/kanji_strokes.h"
#include "velto_app/screens/dictionary_search.h"
#include "velto_app/screens/query_field.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/text/unicode_convert.h"

namespace {

// Room for ten results beside the entry at the default font size.
constexpr int kWidth = 820;
constexpr int kHeight = 720;
constexpr float kStrokeBox = 96.0f;
constexpr int kResultRows = 10;

DictionarySearchState& screenState() {
    static DictionarySearchState state;
    return state;
}

// What the log said last about the shown entry, so each change is written once.
std::string g_loggedEntry;

// True on the first pass after the screen was away for at least one frame.
bool firstPassOfVisit() {
    static int lastFrame = -2;
    const int frame = ImGui::GetFrameCount();
    const bool first = frame != lastFrame + 1;
    lastFrame = frame;
    return first;
}

void dressWindow() {
    GLFWwindow* w = overlayWindow;
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    if (glfwGetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH)) glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwRestoreWindow(w);
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
    }
    if (overlayOpacity(w) < 0.5f) {
        glfwSetWindowSize(w, kWidth, kHeight);
        centerWindowOnCursorMonitor(w, kWidth, kHeight);
    }
    setOverlayOpacity(w, 1.0f);
}

std::string entryName(const WordInfo& entry) {
    if (!entry.writings.empty()) return entry.writings.front();
    if (!entry.readings.empty()) return entry.readings.front();
    return VeltoUI::Text::fill("dictionary.entry", {{"id", std::to_string(entry.id)}});
}

// The text as it fits `width`, cut at a character with an ellipsis when longer.
std::string ellipsized(const std::string& text, float width) {
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    std::u32string chars = UnicodeConvert::detail::utf8ToUtf32(text);
    const std::string ellipsis = "\u2026";
    while (!chars.empty()) {
        chars.pop_back();
        const std::string shorter = UnicodeConvert::detail::utf32ToUtf8(chars) + ellipsis;
        if (ImGui::CalcTextSize(shorter.c_str()).x <= width) return shorter;
    }
    return ellipsis;
}

// The width of a read-only field for a text: its natural width, or the room left when smaller,
// never below `floor`.
float fieldWidth(float textWidth, float floor) {
    const float pad = 2.0f * ImGui::GetStyle().FramePadding.x;
    const float available = ImGui::GetContentRegionAvail().x;
    float width = textWidth + pad;
    if (available > 0 && available < width) width = available;
    return std::max(floor, width);
}

void readOnlyLine(const char* id, const std::string& text) {
    const float pad = 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SetNextItemWidth(fieldWidth(ImGui::CalcTextSize(text.c_str()).x, ImGui::GetFrameHeight() + pad));
    ImGui::InputText(id, const_cast<char*>(text.c_str()), text.size() + 1, ImGuiInputTextFlags_ReadOnly);
}

void readOnlyBlock(const char* id, const std::string& text, float minLines) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const float width = fieldWidth(size.x, 3.0f * ImGui::GetFrameHeight());
    const float height = std::max(minLines * ImGui::GetTextLineHeightWithSpacing(), size.y + 2.0f * style.FramePadding.y);
    ImGui::InputTextMultiline(id, const_cast<char*>(text.c_str()), text.size() + 1, ImVec2(width, height),
                              ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_NoHorizontalScroll);
}

// The strokes of each character of the first writing side by side; the number of boxes drawn.
int drawStrokes(const WordInfo& entry) {
    if (entry.writings.empty()) return 0;
    int drawn = 0;
    for (const char32_t cp : UnicodeConvert::detail::utf8ToUtf32(entry.writings.front())) {
        if (drawn > 0) ImGui::SameLine();
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        if (!VeltoUI::drawKanjiStrokes(static_cast<std::uint32_t>(cp), kStrokeBox, true, -1)) {
            if (drawn > 0) ImGui::NewLine();
            continue;
        }
        ++drawn;
        if (ImGui::IsItemHovered()) VeltoUI::drawKanjiZoom(static_cast<std::uint32_t>(cp), corner);
    }
    return drawn;
}

// The headword, large, with its reading beside it: what the learner looked for.
void drawHeadword(const WordInfo& entry) {
    const std::string head = entryName(entry);
    ImGui::SetWindowFontScale(1.2f * VeltoType::kHeading);
    ImGui::TextUnformatted(head.c_str());
    ImGui::SetWindowFontScale(VeltoType::kBody);
    DrawnText::note("dictionary", "headword");
    if (!entry.readings.empty() && entry.readings.front() != head) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", entry.readings.front().c_str());
    }
}

void drawEntry(const WordInfo& entry) {
    drawHeadword(entry);
    const int boxes = drawStrokes(entry);
    if (!entry.readings.empty()) {
        ImGui::Spacing();
        ImGui::TextUnformatted(VeltoUI::Text::tr("dictionary.readings"));
        ImGui::Indent();
        for (std::size_t i = 0; i < entry.readings.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            readOnlyLine("##Reading", entry.readings[i]);
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    if (!entry.meanings.empty()) {
        ImGui::Spacing();
        ImGui::TextUnformatted(VeltoUI::Text::tr("dictionary.meanings"));
        ImGui::Indent();
        for (std::size_t i = 0; i < entry.meanings.size(); ++i)
            ImGui::TextWrapped("%zu. %s", i + 1, entry.meanings[i].c_str());
        ImGui::Unindent();
    }
    if (!entry.examples.empty()) {
        ImGui::Spacing();
        ImGui::TextUnformatted(VeltoUI::Text::tr("dictionary.examples"));
        ImGui::Indent();
        for (std::size_t i = 0; i < entry.examples.size(); ++i) {
            const auto& example = entry.examples[i];
            std::string text = example.japanese;
            if (!example.english.empty()) text += "\n" + example.english;
            ImGui::PushID(static_cast<int>(i));
            readOnlyBlock("##Example", text, 4.0f);
            ImGui::PopID();
            ImGui::Spacing();
        }
        ImGui::Unindent();
    }

    const std::string logged = std::to_string(entry.id) + "/" + std::to_string(boxes);
    if (logged != g_loggedEntry) {
        g_loggedEntry = logged;
        BT_DEBUG("Dictionary: showing {} ({}): {} stroke boxes, {} readings, {} meanings, first \"{}\"\n", entryName(entry),
                 entry.readings.empty() ? std::string() : entry.readings.front(), boxes, entry.readings.size(),
                 entry.meanings.size(), entry.meanings.empty() ? std::string() : entry.meanings.front());
    }
}

// One result: its name on the first line and its first meaning, wrapped, under it in the muted
// colour; the whole row chooses the entry. Its place is logged as its name's and its
// meaning's; false when the row was not drawn (scrolled away).
bool resultRow(DictionarySearchState& state, std::size_t i) {
    const WordInfo& entry = state.results[i];
    const float room = ImGui::GetContentRegionAvail().x;
    const std::string name = ellipsized(entryName(entry), room);
    const std::string gloss = entry.meanings.empty() ? std::string() : entry.meanings.front();
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 glossSize = gloss.empty() ? ImVec2(0, 0) : ImGui::CalcTextSize(gloss.c_str(), nullptr, false, room);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const std::string id = "##Result" + std::to_string(i);
    if (ImGui::Selectable(id.c_str(), state.selected == static_cast<int>(i), ImGuiSelectableFlags_None,
                          ImVec2(0, line + glossSize.y)))
        state.selected = static_cast<int>(i);
    if (!ImGui::IsItemVisible()) return false;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddText(top, ImGui::GetColorU32(ImGuiCol_Text), name.c_str());
    if (!gloss.empty()) {
        const ImVec2 at(top.x, top.y + line);
        draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(veltoTheme().textMuted), gloss.c_str(),
                      nullptr, room);
        if (i < kResultRows)
            DrawnText::noteRect("dictionary", "result." + std::to_string(i) + ".meaning", at,
                                ImVec2(at.x + glossSize.x, at.y + glossSize.y));
    }
    return true;
}

void drawSearchTab(DictionarySearchState& state, bool entered) {
    ImGui::TextUnformatted(VeltoUI::Text::tr("dictionary.enter_query"));
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* searchLabel = VeltoUI::Text::label("dictionary.search");
    const float button = ImGui::CalcTextSize(VeltoUI::Text::tr("dictionary.search")).x + 2.0f * style.FramePadding.x;
    ImGui::SetNextItemWidth(std::max(100.0f, ImGui::GetContentRegionAvail().x - button - style.ItemSpacing.x));
    // Opened by its hotkey, the screen takes the keyboard in its query field, and keeps it there
    // after a search so the next query can be typed at once.
    static bool refocus = false;
    bool run = QueryField::draw("##query", state.query, sizeof state.query, entered || refocus);
    refocus = false;
    const bool fieldTakesKeys = ImGui::IsItemActive();
    ImGui::SameLine();
    ImGui::SetWindowFontScale(VeltoType::kBody);
    run |= ImGui::Button(searchLabel, ImVec2(button, ImGui::GetFrameHeight()));
    DrawnText::note("dictionary", "search");
    ImGui::SetWindowFontScale(VeltoType::kBody);
    if (run) {
        DictionaryScreen::search(state, state.query);
        g_loggedEntry.clear();
        // Enter leaves the field taking keys; the button takes them away from it.
        refocus = !fieldTakesKeys;
    }

    ImGui::Spacing();
    if (!state.status.empty()) {
        const std::string line = VeltoUI::Text::plural(state.status, static_cast<long long>(state.resultCount),
                                                       {{"query", state.lastQuery}});
        ImGui::TextUnformatted(line.c_str());
    }
    if (state.results.empty()) return;
    ImGui::Separator();
    // The results down the left, the chosen entry beside them: the list keeps the whole height
    // of the window, so many results stand in view however long the entry is.
    const float listWidth = std::max(180.0f, 0.38f * ImGui::GetContentRegionAvail().x);
    ImGui::BeginGroup();
    ImGui::TextUnformatted(VeltoUI::Text::tr("dictionary.results"));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2.0f));
    if (ImGui::BeginChild("ResultsList", ImVec2(listWidth, 0), ImGuiChildFlags_Borders)) {
        for (std::size_t i = 0; i < state.results.size(); ++i)
            if (resultRow(state, i) && i < kResultRows) DrawnText::note("dictionary", "result." + std::to_string(i));
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    if (state.selected >= 0 && state.selected < static_cast<int>(state.results.size())) {
        ImGui::SameLine();
        if (ImGui::BeginChild("Entry", ImVec2(0, 0), ImGuiChildFlags_None)) drawEntry(state.results[state.selected]);
        ImGui::EndChild();
    }
}

} // namespace

void drawVelto_dictionaryWindow() {
    VELTO_TIMED_SCOPE();
    DictionarySearchState& state = screenState();
    if (overlayWindow == nullptr) return;
    dressWindow();
    const bool entered = firstPassOfVisit();
    if (entered) BT_DEBUG("Dictionary: screen opened\n");

    int fbWidth = 0, fbHeight = 0, width = 0, height = 0;
    glfwGetFramebufferSize(overlayWindow, &fbWidth, &fbHeight);
    glfwGetWindowSize(overlayWindow, &width, &height);
    if (fbWidth <= 0 || fbHeight <= 0 || width <= 0 || height <= 0) return;

    veltoClearToGround();
    // The screen fills the main window, so a window made larger shows more of the entry.
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::Begin(VeltoUI::Text::label("dictionary.title", "VeltoscopeDictionary"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    // One page: the search (a tab bar of one tab, or with an empty tab beside it, only took room).
    if (ImGui::BeginChild("FillContent", ImVec2(0, 0), ImGuiChildFlags_None)) drawSearchTab(state, entered);
    ImGui::EndChild();
    ImGui::End();
}
