#pragma once
// The application updater's shared state: written by the check and download threads, read by
// the prompt on the UI thread. Strings only under g_updateMtx; everything else is atomic.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velto_core/maintenance/app_update.h"

namespace AppUpdater {

enum UpdateFlow : int { Idle = 0, Downloading = 1, Ready = 2, Failed = 3 };

inline constexpr const char* kInstallerPrefix = "VeltoscopeInstaller-";
inline constexpr const char* kDefaultManifestUrl = "https://downloads.veltoscope.invalid/downloads/velto_latest.json";

extern std::mutex g_updateMtx;
extern Update::UpdateInfo g_updateInfo;
extern std::atomic<int> g_manifestGeneration;
extern std::atomic<bool> g_updateCheckInProgress;
extern std::thread g_checkThread;
extern std::atomic<bool> g_shuttingDown;
extern std::atomic<bool> g_showUpdatePrompt;
extern std::atomic<bool> g_showUpToDate;
extern std::atomic<std::chrono::steady_clock::time_point> g_upToDateTime;
extern std::atomic<bool> g_showCheckFailed;
extern std::atomic<std::chrono::steady_clock::time_point> g_checkFailedTime;
extern std::atomic<bool> g_failedInstallNote;
extern std::atomic<int> g_flow;
extern std::atomic<int> g_percent;
extern std::atomic<bool> g_cancelDownload;
extern std::thread g_downloadThread;
extern std::string g_installerPath;
extern std::string g_flowErrorKey;
extern std::string g_flowErrorDetail;

// The staging folder: the cache folder ("updates").
std::filesystem::path updateStagingDir();
// "<staging>/VeltoscopeInstaller-<version>.exe".
std::filesystem::path stagedInstallerPath(const std::string& version);
void startCheckThread(bool manual);
void runUpdateCheck(bool manual);
// Judges "install.log" of the last installer run (at start, before any check).
void judgeLastInstall();

void startInstallerDownload();
std::uint64_t bytesStillNeeded(const std::string& path, std::uint64_t expectedSize);
// A text key naming why folder cannot take bytesNeeded more bytes, or null.
const char* stagingProblem(const std::filesystem::path& folder, std::uint64_t bytesNeeded);

// The installer's arguments for a log at logPath, in the order the installer expects them.
std::vector<std::string> installerArguments(const std::string& logPath);

// Wakes the main loop (when it runs) so that a raised flag is drawn.
void wakeMainLoop();
// Back to the state of a fresh start, threads joined: a test runs several starts in one process.
void resetState();

} // namespace AppUpdater
