// The application update's core rules: versions, what a check shows, the installer log's
// verdict, pruning of the staging folder, and the manifest check over a file address (the
// installer's checksum may only come over TLS or from a local file).
#include <gtest/gtest.h>

#include <fstream>

#include "support/loopback_server.h"
#include "velto_core/maintenance/app_update.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/settings/dictionary_settings.h"

namespace {

namespace fs = std::filesystem;

TEST(AppUpdateVersions, CompareAsDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"0.70.48", "0.70.47", 1},  {"0.70.47", "0.70.47", 0},  {"0.70.9", "0.70.10", -1},
        {"0.71", "0.70.99", 1},     {"0.70.47.0", "0.70.47", 0}, {"1", "0.99.99", 1},
        {"0.70.47", "0.70.47.1", -1}, {"abc", "0.1", -1},        {"0.1", "", 1},
        {"0.70.48-beta", "0.70.47", -1}, {"0..1", "0.0.1", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Update::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// Letters, digits, single dots and hyphens pass. A separator, colon, space, leading dot or double
// dot is refused, and "1.0..2" shows that a double dot is refused without any separator beside it.
// The empty version and one of 65 characters are refused too.
TEST(AppUpdateVersions, OnlyHarmlessVersionsMayNameAFile) {
    const std::pair<std::string, bool> cases[] = {
        {"0.70.48", true},       {"1.2.3-rc1", true}, {"../../evil", false}, {"0.70/48", false},
        {"0.70\\48", false},     {"..", false},       {".hidden", false},    {"", false},
        {"1.0..2", false},       {"a b", false},      {"C:x", false},        {std::string(65, '1'), false},
    };
    for (const auto& [version, safe] : cases) EXPECT_EQ(Update::isSafeFileVersion(version), safe) << version;
}

TEST(AppUpdateOutcome, WhatACheckShows) {
    struct Case {
        bool manual, hasError, available;
        int expected;
    };
    // All eight combinations stand here. 0 announces the update, 1 tells a manual check that there
    // is none, 2 shows it the error, and -1 keeps an automatic check silent. An error outranks an
    // available update: with both set, a manual check gives 2 and an automatic one -1.
    const Case cases[] = {
        {false, false, true, 0}, {true, false, true, 0},   {true, false, false, 1},
        {true, true, false, 2},  {true, true, true, 2},    {false, false, false, -1},
        {false, true, false, -1}, {false, true, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Update::checkOutcome(c.manual, c.hasError, c.available), c.expected)
            << c.manual << c.hasError << c.available;
}

TEST(AppUpdateInstallLog, Verdicts) {
    const std::string ok = "Setup started.\nInstallation process succeeded.\nLog closed.\n";
    const std::string partial = "Setup started.\nCopying files...\n";
    const std::string failed = "Setup started.\nRolling back changes.\nInstallation process failed.\n";
    struct Case {
        std::string text;
        bool recent;
        int expected;
    };
    // 0 is success, 1 failure and 2 not decided yet. Only a log without a closing verdict depends
    // on its age: the partial and the empty one give 2 while recent and 1 afterwards. A fatal
    // exception counts as failure even when the success line follows it.
    const Case cases[] = {
        {ok, false, 0},      {ok, true, 0},       {partial, true, 2}, {partial, false, 1},
        {failed, true, 1},   {failed, false, 1},  {"", true, 2},      {"", false, 1},
        {"Fatal exception in the installer\nInstallation process succeeded.\n", false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Update::judgeInstallLog(c.text, c.recent), c.expected) << c.text << " recent=" << c.recent;
}

TEST(AppUpdateStaging, PruneKeepsTheRunningAndNewerVersions) {
    const auto dir = TestMaintenance::tempDir("prune");
    const char* names[] = {"VeltoscopeInstaller-0.70.46.exe", "VeltoscopeInstaller-0.70.46.exe.part",
                           "VeltoscopeInstaller-0.70.47.exe", "VeltoscopeInstaller-0.70.48.exe",
                           "VeltoscopeInstaller-0.70.49.exe.part", "VeltoscopeInstaller-junk.exe",
                           "install.last.log", "other.exe"};
    // Each temporary stream closes at the end of its statement, so none of these files is still
    // open when the pruning deletes.
    for (const char* n : names) std::ofstream(dir / n) << "x";
    fs::create_directories(dir / "VeltoscopeInstaller-0.1.exe");  // a folder is left alone
    // The result counts the deleted files: the 0.70.46 installer, its partial download and the
    // junk one, whose version is no number and so ranks below 0.70.47.
    EXPECT_EQ(Update::pruneInstallerStaging(dir.string(), "VeltoscopeInstaller-", "0.70.47"), 3);
    for (const char* gone : {"VeltoscopeInstaller-0.70.46.exe", "VeltoscopeInstaller-0.70.46.exe.part",
                             "VeltoscopeInstaller-junk.exe"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    // The running version itself stays, as does the partial download of a newer one. The log and
    // other.exe lack the prefix, and the 0.1 entry is older than 0.70.47 but is a folder.
    for (const char* kept : {"VeltoscopeInstaller-0.70.47.exe", "VeltoscopeInstaller-0.70.48.exe",
                             "VeltoscopeInstaller-0.70.49.exe.part", "install.last.log", "other.exe",
                             "VeltoscopeInstaller-0.1.exe"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    // A folder that does not exist counts as nothing to delete, not as a failure.
    EXPECT_EQ(Update::pruneInstallerStaging((dir / "missing").string(), "VeltoscopeInstaller-", "0.70.47"), 0);
}

// The file name is fixed, so a second call for the same folder replaces the manifest before it.
// The stream is closed before the address is returned, so a reader finds the whole text.
std::string writeManifest(const fs::path& dir, const std::string& json) {
    std::ofstream(dir / "velto_latest.json") << json;
    return Settings::fileUrl((dir / "velto_latest.json").string());
}

// Only the form of a SHA-256 matters here, 64 hex digits: the check reads the manifest and hashes
// no installer.
const std::string kSha(64, 'a');

TEST(AppUpdateCheck, ReadsAManifestFromAFileAddress) {
    const auto dir = TestMaintenance::tempDir("manifest");
    const std::string url = writeManifest(
        dir, R"({"version": "0.70.48", "installer_url": "VeltoscopeSetup.exe", "sha256": ")" + kSha +
                 R"(", "release_notes": "Faster capture.", "published": "2026-12-01", "size": 1234})");
    const Update::UpdateInfo info = Update::checkForUpdate(url, "0.70.47", nullptr);
    EXPECT_EQ(info.error, "");
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.version, "0.70.48");
    // The manifest names the installer without a folder, so its address is resolved against the
    // manifest's own. No such file is created here, and the check still succeeds.
    EXPECT_EQ(info.installerUrl, Settings::fileUrl((dir / "VeltoscopeSetup.exe").string()));
    EXPECT_EQ(info.sha256, kSha);
    EXPECT_EQ(info.releaseNotes, "Faster capture.");
    EXPECT_EQ(info.published, "2026-12-01");
    EXPECT_EQ(info.size, 1234u);
    // Neither the same version nor a newer installed one, 0.71 against 0.70.48, is offered an
    // update.
    EXPECT_FALSE(Update::checkForUpdate(url, "0.70.48", nullptr).available);
    EXPECT_FALSE(Update::checkForUpdate(url, "0.71", nullptr).available);
}

TEST(AppUpdateCheck, RefusesManifestsThatCannotBeTrusted) {
    const auto dir = TestMaintenance::tempDir("badmanifest");
    struct Case {
        std::string json;
        std::string errorPart;
    };
    // The version is judged first: the cases without an installer address or a checksum still
    // report the version. The last two have a usable version, so the checksum or the address alone
    // causes the error.
    const Case cases[] = {
        {"not json", "not valid JSON"},
        {R"({"version": "../../evil", "installer_url": "https://x/y.exe", "sha256": ")" + kSha + "\"}",
         "unusable version"},
        {R"({"version": "0.70.48/..", "sha256": ")" + kSha + "\"}", "unusable version"},
        {R"({"installer_url": "https://x/y.exe"})", "unusable version"},
        {R"({"version": "0.70.48", "installer_url": "https://x/y.exe", "sha256": "abc"})", "SHA-256"},
        {R"({"version": "0.70.48", "installer_url": "ftp://x/y.exe", "sha256": ")" + kSha + "\"}", "refused"},
    };
    for (const auto& c : cases) {
        const Update::UpdateInfo info = Update::checkForUpdate(writeManifest(dir, c.json), "0.70.47", nullptr);
        EXPECT_NE(info.error.find(c.errorPart), std::string::npos) << c.json << " -> " << info.error;
        EXPECT_FALSE(info.available) << c.json;
    }
    // A file installer address is only taken from a local manifest.
    const Update::UpdateInfo web =
        Update::parseManifest(R"({"version": "0.70.48", "installer_url": "file:///tmp/x.exe", "sha256": ")" + kSha + "\"}",
                              "https://example.invalid/m.json", "0.70.47");
    // parseManifest takes the manifest's address as an argument, so a web origin can be tested
    // without a server.
    EXPECT_NE(web.error.find("refused"), std::string::npos) << web.error;
}

TEST(AppUpdateCheck, AnHttpAddressIsRefusedWithoutARequest) {
    TestSupport::LoopbackServer server;
    // The manifest offers 9.0, well above the installed 0.70.47, so following the plain http
    // address would show as an available update.
    server.server().Get("/downloads/velto_latest.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version": "9.0", "installer_url": "/evil.exe", "sha256": ")" + kSha + "\"}",
                        "application/json");
    });
    server.start();
    // The scheme is compared without regard to case, and a loopback host earns no exception.
    const std::string urls[] = {server.url("/downloads/velto_latest.json"),
                                "HTTP://127.0.0.1:1/downloads/velto_latest.json", "ftp://x/y"};
    for (const std::string& url : urls) {
        const Update::UpdateInfo info = Update::checkForUpdate(url, "0.70.47", nullptr);
        EXPECT_NE(info.error.find("must use https"), std::string::npos) << info.error;
        EXPECT_FALSE(info.available);
    }
    // Only the first address leads to this server; for the others the error text shows that the
    // scheme was the reason, not a failed connection.
    EXPECT_TRUE(server.requests().empty());
}

TEST(AppUpdateCheck, AnUnreachableManifestIsAnError) {
    const auto dir = TestMaintenance::tempDir("nomanifest");
    const Update::UpdateInfo info =
        Update::checkForUpdate(Settings::fileUrl((dir / "missing.json").string()), "0.70.47", nullptr);
    // An up-to-date program also has nothing available, so only the error text tells the two
    // apart.
    EXPECT_FALSE(info.error.empty());
    EXPECT_FALSE(info.available);
}

} // namespace
