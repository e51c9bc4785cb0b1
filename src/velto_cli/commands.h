#pragma once
// The commands of velto_cli, each returning the process exit code.
#include "velto_cli/cli_options.h"

namespace VeltoCli {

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
