#pragma once
// Every value of velto_cli's command line, with the values it has when an option is absent.
#include <cstdint>
#include <string>

namespace VeltoCli {

struct AnkiOptions {
    std::string command; // the chosen subcommand: "check", "decks", ..., empty when none
    std::string database;
    std::string model;   // fields
    std::string query;   // import
    std::int32_t limit = 0;
    std::string surface, reading, meaning, deck, noteType, tags; // add
    std::int64_t rowId = 0;  // card
    std::string deckName;    // create-deck
};

struct Options {
    std::string scriptPath, conversionInput, dictionaryName, modelsManifest, corpusPath, corpusFetchTarget,
        corpusManifest, readerCorpusTarget, configPath, tokenizeText, similarKanjiTarget, containing, lemmaWord,
        morphPhrase, explainWord;
    bool katakana = false, hiragana = false, romaji = false, kiriji = false, update = false, updateModels = false,
         force = false, fetchMecabDic = false, listDicts = false, engineTokens = false, bidirectional = false,
         frequencyWeighted = false, morphRecheck = false, byLevel = false, findSentences = false;
    std::uint32_t jlptFloor = 0;
    float knownRatio = 0;
    std::uint64_t maxResults = 20;
    bool ankiGiven = false;
    AnkiOptions anki;
};

} // namespace VeltoCli
