#pragma once
// The commands of velto_cli, each returning the process exit code.
#include "velto_cli/cli_options.h"

namespace VeltoCli {

// The exit codes besides 0 (done) and 1 (failed), and 128 + a signal's number when one ended
// the run: an update that ran, but kept some dictionaries as they were because a source of
// theirs is not there (the learner keeps what it gave before; the messages name them).
inline constexpr int kExitKept = 2;

// Maintenance.
int listDictionaries();
int updateModels(const Options& o);
int fetchCorpus(const Options& o);
int makeReaderCorpus(const Options& o);
int fetchMecabDictionary();
int updateDictionaries(const Options& o);
int runScript(const Options& o);

// Text commands.
int tokenize(const Options& o);
int explain(const Options& o);
int lemmatize(const Options& o);
int convertKana(const Options& o);

// Sentence search and similar-kanji packs.
int findSentences(const Options& o);
int similarKanjiPack(const Options& o);

// The "anki" subcommands.
int anki(const Options& o);

} // namespace VeltoCli
