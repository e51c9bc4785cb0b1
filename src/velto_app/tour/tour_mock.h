#pragma once
// The tour's mock set: the pretend page, the pretend video's subtitles, their words with
// everything a word card shows, the kanji with their strokes, and the pretend search's
// answers. Read from a YAML text built into the program and checked before use.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tour {

struct MockToken {
    std::string surface;
    std::string word;
};

struct MockLine {
    std::string text;
    std::vector<MockToken> tokens;
};

struct MockExample {
    std::string japanese;
    std::map<std::string, std::string> translation;
};

struct MockWord {
    std::string id;
    std::string surface;
    std::string dictionary_form;
    std::string reading;
    std::string wordClass;
    std::map<std::string, std::string> pos;
    std::string inflection;
    std::vector<std::int32_t> accent;
    bool kana_only = false;
    bool kanji_page = false;
    std::map<std::string, std::vector<std::string>> meanings;
    std::vector<MockExample> examples;
};

struct MockStroke {
    std::string d;
    std::string type;
};

struct MockKanji {
    std::string character;
    std::int32_t stroke_count = 0;
    std::vector<std::string> kun;
    std::vector<std::string> on;
    std::map<std::string, std::string> meanings;
    std::vector<MockStroke> strokes;
};

struct MockSet {
    std::int32_t version = 0;
    std::vector<MockLine> page;
    std::vector<MockLine> subtitles;
    std::map<std::string, MockWord> words;
    std::map<std::string, MockKanji> kanji;
    std::map<std::string, std::vector<std::string>> searches;

    const MockWord* word(std::string_view id) const;
    const MockKanji* kanjiOf(std::string_view character) const;
};

struct Loaded {
    std::optional<MockSet> set;
    std::string error;
};

// The pretend dictionary's answer to what the learner typed: the searches table's ids for the
// text as typed; else, for the text with its Latin letters in lower case, every word whose romaji name,
// reading, written form or inflected form it is, or one of whose meanings (in any language)
// it is, or begins with as a whole word. Word ids in their order, without repeats.
std::vector<std::string> searchMock(const MockSet& set, std::string_view typed);

// The embedded text, without its terminating NUL.
std::string_view embeddedMockText();
// Never throws: a text that cannot be read gives no set and the reason.
Loaded parseMockSet(std::string_view text);
// Every problem of the set, one line each; empty when it may be used.
std::vector<std::string> validate(const MockSet& set, const std::vector<std::string>& languages);
// The interface languages built into the program, sorted, without repeats.
std::vector<std::string> shippedLanguages();
// The kanji of a text in order, repeats included.
std::vector<std::string> kanjiCharacters(std::string_view text);
// The embedded set, read and checked once per run; null when it was refused.
const MockSet* mockSet();

} // namespace Tour
