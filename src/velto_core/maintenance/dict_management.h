#pragma once
// Keeping the dictionary data current: building the main database from each dictionary's
// sources (download, import into a copy, swap the copy in), the emptiness tests the screens
// ask, the MeCab dictionary, the published corpus and the reader corpus.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace DictManagement {

struct UpdateSummary {
    bool ok = false;
    std::vector<std::string> updated;   // imported in this run
    std::vector<std::string> unchanged; // sources unchanged since the last import
    std::vector<std::string> skipped;   // switched off in the settings
    std::vector<std::string> failed;    // download or import failed; their previous data stays
    std::vector<std::string> missing;   // their own local source file is not there; left as they were
    std::map<std::string, std::string> reasons; // why each failed or missing dictionary was not imported
    std::vector<std::string> leftOut;   // "NAME: PATH" for each local source file that adds to a
                                        // dictionary and is not there; imported without it
    std::vector<std::string> kept;      // left as they were, with their data, because a source of
                                        // theirs is not there (their own, or one that added to
                                        // them last time); reasons says which
    bool cancelled = false;             // stopped by cancelUpdate(); the database is unchanged
    std::string notice;                 // what the user should know besides (a damaged database rebuilt)
};

// Updates every enabled dictionary on the calling thread. progress receives a percentage and
// a stage token ("dict.jmdict", ..., "settings", "done", "cancelled"; null when the stage is
// unchanged). Only one update runs at a time, in this program and across programs (a lock
// file beside the database); a second call fails at once. A damaged database is not copied:
// the update imports into a new one (summary.notice says so). A failure that spoils the whole
// run (a full disk, named as such) fails every dictionary and leaves no half-built copy.
UpdateSummary updateDatabasesDetailed(const std::function<void(int, const char*)>& progress);
bool updateDatabases(const std::function<void(int, const char*)>& progress);
// A dictionary's first address is its own source, later ones add to it (EDICT, then the JMdict
// cross-references). A local (file://) source that is not there is no failure: without the first
// the dictionary is left as it was (summary.missing), without a later one it is imported from
// the rest (summary.leftOut), unless its last import had that source: then it is left as it
// was too, so that no update takes rows the learner had (summary.kept, which also names each
// missing dictionary that keeps data; a forced update imports it without).
//
// A source that gives far fewer entries than the data it would replace, or holds more than a
// handful of unreadable lines, looks cut off or damaged: that dictionary fails and keeps its
// previous data.
//
// One dictionary, whether or not it is enabled. Without force an unchanged source is not
// imported again, and a source that looks cut off or damaged is refused; force takes it anyway
// (its warning is logged). False for an unknown name or a failure.
bool updateOneDictionary(const std::string& name, bool force);
UpdateSummary updateOneDictionaryDetailed(const std::string& name, bool force);
// Asks a running update to stop at its next step; returns at once.
void cancelUpdate();

// The dictionaries the update knows, in update order.
std::vector<std::string> getAvailableDictionaryNames();
bool isJmDictEmpty();
bool isKanjiEmpty();
bool isKanjiVGEmpty();
bool isUniDicEmpty();
bool accentDataMissing();
// Rebuilds the morpheme dictionary with its accent data.
bool updateUniDic(bool force);

// The MeCab dictionary behind the finer word splitting, installed under the data folder.
std::string meCabDictionaryDir();
bool meCabDictionaryFetchable();
bool fetchMeCabDictionary();
// The bytes fetchMeCabDictionary copies, when its source is a folder on this computer (else 0).
std::uint64_t meCabDictionaryBytes();
// The bytes of the sources that are files on this computer (file addresses); others count 0.
std::uint64_t localSourceBytes(const std::vector<std::string>& urls);
// The same, stopping (false, nothing installed) as soon as cancelled answers true.
bool fetchMeCabDictionary(const std::function<bool()>& cancelled);

enum class CorpusInstall : int { Replace = 0, Stage = 1 };

struct CorpusFetch {
    bool ok = false;
    std::string message;
    std::string installedPath;
    std::string corpusName;
    bool staged = false;
};

// Downloads the published corpus that the manifest names, checks and unpacks it, and either
// writes it to databasePath or stages it beside it for the next start. Phases reported:
// "checking", "downloading", "verifying", "unpacking", "staging", "installing".
CorpusFetch fetchPublishedCorpus(const std::string& manifestUrl, const std::string& databasePath,
                                 const std::function<void(const std::string&, int)>& progress,
                                 const std::function<bool()>& cancelled, CorpusInstall mode);

struct CorpusSizes {
    bool ok = false;                 // the manifest was read and names the download's size
    std::uint64_t downloadBytes = 0; // the published file
    std::uint64_t installedBytes = 0; // the database once unpacked; 0 when the manifest does not say
    std::string message;             // why the sizes are unknown
};

// The sizes the corpus manifest gives, without downloading the corpus itself.
CorpusSizes readCorpusSizes(const std::string& manifestUrl, const std::function<bool()>& cancelled = {});

// An install cut off between its two renames leaves no database and the good one as
// "<database>.previous": it is put back (checked, under the update lock). True when it was.
bool restorePreviousCorpus(const std::string& databasePath);

// A run of the update or of a fetch ended without cleaning up (killed, the power gone) leaves
// half-made files beside the database ("<database>.building", the word index's and the
// character model's ".building", "<database>.incoming", and "<database>.previous" once the
// database in place serves): they are removed, unless a run that holds the update lock is
// making them now. Returns what was removed.
std::vector<std::string> removeCutOffWork(const std::string& databasePath);

struct SettleResult {
    bool staged = false;
    bool installed = false;
    bool refused = false; // the staged corpus was damaged and deleted; the database is unchanged
    std::string detail;
};

// Installs a corpus staged by an earlier fetch, retrying for up to timeoutMs. The staged file
// is checked first (its checksum from staging, every page, its words); the previous database
// stays until the new one opens in its place.
SettleResult settleCorpusFiles(const std::string& databasePath, int timeoutMs);

struct ReaderCorpusResult {
    bool ok = false;
    std::string message;
    std::uint64_t sourceBytes = 0;
    std::uint64_t writtenBytes = 0;
    std::vector<std::string> notes;
};

// Writes a compact, checked copy of the main database (every dictionary) to target.
ReaderCorpusResult makeReaderCorpus(const std::string& source, const std::string& target,
                                    const std::function<void(const std::string&)>& printer);

} // namespace DictManagement
