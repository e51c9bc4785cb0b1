// The grammar analysis screen (mode 6): a Japanese word in any inflected form, what it is (its
// dictionary form, word class, how it was inflected) and, on a second tab, its whole
// conjugation table. The analyser is costly to make, so it is built once, in the background,
// the first time the screen is drawn.
#include "velto_app/screens/grammar_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/window.h"
#include "velto_app/screens/query_field.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/metrics/metrics.h"

namespace GrammarScreen {

namespace {

// Room for a sentence's words and the chosen one's analysis at the body size.
constexpr int kWidth = 760;
constexpr int kHeight = 680;
// The sentence's words that stand in the window as it opens, for the log.
constexpr std::size_t kWordsLogged = 5;

struct GrammarScreenState {
    char input[256] = {};
    std::optional<Grammar::WordAnalysisResult> analysis;
    // A sentence, word by word (empty for a single word); `analysis` is the chosen one's.
    std::vector<Grammar::WordAnalysisResult> words;
    int chosenWord = -1;
    std::string status = "grammar.status.ready";
    std::string pendingWord;
    std::string error;   // the {error} of a failure status
};

std::unique_ptr<Grammar::WordAnalyzer> s_analyzer;
std::future<std::unique_ptr<Grammar::WordAnalyzer>> s_analyzerLoad;
bool s_analyzerFailed = false;   // the build threw; it is not tried again in this run
GrammarScreenState s_state;
std::string s_tableLogged;   // the table last written to the log, so each is logged once

GrammarScreen::AnalyzerFactory& factory() {
    static GrammarScreen::AnalyzerFactory make = [] { return std::make_unique<Grammar::WordAnalyzer>(); };
    return make;
}

// Starts the build on the first call; the analyser once it is ready, else null. A failed build
// shows its error on the screen instead of ending the program.
Grammar::WordAnalyzer* analyzerIfReady() {
    if (s_analyzer) return s_analyzer.get();
    if (s_analyzerFailed) return nullptr;
    if (!s_analyzerLoad.valid()) {
        BT_DEBUG("Grammar: loading word analyzer in the background\n");
        s_analyzerLoad = std::async(std::launch::async, factory());
    }
    if (s_analyzerLoad.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
    try {
        s_analyzer = s_analyzerLoad.get();
        if (!s_analyzer) throw std::runtime_error("no analyzer was made");
        BT_DEBUG("Grammar: word analyzer ready\n");
    } catch (const std::exception& e) {
        s_analyzerFailed = true;
        s_state.status = "grammar.status.load_failed";
        s_state.error = e.what();
        s_state.pendingWord.clear();
        BT_ERROR("Grammar: the word analyzer could not be built: {}\n", e.what());
    }
    return s_analyzer.get();
}

void analyzePending() {
    if (s_state.pendingWord.empty()) return;
    Grammar::WordAnalyzer* analyzer = s_analyzer.get();
    if (!analyzer) {
        if (!s_analyzerFailed) s_state.status = "grammar.status.loading";
        return;
    }
    const std::string word = std::move(s_state.pendingWord);
    s_state.pendingWord.clear();
    try {
        s_state.words.clear();
        s_state.chosenWord = -1;
        s_state.analysis = analyzer->analyze(word);
        // A text the dictionary does not know as one word (as written, or as a form of one) is
        // taken as a sentence and analysed word by word.
        const auto& whole = *s_state.analysis;
        if (!whole.confidence || *whole.confidence < 0.5f) {
            s_state.words = GrammarScreen::analyzeWords(*analyzer, word);
            if (!s_state.words.empty()) {
                s_state.chosenWord = GrammarScreen::firstKnownWord(s_state.words);
                s_state.analysis = s_state.words[static_cast<std::size_t>(s_state.chosenWord)];
                BT_DEBUG("Grammar: a sentence of {} words\n", s_state.words.size());
                for (const auto& w : s_state.words) BT_DEBUG("Grammar: word {}: {}\n", w.input, w.partOfSpeech);
            }
        }
        s_state.status.clear();
        s_state.error.clear();
        const auto& a = *s_state.analysis;
        BT_DEBUG("Grammar: {} is {} of {} ({}), {} forms, {}\n", a.input, a.note.empty() ? std::string("-") : a.note,
                 a.dictionaryForm, a.partOfSpeech, a.forms.size(), a.details ? a.details->formality : std::string("-"));
    } catch (const std::exception& e) {
        s_state.analysis.reset();
        s_state.words.clear();
        s_state.chosenWord = -1;
        s_state.status = "grammar.status.failed";
        s_state.error = e.what();
        BT_ERROR("Grammar: analyzing a word of {} bytes failed: {}\n", word.size(), e.what());
    }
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
}

void sizeOnEntry() {
    if (overlayOpacity(overlayWindow) < 0.5f) {
        glfwSetWindowSize(overlayWindow, kWidth, kHeight);
        centerWindowOnCursorMonitor(overlayWindow, kWidth, kHeight);
    }
    setOverlayOpacity(overlayWindow, 1.0f);
}

// True on the first pass after the screen was away for at least one frame.
bool firstPassOfVisit() {
    static int lastFrame = -2;
    const int frame = ImGui::GetFrameCount();
    const bool first = frame != lastFrame + 1;
    lastFrame = frame;
    return first;
}

void fieldRow(const char* key, const std::string& value) {
    if (value.empty()) return;
    ImGui::TextUnformatted(VeltoUI::Text::tr(key));
    const float pad = ImGui::GetStyle().FramePadding.x;
    const float need = ImGui::CalcTextSize(value.c_str()).x + 2.0f * pad;
    const float floor = ImGui::GetFrameHeight() + 2.0f * pad;
    // Beside its label where it fits there; a value too long for that (a chain of forms in
    // Russian) takes the line below, at the whole width, rather than be cut.
    ImGui::SameLine();
    if (need > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
    const float available = ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(available > 0 ? std::max(floor, std::min(available, need)) : std::max(floor, need));
    const std::string id = std::string("##") + key;
    ImGui::InputText(id.c_str(), const_cast<char*>(value.c_str()), value.size() + 1, ImGuiInputTextFlags_ReadOnly);
}

std::string term(const std::string& value) { return VeltoUI::Text::term("grammar.term.", value); }

// Japanese and ASCII punctuation marks (the long-vowel mark ー is part of a word, not one).
bool isPunctuation(const std::string& segment) {
    static const std::vector<std::string> marks = {"。", "、", "！", "？", "「", "」", "『", "』", "・", "…", "（", "）",
                                                   ".", ",", "!", "?", "(", ")", "\"", "'"};
    return std::find(marks.begin(), marks.end(), segment) != marks.end();
}

void submit() {
    const std::string word = GrammarScreen::trimWord(s_state.input);
    if (word.empty()) {
        s_state.status = "grammar.status.empty";
        s_state.analysis.reset();
        return;
    }
    BT_DEBUG("Analyzing word: {}\n", word);
    if (s_analyzerFailed) return;   // the failure stays on the screen
    s_state.pendingWord = word;
    s_state.status = "grammar.status.analyzing";
}

// The words of a sentence, one a line with its word type; the chosen one is analysed below (and
// in the conjugation tab).
void drawSentenceWords() {
    if (s_state.words.empty()) return;
    ImGui::Separator();
    ImGui::TextWrapped("%s", VeltoUI::Text::tr("grammar.sentence_words"));
    DrawnText::note("grammar", "sentence_words");
    for (std::size_t i = 0; i < s_state.words.size(); ++i) {
        const Grammar::WordAnalysisResult& w = s_state.words[i];
        const std::string text = w.input + "   " + term(w.partOfSpeech);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Selectable((text + "##word" + std::to_string(i)).c_str(), s_state.chosenWord == static_cast<int>(i))) {
            s_state.chosenWord = static_cast<int>(i);
            s_state.analysis = w;
        }
        // The row's text, not its highlight (which runs to the window's edge).
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        if (i < kWordsLogged) DrawnText::noteRect("grammar", "word." + std::to_string(i), at, ImVec2(at.x + size.x, at.y + size.y));
    }
}

void drawAnalyzeTab(bool entered) {
    ImGui::TextWrapped("%s", VeltoUI::Text::tr("grammar.enter_word"));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::CalcTextSize(VeltoUI::Text::tr("grammar.analyze")).x + 2.0f * style.FramePadding.x;
    ImGui::SetNextItemWidth(std::max(100.0f, ImGui::GetContentRegionAvail().x - button - style.ItemSpacing.x));
    // Opened by its hotkey, the screen takes the keyboard in its input box, and keeps it there
    // after a submission so the next word can be typed at once.
    static bool refocus = false;
    bool run = QueryField::draw("##grammarInput", s_state.input, sizeof s_state.input, entered || refocus);
    refocus = false;
    const bool fieldTakesKeys = ImGui::IsItemActive();
    ImGui::SameLine();
    run |= ImGui::Button(VeltoUI::Text::label("grammar.analyze"), ImVec2(button, ImGui::GetFrameHeight()));
    DrawnText::note("grammar", "analyze");
    if (run) {
        submit();
        // Enter leaves the field taking keys; the button takes them away from it.
        refocus = !fieldTakesKeys;
    }

    ImGui::Spacing();
    if (!s_state.status.empty()) {
        const std::string line = VeltoUI::Text::fill(s_state.status, {{"error", s_state.error}});
        ImGui::TextWrapped("%s", line.c_str());
    }
    if (!s_state.analysis) return;
    drawSentenceWords();
    const auto& a = *s_state.analysis;
    ImGui::Separator();
    ImGui::Spacing();
    fieldRow("grammar.field.input", a.input);
    fieldRow("grammar.field.pos", term(a.partOfSpeech));
    fieldRow("grammar.field.dictionary_form", a.dictionaryForm);
    fieldRow("grammar.field.note", a.note);
    if (a.confidence) {
        const long long percent = static_cast<long long>(std::trunc(100.0 * static_cast<double>(*a.confidence)));
        fieldRow("grammar.field.confidence", VeltoUI::Text::fill("common.percent", {{"value", VeltoUI::Text::number(percent)}}));
    }
    if (a.details) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::TextUnformatted(VeltoUI::Text::tr("grammar.details"));
        ImGui::Indent();
        fieldRow("grammar.field.tense", term(a.details->tense));
        fieldRow("grammar.field.polarity", term(a.details->polarity));
        fieldRow("grammar.field.formality", term(a.details->formality));
        fieldRow("grammar.field.form_type", term(a.details->formType));
        ImGui::Unindent();
    }
}

void drawTableTab() {
    veltoTipIfHovered(VeltoUI::Text::tr("grammar.tab.table_tip"));
    if (!s_state.analysis) {
        ImGui::TextUnformatted(VeltoUI::Text::tr("grammar.table.none"));
        return;
    }
    const auto& a = *s_state.analysis;
    if (a.forms.empty()) {
        const std::string text = VeltoUI::Text::fill("grammar.table.unavailable", {{"word", a.input}, {"pos", term(a.partOfSpeech)}});
        ImGui::TextWrapped("%s", text.c_str());
        return;
    }
    const std::string heading =
        VeltoUI::Text::fill("grammar.table.heading", {{"word", a.dictionaryForm}, {"pos", term(a.partOfSpeech)}});
    ImGui::TextUnformatted(heading.c_str());
    ImGui::Spacing();
    if (ImGui::BeginTable("ConjTable", 2,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                              ImGuiTableFlags_SizingStretchProp,
                          ImVec2(0, 0))) {
        // The forms' names are as wide as the widest of them (a fixed share of the width cut
        // "polite past negative" short); where even that would crowd the forms out, they wrap.
        const char* formHeader = VeltoUI::Text::tr("grammar.table.form");
        float widest = ImGui::CalcTextSize(formHeader).x;
        for (const auto& form : a.forms) widest = std::max(widest, ImGui::CalcTextSize(term(form.name).c_str()).x);
        const float formWidth = std::min(widest, 0.55f * ImGui::GetContentRegionAvail().x);
        ImGui::TableSetupColumn(formHeader, ImGuiTableColumnFlags_WidthFixed, formWidth);
        ImGui::TableSetupColumn(VeltoUI::Text::tr("grammar.table.conjugation"), ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (const auto& form : a.forms) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", term(form.name).c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(form.text.c_str());
        }
        ImGui::EndTable();
    }
    const std::string logged = a.input + "/" + std::to_string(a.forms.size());
    if (logged != s_tableLogged) {
        s_tableLogged = logged;
        BT_DEBUG("Grammar: table of {} forms of {} shown\n", a.forms.size(), a.dictionaryForm);
    }
}

} // namespace

std::string trimWord(const std::string& text) {
    constexpr const char* kBlank = "\t\n\r ";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::vector<Grammar::WordAnalysisResult> analyzeWords(const Grammar::WordAnalyzer& analyzer, const std::string& text) {
    std::vector<Grammar::WordAnalysisResult> out;
    for (Grammar::WordAnalysisResult& word : analyzer.analyzeWords(text)) {
        // Spaces and punctuation between the words are no words.
        if (trimWord(word.input).empty() || isPunctuation(word.input)) continue;
        out.push_back(std::move(word));
    }
    return out.size() < 2 ? std::vector<Grammar::WordAnalysisResult>{} : out;
}

int firstKnownWord(const std::vector<Grammar::WordAnalysisResult>& words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].partOfSpeech != "unknown") return static_cast<int>(i);
    return 0;
}

void setAnalyzerFactoryForTests(AnalyzerFactory make) { factory() = std::move(make); }

void submitForTests(const std::string& text) {
    std::snprintf(s_state.input, sizeof s_state.input, "%s", text.c_str());
    submit();
}

void stepForTests() {
    if (!s_analyzer) analyzerIfReady();
    analyzePending();
}

std::string statusForTests() { return s_state.status.empty() ? std::string() : VeltoUI::Text::fill(s_state.status, {{"error", s_state.error}}); }
std::string statusKeyForTests() { return s_state.status; }
const std::optional<Grammar::WordAnalysisResult>& analysisForTests() { return s_state.analysis; }
const std::vector<Grammar::WordAnalysisResult>& wordsForTests() { return s_state.words; }

namespace {

// The screen, drawn each frame while it is the one shown.
void drawScreen() {
    if (overlayWindow == nullptr) return;
    dressWindow();
    if (!s_analyzer) analyzerIfReady();
    analyzePending();
    sizeOnEntry();
    const bool entered = firstPassOfVisit();
    if (entered) BT_DEBUG("Grammar: screen opened\n");

    int fbWidth = 0, fbHeight = 0, width = 0, height = 0;
    glfwGetFramebufferSize(overlayWindow, &fbWidth, &fbHeight);
    glfwGetWindowSize(overlayWindow, &width, &height);
    if (fbWidth <= 0 || fbHeight <= 0 || width <= 0 || height <= 0) return;

    veltoClearToGround();
    // The screen fills the main window, so a window made larger shows more of the table.
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::Begin(VeltoUI::Text::label("grammar.title", "VeltoscopeGrammar"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    if (ImGui::BeginChild("FillContent", ImVec2(0, 0), ImGuiChildFlags_None)) {
        if (ImGui::BeginTabBar("GrammarTabs")) {
            if (ImGui::BeginTabItem(VeltoUI::Text::label("grammar.tab.analyze"))) {
                drawAnalyzeTab(entered);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem(VeltoUI::Text::label("grammar.tab.table"))) {
                drawTableTab();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

} // namespace
} // namespace GrammarScreen

void drawVelto_grammarWindow() {
    VELTO_TIMED_SCOPE();
    GrammarScreen::drawScreen();
}
