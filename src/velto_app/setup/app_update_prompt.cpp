// What the user sees of the application updater (the prompt and the two short answers to a
// manual check), the hand-over to the installer, and the updater's end at exit. While the
// program is idle the main window is borrowed, shrunk to the update window and given back.
#include <algorithm>
#include <cmath>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/window.h"
#include "velto_app/setup/app_updater.h"
#include "velto_app/setup/app_updater_state.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_platform/common/install.h"
#include "velto_platform/common/process.h"
#include "velto_platform/common/product.h"

namespace AppUpdater {

namespace fs = std::filesystem;
namespace Text = VeltoUI::Text;

namespace {

// Set once the main window has been raised for an update window, so it is not shown and focused
// again on every frame.
bool g_overlayRaised = false;
// Largest outer size reported by the update windows in the current frame;
// drawVelto_appUpdatePrompt zeroes it before drawing them.
ImVec2 g_idleContent{0, 0};
// Size last given to the main window by fitIdleHost; zero means there is no fit to undo.
ImVec2 g_idleHost{0, 0};

bool idleMode() { return veltoCurrentMode.load() == 0; }

// True for an all-users installation where this user cannot approve changes. The answer is worked
// out on the first call and kept until the program ends.
bool adminRequired() {
    static const bool required = Velto::Platform::Install::mode() == Velto::Platform::Install::Mode::AllUsers &&
                                 !Velto::Platform::Install::canApprove();
    return required;
}

// Outside idle mode the window is centred, and cond decides whether the user may move it
// afterwards. In idle mode cond is ignored: the window is pinned to the corner, inside the
// safe-area padding, because the main window is sized around it.
void placeUpdateWindow(ImGuiCond cond) {
    if (!idleMode()) {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), cond, ImVec2(0.5f, 0.5f));
    } else {
        ImGui::SetNextWindowPos(ImGui::GetStyle().DisplaySafeAreaPadding, ImGuiCond_Always, ImVec2(0, 0));
    }
}

// Must be called between Begin and End, since it measures the current window. Content 300x40 with
// padding 8 and border 1 and no title bar gives a height of 40+16+2 = 58 and a width of 318,
// raised to 350 if that is the minimum passed. With fixedWidth the content width is ignored.
void noteUpdateWindow(float width, bool fixedWidth) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // ImGui knows the content size only from an earlier frame, so a window reports nothing on its
    // first one.
    if (w == nullptr || w->ContentSizeIdeal.x <= 0) return;
    const ImVec2 pad = w->WindowPadding;
    const float decoY = w->TitleBarHeight + w->WindowBorderSize * 2;
    const float decoX = w->WindowBorderSize * 2;
    const float outerH = w->ContentSizeIdeal.y + pad.y * 2 + decoY;
    const float outerW = fixedWidth ? width : std::max(width, w->ContentSizeIdeal.x + pad.x * 2 + decoX);
    g_idleContent.x = std::max(g_idleContent.x, outerW);
    g_idleContent.y = std::max(g_idleContent.y, outerH);
}

// Runs once per opening. In idle mode the opacity is left alone here; fitIdleHost raises it once
// the size is right. Mouse pass-through is switched off so that clicks reach the buttons.
void ensureOverlayVisible() {
    if (overlayWindow == nullptr || g_overlayRaised) return;
    g_overlayRaised = true;
    if (!idleMode()) setOverlayOpacity(overlayWindow, 1.0f);
    glfwSetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    glfwRestoreWindow(overlayWindow);
    if (!glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE)) {
        glfwShowWindow(overlayWindow);
        // Showing a hidden window can bring it up maximized, which the restore above could not
        // prevent.
        if (glfwGetWindowAttrib(overlayWindow, GLFW_MAXIMIZED)) glfwRestoreWindow(overlayWindow);
    }
    glfwFocusWindow(overlayWindow);
}

// Takes two frames or more: one sets the size, and a later one that finds the same size makes the
// window visible. Content of 450x200 with safe padding 3 gives 456x206. If the content grows, for
// example by an error text, the sizes differ and the window is fitted again.
void fitIdleHost() {
    if (!idleMode() || overlayWindow == nullptr || g_idleContent.x <= 0) return;
    const ImVec2 safe = ImGui::GetStyle().DisplaySafeAreaPadding;
    const int width = static_cast<int>(std::ceil(g_idleContent.x + safe.x * 2));
    const int height = static_cast<int>(std::ceil(g_idleContent.y + safe.y * 2));
    if (static_cast<float>(width) == g_idleHost.x && static_cast<float>(height) == g_idleHost.y) {
        // Shown only on the frame after the fit, so the window never flashes at its old size.
        setOverlayOpacity(overlayWindow, 1.0f);
        return;
    }
    BT_DEBUG("Update prompt: fitting the window to {}x{} (content {:.0f}x{:.0f})\n", width, height, g_idleContent.x,
             g_idleContent.y);
    glfwSetWindowAttrib(overlayWindow, GLFW_DECORATED, GLFW_FALSE);
    // The lower limits come before the resize, as an update window may be smaller than the 640x480
    // that returnOverlayToIdle sets.
    keepSizeLimits(overlayWindow, 1, 1);
    centerWindowOnCursorMonitor(overlayWindow, width, height);
    g_idleHost = ImVec2(static_cast<float>(width), static_cast<float>(height));
}

// Undoes ensureOverlayVisible and fitIdleHost, but only when no update window is left; callers
// must therefore clear their own flag first. g_overlayRaised is cleared in either case, so a
// window that remains raises the main window again on its next frame.
void returnOverlayToIdle() {
    g_overlayRaised = false;
    if (overlayWindow == nullptr || appUpdateUiActive()) return;
    if (idleMode()) {
        glfwSetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
        setOverlayOpacity(overlayWindow, 0.0f);
    }
    // Zeroing g_idleHost makes the next fitIdleHost call apply its size even if it equals the last
    // one.
    if (g_idleHost.x > 0) {
        keepSizeLimits(overlayWindow, 640, 480);
        g_idleHost = ImVec2(0, 0);
    }
}

// Hides the prompt without touching g_flow or the download thread: a running download goes on, and
// its state is shown when the prompt next appears.
void closePrompt() {
    g_showUpdatePrompt = false;
    returnOverlayToIdle();
}

// A short answer to a manual check, shown for `seconds` after `since`.
void drawShortWindow(std::atomic<bool>& flag, const std::atomic<std::chrono::steady_clock::time_point>& since,
                     double seconds, const char* id, VeltoStatus status, const std::string& text, const char* hint) {
    if (!flag) return;
    ensureOverlayVisible();
    if (std::chrono::steady_clock::now() - since.load() > std::chrono::duration<double>(seconds)) {
        // Cleared before the call below, which would otherwise still count this window as active.
        flag = false;
        returnOverlayToIdle();
        return;
    }
    placeUpdateWindow(ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(350, 0), ImVec2(FLT_MAX, FLT_MAX));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(id, nullptr, flags)) {
        noteUpdateWindow(350, false);
        veltoStatusText(status, text);
        if (hint != nullptr) ImGui::TextUnformatted(hint);
    }
    ImGui::End();
}

// Draws the lower part of the prompt for the current g_flow. The download thread and the update
// check can change that value at any time, so it is loaded once and one frame shows one state.
void drawFlow(const Update::UpdateInfo&) {
    const VeltoPalette& p = veltoTheme();
    switch (g_flow.load()) {
    case Downloading: {
        const int percent = g_percent.load();
        // The percentage stays at -1 from the start of a download until the first progress report.
        if (percent < 0) {
            ImGui::ProgressBar(0.0f, ImVec2(-FLT_MIN, 0), Text::tr("update.app.starting"));
        } else {
            const std::string overlay = Text::fill("common.percent", {{"value", Text::number(percent)}});
            ImGui::ProgressBar(static_cast<float>(percent) / 100.0f, ImVec2(-FLT_MIN, 0), overlay.c_str());
        }
        veltoHint(Text::tr("update.app.downloading"));
        break;
    }
    case Ready:
        veltoStatusText(VeltoStatus::Ok, Text::tr("update.app.ready"));
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Button, p.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, p.accentHover);
        ImGui::PushStyleColor(ImGuiCol_Text, p.onAccent);
        // The launch runs only on a click. When it fails the prompt stays open, and the next frame
        // shows the Failed branch with the reason.
        if (veltoButton(Text::label("update.prompt.install"), ImVec2(208, 30)) && launchUpdaterAndExit())
            g_showUpdatePrompt = false;
        ImGui::PopStyleColor(3);
        ImGui::SameLine();
        if (veltoButton(Text::label("update.prompt.not_now"), ImVec2(130, 30))) closePrompt();
        break;
    case Failed: {
        std::string key, detail;
        {
            // The strings are copied under the lock because the download thread may replace them
            // while they are drawn.
            std::lock_guard lock(g_updateMtx);
            key = g_flowErrorKey;
            detail = g_flowErrorDetail;
        }
        veltoStatusText(VeltoStatus::Error, Text::tr("update.app.failed"));
        if (!key.empty()) ImGui::TextWrapped("%s", Text::fill(key, {{"detail", detail}}).c_str());
        ImGui::Spacing();
        // Starts the whole run again; an installer that is already on disk and still matches its
        // hash is found there and not downloaded again.
        if (veltoButton(Text::label("update.prompt.try_again"), ImVec2(130, 30))) startInstallerDownload();
        ImGui::SameLine();
        if (veltoButton(Text::label("update.prompt.close"), ImVec2(130, 30))) closePrompt();
        break;
    }
    default:
        // Without the rights to install, no download is offered and only the button that closes
        // the prompt remains.
        if (adminRequired()) {
            ImGui::TextWrapped("%s", Text::tr("update.app.admin_needed"));
            ImGui::Spacing();
        } else {
            ImGui::PushStyleColor(ImGuiCol_Button, p.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, p.accentHover);
            ImGui::PushStyleColor(ImGuiCol_Text, p.onAccent);
            const bool download = veltoButton(Text::label("update.prompt.download"), ImVec2(130, 30));
            ImGui::PopStyleColor(3);
            if (download) startInstallerDownload();
            ImGui::SameLine();
        }
        if (veltoButton(Text::label("update.prompt.later"), ImVec2(130, 30))) closePrompt();
        break;
    }
}

// Draws the prompt from a copy of the manifest data, so a check that finishes meanwhile cannot
// change the strings in the middle of a frame.
void drawPrompt() {
    ensureOverlayVisible();
    Update::UpdateInfo info;
    {
        std::lock_guard lock(g_updateMtx);
        info = g_updateInfo;
    }
    placeUpdateWindow(ImGuiCond_Appearing);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float headline = ImGui::CalcTextSize(Text::tr("update.app.available")).x + style.WindowPadding.x * 2;
    // At least 450 wide, growing with the headline up to 20 font sizes: with font size 30, a
    // headline of 500 gives 500 and one of 700 gives 600. A longer headline wraps.
    float w = std::min(std::max(450.0f, 20.0f * ImGui::GetFontSize()), std::max(450.0f, headline));
    // Not applied in idle mode, where the display is the main window that is itself sized from
    // this width.
    if (!idleMode()) w = std::min(w, 0.9f * ImGui::GetIO().DisplaySize.x);
    ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0), ImVec2(w, FLT_MAX));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    // The prompt fills the borrowed main window, so dragging it would only push it out of view.
    if (idleMode()) flags |= ImGuiWindowFlags_NoMove;
    bool open = true;
    if (ImGui::Begin(Text::label("update.prompt.title", "VeltoscopeAppUpdate"), &open, flags)) {
        const VeltoPalette& p = veltoTheme();
        noteUpdateWindow(w, true);
        ImGui::PushStyleColor(ImGuiCol_Text, p.accentText);
        ImGui::TextWrapped("%s", Text::tr("update.app.available"));
        ImGui::PopStyleColor();
        ImGui::Spacing();
        if (ImGui::BeginTable("##versions", 2, ImGuiTableFlags_SizingFixedFit)) {
            veltoLabelValue(Text::tr("update.app.current_version"), Velto::kVersion);
            veltoLabelValue(Text::tr("update.app.new_version"), info.version);
            ImGui::EndTable();
        }
        ImGui::Spacing();
        if (!info.releaseNotes.empty()) {
            ImGui::Separator();
            ImGui::TextUnformatted(Text::tr("update.app.release_notes"));
            ImGui::Spacing();
            ImGui::PushStyleColor(ImGuiCol_Text, p.textMuted);
            // The notes pass through "%s" so that a percent sign in them is not read as a format.
            ImGui::TextWrapped("%s", info.releaseNotes.c_str());
            ImGui::PopStyleColor();
            ImGui::Spacing();
        }
        ImGui::Separator();
        ImGui::Spacing();
        // Position 0 wraps text at the window's right edge, which also covers the texts in
        // drawFlow that set no wrapping themselves.
        ImGui::PushTextWrapPos(0.0f);
        drawFlow(info);
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
    fitIdleHost();
    if (!open) closePrompt();
}

} // namespace

// The log path carries its own quotes because it may contain spaces. launchUpdaterAndExit names
// the same install.log that judgeLastInstall reads at a later start.
std::vector<std::string> installerArguments(const std::string& logPath) {
    return {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/RELAUNCH=1", "/LOG=\"" + logPath + "\""};
}

} // namespace AppUpdater

using namespace AppUpdater;

// Also decides whether returnOverlayToIdle may give the main window back.
bool appUpdateUiActive() { return g_showUpdatePrompt || g_showUpToDate || g_showCheckFailed; }

void drawVelto_appUpdatePrompt() {
    if (!appUpdateUiActive()) return;
    if (idleMode()) veltoClearToGround();
    // Reset before any window is drawn, because noteUpdateWindow only ever enlarges it; without
    // this the main window could never shrink to a smaller answer.
    g_idleContent = ImVec2(0, 0);
    drawShortWindow(g_showUpToDate, g_upToDateTime, 3.0, "##UpToDate", VeltoStatus::Ok,
                    Text::fill("update.app.up_to_date", {{"version", Velto::kVersion}}), nullptr);
    drawShortWindow(g_showCheckFailed, g_checkFailedTime, 4.0, "##UpdateCheckFailed", VeltoStatus::Warning,
                    Text::tr("update.app.check_failed"), Text::tr("update.app.check_failed_hint"));
    // The short answers do not fit the main window themselves, so it is done here when no prompt
    // follows.
    if (!g_showUpdatePrompt) {
        fitIdleHost();
        return;
    }
    drawPrompt();
}

// Returns true only when the installer has been started and isAppRunning cleared. Every failure
// leaves its reason in the shared error fields and sets g_flow to Failed, which the prompt then
// draws.
bool launchUpdaterAndExit() {
    std::string installer;
    {
        std::lock_guard lock(g_updateMtx);
        installer = g_installerPath;
    }
    // Also forgets the installer path, so the same file cannot be launched again without a new
    // download run. It returns false so that callers can return its result directly.
    auto fail = [](const char* key, const std::string& detail) {
        {
            std::lock_guard lock(g_updateMtx);
            g_flowErrorKey = key;
            g_flowErrorDetail = detail;
            g_installerPath.clear();
        }
        g_flow = Failed;
        return false;
    };
    if (installer.empty()) {
        BT_INFO("Cannot install: no verified installer on disk\n");
        return fail("update.app.error.no_installer", {});
    }
    // The file may have changed on disk since it was verified: run it only if it still matches.
    std::string sha256;
    {
        std::lock_guard lock(g_updateMtx);
        sha256 = g_updateInfo.sha256;
    }
    if (!Update::verifyFileSha256(installer, sha256)) {
        BT_WARN("Update: the staged installer {} no longer matches its SHA-256; it is deleted\n", installer);
        std::error_code ec;
        fs::remove(installer, ec);
        return fail("update.app.error.no_installer", {});
    }
    // A downloaded file carries no execute mark on POSIX systems; an .exe on Windows needs none.
    std::error_code ec;
    // An error here is ignored; if the file cannot be run, the launch below fails and reports it.
    fs::permissions(installer, fs::perms::owner_exec, fs::perm_options::add, ec);
    const std::string log = (updateStagingDir() / "install.log").string();
    BT_INFO("Launching installer: {} (log {})\n", installer, log);
    if (Velto::Platform::Process::launch(installer, installerArguments(log))) {
        isAppRunning.exchange(false);
        return true;
    }
    const std::string err = Velto::Platform::Process::lastError();
    BT_INFO("CreateProcess failed for the installer (error {})\n", err);
    {
        std::lock_guard lock(g_updateMtx);
        // Unlike fail, this keeps g_installerPath: the file matched its hash and only the start
        // failed.
        g_flowErrorKey = "update.app.error.start_installer";
        g_flowErrorDetail = err;
    }
    g_flow = Failed;
    return false;
}

// Both flags are raised before the joins, so the workers can see them while this waits, and no new
// check or download is started. A std::thread still joinable when it is destroyed at exit would
// end the program abnormally.
void shutdownAppUpdater() {
    g_shuttingDown.exchange(true);
    g_cancelDownload.exchange(true);
    if (g_downloadThread.joinable()) g_downloadThread.join();
    if (g_checkThread.joinable()) g_checkThread.join();
}
