/*
 * Shows release notes in the shared overlay window and can hand over to the tour. At start-up the
 * stored last-seen version is weighed against the running one and the outcome is kept in g_state;
 * draw returns at once while g_state.shown is 0. Otherwise each call dresses the window, lays out
 * the notes and acts on the two buttons last. Dismissing clears the flag and returns the overlay
 * to its transparent, click-through state. g_state has no lock and GLFW window calls belong on the
 * main thread, so draw, dismiss and the arming calls must stay there.
 */
#include "velto_app/shell/welcome_window.h"

#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/app_state.h"
#include "velto_app/shell/release_notes.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/app/window.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/product.h"

namespace VeltoUI::Welcome {
namespace {

// shown works as a flag, 0 for hidden and 1 for drawn. The notes outlive a dismissal until the
// next fill, so noteCount can be above zero while active is false.
struct State {
    int shown = 0;
    std::vector<Release::Entry> notes;
    bool offerTour = false;
};
State g_state;

// Called when the screen is armed, not when it is dismissed, so quitting with the notes still open
// counts as having seen them.
void markSeen() {
    auto& settings = Settings::SettingsManager::get();
    settings.setString("app.last_seen_version", Velto::kVersion);
    settings.save();
}

// Passthrough goes on together with zero opacity, because an unseen window without it would still
// take clicks meant for what lies beneath. The flag and the mode are reset even when there is no
// window yet.
void dismiss() {
    g_state.shown = 0;
    BT_INFO("Welcome: dismissed\n");
    if (overlayWindow != nullptr) {
        glfwSetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
        glfwSetWindowAttrib(overlayWindow, GLFW_DECORATED, GLFW_FALSE);
        setOverlayOpacity(overlayWindow, 0.0f);
    }
    veltoCurrentMode = 0;
}

// Runs on every drawn frame, so placing, restoring and focusing are kept to the case where the
// window is hidden. Done each time, they would pull the window back to the cursor's monitor and
// take the focus while the user is moving it.
void dressWindow() {
    GLFWwindow* w = overlayWindow;
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
        centerWindowOnCursorMonitor(w, 720, 560);
        glfwRestoreWindow(w);
        // Restoring may already have made the window visible, so it is shown only if still hidden;
        // one that then comes up maximized is restored again to its normal size.
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
    }
    setOverlayOpacity(w, 0.97f);
}

void drawNotes() {
    const ImVec4 accent = veltoTheme().accentText;
    if (g_state.notes.empty()) {
        ImGui::TextWrapped("%s", Text::tr("welcome.no_notes"));
        DrawnText::note("welcome", "no_notes");
        return;
    }
    for (const Release::Entry& e : g_state.notes) {
        ImGui::SetWindowFontScale(0.56f);
        // Without a headline the version moves up into the accent colour, so the entry still has a
        // title line.
        if (!e.headline.empty()) {
            ImGui::TextColored(accent, "%s", e.headline.c_str());
            ImGui::SameLine();
            ImGui::TextDisabled("%s", e.version.c_str());
        } else {
            ImGui::TextColored(accent, "%s", e.version.c_str());
        }
        DrawnText::note("welcome", "release." + e.version);
        ImGui::SetWindowFontScale(0.5f);
        ImGui::Spacing();
        for (std::size_t i = 0; i < e.changes.size(); ++i) {
            ImGui::Bullet();
            ImGui::SameLine();
            ImGui::TextWrapped("%s", e.changes[i].c_str());
            // Changes are numbered from 1: the second change of version 1.2.0 is noted as
            // release.1.2.0.change2.
            DrawnText::note("welcome", "release." + e.version + ".change" + std::to_string(i + 1));
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
    }
}

} // namespace

// lastSeen must be read before markSeen overwrites it, since both the greeting and the range of
// notes depend on the old value.
void armAtStartup() {
    auto& settings = Settings::SettingsManager::get();
    const std::string lastSeen = settings.getString("app.last_seen_version", "");
    const bool tourDone = settings.getBool("app.tour_done", false);
    const int greeting = Release::decideGreeting(Velto::kVersion, lastSeen, tourDone);
    if (greeting == 1) {
        g_state.shown = 0;
        markSeen();
        BT_INFO("Welcome: first run; the tour opens once setup is answered\n");
    } else if (greeting == 2) {
        g_state.notes = Release::entriesSince(Release::embeddedNotes(), lastSeen, Velto::kVersion, 4);
        g_state.shown = 1;
        // Any stored state other than not_started counts as a tour already begun; a missing
        // setting counts as not begun.
        const bool started = settings.getString("tour.reading", "not_started") != "not_started";
        const bool offered = settings.getBool("tour.offered", false);
        g_state.offerTour = Release::offerNewTour(tourDone, offered, started);
        markSeen();
        BT_INFO("Welcome: updated {} -> {}, {} release note(s)\n", lastSeen, Velto::kVersion, g_state.notes.size());
    } else {
        // Nothing is stored here, so the last-seen version stays as it was.
        g_state.shown = 0;
    }
}

bool active() { return g_state.shown != 0; }
int noteCount() { return static_cast<int>(g_state.notes.size()); }
bool offersTour() { return g_state.offerTour; }

// Leaves offerTour as start-up set it and does not touch the window, which the next draw dresses.
void showWhatsNew() {
    g_state.notes = Release::entriesSince(Release::embeddedNotes(), "", Velto::kVersion, 4);
    g_state.shown = 1;
    markSeen();
}

// Dismissing comes first, so that its reset of the mode and the opacity cannot land on top of what
// starting the tour sets.
void showTour() {
    if (g_state.shown != 0) dismiss();
    Tour::Window::start(Tour::ChapterId::Reading);
}

void draw() {
    if (g_state.shown == 0 || overlayWindow == nullptr) return;
    dressWindow();
    int fbw = 0, fbh = 0, ww = 0, wh = 0;
    glfwGetFramebufferSize(overlayWindow, &fbw, &fbh);
    glfwGetWindowSize(overlayWindow, &ww, &wh);
    // A minimised window can report a zero size, which leaves nothing to lay out.
    if (fbw == 0 || fbh == 0 || ww == 0 || wh == 0) return;

    veltoClearToGround();
    // Position and size are forced on each frame so that the content follows when the user resizes
    // the window.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::Begin(Text::label("welcome.title", "VeltoscopeWelcome"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    ImGui::SetWindowFontScale(0.62f);
    ImGui::TextColored(veltoTheme().accentText, "%s",
                       Text::fill("welcome.heading", {{"version", Velto::kVersion}}).c_str());
    DrawnText::note("welcome", "heading");
    ImGui::SetWindowFontScale(0.5f);
    ImGui::Spacing();
    if (g_state.offerTour) {
        veltoHint(Text::tr("welcome.new_tour"));
        DrawnText::note("welcome", "new_tour");
        ImGui::Spacing();
        auto& settings = Settings::SettingsManager::get();
        // The offer is stored as made only once it has been drawn, and reading the setting first
        // keeps later frames from saving again.
        if (!settings.getBool("tour.offered", false)) {
            settings.setBool("tour.offered", true);
            settings.save();
        }
    }
    if (!g_state.notes.empty() && Text::currentCode() != "en") {
        veltoHint(Text::tr("welcome.notes_in_english"));
        DrawnText::note("welcome", "notes_in_english");
        ImGui::Spacing();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // The list takes the height left below the cursor, less the bottom padding and one frame row:
    // 560 high with the cursor at 100, padding 8 and a row of 24 gives 428.
    const float childHeight = ImGui::GetWindowHeight() - ImGui::GetCursorPosY() -
                              (style.WindowPadding.y + ImGui::GetFrameHeightWithSpacing());
    // As wide as the window's content: the window's own width overran its right edge by the
    // padding, and the notes' lines were wrapped past what the window shows.
    ImGui::BeginChild("##notes", ImVec2(0.0f, childHeight));
    drawNotes();
    ImGui::EndChild();
    ImGui::Separator();
    bool continueClicked = veltoButton(Text::label("welcome.continue"), ImVec2(140, 32));
    DrawnText::note("welcome", "continue");
    ImGui::SameLine();
    const bool tourClicked = veltoButton(Text::label("welcome.show_tour"), ImVec2(160, 32));
    DrawnText::note("welcome", "show_tour");
    ImGui::End();
    // Clicks are acted on after End, so the ImGui window is closed before the overlay changes or
    // the tour starts.
    if (continueClicked) dismiss();
    if (tourClicked) showTour();
}

} // namespace VeltoUI::Welcome
