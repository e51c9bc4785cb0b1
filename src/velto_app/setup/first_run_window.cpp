// The first-run setup screen (mode 10): the user accepts the dictionary licences and gets the
// dictionaries, by downloading the published corpus or by building them from their sources.
// It follows the two jobs through their views and never waits for them.
#include "velto_app/setup/first_run_window.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/window.h"
#include "velto_app/setup/licence_rows.h"
#include "velto_app/setup/update_window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/setup/corpus_sizes.h"
#include "velto_app/setup/size_text.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/settings/settings_manager.h"

namespace {

namespace Text = VeltoUI::Text;

// The two logo kanji of the banner: reading and characters.
constexpr const char* kLogoKanji[2] = {"読", "字"};

// Set on leaving and held in memory only: the screen stays away for the rest of this run unless
// reopenFirstRunSetup or announceCorpusInstalled clears it.
bool g_dismissed = false;
// A text key drawn below whichever view is shown; empty means no line.
std::string g_statusKey;
bool g_licenceAccepted = false;
// Keeps the download view up after the job has ended, so that its outcome can be read;
// corpus.running alone would fall back to the consent view.
bool g_downloadStarted = false;
bool g_sourceBuildStarted = false;
// A corpus staged by "Install now" was installed at this start: the screen says so once.
bool g_installedAnnounced = false;

// Where each button stood when last drawn, in desktop pixels; a move is logged (debug), so the
// log tells where the buttons are.
struct ButtonPlace {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;
};
std::vector<ButtonPlace> g_buttonPlaces;
std::string g_lastView;

// Call it straight after the button it names, because GetItemRectMin and GetItemRectMax describe
// the last item drawn.
void noteButton(const char* id) {
    // A pass laid out for another size than the window now has (the one that gave the window
    // its size) puts the buttons where they will not be: only a settled pass says where they are.
    int ww = 0, wh = 0;
    glfwGetWindowSize(overlayWindow, &ww, &wh);
    const ImVec2 laidOut = ImGui::GetIO().DisplaySize;
    if (static_cast<int>(laidOut.x) != ww || static_cast<int>(laidOut.y) != wh) return;
    int wx = 0, wy = 0;
    glfwGetWindowPos(overlayWindow, &wx, &wy);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The item's rectangle counts from the window's corner, so the window's position is added: a
    // window at 100,50 with a button at 20,30 gives 120,80.
    const ButtonPlace now{id, wx + static_cast<int>(min.x), wy + static_cast<int>(min.y), static_cast<int>(max.x - min.x),
                          static_cast<int>(max.y - min.y)};
    for (auto& p : g_buttonPlaces) {
        if (p.id != now.id) continue;
        if (p.x == now.x && p.y == now.y && p.w == now.w && p.h == now.h) return;
        p = now;
        BT_DEBUG("Setup: button {} at {},{} {}x{}\n", now.id, now.x, now.y, now.w, now.h);
        return;
    }
    g_buttonPlaces.push_back(now);
    BT_DEBUG("Setup: button {} at {},{} {}x{}\n", now.id, now.x, now.y, now.w, now.h);
}

bool primary(const char* key, ImVec2 size) {
    // The click is kept in a variable so that the place is noted in each frame, clicked or not,
    // before the caller acts on it.
    const bool clicked = veltoPrimaryButton(Text::label(key), size);
    noteButton(key);
    return clicked;
}

bool secondary(const char* key, ImVec2 size) {
    const bool clicked = veltoSecondaryButton(Text::label(key), size);
    noteButton(key);
    return clicked;
}

// The views call this in each frame; comparing with the last name leaves one log line per change
// of view.
void noteView(const char* view) {
    if (g_lastView == view) return;
    g_lastView = view;
    BT_INFO("Setup: {} view\n", view);
}

// Stops no job and leaves g_downloadStarted and g_sourceBuildStarted as they are, so a reopened
// screen shows how the last job stands.
void leaveScreen() {
    g_dismissed = true;
    veltoCurrentMode = 0;
    BT_INFO("Setup: left\n");
}

// The text goes in as an argument and not as the format, so a percent sign in it is printed as it
// is.
void wrappedText(const char* text) { ImGui::TextWrapped("%s", text); }

void bulletText(const std::string& text) {
    ImGui::Bullet();
    ImGui::SameLine();
    ImGui::TextWrapped("%s", text.c_str());
}

// Runs in each frame. Size, place and focus are set only while the window is hidden, so the user's
// own moves and resizes last.
void dressWindow() {
    GLFWwindow* w = overlayWindow;
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
        centerWindowOnCursorMonitor(w, 780, 760);
        glfwRestoreWindow(w);
        // Restoring may already have made the window visible. If not, it is shown, and one that
        // then comes up maximised is restored so that it does not fill the monitor.
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
        glfwFocusWindow(w);
    }
    setOverlayOpacity(w, 0.95f);
}

// A negative alpha, the default, keeps the colour's own; 0 stays free to mean fully transparent.
ImU32 colour(const ImVec4& c, float alpha = -1.0f) {
    return ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, alpha < 0.0f ? c.w : alpha));
}

// Shapes in a draw list take no room in the layout. They are placed in screen coordinates from cx
// and top, and the Dummy at the end moves the cursor past them.
void drawBanner() {
    const VeltoPalette& p = veltoTheme();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float cx = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() * 0.5f;
    const float top = ImGui::GetCursorScreenPos().y + 4.0f;
    ImFont* font = ImGui::GetFont();
    // The tiles span cx-112 to cx-50 and cx-30 to cx+32; the lens with its handle reaches about
    // cx+113, so the whole logo is centred on cx. Moving one part means moving the others.
    const float lefts[2] = {cx - 112.0f, cx - 30.0f};
    for (int i = 0; i < 2; ++i) {
        const ImVec2 a(lefts[i], top), b(lefts[i] + 62.0f, top + 62.0f);
        // The shadow is drawn first and 3 lower, so the tile covers all of it but a strip at the
        // bottom.
        draw->AddRectFilled(ImVec2(a.x, a.y + 3.0f), ImVec2(b.x, b.y + 3.0f), IM_COL32(0, 0, 0, 46), 8.0f);
        draw->AddRectFilled(a, b, colour(p.surface), 8.0f);
        draw->AddRect(a, b, colour(p.border), 8.0f, 0, 1.0f);
        // The measured size centres the character: one 43.4 wide starts (62 - 43.4) / 2 = 9.3 from
        // the tile's left edge.
        const ImVec2 size = font->CalcTextSizeA(43.4f, FLT_MAX, 0.0f, kLogoKanji[i]);
        draw->AddText(font, 43.4f, ImVec2(a.x + (62.0f - size.x) * 0.5f, a.y + (62.0f - size.y) * 0.5f), colour(p.text),
                      kLogoKanji[i]);
    }
    const ImVec2 lens(cx + 82.0f, top + 31.0f);
    draw->AddCircleFilled(lens, 27.0f, colour(p.accent, 0.1f), 32);
    draw->AddCircle(lens, 27.0f, colour(p.accent), 32, 3.0f);
    // The handle starts on the rim at 45 degrees: 27 times 0.7071 is about 19.09 in both
    // directions.
    const ImVec2 handle(lens.x + 19.0917f, lens.y + 19.0917f);
    draw->AddLine(handle, ImVec2(handle.x + 12.0f, handle.y + 12.0f), colour(p.accent), 4.0f);
    auto centred = [&](const char* text, float px, const ImVec4& c, float y) {
        const ImVec2 size = font->CalcTextSizeA(px, FLT_MAX, 0.0f, text);
        draw->AddText(font, px, ImVec2(cx - size.x * 0.5f, y), colour(c), text);
    };
    centred("Veltoscope", 34.0f, p.text, top + 78.0f);
    centred(Text::tr("setup.tagline"), 13.0f, p.textMuted, top + 118.0f);
    // The tagline starts 4 + 118 = 122 below the cursor and is 13 high, so 144 leaves about 9 free
    // under it.
    ImGui::Dummy(ImVec2(1.0f, 144.0f));
}

// ImGui draws a negative fraction as a moving bar and writes its own percentage when overlay is
// null. veltoEndCard is called whatever veltoBeginCard returned, and the other cards on this
// screen do the same.
void progressCard(float fraction, const char* overlay) {
    if (veltoBeginCard("Progress", ImVec2(0.0f, 0.0f), 0.5f))
        ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 0.0f), overlay);
    veltoEndCard();
}

void missingList(const std::vector<std::string>& missing) {
    ImGui::Spacing();
    ImGui::TextUnformatted(Text::tr("setup.still_missing"));
    for (const auto& key : missing) bulletText(Text::tr(key));
}

// The names are shown as they are, unlike the entries of missingList, which are text keys to be
// translated.
void namesList(const char* headingKey, const std::vector<std::string>& names) {
    ImGui::Spacing();
    ImGui::TextUnformatted(Text::tr(headingKey));
    for (const auto& name : names) bulletText(name);
}

// A download that failed says so as its heading, why, and what works on this computer instead:
// building the dictionaries with the console tool from what the system's packages hold (the
// download server is a folder that only the user who published the corpus has).
void downloadFailed(const PublishedCorpusView& v, const std::vector<std::string>& missing) {
    noteView("download failed");
    veltoStatusText(VeltoStatus::Error, Text::tr("setup.download_failed"));
    DrawnText::note("setup", "download_failed");
    // The job's own reason comes first; the list of missing dictionaries is only shown when it
    // gave none.
    if (!v.detail.empty()) {
        ImGui::Spacing();
        wrappedText(v.detail.c_str());
        DrawnText::note("setup", "failure_detail");
    } else if (!missing.empty()) {
        missingList(missing);
    }
    ImGui::Spacing();
    wrappedText(Text::tr("setup.download_next_step"));
    DrawnText::note("setup", "next_step");
    ImGui::Spacing();
}

// Handles the states in turn, and running, staged and ready each return. The retry and close
// buttons at the end are therefore reached only when the job failed or left a required dictionary
// empty.
void downloadView(const PublishedCorpusView& v) {
    const bool failed = v.finished && !v.running && !v.ok;
    if (!failed) {
        noteView("download");
        // A phase "x" is looked up as "update.corpus.x"; an empty phase, or one without a text,
        // gets the general line.
        const std::string phaseKey = "update.corpus." + v.phase;
        wrappedText(!v.phase.empty() && Text::has(phaseKey) ? Text::tr(phaseKey) : Text::tr("setup.stage.default"));
    }
    // Only a running job animates; a finished one says how it ended.
    if (v.running && v.percent < 0) {
        // A percentage below 0 means that the share is not known. The negated running time changes
        // with each frame, which keeps the bar moving.
        progressCard(-static_cast<float>(ImGui::GetTime()), Text::tr("setup.working"));
    } else if (v.running) {
        progressCard(static_cast<float>(v.percent) / 100.0f, nullptr);
    } else if (v.finished && v.ok) {
        progressCard(1.0f, Text::tr(v.staged ? "setup.downloaded" : "setup.ready"));
    }
    if (v.running) {
        if (v.cancelRequested) {
            ImGui::TextDisabled("%s", Text::tr("setup.cancelling"));
        } else if (secondary("setup.cancel", ImVec2(130, 38))) {
            requestPublishedCorpusCancel();
        }
        return;
    }
    if (!v.finished) return;
    if (v.ok && v.staged) {
        veltoStatusText(VeltoStatus::Ok, Text::tr("setup.downloaded"));
        ImGui::Spacing();
        wrappedText(Text::tr("setup.restart_explained"));
        ImGui::Spacing();
        // restartVeltoscope is called only on a click, thanks to the order of the two tests, and
        // the status line appears only if it returns false.
        if (primary("setup.restart_now", ImVec2(200, 40)) && !restartVeltoscope()) g_statusKey = "setup.status.restart_failed";
        ImGui::SameLine();
        if (secondary("setup.later", ImVec2(130, 40))) leaveScreen();
        ImGui::Spacing();
        veltoHint(Text::tr("setup.later_explained"));
        return;
    }
    // Asks the databases afresh, so readiness rests on what they hold and not on the job's ok
    // alone.
    const std::vector<std::string> missing = missingDictionaries();
    if (v.ok && missing.empty()) {
        veltoStatusText(VeltoStatus::Ok, Text::tr("setup.ready"));
        ImGui::Spacing();
        if (primary("setup.start", ImVec2(240, 40))) leaveScreen();
        return;
    }
    if (v.ok) {
        veltoStatusText(VeltoStatus::Error, Text::tr("setup.not_installed"));
        if (!missing.empty()) missingList(missing);
        ImGui::Spacing();
    } else {
        downloadFailed(v, missing);
    }
    // When the start is refused the flag falls, and with no download running the next frame shows
    // the consent view again.
    if (primary("setup.retry", ImVec2(130, 38))) g_downloadStarted = startPublishedCorpusFetch();
    if (corpusBuildFromSourceEnabled()) {
        ImGui::SameLine();
        if (secondary("setup.build_from_sources", ImVec2(190, 38)) && startDictionaryUpdate()) {
            // drawVelto_firstRunWindow tests the download flag before the build flag, so leaving
            // it set would hide the build that has just started.
            g_downloadStarted = false;
            g_sourceBuildStarted = true;
        }
    }
    ImGui::SameLine();
    if (secondary("setup.close", ImVec2(130, 38))) leaveScreen();
}

// Mirrors downloadView for the build from sources. The shared block draws the bar and the outcome;
// the rest adds the lists and buttons for going on.
void buildView(const DictionaryUpdateView& v) {
    noteView("build");
    wrappedText(Text::tr("setup.building"));
    if (veltoBeginCard("Progress", ImVec2(0.0f, 0.0f), 0.5f)) drawDictionaryUpdateContent();
    veltoEndCard();
    if (v.running) {
        if (v.cancelRequested) {
            ImGui::TextDisabled("%s", Text::tr("setup.cancelling"));
        } else if (secondary("setup.cancel", ImVec2(130, 38))) {
            requestDictionaryUpdateCancel();
        }
        return;
    }
    if (!v.finished) return;
    const std::vector<std::string> missing = missingDictionaries();
    // Skipped entries do not block the start as long as each required dictionary has data. A run
    // with ok true that still leaves one empty goes on to the error below.
    if (v.ok && missing.empty()) {
        if (v.clean) {
            ImGui::TextColored(veltoTheme().ok, "%s", Text::tr("setup.ready"));
        } else {
            ImGui::TextColored(veltoTheme().warning, "%s", Text::tr("setup.ready_with_skips"));
            if (!v.skipped.empty()) {
                namesList("setup.skipped_list", v.skipped);
                veltoHint(Text::tr("setup.skipped_hint"));
            }
        }
        ImGui::Spacing();
        if (primary("setup.start", ImVec2(240, 40))) leaveScreen();
        return;
    }
    veltoStatusText(VeltoStatus::Error, Text::tr("setup.not_finished"));
    if (!missing.empty()) missingList(missing);
    if (!v.failed.empty()) namesList("setup.failed_list", v.failed);
    if (!v.skipped.empty()) namesList("setup.skipped_list", v.skipped);
    ImGui::Spacing();
    if (primary("setup.retry", ImVec2(130, 38))) g_sourceBuildStarted = startDictionaryUpdate();
    ImGui::SameLine();
    if (secondary("setup.close", ImVec2(130, 38))) leaveScreen();
}

void installedView() {
    noteView("installed");
    veltoStatusText(VeltoStatus::Ok, Text::tr("setup.installed"));
    ImGui::Spacing();
    if (primary("setup.start", ImVec2(240, 40))) {
        // Has to fall here: firstRunSetupNeeded tests it before g_dismissed and would otherwise
        // keep asking for this screen.
        g_installedAnnounced = false;
        leaveScreen();
    }
}

// "About 54 MB to download, 160 MB once installed.", from the corpus manifest; empty until it
// was read, or when it gives no size.
std::string sizeLine() {
    const std::optional<DictManagement::CorpusSizes> sizes = CorpusOffer::published();
    if (!sizes || !sizes->ok) return {};
    const std::string download = VeltoUI::sizeText(sizes->downloadBytes);
    // An installed size of 0 counts as not given, so the line names the download alone.
    if (sizes->installedBytes == 0) return Text::fill("setup.size_download", {{"download", download}});
    return Text::fill("setup.size", {{"download", download}, {"installed", VeltoUI::sizeText(sizes->installedBytes)}});
}

void consentView() {
    noteView("consent");
    static std::optional<bool> s_freshInstall;
    static std::vector<std::string> s_missingAtEntry;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Height kept free below the scrolling body, so that the checkbox and buttons stay in view:
    // three gaps, the checkbox row, 40 for the buttons and 8 to spare. The hint drawn before
    // acceptance needs one more line.
    float reserve = 3.0f * style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing() + 40.0f + 8.0f;
    if (!g_licenceAccepted) reserve += ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("##setupBody", ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y - reserve));
    ImGui::SetWindowFontScale(0.5f);
    // Asked once per process and kept, so the databases are not queried in each frame and the
    // introduction does not change while the user reads it.
    if (!s_freshInstall) {
        s_freshInstall = DictManagement::isJmDictEmpty();
        if (!*s_freshInstall) s_missingAtEntry = missingDictionaries();
    }
    if (*s_freshInstall) {
        wrappedText(Text::tr("setup.intro"));
    } else {
        wrappedText(Text::tr(corpusBuildFromSourceEnabled() ? "setup.resume_with_sources" : "setup.resume"));
        ImGui::Spacing();
        veltoStatusText(VeltoStatus::Warning, Text::tr("setup.still_missing"));
        for (const auto& key : s_missingAtEntry) bulletText(Text::tr(key));
    }
    ImGui::Spacing();
    static std::string s_shownSize;
    const std::string size = sizeLine();
    if (!size.empty()) wrappedText(size.c_str());
    // The size arrives some frames after the view opens; comparing with the last text logs it once
    // per change.
    if (size != s_shownSize) {
        s_shownSize = size;
        BT_INFO("Setup: sizes shown: {}\n", size);
    }
    veltoSectionHeader(Text::tr("setup.licences_heading"), 0.5f);
    if (veltoBeginCard("Licences", ImVec2(0.0f, 0.0f), 0.5f)) LicenceRows::draw("Setup", false);
    veltoEndCard();
    ImGui::Spacing();
    veltoHint(Text::tr("setup.terms_note"));
    ImGui::EndChild();
    ImGui::Separator();
    ImGui::Spacing();

    bool accepted = g_licenceAccepted;
    if (ImGui::Checkbox(Text::label("setup.accept"), &accepted)) {
        g_licenceAccepted = accepted;
        // Saved at once, and unticking is saved too, so the next start reads back the user's
        // latest choice.
        auto& settings = Settings::SettingsManager::get();
        settings.setDictionaryLicenceAccepted(accepted);
        settings.save();
        BT_INFO("Setup: licences {}\n", accepted ? "accepted" : "no longer accepted");
    }
    noteButton("setup.accept");
    ImGui::Spacing();
    // ImGui ignores clicks on disabled items, so neither job can start from this view before the
    // licences are accepted. The button for later stands after EndDisabled and always works.
    ImGui::BeginDisabled(!g_licenceAccepted);
    if (primary("setup.download", ImVec2(230, 40))) {
        if (startPublishedCorpusFetch()) {
            g_downloadStarted = true;
            g_statusKey.clear();
        } else {
            // The view stays as it is when the start is refused, and this line is the only sign
            // the user gets.
            g_statusKey = "setup.status.download_not_started";
        }
    }
    if (corpusBuildFromSourceEnabled()) {
        ImGui::SameLine();
        if (secondary("setup.build_from_sources", ImVec2(190, 40))) {
            if (startDictionaryUpdate()) {
                g_sourceBuildStarted = true;
                g_statusKey.clear();
            } else {
                g_statusKey = "setup.status.build_not_started";
            }
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (secondary("setup.not_now", ImVec2(130, 40))) leaveScreen();
    if (!g_licenceAccepted) {
        ImGui::Spacing();
        veltoHint(Text::tr("setup.accept_hint"));
    }
}

} // namespace

void announceCorpusInstalled() {
    g_installedAnnounced = true;
    g_dismissed = false;
}

// An announcement outranks an earlier dismissal, and a dismissal outranks missing dictionaries.
// The last answer is cached, so asking often costs little.
bool firstRunSetupNeeded() {
    if (g_installedAnnounced) return true;
    if (g_dismissed) return false;
    return someRequiredDictionaryMissing();
}

void reopenFirstRunSetup() {
    g_dismissed = false;
    g_statusKey.clear();
}

// Draws one frame. The view is picked in a fixed order: announcement, download, build, consent. A
// running job is followed even when it was not started from this screen.
void drawVelto_firstRunWindow() {
    if (overlayWindow == nullptr) return;
    // The settings are read only until they say yes; from then on the checkbox alone changes the
    // flag.
    if (!g_licenceAccepted) g_licenceAccepted = Settings::SettingsManager::get().isDictionaryLicenceAccepted();
    dressWindow();
    int fbw = 0, fbh = 0, ww = 0, wh = 0;
    glfwGetFramebufferSize(overlayWindow, &fbw, &fbh);
    glfwGetWindowSize(overlayWindow, &ww, &wh);
    // A minimised window can report a size of 0, and then there is nothing to lay out or draw.
    if (fbw <= 0 || fbh <= 0 || ww <= 0 || wh <= 0) return;

    veltoClearToGround();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::Begin(Text::label("setup.title", "VeltoscopeSetup"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    drawBanner();
    ImGui::SetWindowFontScale(0.5f);
    // Both copies are taken before a view is drawn, so a job started by a click in this frame
    // shows its state from the next one on.
    const DictionaryUpdateView update = getDictionaryUpdateView();
    const PublishedCorpusView corpus = getPublishedCorpusView();
    if (g_installedAnnounced) {
        installedView();
    } else if (g_downloadStarted || corpus.running) {
        downloadView(corpus);
    } else if (g_sourceBuildStarted || update.running) {
        buildView(update);
    } else {
        consentView();
    }
    if (!g_statusKey.empty()) {
        ImGui::Spacing();
        wrappedText(Text::tr(g_statusKey));
    }
    ImGui::SetWindowFontScale(1.0f);
    ImGui::End();
}
