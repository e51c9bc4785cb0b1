// The dictionary update: each dictionary's sources are downloaded into the data folder and
// imported into a copy of the main database; the copy replaces the database only when the
// run ends, so readers never see a half-written file. A dictionary whose download or import
// fails keeps its previous rows (its import runs in a savepoint that is rolled back), and so
// does one whose new sources look cut off or damaged.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/archive.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/corpus_check.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/file_safety.h"
#include "velto_core/maintenance/update_lock.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/text/word_index.h"

namespace DictManagement {

namespace fs = std::filesystem;
namespace S = Search::Schema;

namespace {

std::mutex g_updateMtx;
std::atomic<bool> g_cancel{false};

const char* stageOf(const std::string& name) {
    static const std::map<std::string, const char*> stages{
        {S::kJlpt, "dict.jlpt"},       {S::kJmdict, "dict.jmdict"}, {S::kTatoeba, "dict.tatoeba"},
        {S::kKanjidic, "dict.kanjidic"}, {S::kKanjiVg, "dict.kanjivg"}, {S::kSynonyms, "dict.wordnet"},
        {S::kUnidic, "dict.unidic"}};
    auto it = stages.find(name);
    return it == stages.end() ? "dict.other" : it->second;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// Imports one dictionary from its downloaded files.
long long importFiles(SQLite::Database& db, const std::string& name, const std::vector<std::string>& files) {
    auto pick = [&](auto pred) {
        std::vector<std::string> out;
        for (const auto& f : files)
            if (pred(fileName(f))) out.push_back(f);
        return out;
    };
    auto isJson = [](const std::string& n) { return endsWith(n, ".json") || endsWith(n, ".tgz") || endsWith(n, ".json.gz"); };
    if (name == S::kJmdict) {
        auto edict = pick([&](const std::string& n) { return !isJson(n); });
        auto json = pick(isJson);
        if (edict.empty()) throw std::runtime_error("no EDICT file among the JMDICT sources");
        return Import::importEdict(db, edict.front(), json.empty() ? std::string() : json.front());
    }
    if (name == S::kJlpt) return Import::importJlpt(db, files);
    if (name == S::kTatoeba) {
        std::string mecab = meCabDictionaryDir();
        if (mecab.empty()) mecab = "/var/lib/mecab/dic/ipadic-utf8";
        return Import::importTatoeba(db, files.front(), mecab);
    }
    if (name == S::kKanjidic) {
        auto xml = pick([](const std::string& n) { return n.find("kanjidic") != std::string::npos; });
        auto rest = pick([](const std::string& n) { return n.find("kanjidic") == std::string::npos; });
        if (xml.empty()) throw std::runtime_error("no KANJIDIC2 file among the KANJIDICT sources");
        return Import::importKanjidic(db, xml.front(), rest);
    }
    if (name == S::kKanjiVg) return Import::importKanjiVg(db, files.front());
    if (name == S::kSynonyms) return Import::importSynonyms(db, files.front());
    if (name == S::kUnidic) {
        auto csv = pick([](const std::string& n) { return endsWith(n, ".csv"); });
        auto rest = pick([](const std::string& n) { return !endsWith(n, ".csv"); });
        return Import::importUniDic(db, csv, rest.empty() ? std::string() : rest.front());
    }
    throw std::runtime_error("unknown dictionary " + name);
}

// Refuses (throws) an import that looks cut off or damaged; a forced update takes it with a
// warning. previous is the entry count the dictionary had, 0 when it had none.
void checkImport(const std::string& name, long long previous, long long entries, const Import::BadLines::Tally& bad,
                 bool force) {
    std::string doubt;
    if (bad.count > Import::BadLines::kLimit) {
        doubt = bad.firstSource + " is damaged: " + std::to_string(bad.count) + " lines of " + name +
                "'s sources cannot be read";
    } else if (previous > 0 && entries * kKeptShareDenominator < previous * kKeptShareNumerator) {
        doubt = "the new sources of " + name + " give " + std::to_string(entries) + " entries where there are " +
                std::to_string(previous) + " now; they look cut off";
    }
    if (doubt.empty()) return;
    if (!force) throw std::runtime_error(doubt + " (a forced update takes them anyway)");
    BT_WARN("Dictionary update: {}; taken because the update is forced\n", doubt);
}

// A file name for a download: the last part of the address, never a path of its own.
std::string safeName(const std::string& url, size_t index) {
    std::string clean = url.substr(0, url.find_first_of("?#"));
    std::string base = clean.substr(clean.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == ".." || base.find('\\') != std::string::npos)
        base = "source" + std::to_string(index);
    return base;
}

struct Downloaded {
    std::vector<std::string> files;
    std::string stamp;
    std::string error;
    std::string missing;               // the dictionary's own local source, not there
    std::vector<std::string> leftOut;  // local sources that add to it, not there
};

// The file names an import's stamp ("name:sha256;" for each file) gives.
std::vector<std::string> stampFiles(const std::string& stamp) {
    std::vector<std::string> files;
    for (std::size_t at = 0; at < stamp.size();) {
        const std::size_t end = std::min(stamp.find(';', at), stamp.size());
        const std::string entry = stamp.substr(at, end - at);
        if (const std::size_t colon = entry.rfind(':'); colon != std::string::npos) files.push_back(entry.substr(0, colon));
        at = end + 1;
    }
    return files;
}

// Whether the last import (its stamp) had a file that this one lacks.
bool hadMoreFiles(const std::string& previousStamp, const std::string& stamp) {
    const std::vector<std::string> now = stampFiles(stamp);
    for (const std::string& file : stampFiles(previousStamp))
        if (std::find(now.begin(), now.end(), file) == now.end()) return true;
    return false;
}

// The file a file:// address names; empty for any other address.
std::string localPath(const std::string& url) {
    constexpr std::string_view kScheme = "file://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
    return url.substr(kScheme.size());
}

Downloaded download(const std::string& name, const std::function<void(int)>& progress) {
    Downloaded d;
    auto urls = Settings::getDictionaryUrls(name);
    if (urls.empty()) {
        d.error = "no source addresses for " + name;
        return d;
    }
    fs::path dir = fs::path(Settings::getDataDir()) / "downloads" / name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::map<std::string, int> seen;
    for (size_t i = 0; i < urls.size(); ++i) {
        std::string url = urls[i], sha;
        if (auto hash = url.find("#sha256="); hash != std::string::npos) {
            sha = url.substr(hash + 8);
            url = url.substr(0, hash);
        }
        // A local data set that is not laid out: the first address is the dictionary's own
        // source, the later ones only add to it.
        if (const std::string local = localPath(url); !local.empty() && !fs::exists(local, ec)) {
            if (i == 0) {
                d.missing = local;
                return d;
            }
            d.leftOut.push_back(local);
            continue;
        }
        std::string base = safeName(url, i);
        if (seen[base]++) base = std::to_string(i) + "-" + base;
        std::string target = (dir / base).string();
        // Without a checksum a finished earlier copy proves nothing: fetch it again.
        if (sha.empty() || !Update::verifyFileSha256(target, sha)) fs::remove(target, ec);
        if (!fs::exists(target, ec)) {
            auto part = [&](int p) { progress(static_cast<int>((i * 100 + p) / urls.size())); };
            // A source is read whole into memory up to its limit: a larger download is no source.
            std::string err =
                Update::downloadFile(url, target, sha, part, &g_cancel, {0, Import::Archive::kMaxSourceBytes});
            if (!err.empty()) {
                d.error = err;
                return d;
            }
        }
        d.files.push_back(target);
        d.stamp += base + ":" + Update::fileSha256(target) + ";";
    }
    return d;
}

// Imports the dictionaries into building (a copy of target, or a new database when target is
// missing or damaged). Throws on a failure that spoils the whole copy (a full disk, a damaged
// copy); a single dictionary's failure is recorded in the summary and its rows stay.
bool importAll(const std::vector<std::string>& names, bool force, bool honourEnabled, const std::string& building,
               const std::function<void(int, const char*)>& report, UpdateSummary& summary) {
    bool cancelled = false;
    SQLite::Database db(building, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The copy is thrown away on any failure, so it needs no durability; the in-memory
    // journal still lets a failed import roll back to the dictionary's previous rows.
    db.exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = -200000");
    S::ensureMeta(db);
    // A cancel interrupts a long import at its next statement; the copy is thrown away.
    int (*const stopWhenCancelled)(void*) = [](void*) { return g_cancel.load() ? 1 : 0; };
    auto interruptOnCancel = [&](bool on) {
        sqlite3_progress_handler(db.getHandle(), on ? 10000 : 0, on ? stopWhenCancelled : nullptr, nullptr);
    };
    interruptOnCancel(true);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const int base = static_cast<int>(i * 100 / names.size());
        const int span = static_cast<int>(100 / names.size());
        if (g_cancel) {
            cancelled = true;
            break;
        }
        if (honourEnabled && !Settings::isDictionaryEnabled(name)) {
            summary.skipped.push_back(name);
            continue;
        }
        report(base, stageOf(name));
        Downloaded d = download(name, [&](int p) { report(base + p * span / 200, nullptr); });
        if (g_cancel) {
            cancelled = true;
            break;
        }
        if (!d.missing.empty()) {
            BT_WARN("Dictionary update: {} skipped: its source {} is not there\n", name, d.missing);
            summary.missing.push_back(name);
            summary.reasons[name] = "its source " + d.missing + " is not there";
            if (S::importedEntries(db, name) > 0) summary.kept.push_back(name);
            continue;
        }
        // A source that added to the dictionary last time and is not there now would take its
        // rows (pitch accents, kanji relations, antonyms) with it: the dictionary stays as it
        // was, as it does when its entries would shrink. A forced update imports it without.
        if (!force && !d.leftOut.empty() && d.error.empty() && S::importedEntries(db, name) > 0 &&
            hadMoreFiles(S::importStamp(db, name), d.stamp)) {
            std::string gone;
            for (const auto& path : d.leftOut) gone += (gone.empty() ? "" : ", ") + path;
            BT_WARN("Dictionary update: {} kept as it was: {} added to it and is not there\n", name, gone);
            summary.kept.push_back(name);
            summary.reasons[name] = "its source " + gone + ", which added to it, is not there; its previous data stays";
            continue;
        }
        for (const auto& path : d.leftOut) {
            BT_WARN("Dictionary update: {} without {}, which is not there\n", name, path);
            summary.leftOut.push_back(name + ": " + path);
        }
        if (!d.error.empty()) {
            BT_ERROR("Dictionary update: {} not updated: {}\n", name, d.error);
            summary.failed.push_back(name);
            summary.reasons[name] = d.error;
            continue;
        }
        if (!force && S::importStamp(db, name) == d.stamp && !S::importOutdated(db, name)) {
            summary.unchanged.push_back(name);
            continue;
        }
        report(base + span / 2, nullptr);
        try {
            const long long previous = S::importedEntries(db, name);
            db.exec("SAVEPOINT dictionary");
            Import::BadLines::take();
            long long n = importFiles(db, name, d.files);
            checkImport(name, previous, n, Import::BadLines::take(), force);
            S::recordImport(db, name, n, d.stamp);
            db.exec("RELEASE dictionary");
            summary.updated.push_back(name);
        } catch (const std::exception& e) {
            // A full disk spoils every import after this one too: the whole run stops.
            const std::string why = describeWriteFailure(e, db.getHandle(), building);
            if (why != e.what()) throw std::runtime_error(why);
            interruptOnCancel(false);
            db.exec("ROLLBACK TO dictionary; RELEASE dictionary");
            interruptOnCancel(true);
            if (g_cancel) {
                cancelled = true;
                break;
            }
            BT_ERROR("Dictionary update: {} not updated, its previous data stays: {}\n", name, e.what());
            summary.failed.push_back(name);
            summary.reasons[name] = e.what();
        }
    }
    interruptOnCancel(false);
    try {
        if (!cancelled && !summary.updated.empty()) db.exec("ANALYZE");
    } catch (const std::exception& e) {
        throw std::runtime_error(describeWriteFailure(e, db.getHandle(), building));
    }
    return cancelled;
}

// Files made from the new database, written beside their places and renamed into them once
// the database is.
class StagedFiles {
public:
    // The name a file of `place` is written under until then.
    std::string stage(const std::string& place) {
        m_places.push_back(place);
        return place + ".building";
    }
    void install() {
        std::error_code ec;
        for (const auto& place : m_places) {
            fs::rename(place + ".building", place, ec);
            // The file only saves time or tunes recognition: without it the programs make their own.
            if (ec) {
                BT_ERROR("Dictionary update: cannot put {} in place: {}\n", place, ec.message());
                fs::remove(place + ".building", ec);
            }
        }
        m_places.clear();
    }
    void discard() {
        std::error_code ec;
        for (const auto& place : m_places) fs::remove(place + ".building", ec);
        m_places.clear();
    }

private:
    std::vector<std::string> m_places;
};

// Why a file made from the database could not be written, when that spoils the update (no
// room for it); "" otherwise, the failure logged, as the programs make that file themselves.
std::string derivedFileProblem(const std::string& place, int error, const char* what) {
    if (isNoRoomError(error)) return noRoomMessage(place, error);
    BT_WARN("Dictionary update: {} could not be written ({}); the programs make it when they need it\n", what,
            error ? std::strerror(error) : "nothing to write");
    return {};
}

// Writes the word index and the character model of `source`, the database that is to serve at
// `target`: staged when the database is swapped in, else in place. "" when done (or not needed),
// else why the update fails.
std::string stageDerivedFiles(const std::string& source, const std::string& target, bool wordsChanged, bool swapping,
                              StagedFiles& staged) {
    std::error_code ec;
    // The word index of a changed (or never indexed) word dictionary is stored beside the
    // database now, so no program builds it at start.
    if (const std::string key = Segmenter::wordIndexKey(source); !key.empty()) {
        const std::string place = Segmenter::wordIndexPath(target);
        const bool stored = !wordsChanged && Segmenter::WordIndex::load(place, key);
        if (!stored && !Segmenter::storeWordIndex(source, swapping ? staged.stage(place) : place)) {
            if (std::string why = derivedFileProblem(place, errno, "the word index"); !why.empty()) return why;
        }
    }
    // Text recognition's character model follows the sentences and words just imported.
    const std::string model = characterModelPath();
    if ((swapping || !fs::exists(model, ec)) && fs::exists(source, ec)) {
        try {
            SQLite::Database db(source, SQLite::OPEN_READONLY);
            std::string problem;
            const std::string file = swapping ? staged.stage(model) : model;
            if (!buildCharacterModel(db, file, &problem) && !problem.empty() && problem == noRoomMessage(file))
                return noRoomMessage(model);
        } catch (const std::exception& e) {
            BT_ERROR("Character model: cannot read {}: {}\n", source, e.what());
        }
    }
    return {};
}

// The dates of the dictionaries an update brought or confirmed, saved in the settings; undone
// when the update fails after all.
class DatedUpdate {
public:
    explicit DatedUpdate(const UpdateSummary& summary) {
        for (const auto* list : {&summary.updated, &summary.unchanged})
            for (const auto& n : *list) m_before.emplace_back(n, Settings::getDictionaryLastUpdate(n));
    }
    // "" when saved (or nothing to save), else why not.
    std::string save() {
        if (m_before.empty()) return {};
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        for (const auto& [name, when] : m_before) Settings::setDictionaryLastUpdate(name, now);
        if (Settings::SettingsManager::get().save()) return {};
        const int error = errno;
        const std::string file = Settings::SettingsManager::get().path();
        undo();
        if (isNoRoomError(error)) return noRoomMessage(file, error);
        return "cannot save the settings in " + file + (error ? std::string(": ") + std::strerror(error) : std::string());
    }
    void undo() {
        for (const auto& [name, when] : m_before) Settings::setDictionaryLastUpdate(name, when);
    }

private:
    std::vector<std::pair<std::string, std::int64_t>> m_before;
};

// Makes the copy the update imports into; "" when it is ready, else why not.
std::string prepareCopy(const std::string& target, const std::string& building, UpdateSummary& summary) {
    std::error_code ec;
    fs::remove(building, ec);
    if (!fs::exists(target, ec)) return {};
    if (std::string damage = databaseDamage(target); !damage.empty()) {
        // Nothing of a damaged database can be trusted: the update starts from an empty one and
        // the damaged file goes when the new one replaces it.
        summary.notice = "The dictionary database " + target + " is damaged (" + damage +
                         "); the dictionaries are imported into a new one.";
        BT_WARN("Dictionary update: {}\n", summary.notice);
        return {};
    }
    return copyWholeFile(target, building);
}

UpdateSummary run(const std::vector<std::string>& names, bool force, bool honourEnabled,
                  const std::function<void(int, const char*)>& progress) {
    UpdateSummary summary;
    auto refuse = [&](const std::string& reason) {
        BT_WARN("Dictionary update: {}\n", reason);
        summary.failed.push_back("update");
        summary.reasons["update"] = reason;
        return summary;
    };
    std::unique_lock lock(g_updateMtx, std::try_to_lock);
    if (!lock.owns_lock()) return refuse(kUpdateRunning);
    const std::string target = Settings::getMainDatabasePath();
    const std::string building = target + ".building";
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    // An update of another program (a second velto_cli, the GUI) refuses this one the same way.
    const UpdateLock fileLock(target);
    if (!fileLock.held()) return refuse(fileLock.problem());
    g_cancel = false;
    auto report = [&](int percent, const char* stage) {
        if (progress) progress(percent, stage);
    };
    // Whatever ends the run early, the half-built copy goes with it.
    auto failAll = [&](const std::string& reason) {
        fs::remove(building, ec);
        BT_ERROR("Dictionary update: {}\n", reason);
        auto listed = [](const std::vector<std::string>& list, const std::string& n) {
            return std::find(list.begin(), list.end(), n) != list.end();
        };
        for (const auto& n : names) {
            if (listed(summary.skipped, n) || listed(summary.failed, n) || listed(summary.missing, n)) continue;
            summary.failed.push_back(n);
            summary.reasons[n] = reason;
        }
        summary.updated.clear();
        summary.unchanged.clear();
        summary.ok = false;
        return summary;
    };
    if (std::string err = prepareCopy(target, building, summary); !err.empty())
        return failAll("cannot copy " + target + ": " + err);
    bool cancelled = false;
    try {
        cancelled = importAll(names, force, honourEnabled, building, report, summary);
    } catch (const std::exception& e) {
        return failAll(e.what());
    }
    // A cancel that comes once every dictionary is done still leaves the database as it was.
    if (g_cancel) cancelled = true;
    if (cancelled) {
        summary.cancelled = true;
        summary.ok = false;
        fs::remove(building, ec);
        report(0, "cancelled");
        BT_INFO("Dictionary update: cancelled\n");
        return summary;
    }
    report(95, "settings");
    const bool swapping = !summary.updated.empty();
    if (!swapping) {
        fs::remove(building, ec);
        // Nothing was imported into the new database that stood in for a damaged one.
        if (!summary.notice.empty()) return failAll(summary.notice + " No dictionary could be imported.");
    }
    // Every file made from the new database (its word index, the character model) and the
    // settings that date the update are written before it replaces the old one; only renames
    // come after. A write that finds no room leaves the old database with its own files, and
    // the update fails naming the disk space.
    if (swapping && !syncFile(building)) {
        const int error = errno;
        return failAll(isNoRoomError(error) ? noRoomMessage(building, error)
                                            : "cannot write " + building + " to disk: " + std::strerror(error));
    }
    const bool wordsChanged = std::find(summary.updated.begin(), summary.updated.end(), S::kJmdict) != summary.updated.end();
    StagedFiles staged;
    if (std::string why = stageDerivedFiles(swapping ? building : target, target, wordsChanged, swapping, staged);
        !why.empty()) {
        staged.discard();
        return failAll(why);
    }
    DatedUpdate dates(summary);
    if (std::string why = dates.save(); !why.empty()) {
        staged.discard();
        return failAll(why);
    }
    if (swapping) {
        fs::rename(building, target, ec);
        if (ec) {
            staged.discard();
            dates.undo();
            Settings::SettingsManager::get().save();
            return failAll("cannot replace " + target + ": " + ec.message());
        }
        syncFolderOf(target);
        staged.install();
        Search::DictSearch::resetSharedInstance();
    }
    summary.ok = summary.failed.empty();
    report(100, "done");
    BT_INFO("Dictionary update: {} updated, {} unchanged, {} skipped, {} without sources, {} failed\n",
            summary.updated.size(), summary.unchanged.size(), summary.skipped.size(), summary.missing.size(),
            summary.failed.size());
    return summary;
}

} // namespace

UpdateSummary updateDatabasesDetailed(const std::function<void(int, const char*)>& progress) {
    VELTO_TIMED_SCOPE();
    UpdateSummary s = run(S::dictionaryNames(), false, true, progress);
    // The MeCab files come with a working morpheme dictionary.
    if (s.ok && !isUniDicEmpty() && meCabDictionaryFetchable() && !fetchMeCabDictionary([] { return g_cancel.load(); }))
        BT_WARN("Dictionary update: the MeCab dictionary could not be installed\n");
    return s;
}

bool updateDatabases(const std::function<void(int, const char*)>& progress) { return updateDatabasesDetailed(progress).ok; }

UpdateSummary updateOneDictionaryDetailed(const std::string& name, bool force) {
    VELTO_TIMED_SCOPE();
    const auto& names = S::dictionaryNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        BT_ERROR("Dictionary update: no dictionary is called {}\n", name);
        UpdateSummary unknown;
        unknown.failed.push_back(name);
        unknown.reasons[name] = "no dictionary is called " + name;
        return unknown;
    }
    UpdateSummary s = run({name}, force, false, {});
    // The one dictionary asked for was not imported: that is no success.
    if (!s.missing.empty()) {
        s.failed.insert(s.failed.end(), s.missing.begin(), s.missing.end());
        s.missing.clear();
        s.ok = false;
    }
    if (s.ok && name == S::kUnidic && meCabDictionaryFetchable() && !fetchMeCabDictionary())
        BT_WARN("Dictionary update: the MeCab dictionary could not be installed\n");
    return s;
}

bool updateOneDictionary(const std::string& name, bool force) { return updateOneDictionaryDetailed(name, force).ok; }

void cancelUpdate() { g_cancel = true; }

} // namespace DictManagement
