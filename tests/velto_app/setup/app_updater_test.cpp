// The application updater as the program runs it, with the desktop profile of Windows (where
// updates are offered): the check against a manifest file, the installer download from a
// loopback server with reuse, resume, damage, unsafe versions and shutdown, the hand-over to a
// small installer of ours that writes its log, and the judgement of that log at the next start.
// With the Linux profile nothing of it runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/file_text.h"
#include "support/loopback_server.h"
#include "support/temp_dirs.h"
#include "support/wait_for.h"
#include "velto_app/app/app_state.h"
#include "velto_app/setup/app_updater.h"
#include "velto_app/setup/app_updater_state.h"
#include "velto_app/shell/tray.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/linux/x11_platform.h"

namespace {

namespace fs = std::filesystem;
using namespace AppUpdater;
using namespace std::chrono_literals;

using TestSupport::readFile;

// Creates the parent folders first, so a test can name a path in a folder that does not exist yet.
// Old content is replaced, and the temporary stream closes at the end of its statement, so the
// text is in the file before the function returns.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Builds the same letters for the same size, so a test can compare a file with the body it served.
// The first bytes are A, F, K; at i = 17 the sum is 85 + 1 = 86, and 86 % 26 = 8 gives I. The i /
// 17 term breaks the 26-byte cycle that 5 * i alone would have, so bytes joined at a wrong offset
// are far more likely to show.
std::string payload(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('A' + (i * 5 + i / 17) % 26);
    return s;
}

// The installer of the tests: records its arguments and writes its log as an installer does,
// the finished log appearing at once (renamed into place).
std::string installerScript(bool succeeds) {
    // The script finds its own folder from $0, so the argument list lands beside the installer in
    // the staging folder. It takes the log path out of /LOG="..." by cutting the prefix and then
    // the two quotes, which arrive as part of the argument. The arguments are written before the
    // log is renamed, so a test that sees the log can read the complete list.
    return std::string("#!/bin/sh\n") +
           "dir=$(dirname \"$0\")\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/installer-args.txt\"\n"
           "for a in \"$@\"; do case \"$a\" in /LOG=*) log=${a#/LOG=}; log=${log#\\\"}; log=${log%\\\"};; esac; done\n"
           "printf 'Setup started.\\nCopying files.\\n' > \"$log.tmp\"\n" +
           (succeeds ? "printf 'Installation process succeeded.\\nLog closed.\\n' >> \"$log.tmp\"\n"
                     : "printf 'Rolling back changes.\\nInstallation process failed.\\n' >> \"$log.tmp\"\n") +
           "mv \"$log.tmp\" \"$log\"\n";
}

// A loopback server whose handlers note each request ("path range") before they answer, so a
// test that has its download back finds the request noted.
class InstallerServer {
public:
    // Serves body at path (a Range header is answered with that part).
    void serve(const std::string& path, const std::string& body) {
        // The handler runs later on a thread of the server, so it keeps its own copies of path and
        // body; the caller's strings may be temporaries.
        m_server.server().Get(path, [this, path, body](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m_mtx);
                // Without a Range header the value is empty and the entry ends in a blank, as in
                // "/x.exe ". The inner scope drops the lock before the answer is set.
                m_requests.push_back(path + " " + req.get_header_value("Range"));
            }
            res.set_content(body, "application/octet-stream");
        });
    }
    void start() { m_server.start(); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    // Hands out a copy made under the lock, because a handler may be adding an entry on another
    // thread at the same moment.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mtx);
        return m_requests;
    }

private:
    TestSupport::LoopbackServer m_server;
    std::mutex m_mtx;
    std::vector<std::string> m_requests;
};

// In this unnamed namespace the fixture's name hides the namespace AppUpdater, so the tests reach
// the updater's functions and globals through the using directive above. Each test gets its own
// temporary root, while the updater's state is global and has to be reset.
class AppUpdater : public ::testing::Test {
protected:
    // Two separate settings make this a Windows run: the inputs of the locations and the os of the
    // session. The Linux test changes only the second and keeps the folders. The settings manager
    // is shared by all tests, so the update switches are set here each time instead of being left
    // to what an earlier test chose.
    void SetUp() override {
        m_root = TestSupport::tempDir("appupdater");
        Velto::Platform::LocationInputs inputs;
        inputs.appName = "Veltoscope";
        inputs.programFolder = m_root / "program";
        inputs.windows = true;
        inputs.localAppData = m_root / "local";
        inputs.roamingAppData = m_root / "roaming";
        Velto::Platform::Locations::initFrom(inputs);
        Velto::Platform::X11::editableSession().os = Velto::Platform::kOsWindows;
        resetState();
        auto& settings = Settings::SettingsManager::get();
        settings.setBool("update.enabled", true);
        settings.setBool("update.check_on_startup", true);
        isAppRunning = true;
    }
    // The session's os and isAppRunning outlive the fixture, so both are put back; otherwise a
    // later test would start with the Windows profile or with a program that counts as closing.
    void TearDown() override {
        resetState();
        Velto::Platform::X11::editableSession().os = Velto::Platform::kOsLinux;
        isAppRunning = true;
    }

    fs::path staging() const { return updateStagingDir(); }
    fs::path logs() const { return Velto::Platform::Locations::get(Velto::Platform::LocationRole::State); }

    // Points "update.url" at a manifest file offering `version` of the installer `body` at `url`.
    void offer(const std::string& version, const std::string& body, const std::string& url) {
        // Checksum and size come from the body given here, not from what a server sends, so a test
        // makes the two disagree by passing another body. The texts go into the JSON unescaped and
        // must hold no quotes or backslashes.
        writeManifest(R"({"version": ")" + version + R"(", "installer_url": ")" + url + R"(", "sha256": ")" +
                      Update::sha256Hex(body) + R"(", "release_notes": "Faster capture.", "size": )" +
                      std::to_string(body.size()) + "}");
    }
    // Takes the JSON as it is, so a test can also leave fields out or give bad ones. Each call
    // overwrites the one manifest file, and the next check reads the new content.
    void writeManifest(const std::string& json) {
        writeFile(m_root / "server" / "velto_latest.json", json);
        Settings::SettingsManager::get().setString(
            "update.url", Settings::fileUrl((m_root / "server" / "velto_latest.json").string()));
    }
    // After the join, the results of the check can be read without a race. The handle is then no
    // longer joinable, which is why tests can take a joinable g_checkThread as the sign that a
    // check was started.
    static void finishCheck() {
        if (g_checkThread.joinable()) g_checkThread.join();
    }
    // Waits as long as the transfer takes. With a StallingServer the server has to be let go
    // first, or the join would wait on an answer that is being held open.
    static void finishDownload() {
        if (g_downloadThread.joinable()) g_downloadThread.join();
    }
    // A manual check that must bring the offer.
    static void checkAndExpectOffer() {
        // A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test
        // goes on to its later checks after the failure is noted.
        triggerManualUpdateCheck();
        finishCheck();
        ASSERT_TRUE(g_showUpdatePrompt.load());
    }
    // This text and the two below are plain strings shared with the download thread, so they are
    // copied under g_updateMtx; the flow and the flags are atomics and are read directly.
    static std::string errorKey() {
        std::lock_guard lock(g_updateMtx);
        return g_flowErrorKey;
    }
    static std::string errorDetail() {
        std::lock_guard lock(g_updateMtx);
        return g_flowErrorDetail;
    }
    static std::string installerPath() {
        std::lock_guard lock(g_updateMtx);
        return g_installerPath;
    }

    fs::path m_root;
};

TEST_F(AppUpdater, ChecksShowWhatTheManifestSays) {
    struct Case {
        const char* version;
        bool manual;
        bool prompt, upToDate, failed;
    };
    // The numbers hang on the program's own version: 0.70.48 must count as newer than the running
    // program and 0.70.47 must not. An automatic check shows nothing but an offer; "up to date"
    // and "failed" appear only when the user asked.
    const Case cases[] = {
        {"0.70.48", false, true, false, false}, {"0.70.48", true, true, false, false},
        {"0.70.47", true, false, true, false},  {"0.70.47", false, false, false, false},
        {nullptr, true, false, false, true},    {nullptr, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The flags of the previous case would otherwise still be set and count as this one's
        // answer.
        resetState();
        // A case without a version points the address at a file that was never written, so reading
        // the manifest itself fails.
        if (c.version)
            offer(c.version, "installer", "https://example.invalid/VeltoscopeSetup.exe");
        else
            Settings::SettingsManager::get().setString("update.url",
                                                       Settings::fileUrl((m_root / "missing.json").string()));
        if (c.manual)
            triggerManualUpdateCheck();
        else
            startBackgroundUpdateCheck();
        finishCheck();
        const std::string what = std::string(c.version ? c.version : "(no manifest)") + (c.manual ? " manual" : " auto");
        EXPECT_EQ(g_showUpdatePrompt.load(), c.prompt) << what;
        EXPECT_EQ(g_showUpToDate.load(), c.upToDate) << what;
        EXPECT_EQ(g_showCheckFailed.load(), c.failed) << what;
        EXPECT_EQ(appUpdateUiActive(), c.prompt || c.upToDate || c.failed) << what;
        EXPECT_FALSE(g_updateCheckInProgress.load()) << what;
    }
}

TEST_F(AppUpdater, AFailedCheckKeepsTheLastGoodAnswerAndAnHttpAddressIsRefused) {
    offer("0.70.48", "installer", "https://example.invalid/VeltoscopeSetup.exe");
    checkAndExpectOffer();
    // The generation counts accepted manifests: 1 after this check, and still 1 below after the
    // refused one.
    EXPECT_EQ(g_manifestGeneration.load(), 1);
    InstallerServer server;
    // Version 9.0 would be a clear offer if it were read, so the unchanged 0.70.48 at the end
    // shows that nothing of this answer was taken over.
    server.serve("/downloads/velto_latest.json", R"({"version": "9.0"})");
    server.start();
    Settings::SettingsManager::get().setString("update.url", server.url("/downloads/velto_latest.json"));
    triggerManualUpdateCheck();
    finishCheck();
    EXPECT_TRUE(g_showCheckFailed.load());
    EXPECT_TRUE(server.requests().empty()) << "the plain http address was fetched";
    std::lock_guard lock(g_updateMtx);
    EXPECT_EQ(g_updateInfo.version, "0.70.48");
    EXPECT_EQ(g_manifestGeneration.load(), 1);
}

TEST_F(AppUpdater, AnUnsafeVersionNeverNamesAFile) {
    // The checksum of 64 letters has the right form and the address is https, which leaves the
    // version as the part to be refused.
    writeManifest(R"({"version": "../../../evil", "installer_url": "https://example.invalid/x.exe", "sha256": ")" +
                  std::string(64, 'a') + "\"}");
    triggerManualUpdateCheck();
    finishCheck();
    EXPECT_TRUE(g_showCheckFailed.load());
    EXPECT_FALSE(g_showUpdatePrompt.load());
    startInstallerDownload();  // nothing was offered
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.manifest");

    // Even an answer that got past the check is not turned into a path.
    InstallerServer server;
    server.serve("/evil.exe", "x");
    server.start();
    {
        // Writes the offer straight into the shared state, past the manifest check. The checksum
        // fits the body that the server would send, so the version alone has to stop the download.
        std::lock_guard lock(g_updateMtx);
        g_updateInfo.version = "../../evil";
        g_updateInfo.installerUrl = server.url("/evil.exe");
        g_updateInfo.sha256 = Update::sha256Hex("x");
    }
    startInstallerDownload();
    finishDownload();
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.download");
    EXPECT_NE(errorDetail().find("unusable version"), std::string::npos) << errorDetail();
    // The version is refused before the server is asked, not after the bytes have arrived.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(m_root / "local" / "evil.exe"));
}

TEST_F(AppUpdater, DownloadStagesTheVerifiedInstaller) {
    const std::string body = payload(300 * 1024);
    InstallerServer server;
    server.serve("/VeltoscopeSetup.exe", body);
    server.start();
    offer("0.70.48", body, server.url("/VeltoscopeSetup.exe"));
    checkAndExpectOffer();
    startInstallerDownload();
    finishDownload();
    ASSERT_EQ(g_flow.load(), Ready) << errorDetail();
    const fs::path target = staging() / "VeltoscopeInstaller-0.70.48.exe";
    EXPECT_EQ(installerPath(), target.string());
    EXPECT_EQ(readFile(target), body);
    EXPECT_EQ(g_percent.load(), 100);
    EXPECT_FALSE(fs::exists(staging() / ".write-test"));

    // The same version and checksum again: the staged installer stays offered and is reused.
    checkAndExpectOffer();
    EXPECT_EQ(g_flow.load(), Ready);
    // With the flow back at Idle, the Ready below has to come from a new run that finds the file
    // on disk and accepts it. The request count stays at the 1 of the first download.
    g_flow = Idle;
    startInstallerDownload();
    finishDownload();
    EXPECT_EQ(g_flow.load(), Ready);
    EXPECT_EQ(server.requests().size(), 1u) << "the verified installer on disk was fetched again";

    // A new checksum for the same version withdraws it.
    offer("0.70.48", body + "!", server.url("/VeltoscopeSetup.exe"));
    // The server still sends the old body and the version is the same; only the checksum in the
    // manifest has changed, and that is enough to drop the staged file from the offer.
    checkAndExpectOffer();
    EXPECT_EQ(g_flow.load(), Idle);
    EXPECT_EQ(installerPath(), "");
}

TEST_F(AppUpdater, AWrongFileOnDiskIsFetchedAgainAndAPartIsResumed) {
    const std::string body = payload(200 * 1024);
    InstallerServer server;
    server.serve("/files/VeltoscopeSetup.exe", body);
    server.start();
    offer("0.70.48", body, server.url("/files/VeltoscopeSetup.exe"));
    checkAndExpectOffer();
    const fs::path target = staging() / "VeltoscopeInstaller-0.70.48.exe";
    writeFile(target, "an older download");
    // The part holds the first 70000 of 204800 bytes, so the one request must ask for
    // "bytes=70000-" and bring the other 134800. The wrong file at the final name must be neither
    // accepted nor resumed from.
    writeFile(target.string() + ".part", body.substr(0, 70000));
    startInstallerDownload();
    finishDownload();
    ASSERT_EQ(g_flow.load(), Ready) << errorDetail();
    EXPECT_EQ(readFile(target), body);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "/files/VeltoscopeSetup.exe bytes=70000-");
}

TEST_F(AppUpdater, ADamagedDownloadFailsAndItsPartIsNotResumed) {
    const std::string body = payload(100 * 1024);
    InstallerServer server;
    server.serve("/files/VeltoscopeSetup.exe", body);
    server.start();
    // The manifest promises the checksum and size of 102408 bytes, while the server sends the
    // 102400 of body, so the transfer itself works and the verification fails.
    offer("0.70.48", body + "tampered", server.url("/files/VeltoscopeSetup.exe"));
    checkAndExpectOffer();
    const fs::path target = staging() / "VeltoscopeInstaller-0.70.48.exe";
    // The second attempt is the real test: a part left behind by the first would turn its request
    // into one with a Range header.
    for (int attempt = 0; attempt < 2; ++attempt) {
        startInstallerDownload();
        finishDownload();
        EXPECT_EQ(g_flow.load(), Failed);
        EXPECT_EQ(errorKey(), "update.app.error.download");
        EXPECT_NE(errorDetail().find("damaged"), std::string::npos) << errorDetail();
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target.string() + ".part")) << "a damaged part would be resumed for ever";
        EXPECT_EQ(installerPath(), "");
    }
    for (const auto& r : server.requests()) EXPECT_EQ(r, "/files/VeltoscopeSetup.exe ") << "a range was asked for";
}

TEST_F(AppUpdater, StagingProblemsAreNamedBeforeAnyDownload) {
    InstallerServer server;
    server.serve("/x.exe", "body");
    server.start();
    // A manifest without a checksum fails at once.
    writeManifest(R"({"version": "0.70.48", "installer_url": ")" + server.url("/x.exe") + R"("})");
    // The offer is shown even without a checksum; the lack of it counts only when the download is
    // asked for, and then fails before a thread is started.
    checkAndExpectOffer();
    startInstallerDownload();
    EXPECT_FALSE(g_downloadThread.joinable());
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.manifest");
    EXPECT_STREQ(VeltoUI::Text::fill(errorKey(), {{"detail", ""}}).c_str(),
                 "The update information has no download link.");

    // A staging folder that cannot be written to (a file stands in its place).
    offer("0.70.48", "body", server.url("/x.exe"));
    checkAndExpectOffer();
    const fs::path folder = staging();  // asking for the folder creates it
    // The folder has to go before a file can take its name. The path was kept in a variable
    // because another call of staging() would ask for the folder again.
    fs::remove_all(folder);
    writeFile(folder, "not a folder");
    startInstallerDownload();
    finishDownload();
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.staging_unwritable");
    EXPECT_EQ(errorDetail(), folder.string());
    EXPECT_TRUE(server.requests().empty());
    // Clears the name, so that the staging() calls below can have a real folder again.
    fs::remove(folder);

    // The free-space test asks only for what the part does not hold yet.
    const std::string target = (staging() / "VeltoscopeInstaller-0.70.48.exe").string();
    // With 40 bytes in the part, 100 - 40 leaves 60 and 40 - 40 leaves 0. A part larger than the
    // installer, 40 against 10, must also give 0, since an unsigned difference would wrap to a
    // huge number. Without a part the full 100 are needed.
    writeFile(target + ".part", std::string(40, 'x'));
    EXPECT_EQ(bytesStillNeeded(target, 100), 60u);
    EXPECT_EQ(bytesStillNeeded(target, 40), 0u);
    EXPECT_EQ(bytesStillNeeded(target, 10), 0u);
    EXPECT_EQ(bytesStillNeeded(target + "-missing", 100), 100u);
    EXPECT_EQ(stagingProblem(staging(), 0), nullptr);
    // Half of the 64-bit maximum is about 9.2e18 bytes, more than the disk of a test machine has
    // free. A null result, as in the line before, means that the folder can be used.
    EXPECT_STREQ(stagingProblem(staging(), std::numeric_limits<std::uint64_t>::max() / 2),
                 "update.app.error.staging_full");
    EXPECT_FALSE(fs::exists(staging() / ".write-test"));
}

// The server sends a first chunk and then holds the answer open until the test lets it go.
class StallingServer {
public:
    explicit StallingServer(std::string body) : m_body(std::move(body)) {
        m_server.server().Get("/slow.exe", [this](const httplib::Request&, httplib::Response& res) {
            // The full size is announced, so the client knows that more must follow the first
            // chunk and cannot take the stalled answer for a complete one. httplib calls the
            // provider again with a higher offset until the size is reached.
            res.set_content_provider(m_body.size(), "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // The first call has offset 0 and sends up to 65536
                                         // bytes; the next has offset 65536 and waits here. A body
                                         // of at most 64 KiB would be finished before that and
                                         // never stall.
                                         if (offset >= kChunk) {
                                             m_stalled = true;
                                             while (!m_release) std::this_thread::sleep_for(1ms);
                                             // Returning false ends the answer early, so the
                                             // client sees a cut transfer.
                                             return false;
                                         }
                                         sink.write(m_body.data() + offset, std::min(length, kChunk));
                                         return true;
                                     });
        });
        m_server.start();
    }
    // The release has to come before the stop, because a handler still waiting in its loop would
    // keep the server's thread from ending.
    ~StallingServer() {
        m_release = true;
        m_server.stop();
    }
    std::string url() const { return m_server.url("/slow.exe"); }
    bool stalled() const { return m_stalled; }

private:
    static constexpr size_t kChunk = 64 * 1024;
    TestSupport::LoopbackServer m_server;
    std::string m_body;
    // Both flags cross threads: the handler sets m_stalled for the test to see, and the destructor
    // sets m_release for the handler.
    std::atomic<bool> m_stalled{false}, m_release{false};
};

using TestSupport::waitFor;

TEST_F(AppUpdater, ShutdownDuringADownloadStopsItAndKeepsThePart) {
    const std::string body = payload(512 * 1024);
    StallingServer server(body);
    offer("0.70.48", body, server.url());
    checkAndExpectOffer();
    startInstallerDownload();
    // Once the server stalls, the first chunk has been handed over and the rest of the 512 KiB
    // cannot come, so the download is certain to be under way for the checks that follow.
    ASSERT_TRUE(waitFor([&] { return server.stalled(); }));
    EXPECT_EQ(g_flow.load(), Downloading);
    // The server still holds its answer open here, so this call returns only if the transfer is
    // cancelled; waiting for its end would hang the test.
    shutdownAppUpdater();  // joins the download thread
    EXPECT_FALSE(g_downloadThread.joinable());
    EXPECT_EQ(g_flow.load(), Idle);
    EXPECT_EQ(installerPath(), "");
    const fs::path part = staging() / "VeltoscopeInstaller-0.70.48.exe.part";
    EXPECT_TRUE(fs::exists(part)) << "the part is kept for a resume";
    EXPECT_FALSE(fs::exists(staging() / "VeltoscopeInstaller-0.70.48.exe"));
    // After shutdown nothing starts again.
    startInstallerDownload();
    // The updater stays shut until resetState, which the hand-over test calls after its own
    // shutdown to play the next start.
    triggerManualUpdateCheck();
    EXPECT_FALSE(g_downloadThread.joinable());
    EXPECT_FALSE(g_checkThread.joinable());
}

TEST_F(AppUpdater, ADownloadThatOutlivesItsManifestIsNotOffered) {
    const std::string body = payload(256 * 1024);
    // Held by pointer so that the test can destroy the server, and so cut the transfer, while the
    // download thread is still running.
    auto server = std::make_unique<StallingServer>(body);
    offer("0.70.48", body, server->url());
    checkAndExpectOffer();
    startInstallerDownload();
    ASSERT_TRUE(waitFor([&] { return server->stalled(); }));
    // The body and its checksum stay the same and only the version moves on, so the running
    // download now belongs to an offer that no longer stands.
    offer("0.70.49", body, server->url());
    checkAndExpectOffer();
    server.reset();  // the cut transfer fails
    finishDownload();
    // Idle and not Failed: the error of a download for a withdrawn offer must not show up against
    // the new one.
    EXPECT_EQ(g_flow.load(), Idle);
    EXPECT_EQ(installerPath(), "");
}

TEST_F(AppUpdater, HandOverRunsTheInstallerAndTheNextStartJudgesItsLog) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "installer succeeds" : "installer fails");
        resetState();
        // The first round leaves install.last.log and the hand-over has cleared isAppRunning;
        // without this cleaning the second round would find the results of the first.
        fs::remove_all(staging());
        fs::remove_all(logs());
        isAppRunning = true;
        const std::string script = installerScript(succeeds);
        TestSupport::LoopbackServer server;
        // The handler refers to script without a copy. That holds because script is declared
        // before server and is therefore destroyed after it.
        server.server().Get("/VeltoscopeSetup.exe", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(script, "application/octet-stream");
        });
        server.start();
        offer("0.70.48", script, server.url("/VeltoscopeSetup.exe"));
        checkAndExpectOffer();
        startInstallerDownload();
        finishDownload();
        ASSERT_EQ(g_flow.load(), Ready) << errorDetail();

        // The installer runs as a process of its own, so a true result says only that it was
        // started; its files have to be waited for.
        ASSERT_TRUE(launchUpdaterAndExit()) << errorDetail();
        EXPECT_FALSE(isAppRunning.load()) << "the main loop goes on after the hand-over";
        const fs::path log = staging() / "install.log";
        ASSERT_TRUE(waitFor([&] { return fs::exists(log); })) << "the installer wrote no log";
        ASSERT_TRUE(waitFor([&] { return fs::exists(staging() / "installer-args.txt"); }));
        const std::string args = readFile(staging() / "installer-args.txt");
        // The quotes around the log path are part of the argument, and the order is fixed, since
        // the script writes one argument per line as it received them.
        EXPECT_EQ(args, "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/RELAUNCH=1\n/LOG=\"" + log.string() + "\"\n");
        shutdownAppUpdater();

        // The next start.
        resetState();
        // The log of the last install must be judged at every start, also when the user has
        // switched off the check, so the call below has to do the first without the second.
        Settings::SettingsManager::get().setBool("update.check_on_startup", false);
        startBackgroundUpdateCheck();
        EXPECT_FALSE(g_checkThread.joinable()) << "the check at start is switched off";
        EXPECT_FALSE(fs::exists(log));
        EXPECT_TRUE(fs::exists(staging() / "install.last.log"));
        // The log moves to install.last.log in both rounds; the copy in the state folder and the
        // note for the user come only after a failure.
        EXPECT_EQ(fs::exists(logs() / "install-failed.log"), !succeeds);
        EXPECT_EQ(takeFailedInstallNote(), !succeeds);
        EXPECT_FALSE(takeFailedInstallNote()) << "the note is taken once";
        Settings::SettingsManager::get().setBool("update.check_on_startup", true);
    }
}

TEST_F(AppUpdater, AnInstallerChangedOnDiskIsNotRun) {
    const std::string script = installerScript(true);
    TestSupport::LoopbackServer server;
    server.server().Get("/VeltoscopeSetup.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(script, "application/octet-stream");
    });
    server.start();
    offer("0.70.48", script, server.url("/VeltoscopeSetup.exe"));
    checkAndExpectOffer();
    startInstallerDownload();
    finishDownload();
    ASSERT_EQ(g_flow.load(), Ready);
    // Swaps the file after it was verified and staged. If this script ran it would leave a file
    // named "ran" beside itself, so the hand-over has to compare the checksum once more before the
    // start.
    writeFile(installerPath(), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    EXPECT_FALSE(launchUpdaterAndExit());
    EXPECT_TRUE(isAppRunning.load());
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.no_installer");
    // That something does not happen cannot be waited for, so a wrongly started script gets 200 ms
    // to leave its mark.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(staging() / "ran"));
    EXPECT_FALSE(fs::exists(staging() / "VeltoscopeInstaller-0.70.48.exe"));

    // Nothing staged at all.
    g_flow = Idle;
    EXPECT_FALSE(launchUpdaterAndExit());
    EXPECT_EQ(errorKey(), "update.app.error.no_installer");
}

TEST_F(AppUpdater, AnInstallerThatCannotStartKeepsTheProgramRunning) {
    // The download matches its checksum, but the first line names an interpreter that does not
    // exist, so the system refuses the start with ENOENT, which is 2 on Linux and appears in the
    // message.
    const std::string script = "#!/nonexistent/interpreter\n";
    InstallerServer server;
    server.serve("/VeltoscopeSetup.exe", script);
    server.start();
    offer("0.70.48", script, server.url("/VeltoscopeSetup.exe"));
    checkAndExpectOffer();
    startInstallerDownload();
    finishDownload();
    ASSERT_EQ(g_flow.load(), Ready) << errorDetail();
    EXPECT_FALSE(launchUpdaterAndExit());
    EXPECT_TRUE(isAppRunning.load());
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.start_installer");
    EXPECT_EQ(errorDetail(), std::to_string(ENOENT));
    EXPECT_EQ(VeltoUI::Text::fill(errorKey(), {{"detail", errorDetail()}}), "Could not start the installer (error 2).");
    // Unlike the changed installer above, this file still matches its checksum, so its path is
    // kept and it need not be fetched again.
    EXPECT_FALSE(installerPath().empty()) << "the verified installer stays staged";
}

TEST_F(AppUpdater, TheLastInstallLogIsJudgedByItsAge) {
    struct Case {
        std::string text;
        std::chrono::seconds age;
        bool stays, failedNote;
    };
    // A log without a result is taken for an installer still at work when it is 30 s old, and for
    // a failed one at 600 s. The two logs with a result are just as young as the first and are
    // judged at once.
    const Case cases[] = {
        {"Setup started.\n", 30s, true, false},
        {"Setup started.\n", 600s, false, true},
        {"Installation process succeeded.\n", 30s, false, false},
        {"Installation process failed\n", 30s, false, true},
    };
    for (const auto& c : cases) {
        resetState();
        const fs::path log = staging() / "install.log";
        writeFile(log, c.text);
        // This older file shows whether the log was moved: its text survives when the log stays
        // and is replaced by the log's text when it is judged.
        writeFile(staging() / "install.last.log", "an older run");
        // The age has to be set after the writing, which would itself set the time to now.
        fs::last_write_time(log, fs::file_time_type::clock::now() - c.age);
        judgeLastInstall();
        const std::string what = c.text + " " + std::to_string(c.age.count()) + " s";
        EXPECT_EQ(fs::exists(log), c.stays) << what;
        EXPECT_EQ(readFile(staging() / "install.last.log"), c.stays ? "an older run" : c.text) << what;
        EXPECT_EQ(takeFailedInstallNote(), c.failedNote) << what;
        // An undecided log is still in place here and would otherwise be carried into the next
        // case.
        fs::remove(log);
    }
}

TEST_F(AppUpdater, OnLinuxNothingOfTheUpdaterRuns) {
    Velto::Platform::X11::editableSession().os = Velto::Platform::kOsLinux;
    offer("0.70.48", "installer", "https://example.invalid/VeltoscopeSetup.exe");
    writeFile(staging() / "install.log", "Setup started.\n");
    // At 600 s without a result this log would be judged as failed under the Windows profile, so
    // its staying in place shows that the updater did not look at it.
    fs::last_write_time(staging() / "install.log", fs::file_time_type::clock::now() - 600s);
    writeFile(staging() / "VeltoscopeInstaller-0.70.40.exe", "old");
    startBackgroundUpdateCheck();
    triggerManualUpdateCheck();
    EXPECT_FALSE(appUpdatesOffered());
    EXPECT_FALSE(g_checkThread.joinable());
    EXPECT_FALSE(g_updateCheckInProgress.load());
    EXPECT_TRUE(fs::exists(staging() / "install.log")) << "the log was judged";
    EXPECT_TRUE(fs::exists(staging() / "VeltoscopeInstaller-0.70.40.exe")) << "the staging folder was pruned";
    EXPECT_FALSE(takeFailedInstallNote());
    EXPECT_FALSE(appUpdateUiActive());

    // The tray offers no check, only where new versions come from; Windows offers the check.
    auto updateItem = [] {
        // The menu is built anew at each call, so the same lambda shows the item first for Linux
        // and then for Windows.
        for (const auto& item : VeltoTray::buildMenu().items)
            if (item.id == VeltoTray::kCheckUpdates) return item;
        // An empty item stands for a missing one, and its label then fails the comparison below.
        return Velto::Platform::TrayItem{};
    };
    EXPECT_FALSE(updateItem().enabled);
    EXPECT_EQ(updateItem().label, VeltoUI::Text::tr("tray.updates_from_site"));
    Velto::Platform::X11::editableSession().os = Velto::Platform::kOsWindows;
    EXPECT_TRUE(updateItem().enabled);
    EXPECT_EQ(updateItem().label, VeltoUI::Text::tr("tray.check_updates"));
}

} // namespace

namespace {

// The update windows drawn in an ImGui context without a window (another screen is open, so
// the windows float in the middle of it), clicked with mouse events.
class UpdatePrompt : public AppUpdater {
protected:
    // The base comes first, so the folders and the clean updater state are there before anything
    // is drawn; TearDown undoes the two in the opposite order.
    void SetUp() override {
        AppUpdater::SetUp();
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels makes ImGui build its font atlas. No renderer is present to do so,
        // and NewFrame needs the fonts. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        veltoCurrentMode = 5;
    }
    void TearDown() override {
        veltoCurrentMode = 0;
        ImGui::DestroyContext(m_context);
        AppUpdater::TearDown();
    }
    static void frame() {
        ImGui::NewFrame();
        drawVelto_appUpdatePrompt();
        ImGui::Render();
    }
    // ImGui forms the window's id from the part starting at ###, so the title before it does not
    // matter for the search. The result is null until the prompt has been drawn once.
    static ImGuiWindow* prompt() { return ImGui::FindWindowByName("Veltoscope update###VeltoscopeAppUpdate"); }
    // Clicks the button of the prompt with that text key; false when no such button shows.
    static bool click(const char* key) {
        ImGuiWindow* w = prompt();
        // ImGui keeps the window object after the prompt has closed, so finding it is not enough;
        // it must also have been drawn in the last frame.
        if (w == nullptr || !w->Active) return false;
        // Forms the id as ImGui does for a button placed directly in the window, from the label
        // and the window's id. A button inside a child window or under a pushed id would not be
        // found this way.
        const ImGuiID id = ImHashStr(VeltoUI::Text::label(key), 0, w->ID);
        ImGuiIO& io = ImGui::GetIO();
        // Feels over the lower half of the window from the bottom up, 6 pixels a row and 10 a
        // step. A button in the upper half, or one smaller than these steps, can be missed.
        for (float y = w->Pos.y + w->Size.y - 4; y > w->Pos.y + w->Size.y / 2; y -= 6) {
            for (float x = w->Pos.x + 4; x < w->Pos.x + w->Size.x; x += 10) {
                io.AddMousePosEvent(x, y);
                // The hovered id is worked out while the widgets are drawn, so each position of
                // the mouse needs a frame of its own.
                frame();
                if (ImGui::GetCurrentContext()->HoveredId != id) continue;
                // A button reacts when the mouse is let go over it after being pressed there, so
                // press and release go into separate frames. When true is returned, the action of
                // the button has already run.
                io.AddMouseButtonEvent(0, true);
                frame();
                io.AddMouseButtonEvent(0, false);
                frame();
                return true;
            }
        }
        return false;
    }
    // Sets the offer without a manifest file or a check thread, so these tests depend only on the
    // drawing and the buttons. An empty checksum gives an offer that cannot be downloaded.
    void offerInMemory(const std::string& sha256) {
        std::lock_guard lock(g_updateMtx);
        g_updateInfo.version = "0.70.48";
        g_updateInfo.installerUrl = "https://example.invalid/VeltoscopeSetup.exe";
        g_updateInfo.sha256 = sha256;
        g_updateInfo.releaseNotes = "Faster capture.";
        g_showUpdatePrompt = true;
    }
    ImGuiContext* m_context = nullptr;
};

TEST_F(UpdatePrompt, ShowsCentredAtItsWidthAndNotNowClosesIt) {
    offerInMemory(std::string(64, 'a'));
    // ImGui learns the size of a new window's content by drawing it, so size and position need a
    // few frames to settle before they are measured or clicked.
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* w = prompt();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 450.0f) << "the prompt is 450 wide at the default font";
    // The middle of the 1280 by 800 display is at 640 and 400; one pixel of rounding is allowed.
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 640.0f, 1.0f);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 400.0f, 1.0f);
    EXPECT_TRUE(appUpdateUiActive());
    ASSERT_TRUE(click("update.prompt.later"));
    EXPECT_FALSE(g_showUpdatePrompt.load());
    EXPECT_FALSE(appUpdateUiActive());
}

TEST_F(UpdatePrompt, DownloadWithoutAChecksumFailsAndTheFailureOffersTryAgain) {
    offerInMemory("");
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(click("update.prompt.download"));
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.manifest");
    // Lets the prompt settle again with the buttons and the text of the failed flow before they
    // are searched.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(click("update.prompt.download")) << "a failed flow offers Try again, not Download";
    ASSERT_TRUE(click("update.prompt.close"));
    EXPECT_FALSE(g_showUpdatePrompt.load());
}

TEST_F(UpdatePrompt, InstallWithNothingStagedSaysSo) {
    offerInMemory(std::string(64, 'a'));
    // The flow claims an installer although none was downloaded, so the hand-over must look for
    // the file itself and not trust the flow.
    g_flow = Ready;  // a staged installer that has gone missing since
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(click("update.prompt.install"));
    EXPECT_TRUE(isAppRunning.load());
    EXPECT_EQ(g_flow.load(), Failed);
    EXPECT_EQ(errorKey(), "update.app.error.no_installer");
    // The prompt stays open, as it is the place where the failure is shown.
    EXPECT_TRUE(g_showUpdatePrompt.load());
}

TEST_F(UpdatePrompt, TheShortAnswersCloseThemselves) {
    struct Case {
        // The cases point at the updater's own flags and times, since an atomic cannot be copied
        // into the table.
        std::atomic<bool>* flag;
        std::atomic<std::chrono::steady_clock::time_point>* since;
        std::chrono::milliseconds shown, gone;
    };
    // The "up to date" answer must still show after 2.5 s and be gone after 3.5 s; the failure
    // stays a second longer, between 3.5 and 4.5 s. The start time is moved into the past, so the
    // test need not wait.
    const Case cases[] = {{&g_showUpToDate, &g_upToDateTime, 2500ms, 3500ms},
                          {&g_showCheckFailed, &g_checkFailedTime, 3500ms, 4500ms}};
    for (const auto& c : cases) {
        *c.flag = true;
        *c.since = std::chrono::steady_clock::now() - c.shown;
        frame();
        EXPECT_TRUE(c.flag->load());
        *c.since = std::chrono::steady_clock::now() - c.gone;
        // The flag falls only while the prompt is being drawn, so a frame is needed after the time
        // has been moved.
        frame();
        EXPECT_FALSE(c.flag->load());
        EXPECT_FALSE(appUpdateUiActive());
    }
}

} // namespace
