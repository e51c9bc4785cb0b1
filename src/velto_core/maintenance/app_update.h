#pragma once
// The application update: the manifest that offers a new release, how versions compare, what a
// check shows, how an installer's log is judged, and the pruning of old staged installers.
//
// The manifest is JSON: {"version": "0.70.48", "installer_url": "...", "sha256": "<64 hex>",
// "release_notes": "...", "published": "2026-12-01", "size": 123456}. A relative installer_url is
// taken relative to the manifest's own address.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Update {

struct UpdateInfo {
    std::string version;
    std::string installerUrl;
    std::string sha256;
    std::string releaseNotes;
    std::string published;
    std::uint64_t size = 0;
    bool available = false;
    std::string error;  // empty on success
};

// Compares dotted numeric versions ("0.70.48"); missing parts count as 0. -1, 0 or 1; a version
// that is not dotted numbers sorts below every valid one.
int compareVersions(std::string_view a, std::string_view b);
// Dotted numbers only (1 to 8 parts of at most 9 digits each).
bool isVersion(std::string_view version);
// A version that may become part of a file name: letters, digits, '.', '-', '_' and '+', no "..",
// not starting with '.', at most 64 characters.
bool isSafeFileVersion(std::string_view version);

// Fetches and reads the manifest at url (https, or a file address; anything else is refused
// without a request). Failures come back in error; *cancel (may be null) stops the fetch.
UpdateInfo checkForUpdate(const std::string& url, const std::string& currentVersion, const std::atomic<bool>* cancel);
// Reads a manifest's text (no fetch); manifestUrl resolves a relative installer address.
UpdateInfo parseManifest(const std::string& text, const std::string& manifestUrl, const std::string& currentVersion);

// What a check shows: 0 offer the update, 1 (manual) the running version is current, 2 (manual)
// the check failed, -1 nothing.
int checkOutcome(bool manual, bool hasError, bool available);

// The lines an installer writes to its log: a finished run has the success line; the failure
// lines mark a run that stopped or rolled back.
inline constexpr std::string_view kInstallSucceeded = "Installation process succeeded.";
inline constexpr std::string_view kInstallFailedMarkers[] = {"Installation process failed", "Rolling back changes",
                                                             "Fatal exception"};
// 0 the install finished, 1 it did not finish, 2 the log is still being written (no verdict yet
// and the file was written less than 120 s ago).
int judgeInstallLog(std::string_view text, bool recent);

// Deletes the files in folder whose names begin with prefix (staged installers and their partial
// downloads), except those of keepVersion and of versions newer than it, which a later download
// reuses or resumes. Returns how many were deleted.
int pruneInstallerStaging(const std::string& folder, const std::string& prefix, const std::string& keepVersion);

} // namespace Update
