// Fetching the offered installer into the staging folder, on a thread of its own.
#include <fstream>

#include "brisktrace/brisktrace.h"
#include "velto_app/setup/app_updater_state.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_platform/common/crash_dump.h"

namespace AppUpdater {

namespace fs = std::filesystem;

namespace {

// Compared with the text Update::downloadFile returns, so a cancelled download can be told from a
// failed one.
constexpr const char* kCancelled = "Download cancelled.";

// Reports a failure found before any thread starts. The texts are written before g_flow turns to
// Failed, because the prompt reads them once it sees that state.
void failAtOnce(const char* key) {
    {
        std::lock_guard lock(g_updateMtx);
        g_flowErrorKey = key;
        g_flowErrorDetail.clear();
    }
    g_flow = Failed;
}

// Body of g_downloadThread, working on its own copy of the manifest data. An empty detail at the
// end means success; anything else is the error text, and key names the message that carries it.
void downloadInstaller(const Update::UpdateInfo info, const int generation) {
    Velto::Platform::CrashDump::armThread();
    std::string key = "update.app.error.download";
    std::string detail;
    std::string target;
    const fs::path folder = updateStagingDir();
    try {
        // The version names the file: it must not lead out of the staging folder.
        if (!Update::isSafeFileVersion(info.version))
            throw std::runtime_error("the update names an unusable version \"" + info.version + "\"");
        target = stagedInstallerPath(info.version).string();
        std::error_code ec;
        const bool present = fs::exists(target, ec) && !ec;
        // An installer already on disk with the right hash skips the download, so a second attempt
        // can reach Ready at once.
        if (!(present && Update::verifyFileSha256(target, info.sha256))) {
            const char* problem = stagingProblem(folder, bytesStillNeeded(target, info.size));
            if (problem) {
                BT_INFO("Update staging folder {}: {} (download said: {})\n", folder.string(), problem, detail);
                key = problem;
                detail = folder.string();
            } else {
                detail = Update::downloadFile(
                    info.installerUrl, target, info.sha256, [](int percent) { g_percent.exchange(percent); },
                    &g_cancelDownload, {info.size, Update::SizeBound{}.ceiling});
                if (!detail.empty() && detail != kCancelled) {
                    // The folder is tested again after a failure, since the disk may have filled
                    // up during the download; that cause then replaces the downloader's message.
                    if (const char* cause = stagingProblem(folder, bytesStillNeeded(target, info.size))) {
                        BT_INFO("Update staging folder {}: {} (download said: {})\n", folder.string(), cause, detail);
                        key = cause;
                        detail = folder.string();
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        detail = e.what();
        // An exception without text must still leave detail non-empty, or the run would count as a
        // success.
        if (detail.empty()) detail = VeltoUI::Text::tr("common.error");
        BT_ERROR("Installer download failed: {}\n", detail);
    }
    if (detail == kCancelled || g_shuttingDown) {
        g_flow = Idle;
        return;
    }
    // A run started at generation 2 that ends at generation 3 fetched an installer the current
    // manifest no longer describes.
    if (generation != g_manifestGeneration) {
        BT_INFO("Installer {} finished after the manifest changed; not offering it\n", target);
        g_flow = Idle;
        wakeMainLoop();
        return;
    }
    {
        std::lock_guard lock(g_updateMtx);
        g_installerPath = detail.empty() ? target : std::string();
        g_flowErrorKey = key;
        g_flowErrorDetail = detail;
    }
    g_flow = detail.empty() ? Ready : Failed;
    wakeMainLoop();
}

} // namespace

// Counts the .part file as already fetched: of 100 bytes with 30 present, 70 remain. A missing
// file counts as 0, and an oversized one gives 0 instead of an unsigned wrap-around.
std::uint64_t bytesStillNeeded(const std::string& path, std::uint64_t expectedSize) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path + ".part", ec);
    const std::uint64_t partial = ec ? 0 : static_cast<std::uint64_t>(size);
    return partial < expectedSize ? expectedSize - partial : 0;
}

// Returns the text key of the problem, or null. Writing a real probe file also catches a folder
// that could not be created, whose error code is ignored here.
const char* stagingProblem(const fs::path& folder, std::uint64_t bytesNeeded) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path probe = folder / ".write-test";
    bool failed = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        out << 'x';
        // Closed before the test because a buffered write may fail only when it is flushed.
        out.close();
        failed = out.fail() || out.bad();
    }
    fs::remove(probe, ec);
    if (failed) return "update.app.error.staging_unwritable";
    if (bytesNeeded > 0) {
        const fs::space_info space = fs::space(folder, ec);
        if (!ec && space.available < bytesNeeded) return "update.app.error.staging_full";
    }
    return nullptr;
}

void startInstallerDownload() {
    Update::UpdateInfo info;
    {
        std::lock_guard lock(g_updateMtx);
        info = g_updateInfo;
    }
    if (info.installerUrl.empty() || info.sha256.empty()) {
        failAtOnce("update.app.error.manifest");
        return;
    }
    if (g_shuttingDown) return;
    // Assigning to a std::thread that is still joinable ends the program, so the previous run is
    // joined first.
    if (g_downloadThread.joinable()) g_downloadThread.join();
    g_flow = Downloading;
    g_percent = -1;
    g_cancelDownload = false;
    const int generation = g_manifestGeneration;
    g_downloadThread = std::thread(downloadInstaller, info, generation);
}

} // namespace AppUpdater
