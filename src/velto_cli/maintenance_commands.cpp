// The commands that keep the data current: dictionary list and update, OCR models, MeCab
// dictionary, published corpus and reader corpus.
#include <algorithm>
#include <iostream>
#include <string>

#include "velto_cli/cli_log.h"
#include "velto_cli/commands.h"
#include "velto_cli/interruption.h"
#include "velto_cli/shown_text.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace VeltoCli {

namespace {

// Linear search by exact name; updateDictionaries uses it so that a dictionary already reported as
// skipped is not reported again as kept.
bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

int listDictionaries() {
    auto names = DictManagement::getAvailableDictionaryNames();
    if (names.empty()) {
        std::cout << "No dictionaries are currently configured." << std::endl;
        // An empty list is a valid answer, so it ends with 0 like a filled one.
        return 0;
    }
    std::cout << "Available dictionaries:" << std::endl;
    for (const auto& n : names) std::cout << "  - " << shown(n) << std::endl;
    return 0;
}

int updateModels(const Options& o) {
    // The command line wins over the setting "ocr.models.manifest_url", and the built-in address
    // is used only when neither gives one.
    std::string url = !o.modelsManifest.empty()
                          ? o.modelsManifest
                          : Settings::SettingsManager::get().getString("ocr.models.manifest_url", Update::defaultModelsManifestUrl());
    std::string folder = Settings::getModelsDir() + "/ppocr";
    std::string message;
    int status = Update::updateModels(url, folder, message);
    std::cout << shown(message) << std::endl;
    // Status 0 and 1 both count as success for the exit code; every other status becomes 1. The
    // message is printed in either case, so the caller can read which outcome it was.
    return (status == 0 || status == 1) ? 0 : 1;
}

namespace {

// One line per new phase, and within a phase only at multiples of ten percent.
void fetchProgress(const std::string& phase, int percent) {
    // Remembered across calls, since the download reports through a plain function that has no
    // other place for state.
    static std::string s_lastPhase;
    // Within the same phase, 40 is printed and 43 is not. A negative percent stands for no figure:
    // it gets a line when the phase changes and is dropped afterwards.
    if (phase == s_lastPhase && !(percent >= 0 && percent % 10 == 0)) return;
    std::cout << "  " << shown(phase);
    if (percent >= 0) std::cout << " " << percent << "%";
    std::cout << std::endl;
    s_lastPhase = phase;
}

} // namespace

int fetchCorpus(const Options& o) {
    std::string manifest = !o.corpusManifest.empty() ? o.corpusManifest : Update::defaultCorpusManifestUrl();
    // Registered before the fetch starts, so the signal thread can delete the half-made copy if
    // the command is still running when the grace period after Ctrl-C ends.
    Interruption::removeIfStuck(o.corpusFetchTarget + ".incoming");
    auto r = DictManagement::fetchPublishedCorpus(manifest, o.corpusFetchTarget, fetchProgress,
                                                  [] { return Interruption::requested(); },
                                                  DictManagement::CorpusInstall::Replace);
    if (!r.ok) {
        std::cerr << "Fetch failed: " << shown(r.message) << std::endl;
        return 1;
    }
    std::cout << "Installed corpus " << shown(r.corpusName) << " at " << shown(r.installedPath) << std::endl;
    return 0;
}

// Reads the main database as the source and writes to the target given on the command line; the
// callback prints each line of progress, indented, as it comes.
int makeReaderCorpus(const Options& o) {
    std::string source = Settings::getMainDatabasePath();
    std::cout << "Building the reader corpus from " << shown(source) << std::endl;
    auto r = DictManagement::makeReaderCorpus(source, o.readerCorpusTarget,
                                              [](const std::string& line) { std::cout << "  " << shown(line) << std::endl; });
    if (!r.ok) {
        std::cerr << shown(r.message) << std::endl;
        return 1;
    }
    // Dividing by 1048576 (1024 * 1024) turns the byte counts into the megabytes shown.
    std::cout << "Wrote " << shown(o.readerCorpusTarget) << " (" << r.writtenBytes / 1048576 << " MB from "
              << r.sourceBytes / 1048576 << " MB)" << std::endl;
    return 0;
}

// The order of the checks decides the message: first whether a fetch is possible, then whether
// UniDic is missing altogether. Only when neither holds is the dictionary reported as present,
// which counts as success.
int fetchMecabDictionary() {
    if (DictManagement::meCabDictionaryFetchable()) {
        std::cout << "Downloading the UniDic archive for its MeCab files. The corpus is not modified." << std::endl;
        if (DictManagement::fetchMeCabDictionary()) {
            std::cout << "MeCab dictionary installed. The tokenizer will use it from the next run." << std::endl;
            return 0;
        }
        std::cerr << "Failed to fetch the MeCab dictionary." << std::endl;
        return 1;
    }
    if (DictManagement::isUniDicEmpty()) {
        std::cerr << "UniDic is not installed yet; a normal update will retain the MeCab dictionary on its own.\n"
                  << "  Run: velto_cli --update --dict=UNIDIC" << std::endl;
        return 1;
    }
    std::cout << "MeCab dictionary is already present; nothing to do." << std::endl;
    return 0;
}

// Runs the update for all dictionaries or for one, then turns the summary into messages and an
// exit code. Normal notices go to standard output, and anything skipped, left out, kept or failed
// goes to the error stream. The code is 1 for a failure, kExitKept when something was kept, and 0
// otherwise.
int updateDictionaries(const Options& o) {
    DictManagement::UpdateSummary summary;
    if (o.dictionaryName.empty()) {
        CLI_DEBUG("No dictionary name specified, updating all\n");
        summary = DictManagement::updateDatabasesDetailed({});
    } else {
        CLI_DEBUG("Updating dictionary: {}\n", o.dictionaryName);
        // The force option reaches the update only here, with a named dictionary; an update of
        // everything does not receive it.
        summary = DictManagement::updateOneDictionaryDetailed(o.dictionaryName, o.force);
    }
    if (!summary.notice.empty()) std::cout << shown(summary.notice) << std::endl;
    // Data sets that are not laid out are named, and the rest is built all the same.
    for (const auto& n : summary.missing)
        if (auto it = summary.reasons.find(n); it != summary.reasons.end())
            std::cerr << "Dictionary " << shown(n) << " skipped: " << shown(it->second) << std::endl;
    // These lines are printed whether or not the update succeeded, so a failed run still shows
    // what was left out.
    for (const auto& line : summary.leftOut) std::cerr << "Imported without a source that is not there: " << shown(line) << std::endl;
    for (const auto& n : summary.kept)
        if (auto it = summary.reasons.find(n); it != summary.reasons.end() && !contains(summary.missing, n))
            std::cerr << "Dictionary " << shown(n) << " kept as it was: " << shown(it->second) << std::endl;
    // A failed update is reported and ends with 1, never as a success.
    if (!summary.ok) {
        // Failure is tested before the kept list, so a run with both ends with 1 and not with
        // kExitKept.
        if (!o.dictionaryName.empty()) CLI_DEBUG("Failed to update dictionary {}\n", o.dictionaryName);
        std::string names;
        // The separator goes in only once there is a first name: "A" and then "B" give "A, B".
        for (const auto& n : summary.failed) names += (names.empty() ? "" : ", ") + shown(n);
        // A failed update with no failed names has no dictionary to blame, as when it is broken
        // off, so the line says "stopped".
        std::cerr << "Dictionary update failed: " << (names.empty() ? "stopped" : names) << std::endl;
        for (const auto& n : summary.failed)
            if (auto it = summary.reasons.find(n); it != summary.reasons.end())
                std::cerr << "  " << shown(n) << ": " << shown(it->second) << std::endl;
        return 1;
    }
    // Done, but not all of it: the learner keeps what those sources gave before.
    if (!summary.kept.empty()) {
        // The names are joined as they are and escaped once, when the whole line is printed.
        std::string names;
        for (const auto& n : summary.kept) names += (names.empty() ? "" : ", ") + n;
        std::cerr << "Dictionaries kept as they were, as a source of theirs is not there: " << shown(names) << std::endl;
        return kExitKept;
    }
    return 0;
}

} // namespace VeltoCli
