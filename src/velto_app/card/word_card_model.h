#pragma once
// The card's models, pure and free of drawing: the headline with its stem and grammar
// brackets, the action row, and the related words gathered from the dictionaries. Positions
// in card text count code points of the UTF-8 text, never bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velto_core/grammar/construction_finder.h"
#include "velto_core/nihongo/furigana.h"

namespace Search { class DictSearch; }

namespace VeltoUI {

struct CardSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string label;
    std::string description;
    std::string explanation;
};

struct WordCardModel {
    std::string surface;
    std::string reading;
    CardSpan stem;
    std::vector<CardSpan> spans;
    std::string dictionaryForm;
    std::string meaning;
    std::string dictionaryReading;
};

// Note the order: the dictionary reading comes before the meaning.
WordCardModel buildWordCardModel(const std::string& surface, const std::string& dictionaryForm,
                                 const std::string& dictionaryReading, const std::string& meaning,
                                 const std::vector<Grammar::ConstructionMatch>& constructions,
                                 const std::string& inflectionLabel);

// One furigana line per distinct reading of the writing.
std::vector<std::vector<Nihongo::FuriganaSegment>> cardReadingLines(const std::string& text, const std::string& writing,
                                                                    const std::vector<std::string>& readings);
// The distinct kanji of the text in order of first appearance; those of the fallback when
// the text has none.
std::vector<char32_t> cardKanji(const std::string& text, const std::string& fallback);
std::size_t cardCodepointCount(const std::string& text);
// The first n code points of the text; the whole text when n reaches its length.
std::string cardUtf8Prefix(const std::string& text, std::size_t n);

struct CardActionInputs {
    std::uint32_t entryId = 0;
    std::size_t grammarSpans = 0;
    bool voiceAvailable = false;
};

struct CardAction {
    int kind = 0; // 0 save to flashcards, 1 grammar, 2 related words, 3 hear it
    bool enabled = false;
    std::string reasonKey;
    std::string detail;
};

// Always four actions: save, grammar, related words, hear it.
std::vector<CardAction> cardActions(const CardActionInputs& inputs);

struct RelatedWord {
    std::string word;
    std::string meaning;
    std::string reading; // empty when it equals the word
};

struct WordRelationships {
    std::vector<RelatedWord> homophones;
    std::vector<RelatedWord> antonyms;
    std::vector<RelatedWord> synonyms;
};

struct RelationshipSection {
    std::string titleKey;
    std::vector<RelatedWord> words;
};

struct RelationshipsView {
    std::vector<RelationshipSection> sections;
    std::string emptyKey;
};

inline constexpr std::size_t kRelatedWordsPerList = 8;

// The caller holds the word-lookup service's search lock for the whole call.
WordRelationships gatherRelationships(Search::DictSearch& search, std::uint32_t entryId, const std::string& reading,
                                      const std::string& word);
RelationshipsView relationshipsView(const WordRelationships& relationships, std::size_t limit);

} // namespace VeltoUI
