/*
 * Holds the updater's shared state and runs the check for a new version. At startup the log of the
 * last install is judged and old installers are pruned, then a worker thread fetches the manifest,
 * stores it and raises the flag of the window to draw. The drawing and download code work on the
 * same variables: the strings and the manifest data are guarded by g_updateMtx, while flags and
 * progress are atomics. A changed manifest raises a generation number, by which a running download
 * learns that its installer is out of date.
 */
#include "velto_app/setup/app_updater.h"

#include <fstream>
#include <sstream>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/window.h"
#include "velto_app/setup/app_updater_state.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/crash_dump.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"

namespace AppUpdater {

namespace fs = std::filesystem;

// Guards g_updateInfo, g_installerPath, g_flowErrorKey and g_flowErrorDetail, which several
// threads read and write.
std::mutex g_updateMtx;
Update::UpdateInfo g_updateInfo;
// Raised whenever the version or hash in the manifest changes; a download compares its starting
// value with this at the end.
std::atomic<int> g_manifestGeneration{0};
std::atomic<bool> g_updateCheckInProgress{false};
std::thread g_checkThread;
// Once set, no check or download starts, and a running check gets its address to watch.
std::atomic<bool> g_shuttingDown{false};
std::atomic<bool> g_showUpdatePrompt{false};
std::atomic<bool> g_showUpToDate{false};
std::atomic<std::chrono::steady_clock::time_point> g_upToDateTime{};
std::atomic<bool> g_showCheckFailed{false};
std::atomic<std::chrono::steady_clock::time_point> g_checkFailedTime{};
std::atomic<bool> g_failedInstallNote{false};
std::atomic<int> g_flow{Idle};
// -1 until a download reports progress, then its percentage.
std::atomic<int> g_percent{-1};
std::atomic<bool> g_cancelDownload{false};
std::thread g_downloadThread;
// Empty unless a verified installer is waiting to be launched.
std::string g_installerPath;
std::string g_flowErrorKey;
std::string g_flowErrorDetail;

fs::path updateStagingDir() { return Velto::Platform::Locations::get(Velto::Platform::LocationRole::Cache); }

// The version becomes part of a file name, so the download checks it with isSafeFileVersion before
// calling this.
fs::path stagedInstallerPath(const std::string& version) {
    return updateStagingDir() / (std::string(kInstallerPrefix) + version + ".exe");
}

// glfwPostEmptyEvent may be called from any thread, so the workers can use this to have their
// result drawn while the main loop waits for events.
void wakeMainLoop() {
    // GLFW is up while the main window exists.
    if (overlayWindow != nullptr) glfwPostEmptyEvent();
}

// Does nothing when no install.log exists. Once judged, the log is renamed to install.last.log, so
// each install is judged once; a failed one is also copied to the state folder and sets
// g_failedInstallNote.
void judgeLastInstall() {
    const fs::path folder = updateStagingDir();
    const fs::path log = folder / "install.log";
    std::error_code ec;
    if (!fs::is_regular_file(log, ec)) return;
    bool recent = false;
    const auto written = fs::last_write_time(log, ec);
    // A log written 30 seconds ago counts as recent, one written 120 seconds ago does not. An
    // unreadable time counts as not recent.
    if (!ec) recent = fs::file_time_type::clock::now() - written < std::chrono::seconds(120);
    std::string text;
    {
        std::ifstream in(log, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
    }
    const int verdict = Update::judgeInstallLog(text, recent);
    if (verdict == 2) {
        BT_INFO("Update: {} is still being written; it is judged at a later start\n", log.string());
        return;
    }
    const fs::path last = folder / "install.last.log";
    fs::remove(last, ec);
    fs::rename(log, last, ec);
    // A failed rename leaves install.log in place, so the verdict is dropped and reached again at
    // a later start.
    if (ec) {
        BT_INFO("Update: {} is still in use ({}); it is judged at a later start\n", log.string(), ec.message());
        return;
    }
    if (verdict == 0) {
        BT_INFO("Update: the last install finished ({})\n", last.string());
        return;
    }
    const fs::path logs = Velto::Platform::Locations::get(Velto::Platform::LocationRole::State);
    const fs::path copy = logs / "install-failed.log";
    fs::create_directories(logs, ec);
    ec.clear();
    fs::copy_file(last, copy, fs::copy_options::overwrite_existing, ec);
    BT_WARN("Update: the last install did not finish; the installer's log is {}\n", (ec ? last : copy).string());
    g_failedInstallNote = true;
}

// The exchange lets one check run at a time; a request made during another is dropped, even a
// manual one. The thread clears the flag shortly before it ends, so the join waits only for its
// last steps.
void startCheckThread(bool manual) {
    if (g_shuttingDown) return;
    if (g_updateCheckInProgress.exchange(true)) return;
    if (g_checkThread.joinable()) g_checkThread.join();
    g_checkThread = std::thread([manual] { runUpdateCheck(manual); });
}

void runUpdateCheck(bool manual) {
    Velto::Platform::CrashDump::armThread();
    const std::string url = Settings::SettingsManager::get().getString("update.url", kDefaultManifestUrl);
    Update::UpdateInfo answer;
    try {
        answer = Update::checkForUpdate(url, Velto::kVersion, &g_shuttingDown);
    } catch (const std::exception& e) {
        BT_ERROR("Update check failed: {}\n", e.what());
        answer = Update::UpdateInfo{};
        answer.error = e.what();
    }
    if (!answer.error.empty()) {
        BT_DEBUG("Update check error: {}\n", answer.error);
    } else {
        std::lock_guard lock(g_updateMtx);
        // The first answer also counts as a change if it names a version, since the stored one
        // starts empty.
        const bool changed = answer.version != g_updateInfo.version || answer.sha256 != g_updateInfo.sha256;
        g_updateInfo = answer;
        if (changed) {
            ++g_manifestGeneration;
            // Only a finished download is withdrawn here. One still running is left alone and
            // finds the new generation when it ends.
            if (g_flow == Ready) {
                BT_INFO("Update manifest changed to {}; the staged installer {} is no longer offered\n", answer.version,
                        g_installerPath);
                g_installerPath.clear();
                g_flow = Idle;
                g_percent = -1;
            }
        }
    }
    g_updateCheckInProgress = false;
    // Outcome 0 opens the prompt, 1 and 2 show the short answers, and anything else stays silent.
    switch (Update::checkOutcome(manual, !answer.error.empty(), answer.available)) {
    case 0:
        BT_DEBUG("Update available: {}\n", answer.version);
        g_showUpdatePrompt = true;
        break;
    case 1:
        BT_DEBUG("Manual update check: already up to date\n");
        // The time is set before the flag: the drawing thread tests the flag first and would take
        // an old time for an expired message.
        g_upToDateTime = std::chrono::steady_clock::now();
        g_showUpToDate = true;
        break;
    case 2:
        BT_INFO("Manual update check failed: {}\n", answer.error);
        g_checkFailedTime = std::chrono::steady_clock::now();
        g_showCheckFailed = true;
        break;
    default: break;
    }
    if (!g_shuttingDown) wakeMainLoop();
}

// Stops and joins both workers before clearing what they write. The two stop flags are lowered
// last, so nothing new starts on half-cleared state.
void resetState() {
    g_shuttingDown = true;
    g_cancelDownload = true;
    if (g_downloadThread.joinable()) g_downloadThread.join();
    if (g_checkThread.joinable()) g_checkThread.join();
    {
        std::lock_guard lock(g_updateMtx);
        g_updateInfo = Update::UpdateInfo{};
        g_installerPath.clear();
        g_flowErrorKey.clear();
        g_flowErrorDetail.clear();
    }
    g_manifestGeneration = 0;
    g_updateCheckInProgress = false;
    g_showUpdatePrompt = false;
    g_showUpToDate = false;
    g_showCheckFailed = false;
    g_failedInstallNote = false;
    g_flow = Idle;
    g_percent = -1;
    g_cancelDownload = false;
    g_shuttingDown = false;
}

} // namespace AppUpdater

using namespace AppUpdater;

bool appUpdatesOffered() { return Velto::Platform::session().os == Velto::Platform::kOsWindows; }

// Reading the note also clears it, so a failed install is reported once.
bool takeFailedInstallNote() { return g_failedInstallNote.exchange(false); }

void startBackgroundUpdateCheck() {
    const int os = Velto::Platform::session().os;
    if (os != Velto::Platform::kOsWindows) {
        BT_INFO("Update: not checked; {}\n", os == Velto::Platform::kOsMac
                                                  ? "the macOS developer build is offered no updates"
                                                  : "a Linux copy is updated by installing its new package");
        return;
    }
    // Runs before the settings are read, so a failed install is noticed even when update checks
    // are switched off.
    judgeLastInstall();
    Update::pruneInstallerStaging(updateStagingDir().string(), kInstallerPrefix, Velto::kVersion);
    auto& settings = Settings::SettingsManager::get();
    if (!settings.getBool("update.enabled", true) || !settings.getBool("update.check_on_startup", true)) {
        BT_DEBUG("Update check disabled in settings\n");
        return;
    }
    startCheckThread(false);
}

// Ignores the update settings, which only govern the check at startup.
void triggerManualUpdateCheck() {
    if (appUpdatesOffered()) startCheckThread(true);
}
