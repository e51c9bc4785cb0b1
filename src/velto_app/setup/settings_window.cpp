/*
 * Draws the settings screen anew each frame as one ImGui window that fills the GLFW window, with
 * its sections one below the other in a scrolling child. The GLFW window is dressed and its size
 * checked before any ImGui window is opened, so an early return leaves nothing half open. Sections
 * read their values from the settings manager and mostly write and save a change where it is made.
 * Items report themselves to noteItem() straight after they are drawn, because it reads ImGui's
 * last item. The closing button's click is kept until the frame is complete and only then changes
 * the mode.
 */
#include "velto_app/setup/settings_window.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/app/screen_size_memory.h"
#include "velto_app/app/window.h"
#include "velto_app/setup/licence_rows.h"
#include "velto_app/setup/settings_parts.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/tour/tour_script.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/process.h"
#include "velto_platform/common/product.h"

// The what's-new screen belongs to the shell, which draws it in mode 11.
namespace VeltoUI::Welcome {
void showWhatsNew();
}

namespace {

namespace Text = VeltoUI::Text;

constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;

// The size the learner gave the screen, or one that shows its sections and their paths whole.
ScreenSizeMemory& sizeMemory() {
    static ScreenSizeMemory memory("ui.settings", 760, 640);
    return memory;
}

// The first frame of a visit (from the hidden idle state or from another screen, such as the
// in-window menu) gives the window the screen's own size, centred under the pointer.
void dressWindow(GLFWwindow* w) {
    // No frame count equals -2 + 1, so the first call counts as entering.
    static int lastFrame = -2;
    // A gap in the frame count marks a new visit: drawn in frames 10 and 11 it is one visit, drawn
    // next in frame 50 it is another. This needs exactly one call per frame, as a second call in
    // the same frame would also look like a gap.
    const bool entering = ImGui::GetFrameCount() != lastFrame + 1;
    lastFrame = ImGui::GetFrameCount();
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    // The least size its sections are laid out for, whatever size the screen before it allowed
    // (the card, the tour).
    keepSizeLimits(w, kMinWidth, kMinHeight);
    // The visibility is asked as well, because the window may have been hidden without a gap in
    // the drawing.
    if (entering || !glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        // With passthrough on, clicks would go to whatever lies beneath the window and the screen
        // could not be used.
        glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
        // Placed before it is shown, so that it does not appear first with the size and place of
        // the screen before it.
        sizeMemory().place(w);
        glfwRestoreWindow(w);
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            // Asked again after showing, since a window that comes up maximized would not have the
            // size just given to it.
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
        if (entering) BT_INFO("Settings: screen opened\n");
    }
    // Needed on a new visit because closing the screen sets the opacity to 0.
    setOverlayOpacity(w, 0.9f);
    sizeMemory().pass(w);
}

void drawHeader() {
    ImGui::SetWindowFontScale(VeltoType::kHeading);
    ImGui::TextUnformatted(Text::tr("settings.heading"));
    // Back to body size before the version is measured, as CalcTextSize() uses the current font
    // scale.
    ImGui::SetWindowFontScale(VeltoType::kBody);
    VeltoSettings::noteItem("heading");
    const std::string version = Text::fill("settings.version", {{"version", Velto::kVersion}});
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(version.c_str()).x;
    // Right-aligned, but never over the heading: with the content edge at 740 and a version 60
    // wide it starts at 680; if the heading already reaches past that point, the version simply
    // follows it.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right));
    ImGui::TextDisabled("%s", version.c_str());
    ImGui::Separator();
    ImGui::Spacing();
}

void drawAppearance() {
    veltoSectionHeader(Text::tr("settings.appearance"), VeltoType::kBody);
    ImGui::SetWindowFontScale(VeltoType::kBody);
    ImGui::TextUnformatted(Text::tr("settings.theme"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180);
    const int selected = veltoThemeMode() == VeltoThemeMode::Dark ? 1 : 0;
    const char* items[] = {Text::tr("settings.theme.light"), Text::tr("settings.theme.dark")};
    if (ImGui::BeginCombo("##velto_theme", items[selected])) {
        for (int i = 0; i < 2; ++i) {
            ImGui::PushID(i);
            // Choosing the theme already in use changes nothing, so setVeltoTheme() is not called
            // for it.
            if (ImGui::Selectable(items[i], i == selected) && i != selected)
                setVeltoTheme(i == 1 ? VeltoThemeMode::Dark : VeltoThemeMode::Light);
            VeltoSettings::noteItem(i == 1 ? "theme.dark" : "theme.light");
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    VeltoSettings::noteItem("theme");
    ImGui::TextUnformatted(Text::tr("settings.language"));
    ImGui::SameLine();
    drawLanguageList();
    if (Text::currentCode() != "en") veltoHint(Text::tr("settings.language.content_note"));
    ImGui::SetWindowFontScale(VeltoType::kBody);
}

// Edits its own copy of the value; `other` is the threshold this field does not show. Both are
// stored together, because keeping learning below known may move the other one too. The next frame
// reads the settings again and so shows the corrected pair.
void numberField(const char* labelKey, int value, bool learning, int other) {
    ImGui::SetNextItemWidth(160);
    if (!ImGui::InputInt(Text::label(labelKey), &value, 1, 100)) return;
    const VeltoSettings::Familiarity f =
        learning ? VeltoSettings::afterLearningEdit(value, other) : VeltoSettings::afterKnownEdit(value, other);
    auto& settings = Settings::SettingsManager::get();
    settings.setInt("strip.familiarity.learning_days", f.learning);
    settings.setInt("strip.familiarity.known_days", f.known);
    settings.save();
}

void drawReadingStrip() {
    auto& settings = Settings::SettingsManager::get();
    veltoSectionHeader(Text::tr("settings.strip"), VeltoType::kBody);
    ImGui::SetWindowFontScale(VeltoType::kBody);
    // Both are read before either field is drawn, since each field needs the other's value to keep
    // the pair in order.
    const int learning = settings.getInt("strip.familiarity.learning_days", 2);
    const int known = settings.getInt("strip.familiarity.known_days", 5);
    bool enabled = settings.getBool("strip.enabled", true);
    if (veltoWrappedCheckbox(Text::label("settings.strip.enabled"), &enabled)) {
        settings.setBool("strip.enabled", enabled);
        settings.save();
    }
    veltoHint(Text::tr("settings.strip.hint"));
    numberField("settings.strip.learning_days", learning, true, known);
    numberField("settings.strip.known_days", known, false, learning);
    veltoHint(Text::tr("settings.strip.translator.hint"));
    drawTextSetting("settings.strip.translator_endpoint", "strip.translator.endpoint", "", true);
    drawTextSetting("settings.strip.translator_name", "strip.translator.name", "", true);
    ImGui::SetWindowFontScale(VeltoType::kBody);
}

void drawFlashcards() {
    veltoSectionHeader(Text::tr("settings.flashcards"), VeltoType::kBody);
    ImGui::SetWindowFontScale(VeltoType::kBody);
    veltoHint(Text::tr("settings.flashcards.hint"));
    // False here: an emptied deck or note type is not stored, and the settings keep the earlier
    // name. The translator fields above may be emptied.
    drawTextSetting("settings.flashcards.deck", "anki.save.deck", "Veltoscope", false);
    drawTextSetting("settings.flashcards.note_type", "anki.save.model", "Basic", false);
    ImGui::SetWindowFontScale(VeltoType::kBody);
}

void drawFolders() {
    const bool open = ImGui::CollapsingHeader(Text::label("settings.folders"));
    // Noted before the early return, so the header is reported while the section is closed too.
    VeltoSettings::noteItem("folders");
    if (!open) return;
    using Velto::Platform::LocationRole;
    namespace Locations = Velto::Platform::Locations;
    if (veltoBeginLabelValueTable("##folders")) {
        veltoLabelValue(Text::tr("settings.folders.settings"), Locations::get(LocationRole::Config).string());
        veltoLabelValue(Text::tr("settings.folders.data"), Locations::get(LocationRole::Data).string());
        veltoLabelValue(Text::tr("settings.folders.logs"), Locations::get(LocationRole::State).string());
        veltoLabelValue(Text::tr("settings.folders.crash_dumps"), Locations::get(LocationRole::CrashDumps).string());
        ImGui::EndTable();
    }
    // The click is kept and acted on only after noteItem(), which has to follow the button
    // directly. The buttons under getting started do the same.
    const bool openLogs = ImGui::Button(Text::label("settings.folders.open_logs"));
    VeltoSettings::noteItem("open_logs");
    if (openLogs) Velto::Platform::Process::openFolder(Locations::get(LocationRole::State).string());
}

void drawHotkeys() {
    const bool open = ImGui::CollapsingHeader(Text::label("settings.hotkeys"));
    VeltoSettings::noteItem("hotkeys");
    if (!open) return;
    // The shortcut as wide as it is, what it does wrapped in the width left.
    if (veltoBeginLabelValueTable("##hotkeys")) {
        for (const auto& [shortcut, descriptionKey] : activeHotkeys()) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::PushStyleColor(ImGuiCol_Text, veltoTheme().textMuted);
            ImGui::TextUnformatted(shortcut.c_str());
            ImGui::PopStyleColor();
            ImGui::TableSetColumnIndex(1);
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(Text::tr(descriptionKey));
            ImGui::PopTextWrapPos();
            // The last item of the row is the description, so the rectangle under this name is
            // that of the description and not of the shortcut.
            VeltoSettings::noteItem(("hotkeys." + shortcut).c_str());
        }
        ImGui::EndTable();
    }
    veltoHint(Text::tr("settings.hotkeys.rebind"));
}

void drawGettingStarted() {
    const bool open = ImGui::CollapsingHeader(Text::label("settings.getting_started"));
    VeltoSettings::noteItem("getting_started");
    if (!open) return;
    const bool tour = ImGui::Button(Text::label("settings.show_tour"));
    VeltoSettings::noteItem("show_tour");
    if (tour) Tour::Window::startWhereLeft();
    ImGui::SameLine();
    const bool whatsNew = ImGui::Button(Text::label("settings.whats_new"));
    VeltoSettings::noteItem("whats_new");
    if (whatsNew) {
        VeltoUI::Welcome::showWhatsNew();
        veltoCurrentMode = 11;
    }
    // EndTable() may be called only when BeginTable() returned true, hence the return here.
    if (!ImGui::BeginTable("##tour_chapters", 3, ImGuiTableFlags_SizingFixedFit)) return;
    auto& settings = Settings::SettingsManager::get();
    // The chapters, their titles and step counts as the tour itself has them.
    static const std::vector<Tour::Chapter> chapters = Tour::pretendScript();
    for (const Tour::Chapter& c : chapters) {
        const std::string key = Tour::chapterKey(c.id);
        // The open buttons all have the same label; the chapter's key keeps their ImGui IDs apart.
        // The same key also forms the item names and the "tour." setting below.
        ImGui::PushID(key.c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(Text::tr(c.titleKey));
        VeltoSettings::noteItem(("tour." + key + ".title").c_str());
        ImGui::TableNextColumn();
        const std::string saved = settings.getString("tour." + key, "not_started");
        ImGui::TextDisabled("%s", VeltoSettings::chapterStateText(saved, static_cast<int>(c.steps.size())).c_str());
        VeltoSettings::noteItem(("tour." + key + ".state").c_str());
        ImGui::TableNextColumn();
        const bool start = ImGui::SmallButton(Text::label("settings.tour.open"));
        VeltoSettings::noteItem(("tour." + key + ".open").c_str());
        if (start) Tour::Window::start(c.id);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void drawLicences() {
    const bool open = ImGui::CollapsingHeader(Text::label("settings.licences"));
    VeltoSettings::noteItem("licences");
    if (!open) return;
    // Passed through "%s" so that a percent sign in a translation is not taken for a format.
    ImGui::TextWrapped("%s", Text::tr("settings.licences.intro"));
    ImGui::Spacing();
    ImGui::TextWrapped("%s", Text::tr("settings.licences.libraries"));
    LicenceRows::draw("Settings", true);
}

} // namespace

namespace VeltoSettings {

// Call it directly after the item, on the UI thread. The text log is told on every call, the
// rectangle is logged only when it is new or has changed. A name should belong to one item: two at
// different places under the same name would seem to move in every frame.
void noteItem(const char* name) {
    DrawnText::note("settings", name);
    // A list opening is measured in a first frame nobody sees, at a place it then leaves: only
    // where an item is shown is worth telling (a click at the measured place misses it).
    if (ImGui::GetCurrentWindowRead()->Hidden) return;
    static std::map<std::string, ImVec4> last;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImVec4 rect(a.x, a.y, b.x, b.y);
    // A name not seen before is inserted and falls through to the log line; a known one is logged
    // only if one of its four edges differs.
    auto [it, inserted] = last.try_emplace(name, rect);
    if (!inserted && it->second.x == rect.x && it->second.y == rect.y && it->second.z == rect.z && it->second.w == rect.w)
        return;
    it->second = rect;
    BT_DEBUG("Settings: {} at {},{} to {},{}\n", name, static_cast<int>(a.x), static_cast<int>(a.y),
             static_cast<int>(b.x), static_cast<int>(b.y));
}

// Keeps learning below known by moving known up when needed. With known at 5, an edit to 3 gives 3
// and 5, an edit to 7 gives 7 and 8. The limit of 364 leaves room for a known of 365.
Familiarity afterLearningEdit(int value, int known) {
    const int learning = std::clamp(value, 1, 364);
    return {learning, known > learning ? known : learning + 1};
}

// The counterpart for the other field: here learning gives way downwards. With learning at 6, an
// edit to 4 gives 3 and 4. The least known is 2, so that learning can still be 1.
Familiarity afterKnownEdit(int value, int learning) {
    const int known = std::clamp(value, 2, 365);
    return {learning < known ? learning : known - 1, known};
}

// Turns the saved state of a chapter into the text shown. Whatever is not recognised, a damaged or
// outdated value included, reads as not started.
std::string chapterStateText(const std::string& saved, int stepCount) {
    if (saved == "done") return Text::tr("settings.tour.done");
    if (saved == "skipped") return Text::tr("settings.tour.skipped");
    const std::string prefix = "in_progress:";
    if (saved.rfind(prefix, 0) == 0) {
        int step = -1;
        char tail = 0;
        // The %c catches anything after the number: "3" fills one field and passes, "3x" fills two
        // and fails. The saved step counts from 0 and the shown one from 1, so "in_progress:3" of
        // 8 steps shows 4 of 8, while a saved 8 is out of range.
        if (std::sscanf(saved.c_str() + prefix.size(), "%d%c", &step, &tail) == 1 && step >= 0 && step < stepCount)
            return Text::fill("settings.tour.in_progress",
                              {{"index", Text::number(step + 1)}, {"count", Text::number(stepCount)}});
    }
    return Text::tr("settings.tour.not_started");
}

} // namespace VeltoSettings

void saveLanguageChoice(const std::string& code) {
    auto& settings = Settings::SettingsManager::get();
    settings.setString("ui.language", code);
    settings.save();
}

void drawLanguageList() {
    const std::string saved = Settings::SettingsManager::get().getString("ui.language", "");
    // A list of its own, so that changing the language inside the loop below does not disturb the
    // loop.
    const std::vector<Text::LanguageInfo> languages = Text::available();
    auto labelOf = [](const Text::LanguageInfo& l) {
        return l.draft ? Text::fill("settings.language.draft", {{"name", l.name}}) : l.name;
    };
    const std::string automatic = Text::tr("settings.language.automatic");
    std::string preview = automatic;
    float width = ImGui::CalcTextSize(automatic.c_str()).x;
    for (const auto& l : languages) {
        const std::string label = labelOf(l);
        width = std::max(width, ImGui::CalcTextSize(label.c_str()).x);
        // The preview names a language only when one was chosen. While the choice is automatic it
        // says so, although some language is in use then as well.
        if (!saved.empty() && l.code == Text::currentCode()) preview = label;
    }
    // As wide as its longest choice where the row has room; else to the row's end (the list that
    // opens grows to its choices), never narrower than the choice it shows.
    const ImGuiStyle& style = ImGui::GetStyle();
    // What the combo box adds to its text: the square arrow button, as wide as the frame is high,
    // and the padding on both sides.
    const float frame = ImGui::GetFrameHeight() + style.FramePadding.x * 2;
    const float shown = ImGui::CalcTextSize(preview.c_str()).x + frame;
    // Say the longest choice needs 230 and the shown one 120: with 400 free the box is 230 wide,
    // with 150 free it is 150, and with 80 free it stays at 120.
    ImGui::SetNextItemWidth(std::min(width + frame, std::max(ImGui::GetContentRegionAvail().x, shown)));
    if (ImGui::BeginCombo("##velto_language", preview.c_str())) {
        // ImGui takes the ID from the part after ### alone and does not show it, so the row keeps
        // its ID when a change of language changes its label.
        if (ImGui::Selectable((automatic + "###lang_auto").c_str(), saved.empty())) {
            Text::followWindows();
            saveLanguageChoice("");
        }
        VeltoSettings::noteItem("lang_auto");
        for (const auto& l : languages) {
            const bool isSelected = !saved.empty() && l.code == Text::currentCode();
            if (ImGui::Selectable((labelOf(l) + "###lang_" + l.code).c_str(), isSelected)) {
                // Saved only if the switch succeeded, so a language that cannot be set does not
                // replace the saved choice.
                if (Text::setLanguage(l.code)) saveLanguageChoice(l.code);
            }
            VeltoSettings::noteItem(("lang_" + l.code).c_str());
        }
        ImGui::EndCombo();
    }
    VeltoSettings::noteItem("language");
}

// A text field whose content outlives the frame in `editing`, one entry per settings key. The
// settings are read when a key is first drawn; after that the field shows its own buffer, and
// typing reaches the settings only when the field is left.
void drawTextSetting(const char* labelKey, const char* settingsKey, const char* defaultValue, bool allowEmpty) {
    static std::unordered_map<std::string, std::string> editing;
    auto& settings = Settings::SettingsManager::get();
    auto it = editing.find(settingsKey);
    if (it == editing.end()) it = editing.emplace(settingsKey, settings.getString(settingsKey, defaultValue)).first;
    std::string& buffer = it->second;
    char text[512];
    // InputText() edits a plain array, so the buffer is copied in each frame and back on a change.
    // Text beyond 511 bytes is cut off.
    std::snprintf(text, sizeof text, "%s", buffer.c_str());
    ImGui::SetNextItemWidth(220);
    if (ImGui::InputText(Text::label(labelKey), text, sizeof text)) buffer = text;
    // True once, when the field loses focus after an edit, so the settings are not saved at every
    // keystroke. An empty text that is not allowed is skipped, and the stored value stays.
    if (ImGui::IsItemDeactivatedAfterEdit() && (!buffer.empty() || allowEmpty)) {
        settings.setString(settingsKey, buffer);
        settings.save();
    }
}

void drawVelto_settingsWindow() {
    // Stands before the early returns, so the upkeep also runs in frames where nothing can be
    // drawn.
    VeltoSettings::dictionaryUpkeep();
    GLFWwindow* w = overlayWindow;
    if (w == nullptr) return;
    dressWindow(w);
    int fbw = 0, fbh = 0, ww = 0, wh = 0;
    glfwGetFramebufferSize(w, &fbw, &fbh);
    glfwGetWindowSize(w, &ww, &wh);
    // A minimised window can report a size of 0; there is nothing to draw on then, and no ImGui
    // window has been opened yet.
    if (fbw < 1 || fbh < 1 || ww < 1 || wh < 1) return;

    veltoClearToGround();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::Begin(Text::label("settings.title", "VeltoscopeSettings"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    // The child takes all the space left and scrolls when the sections are taller than the window.
    ImGui::BeginChild("SettingsContent", ImVec2(0, 0));
    drawHeader();
    drawAppearance();
    drawReadingStrip();
    drawFlashcards();
    VeltoSettings::drawDictionarySection();
    VeltoSettings::drawRecognitionSection();
    drawFolders();
    drawHotkeys();
    drawGettingStarted();
    drawLicences();
    ImGui::Spacing();
    ImGui::SetWindowFontScale(VeltoType::kBody);
    const bool close = ImGui::Button(Text::label("settings.close"));
    VeltoSettings::noteItem("close");
    ImGui::SetWindowFontScale(VeltoType::kBody);
    ImGui::EndChild();
    ImGui::End();
    // Acted on only after EndChild() and End(), so the closing frame is complete. At opacity 0 the
    // window can no longer be seen, and the next visit sets it back in dressWindow().
    if (close) {
        veltoCurrentMode = 0;
        setOverlayOpacity(w, 0.0f);
    }
}

// Blocks until a running model update has ended. The worker may still ask the OCR manager for a
// reload as its last step, so call this while that manager can be used.
void shutdownSettingsWindow() {
    VeltoSettings::shutdownModelUpdate();
}
