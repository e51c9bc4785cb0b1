// The published corpus: a manifest names a compressed main database (or a tar archive holding
// it as "corpus.db3") with its SHA-256; it is downloaded beside the target, checked, unpacked
// and checked again as a database before it replaces the target or is staged as
// "<target>.staged" for the next start. Nothing of a failed or cancelled fetch is left behind
// but the ".part" file of an interrupted download, which the next fetch resumes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/corpus_check.h"
#include "velto_core/maintenance/corpus_unpack.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/file_safety.h"
#include "velto_core/maintenance/manifest_address.h"
#include "velto_core/maintenance/peer_json.h"
#include "velto_core/maintenance/update_lock.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/text/printable_text.h"
#include "velto_core/text/word_index.h"

namespace DictManagement {

namespace fs = std::filesystem;

namespace {

// A name from a manifest becomes a file name: a single plain component only.
bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Opens the database and checks that it holds words.
std::string checkOpens(const std::string& path) {
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        SQLite::Statement words(db, "SELECT count(*) FROM JmEntry");
        if (!words.executeStep() || words.getColumn(0).getInt64() == 0) return "the corpus holds no words";
        return {};
    } catch (const std::exception& e) {
        return std::string("the corpus is not a usable database: ") + e.what();
    }
}

// Checks that the database is whole (every page read once) and holds words; withContent also
// checks every index against its table.
std::string checkDatabase(const std::string& path, bool withContent = false) {
    if (std::string damage = databaseDamage(path, withContent); !damage.empty()) {
        // An unreadable file is no database at all; a readable one with bad pages is damaged.
        if (damage.find("not a database") != std::string::npos) return "the corpus is not a usable database: " + damage;
        return "the corpus database is damaged: " + damage;
    }
    return checkOpens(path);
}

// The SHA-256 of a staged corpus is kept beside it, so that the start that installs it can
// tell a file damaged since (a bad disk, a cut copy) from the one that was checked.
std::string stagedChecksumPath(const std::string& staged) { return staged + ".sha256"; }

// Why the staged corpus must not replace the one at databasePath ("" when it may).
std::string checkStaged(const std::string& staged, const std::string& databasePath) {
    std::ifstream in(stagedChecksumPath(staged));
    std::string sha;
    // Without the checksum a changed byte inside a value would pass the structural check:
    // the full check compares every index with its table.
    if (!(in >> sha)) return corpusReplacementProblem(staged, databasePath, true);
    if (!Update::verifyFileSha256(staged, sha)) return "it does not match the checksum taken when it was staged";
    return corpusReplacementProblem(staged, databasePath, false);
}

// Puts the checked database at databasePath. The previous database stays, renamed aside, until
// the new one has been opened where it stands; if it cannot be, the previous one comes back.
std::string installDatabase(const std::string& from, const std::string& databasePath) {
    std::error_code ec;
    const std::string previous = databasePath + ".previous";
    fs::remove(previous, ec);
    if (!syncFile(from)) return "cannot write " + from + " to disk: " + std::strerror(errno);
    const bool hadOne = fs::exists(databasePath, ec);
    if (hadOne) {
        fs::rename(databasePath, previous, ec);
        if (ec) return "cannot move the previous corpus aside: " + ec.message();
    }
    auto restore = [&] {
        std::error_code ignored;
        if (hadOne) fs::rename(previous, databasePath, ignored);
        else fs::remove(databasePath, ignored);
    };
    fs::rename(from, databasePath, ec);
    if (ec) {
        restore();
        return "cannot install the corpus: " + ec.message();
    }
    syncFolderOf(databasePath);
    if (std::string bad = checkOpens(databasePath); !bad.empty()) {
        restore();
        return bad;
    }
    fs::remove(previous, ec);
    return {};
}

} // namespace

namespace {

// Whether path is the database the settings name (a corpus fetched to another file is no
// update of the learner's dictionaries).
bool isMainDatabase(const std::string& path) {
    std::error_code ec;
    const fs::path main = fs::weakly_canonical(Settings::getMainDatabasePath(), ec);
    if (ec) return false;
    const fs::path other = fs::weakly_canonical(path, ec);
    return !ec && main == other;
}

// Each dictionary the installed corpus holds was last updated by this install: the settings'
// "Last update" says so, not "Never".
void noteCorpusInstall(const std::string& databasePath) {
    try {
        SQLite::Database db(databasePath, SQLite::OPEN_READONLY);
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        int supplied = 0;
        for (const std::string& name : Search::Schema::dictionaryNames()) {
            SQLite::Statement st(db, "SELECT entries FROM Dictionaries WHERE name = ?");
            st.bind(1, name);
            if (!st.executeStep() || st.getColumn(0).getInt64() <= 0) continue;
            Settings::setDictionaryLastUpdate(name, now);
            ++supplied;
        }
        Settings::SettingsManager::get().save();
        BT_INFO("Corpus: {} dictionaries supplied by the installed corpus\n", supplied);
    } catch (const std::exception& e) {
        BT_WARN("Corpus: the installed corpus's dictionaries could not be read: {}\n", e.what());
    }
}

CorpusFetch fetchCorpus(const std::string& manifestUrl, const std::string& databasePath,
                        const std::function<void(const std::string&, int)>& progress,
                        const std::function<bool()>& cancelled, CorpusInstall mode) {
    CorpusFetch out;
    auto phase = [&](const char* p, int percent) {
        if (progress) progress(p, percent);
    };
    auto stop = [&] { return cancelled && cancelled(); };
    std::error_code ec;
    std::vector<fs::path> leftovers;
    auto fail = [&](const std::string& message) {
        for (const auto& p : leftovers) fs::remove_all(p, ec);
        out.ok = false;
        out.message = message;
        BT_WARN("Corpus fetch: {}\n", message);
        return out;
    };
    phase("checking", -1);
    std::string text;
    if (std::string err = Update::fetchText(manifestUrl, text, stop); !err.empty()) return fail(err);
    std::string unreadable;
    const nlohmann::json manifest = PeerJson::parse(text, &unreadable);
    if (manifest.is_discarded()) return fail("the corpus manifest is " + unreadable);
    if (!manifest.is_object()) return fail("the corpus manifest is not a JSON object");
    const std::string name = manifest.value("name", "");
    const std::string url = manifest.value("url", "");
    const std::string sha = manifest.value("sha256", "");
    if (!plainName(name)) return fail("the corpus manifest names an unsafe file \"" + ::Text::printable(name) + "\"");
    if (url.empty() || sha.size() != 64) return fail("the corpus manifest has no address or SHA-256");
    // Newer manifests also give the SHA-256 of the unpacked database.
    std::string expectedDatabaseSha = manifest.value("database_sha256", "");
    for (char& c : expectedDatabaseSha) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!expectedDatabaseSha.empty() && expectedDatabaseSha.size() != 64)
        return fail("the corpus manifest gives a malformed database SHA-256");
    const std::string address = Update::resolveUrl(manifestUrl, url);
    // A manifest from the web may only name web addresses, never a file on this computer.
    if (!Update::manifestMayName(manifestUrl, address))
        return fail("the corpus manifest names an address that is not allowed: " + ::Text::printable(address));
    out.corpusName = name;
    if (stop()) return fail("Download cancelled.");

    const fs::path dbPath(databasePath);
    fs::create_directories(dbPath.parent_path().empty() ? fs::path(".") : dbPath.parent_path(), ec);
    // One fetch or update of this database at a time, from its first file to the last rename:
    // a start that finds half-made files beside the database removes them only while nobody
    // holds this lock.
    const UpdateLock lock(databasePath);
    if (!lock.held()) return fail(lock.problem());
    const fs::path download = dbPath.parent_path() / (name + ".download");
    phase("downloading", 0);
    // The manifest's size bounds the download; without one, the server's announced size.
    Update::SizeBound bound;
    if (const auto size = manifest.find("size"); size != manifest.end() && size->is_number_unsigned())
        bound.expected = size->get<std::uint64_t>();
    std::string err = Update::downloadFileWithAbort(address, download.string(), "",
                                                    [&](int p) { phase("downloading", p); }, stop, bound);
    // A cancelled download keeps its ".part" file, so the next fetch resumes it.
    if (!err.empty()) return fail(err);
    leftovers.push_back(download);
    phase("verifying", -1);
    if (!Update::verifyFileSha256(download.string(), sha))
        return fail("the downloaded corpus does not match its SHA-256; it was deleted");
    if (stop()) return fail("Download cancelled.");
    phase("unpacking", -1);
    const fs::path unpacked = dbPath.string() + ".incoming";
    leftovers.push_back(unpacked);
    // A bomb is stopped at a fair multiple of the archive's size, not at the fixed limit.
    const std::uint64_t archiveBytes = fs::file_size(download, ec);
    if (std::string bad = unpackCorpus(download.string(), unpacked.string(), stop,
                                       ec ? 0 : fairUnpackedBytes(archiveBytes));
        !bad.empty())
        return fail(bad);
    fs::remove(download, ec);
    const fs::path database = unpacked / kCorpusMember;
    phase("staging", -1);
    // Checked whole, and against the installed corpus, before anything is replaced.
    if (std::string bad = corpusReplacementProblem(database.string(), dbPath.string(), true); !bad.empty())
        return fail(fs::exists(dbPath, ec) ? bad + "; the installed corpus stays" : bad);
    const std::string databaseSha = Update::fileSha256(database.string());
    if (!expectedDatabaseSha.empty() && databaseSha != expectedDatabaseSha)
        return fail("the unpacked corpus does not match the SHA-256 its manifest gives");
    if (stop()) return fail("Download cancelled.");
    // Recognition decodes with a character model counted from the dictionaries; a corpus that
    // arrives whole brings none, so it is counted here from the database just checked.
    {
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        buildCharacterModel(db, characterModelPathFor(databasePath));
    }
    if (stop()) return fail("Download cancelled.");
    if (mode == CorpusInstall::Stage) {
        const std::string staged = dbPath.string() + ".staged";
        const std::string checksum = stagedChecksumPath(staged);
        {
            std::ofstream out(checksum, std::ios::trunc);
            out << databaseSha << "\n";
            if (!out.flush()) return fail("cannot write " + checksum);
        }
        // On disk before the names change, so a crash never leaves a staged name on a file
        // whose data is still only in memory.
        if (!syncFile(checksum) || !syncFile(database.string()))
            return fail("cannot write the corpus to disk: " + std::string(std::strerror(errno)));
        fs::rename(database, staged, ec);
        if (ec) {
            fs::remove(checksum, ec);
            return fail("cannot stage the corpus: " + ec.message());
        }
        syncFolderOf(staged);
        fs::remove_all(unpacked, ec);
        out.ok = true;
        out.staged = true;
        out.installedPath = dbPath.string() + ".staged";
        out.message = "The corpus " + name + " is installed at the next start.";
        return out;
    }
    phase("installing", -1);
    if (std::string bad = installDatabase(database.string(), dbPath.string()); !bad.empty()) return fail(bad);
    fs::remove_all(unpacked, ec);
    Search::DictSearch::resetSharedInstance();
    if (isMainDatabase(dbPath.string())) noteCorpusInstall(dbPath.string());
    out.ok = true;
    out.installedPath = dbPath.string();
    out.message = "Installed " + name + ".";
    return out;
}

} // namespace

CorpusFetch fetchPublishedCorpus(const std::string& manifestUrl, const std::string& databasePath,
                                 const std::function<void(const std::string&, int)>& progress,
                                 const std::function<bool()>& cancelled, CorpusInstall mode) {
    VELTO_TIMED_SCOPE();
    try {
        return fetchCorpus(manifestUrl, databasePath, progress, cancelled, mode);
    } catch (const std::exception& e) {
        CorpusFetch out;
        out.message = std::string("the corpus fetch failed: ") + e.what();
        BT_WARN("Corpus fetch: {}\n", out.message);
        return out;
    }
}

CorpusSizes readCorpusSizes(const std::string& manifestUrl, const std::function<bool()>& cancelled) {
    CorpusSizes out;
    std::string text;
    if (std::string err = Update::fetchText(manifestUrl, text, cancelled); !err.empty()) {
        out.message = err;
        return out;
    }
    try {
        const nlohmann::json manifest = PeerJson::parse(text);
        const auto size = manifest.find("size");
        if (!manifest.is_object() || size == manifest.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0) {
            out.message = "the corpus manifest gives no size";
            return out;
        }
        out.downloadBytes = size->get<std::uint64_t>();
        const auto installed = manifest.find("installed_size");
        if (installed != manifest.end() && installed->is_number_unsigned()) out.installedBytes = installed->get<std::uint64_t>();
        out.ok = true;
    } catch (const std::exception& e) {
        out.message = std::string("the corpus manifest is not valid JSON: ") + e.what();
    }
    return out;
}

bool restorePreviousCorpus(const std::string& databasePath) {
    const std::string previous = databasePath + ".previous";
    std::error_code ec;
    if (fs::exists(databasePath, ec) || !fs::is_regular_file(previous, ec)) return false;
    const UpdateLock lock(databasePath);
    // An install running now is between its renames: it finishes on its own.
    if (!lock.held() || fs::exists(databasePath, ec)) return false;
    if (std::string bad = checkDatabase(previous); !bad.empty()) {
        BT_ERROR("Corpus: {} is missing and {} cannot stand in for it: {}\n", databasePath, previous, bad);
        return false;
    }
    fs::rename(previous, databasePath, ec);
    if (ec) {
        BT_ERROR("Corpus: cannot put {} back in place: {}\n", previous, ec.message());
        return false;
    }
    syncFolderOf(databasePath);
    BT_WARN("Corpus: {} was missing (an install was cut off); the previous corpus is back in place\n", databasePath);
    return true;
}

std::vector<std::string> removeCutOffWork(const std::string& databasePath) {
    std::error_code ec;
    // What an update or a fetch of this database makes beside it before the last rename.
    const std::vector<std::string> made = {databasePath + ".building",
                                           Segmenter::wordIndexPath(databasePath) + ".building",
                                           characterModelPathFor(databasePath) + ".building",
                                           databasePath + ".incoming"};
    // An install cut off after the new corpus took its place leaves the previous one aside.
    const std::string previous = databasePath + ".previous";
    std::vector<std::string> removed;
    if (std::none_of(made.begin(), made.end(), [&](const std::string& p) { return fs::exists(p, ec); }) &&
        !fs::exists(previous, ec))
        return removed;
    // A run that holds the lock is making them now.
    const UpdateLock lock(databasePath);
    if (!lock.held()) return removed;
    for (const std::string& path : made) {
        if (fs::remove_all(path, ec) > 0 && !ec) removed.push_back(path);
    }
    // Only once the database in place serves: else the previous one is what the learner has.
    if (fs::exists(previous, ec) && dictionaryUsable(databasePath, Search::Schema::kJmdict) && fs::remove(previous, ec))
        removed.push_back(previous);
    if (!removed.empty()) BT_INFO("Corpus: removed {} file(s) an update or fetch that was cut off left\n", removed.size());
    return removed;
}

SettleResult settleCorpusFiles(const std::string& databasePath, int timeoutMs) {
    VELTO_TIMED_SCOPE();
    SettleResult r;
    const std::string staged = databasePath + ".staged";
    std::error_code ec;
    if (!fs::exists(staged, ec)) {
        fs::remove(stagedChecksumPath(staged), ec);
        return r;
    }
    r.staged = true;
    // Checked before anything is replaced: a damaged staged corpus never costs the good one.
    if (std::string bad = checkStaged(staged, databasePath); !bad.empty()) {
        fs::remove(staged, ec);
        fs::remove(stagedChecksumPath(staged), ec);
        r.refused = true;
        r.detail = "the staged corpus was damaged and is deleted (" + bad + "); the dictionaries stay as they were";
        BT_ERROR("Corpus: {}\n", r.detail);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        {
            const UpdateLock lock(databasePath);
            r.detail = lock.held() ? installDatabase(staged, databasePath) : lock.problem();
        }
        if (r.detail.empty()) {
            fs::remove(stagedChecksumPath(staged), ec);
            r.installed = true;
            r.detail = "installed " + staged;
            Search::DictSearch::resetSharedInstance();
            BT_INFO("Corpus: installed the staged corpus\n");
            noteCorpusInstall(databasePath);
            return r;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return r;
}

} // namespace DictManagement
