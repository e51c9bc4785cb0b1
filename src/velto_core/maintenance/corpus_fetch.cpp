// The published corpus: a manifest names a compressed main database (or a tar archive holding
// it as "corpus.db3") with its SHA-256; it is downloaded beside the target, checked, unpacked
// and checked again as a database before it replaces the target or is staged as
// "<target>.staged" for the next start. Nothing of a failed or cancelled fetch is left behind
// but the ".part" file of an interrupted download, which the next fetch resumes.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/corpus_unpack.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/settings_manager.h"

namespace DictManagement {

namespace fs = std::filesystem;

namespace {

// A name from a manifest becomes a file name: a single plain component only.
bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Opens the database and checks that it is whole and holds words.
std::string checkDatabase(const std::string& path) {
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA quick_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok") return "the corpus database is damaged";
        SQLite::Statement words(db, "SELECT count(*) FROM JmEntry");
        if (!words.executeStep() || words.getColumn(0).getInt64() == 0) return "the corpus holds no words";
        return {};
    } catch (const std::exception& e) {
        return std::string("the corpus is not a usable database: ") + e.what();
    }
}

} // namespace

namespace {

bool startsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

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
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        return fail(std::string("the corpus manifest is not valid JSON: ") + e.what());
    }
    if (!manifest.is_object()) return fail("the corpus manifest is not a JSON object");
    const std::string name = manifest.value("name", "");
    const std::string url = manifest.value("url", "");
    const std::string sha = manifest.value("sha256", "");
    if (!plainName(name)) return fail("the corpus manifest names an unsafe file \"" + name + "\"");
    if (url.empty() || sha.size() != 64) return fail("the corpus manifest has no address or SHA-256");
    const std::string address = Update::resolveUrl(manifestUrl, url);
    // A manifest from the web may only name web addresses, never a file on this computer.
    const bool local = startsWith(manifestUrl, "file://");
    if (!startsWith(address, "http://") && !startsWith(address, "https://") && !(local && startsWith(address, "file://")))
        return fail("the corpus manifest names an address that is not allowed: " + address);
    out.corpusName = name;
    if (stop()) return fail("Download cancelled.");

    const fs::path dbPath(databasePath);
    fs::create_directories(dbPath.parent_path().empty() ? fs::path(".") : dbPath.parent_path(), ec);
    const fs::path download = dbPath.parent_path() / (name + ".download");
    phase("downloading", 0);
    std::string err = Update::downloadFileWithAbort(address, download.string(), "", [&](int p) { phase("downloading", p); }, stop);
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
    if (std::string bad = unpackCorpus(download.string(), unpacked.string(), stop); !bad.empty()) return fail(bad);
    fs::remove(download, ec);
    const fs::path database = unpacked / kCorpusMember;
    phase("staging", -1);
    if (std::string bad = checkDatabase(database.string()); !bad.empty()) return fail(bad);
    if (stop()) return fail("Download cancelled.");
    if (mode == CorpusInstall::Stage) {
        fs::rename(database, dbPath.string() + ".staged", ec);
        if (ec) return fail("cannot stage the corpus: " + ec.message());
        fs::remove_all(unpacked, ec);
        out.ok = true;
        out.staged = true;
        out.installedPath = dbPath.string() + ".staged";
        out.message = "The corpus " + name + " is installed at the next start.";
        return out;
    }
    phase("installing", -1);
    fs::rename(database, dbPath, ec);
    if (ec) return fail("cannot install the corpus: " + ec.message());
    fs::remove_all(unpacked, ec);
    Search::DictSearch::resetSharedInstance();
    noteCorpusInstall(dbPath.string());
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
        const nlohmann::json manifest = nlohmann::json::parse(text);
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

SettleResult settleCorpusFiles(const std::string& databasePath, int timeoutMs) {
    VELTO_TIMED_SCOPE();
    SettleResult r;
    const fs::path staged = databasePath + ".staged";
    std::error_code ec;
    if (!fs::exists(staged, ec)) return r;
    r.staged = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        fs::rename(staged, databasePath, ec);
        if (!ec) {
            r.installed = true;
            r.detail = "installed " + staged.string();
            Search::DictSearch::resetSharedInstance();
            BT_INFO("Corpus: installed the staged corpus\n");
            noteCorpusInstall(databasePath);
            return r;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    r.detail = ec.message();
    return r;
}

} // namespace DictManagement
