// velto_cli: the console tool. One run does at most one command: start the platform services
// and the core library as the GUI program does, read the command line, run the first command
// that applies and end with its exit code.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>

#include <CLI/CLI.hpp>

#include "brisktrace/brisktrace.h"
#include "brisktrace/printable_text.h"
#include "velto_cli/cli_log.h"
#include "velto_cli/cli_options.h"
#include "velto_cli/commands.h"
#include "velto_cli/interruption.h"
#include "velto_cli/shown_text.h"
#include "velto_core/learner_notices.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/velto_core.h"
#include "velto_platform/common/crash_dump.h"
#include "velto_platform/common/fatal.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/migration.h"
#include "velto_platform/common/private_files.h"
#include "velto_platform/common/product.h"

namespace {

using VeltoCli::Options;

// A fraction from 0 to 1; "nan" and "inf" are no fractions (a plain range check lets nan by).
CLI::Validator fraction() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            float value = 0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < 0 || value > 1)
                return "must be a number from 0 to 1, not " + text;
            // In a CLI11 validator an empty string means that the text passed; any other string is
            // the message shown to the user.
            return {};
        },
        "0..1");
}

// A whole number from lowest to highest, written in plain digits (CLI11 would take "-1" for an
// unsigned option and wrap it round).
CLI::Validator wholeNumber(std::int64_t lowest, std::int64_t highest) {
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            std::int64_t value = 0;
            const char* end = text.data() + text.size();
            // from_chars takes no blank or plus sign before the number and stops at the first
            // character that is no digit. "12x" leaves stop at the x, short of end, and a number
            // too big for 64 bits sets error, so both are refused.
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
                // The largest 64-bit value stands for no upper limit, so the message says "0 or
                // more" instead of printing a huge number; wholeNumber(1, 5) gives "from 1 to 5".
                // The help label follows the same rule, with "0.." and "1..5".
                const std::string range = highest == std::numeric_limits<std::int64_t>::max()
                                              ? std::to_string(lowest) + " or more"
                                              : "from " + std::to_string(lowest) + " to " + std::to_string(highest);
                return "must be a whole number " + range + ", not " + Text::printable(text, 40);
            }
            return {};
        },
        std::to_string(lowest) + ".." +
            (highest == std::numeric_limits<std::int64_t>::max() ? std::string() : std::to_string(highest)));
}

// Writes to the error stream, so that it does not mix with a command's output on the standard
// stream. With migration.announce set, the count of files left behind is not printed, even when
// done is false.
void reportMigration(const Velto::Platform::Migration::Result& migration, const VeltoCoreConfig& config) {
    for (const auto& line : migration.messages) std::cerr << VeltoCli::shown(line) << "\n";
    if (migration.announce)
        std::cerr << "Your Veltoscope files now live in " << VeltoCli::shown(config.dataDir) << " and "
                  << VeltoCli::shown(config.settingsFile) << "\n";
    else if (!migration.done)
        std::cerr << migration.pending << " file(s) stay in the old install folder until the next start\n";
}

void startLogging() {
    brisktrace::Config config;
    config.mode = 2;
    config.bufferBytes = 0x400000;
    config.flushIntervalMs = 1000;
    config.console = true;
    config.consoleOptions = brisktrace::ConsoleOptions{2, 1, 0, 0x100};
    config.flushOnError = 1;
    // The level mask is read before the logger is initialized and put back after it, so the levels
    // chosen earlier hold whatever the initialization sets. Debug is switched on last, since
    // restoring the mask after it could undo that.
    const std::uint32_t mask = brisktrace::level_mask();
    brisktrace::detail::init_checked(config, 200);
    brisktrace::set_level_mask(mask);
    brisktrace::enable(brisktrace::Level::Debug);
}

// Ties each option to a field of o by reference; app.parse fills the fields later, so o must stay
// in place until then. An option that is not given leaves its field as it was. ankiCommands gets
// the name and handle of each anki subcommand, for runCli to find the one used.
void declareGrammar(CLI::App& app, Options& o, std::vector<std::pair<std::string, CLI::App*>>& ankiCommands) {
    app.add_option("--script", o.scriptPath, "Run a Lua script from a file");
    app.add_option("--string", o.conversionInput, "Input string for conversion");
    app.add_flag("--katakana", o.katakana, "Convert input to katakana");
    app.add_flag("--hiragana", o.hiragana, "Convert input to hiragana");
    app.add_flag("--romaji", o.romaji, "Convert input to romaji");
    app.add_flag("--kiriji", o.kiriji, "Convert input to kiriji");
    app.add_flag("-u,--update", o.update, "Update databases");
    app.add_flag("--update-models", o.updateModels, "Update OCR models from the bundle manifest");
    app.add_option("--models-manifest", o.modelsManifest, "Override the OCR models manifest URL");
    app.add_option("--dict", o.dictionaryName, "Input dictionary name to update");
    app.add_flag("-f,--force", o.force, "Force update");
    app.add_flag("--fetch-mecab-dic", o.fetchMecabDic,
                 "Download the UniDic archive for its MeCab tokenizer files only, without touching the corpus");
    app.add_flag("--list-dicts", o.listDicts, "List available dictionaries and exit");
    app.add_option("--corpus", o.corpusPath, "Use this corpus file instead of the configured one (#370)");
    app.add_option("--fetch-corpus", o.corpusFetchTarget,
                   "Download a published corpus to this path (the same artifact the apps use)");
    app.add_option("--corpus-manifest", o.corpusManifest,
                   "Which corpus --fetch-corpus downloads (default: Veltoscope's corpus manifest)");
    app.add_option("--make-reader-corpus", o.readerCorpusTarget,
                   "Write the reader's published corpus - everything, verified - to this path");
    app.add_option("--config", o.configPath, "Override configuration file path");
    app.add_option("--tokenize", o.tokenizeText,
                   "Split a Japanese string into words, as the overlay, the strip and the card show it");
    app.add_flag("--engine-tokens", o.engineTokens,
                 "Tokenize: the tokenizer engine's tokens instead, to compare engine profiles");
    app.add_flag("--bidirectional", o.bidirectional, "Engine tokens: run forward+backward and keep the cleaner result");
    app.add_flag("--frequency-weighted,--freq-weighted", o.frequencyWeighted,
                 "Engine tokens: prefer higher-frequency words on ties");
    app.add_flag("--morph-recheck", o.morphRecheck,
                 "Engine tokens: re-segment all-hiragana tokens before verb auxiliaries using UniDic");
    app.add_option("--similar-kanji-pack", o.similarKanjiTarget,
                   "Generate a YAML pack of visually similar kanji (KanjiVG component overlap) to the given file");
    app.add_flag("--by-level", o.byLevel,
                 "With --similar-kanji-pack: the given path is a folder; write n1.yaml ... n4.yaml by KANJIDIC's JLPT level");
    app.add_flag("--find-sentences", o.findSentences,
                 "Search Tatoeba example sentences by criteria (#138); combine with the options below");
    app.add_option("--containing", o.containing, "Find sentences: every given character must appear");
    app.add_option("--jlpt-floor", o.jlptFloor,
                   "Find sentences: treat words of JLPT level >= N as known (5 = N5 only, 1 = everything listed)")
        ->type_name("UINT")
        ->check(wholeNumber(1, 5));
    app.add_option("--known-ratio", o.knownRatio,
                   "Find sentences: minimum fraction of dictionary words that are known (0..1, needs --jlpt-floor)")
        ->type_name("FLOAT")
        ->check(fraction());
    app.add_option("--max-results", o.maxResults, "Find sentences: stop after this many matches (default 20)")
        ->type_name("UINT")
        ->check(wholeNumber(0, std::numeric_limits<std::int64_t>::max()));
    app.add_option("--lemma", o.lemmaWord, "Lemmatize a single Japanese word (UniDic surface → dictionary form)");
    app.add_option("--morph", o.morphPhrase, "Morpheme-segment and lemmatize a Japanese phrase");
    app.add_option("--explain", o.explainWord,
                   "Show every rule chain the deinflector finds for a word: its rule ids, the classes it may validate "
                   "as, and what the dictionary validates");

    auto& a = o.anki;
    // The default path is worked out from the main database's folder, so runCli calls
    // veltoCoreInit before this. It is set ahead of parsing, and --db then overwrites it. With the
    // main database at /data/main.db3 it is /data/ankiconnect.db3.
    a.database = (std::filesystem::path(Settings::getMainDatabasePath()).parent_path() / "ankiconnect.db3").string();
    CLI::App* anki = app.add_subcommand("anki", "AnkiConnect integration commands");
    // Exactly one subcommand must follow "anki": none or two is a parse error, so at most one
    // entry of ankiCommands is marked as parsed.
    anki->require_subcommand(1);
    anki->add_option("--db", a.database, "AnkiConnect database path");
    // Makes a subcommand and records it under its own name. One added with add_subcommand alone
    // would parse, but its name would not reach o.anki.command. The pointer belongs to anki and
    // lives as long as app.
    auto sub = [&](const char* name, const char* description) {
        CLI::App* s = anki->add_subcommand(name, description);
        ankiCommands.emplace_back(name, s);
        return s;
    };
    sub("check", "Check AnkiConnect connection");
    sub("decks", "List available Anki decks");
    sub("models", "List available note types");
    sub("fields", "List fields for a note type")->add_option("model", a.model, "Note type name")->required();
    // The limit goes up to the largest signed 32-bit number, 2147483647: 3000000000 still fits the
    // validator's 64-bit value but is refused during parsing.
    CLI::App* import = sub("import", "Import due items from Anki");
    import->add_option("--query,-q", a.query, "Anki search query (default: is:due)");
    import->add_option("--limit,-n", a.limit, "Max items to import (0 = all)")
        ->type_name("INT")
        ->check(wholeNumber(0, std::numeric_limits<std::int32_t>::max()));
    CLI::App* add = sub("add", "Add a note to Anki");
    add->add_option("surface", a.surface, "Expression to add")->required();
    add->add_option("--reading,-r", a.reading, "Reading");
    add->add_option("--meaning,-m", a.meaning, "Meaning");
    add->add_option("--deck,-d", a.deck, "Target deck");
    add->add_option("--model", a.noteType, "Note type");
    add->add_option("--tags,-t", a.tags, "Space-separated tags");
    sub("status", "Show local DB stats");
    sub("card", "Get a study item by local DB ID")->add_option("id", a.rowId, "Local DB row ID")->type_name("INT")->required();
    sub("create-deck", "Create a new deck in Anki")->add_option("name", a.deckName, "Deck name (use :: for nesting)")->required();
}

// Applies the two overrides, then runs one command and returns its exit code. The tests run from
// top to bottom and the first that holds wins: "--list-dicts --update" lists the dictionaries and
// never reaches updateDictionaries. Options that carry a text count as given when the text is not
// empty, so --tokenize "" starts nothing.
int dispatch(Options& o, CLI::App& app) {
    namespace fs = std::filesystem;
    // With an error code, exists does not throw: a path that cannot be looked at counts as missing
    // and ends in the "not found" message.
    std::error_code ec;
    if (!o.configPath.empty()) {
        const std::string path = fs::u8path(o.configPath).string();
        if (!fs::exists(path, ec)) {
            CLI_DEBUG("Configuration override '{}' not found.\n", path);
            std::cerr << "Configuration file '" + VeltoCli::shown(path) + "' not found." << std::endl;
            return 1;
        }
        if (!Settings::SettingsManager::get().reloadFromFile(path, false)) {
            std::cerr << "Failed to load configuration file '" + VeltoCli::shown(path) + "'." << std::endl;
            return 1;
        }
    }
    // Comes after the configuration is loaded, so that the override is laid over the settings just
    // read, and before any command runs. A mistyped path ends the run here with 1.
    if (!o.corpusPath.empty()) {
        if (!fs::exists(o.corpusPath, ec)) {
            std::cerr << "Corpus '" + VeltoCli::shown(o.corpusPath) + "' not found." << std::endl;
            return 1;
        }
        Settings::setDatabasePathOverrides(o.corpusPath, "");
    }
    if (app.got_subcommand("anki")) return VeltoCli::anki(o);
    if (o.listDicts) return VeltoCli::listDictionaries();
    if (o.updateModels) return VeltoCli::updateModels(o);
    if (o.findSentences) return VeltoCli::findSentences(o);
    if (!o.similarKanjiTarget.empty()) return VeltoCli::similarKanjiPack(o);
    if (!o.corpusFetchTarget.empty()) return VeltoCli::fetchCorpus(o);
    if (!o.readerCorpusTarget.empty()) return VeltoCli::makeReaderCorpus(o);
    if (o.fetchMecabDic) return VeltoCli::fetchMecabDictionary();
    if (o.update) return VeltoCli::updateDictionaries(o);
    if (!o.tokenizeText.empty()) return VeltoCli::tokenize(o);
    if (!o.explainWord.empty()) return VeltoCli::explain(o);
    if (!o.lemmaWord.empty() || !o.morphPhrase.empty()) return VeltoCli::lemmatize(o);
    if (!o.scriptPath.empty()) return VeltoCli::runScript(o);
    if (!o.conversionInput.empty()) return VeltoCli::convertKana(o);
    // A run without a command is no error and ends with 0.
    CLI_DEBUG("No command was specified.\n");
    veltoCoreShutdown();
    return 0;
}

} // namespace

// The start-up steps build on each other. Locations::init comes before the folders are asked for;
// the crash handler and the thread hook are in place before the migration and the core run; the
// migration goes before the core gets its paths, so that the core finds the files where the
// migration left them; and the core is up before declareGrammar asks the settings for a path. The
// command line is parsed last, so even --help goes through the whole start-up.
int runCli(int argc, char** argv) {
    // The signals are taken from the start: nothing the start-up reads can keep the tool from ending.
    const bool signalsTaken = VeltoCli::Interruption::start();
    Velto::Platform::Locations::init("Veltoscope");
    Velto::Platform::CrashDump::install(Velto::Platform::Locations::get(Velto::Platform::LocationRole::CrashDumps),
                                        "velto_cli", Velto::kVersion);
    veltoCoreSetThreadStart(&Velto::Platform::CrashDump::armThread);
    Velto::Platform::Migration::Result migration = Velto::Platform::Migration::runAtStart("Veltoscope");
    const auto folders = Velto::Platform::Locations::coreFolders();
    VeltoCoreConfig config;
    config.settingsFile = folders.settingsFile;
    config.corpusDatabase = folders.corpusDatabase;
    config.userDatabase = folders.userDatabase;
    config.dataDir = folders.dataFolder;
    config.resourcesDir = folders.resourcesFolder;
    config.modelsDir = folders.modelsFolder;
    config.stateDir = folders.stateFolder;
    veltoCoreInit(config);
    reportMigration(migration, config);
    startLogging();
    if (!signalsTaken) CLI_DEBUG("Error setting Ctrl-C handler.\n");

    Options o;
    CLI::App app{"Velto_cli - Japanese language tool", ""};
    std::vector<std::pair<std::string, CLI::App*>> ankiCommands;
    declareGrammar(app, o, ankiCommands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help also arrives as a ParseError: exit then prints the help and returns 0, while for
        // a real mistake it prints the message and returns a nonzero code. No command runs in
        // either case.
        return app.exit(e);
    }
    // Hands the parsed subcommand's name, such as "create-deck", to VeltoCli::anki by way of o.
    // Without "anki" on the command line no entry is parsed and the field keeps its default.
    for (const auto& [name, command] : ankiCommands)
        if (command->parsed()) o.anki.command = name;
    int code = dispatch(o, app);
    // An interruption outweighs the command's own result, even a 0: the exit code is then the one
    // finish returns.
    if (VeltoCli::Interruption::requested()) code = VeltoCli::Interruption::finish();
    for (const LearnerNotices::Notice& n : LearnerNotices::take()) std::cerr << VeltoCli::shown(n.english) << "\n";
    return code;
}

int main(int argc, char** argv) {
    Velto::Platform::PrivateFiles::keep();
    VeltoCli::Interruption::block();
    // Past a file-size limit (ulimit -f) a write fails like one to a full disk and is reported
    // as such, with the half-written files removed, instead of the signal ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    // Prints straight to std::cerr, because an error can come before startLogging has run.
    Velto::Platform::Fatal::install(
        [](const std::string& message) { std::cerr << "velto_cli: an error nothing handled: " << message << "\n"; }, {});
    return Velto::Platform::Fatal::guard([&] { return runCli(argc, argv); });
}
