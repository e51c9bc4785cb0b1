/*
 * Builds the plain data behind the card: the headline with its stem and grammar spans, the reading
 * lines, the action row and the related words. Text is widened to UTF-32 before it is compared or
 * cut, so span positions are code point indices. Related words take two steps: gatherRelationships
 * reads them from the dictionaries, then relationshipsView turns the lists into titled sections
 * without touching a dictionary. Nothing here keeps results between calls.
 */
#include "velto_app/card/word_card_model.h"

#include <algorithm>

#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/unicode_convert.h"

namespace VeltoUI {

namespace {

// Covers the Hiragana and Katakana blocks, which include the long vowel mark ー, so a reading such
// as コーヒー counts as kana throughout.
bool isKana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }

// The main block, Extension A, the compatibility ideographs and the two supplementary ideographic
// planes. The repetition mark 々 (U+3005) lies outside these ranges and does not count as a kanji.
bool isKanji(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// The label of a construction: the last parenthesised part of its description, else its name,
// else the description itself.
std::string constructionLabel(const Grammar::ConstructionMatch& match) {
    const std::string& t = match.description;
    const std::size_t open = t.rfind('(');
    const std::size_t close = t.rfind(')');
    // Needs a closing bracket after the opening one with something between them: "a (b) (c)" gives
    // "c", while "a ()" and "a) (b" fall through to the name. Only ASCII brackets match, so
    // cutting at these bytes cannot split a UTF-8 character.
    if (open != std::string::npos && close != std::string::npos && open < close && close - open > 1)
        return t.substr(open + 1, close - open - 1);
    return match.name.empty() ? t : match.name;
}

} // namespace

// Compares the word on screen with its dictionary form to find the stem, then lays the grammar
// spans over it. The inflection label comes last, because it is used only if no construction
// already covers the ending.
WordCardModel buildWordCardModel(const std::string& surface, const std::string& dictionaryForm,
                                 const std::string& dictionaryReading, const std::string& meaning,
                                 const std::vector<Grammar::ConstructionMatch>& constructions,
                                 const std::string& inflectionLabel) {
    WordCardModel model;
    model.surface = surface;
    model.dictionaryForm = dictionaryForm;
    model.dictionaryReading = dictionaryReading;
    model.meaning = meaning;
    const std::u32string s = UnicodeConvert::detail::utf8ToUtf32(surface);
    const std::u32string d = UnicodeConvert::detail::utf8ToUtf32(dictionaryForm);
    const std::size_t n = s.size();
    const std::size_t m = d.size();

    if (!dictionaryReading.empty()) {
        std::string joined;
        // Spells the word as it stands on screen by taking the ruby of each segment, or its base
        // where there is none. If anything but kana is left, some part got no reading, and the
        // dictionary reading is shown instead.
        for (const auto& seg : Nihongo::distributeFuriganaForDisplay(surface, dictionaryForm, dictionaryReading))
            joined += seg.ruby.empty() ? seg.base : seg.ruby;
        const std::u32string j = UnicodeConvert::detail::utf8ToUtf32(joined);
        const bool allKana = !j.empty() && std::all_of(j.begin(), j.end(), isKana);
        model.reading = allKana ? joined : dictionaryReading;
    }

    // The stem is the common beginning of both forms: 食べた and 食べる share two code points, giving 0
    // to 2. Equal forms, or forms that differ from the first character on, leave it empty with an
    // end of 0.
    if (m != 0 && n != 0 && s != d) {
        std::size_t p = 0;
        while (p < n && p < m && s[p] == d[p]) ++p;
        if (p > 0) model.stem = CardSpan{0, p, {}, {}, {}};
    }

    for (const auto& match : constructions) {
        // Clamped to the word, so later drawing can rely on start < end <= n. With n = 3, a match
        // from 2 to 5 becomes 2 to 3, and one from 4 to 5 shrinks to nothing and is dropped.
        const std::size_t start = std::min(match.start, n);
        const std::size_t end = std::min(match.end, n);
        if (start >= end) continue;
        model.spans.push_back(CardSpan{start, end, constructionLabel(match), match.description, match.explanation});
    }

    const std::size_t e = model.stem.end;
    const bool reachesEnding =
        std::any_of(model.spans.begin(), model.spans.end(), [e](const CardSpan& span) { return span.end > e; });
    // The label covers what follows the stem, 2 to 3 for 食べた. There must be a stem and something
    // after it, and a construction reaching past the stem takes precedence, so the ending is not
    // bracketed twice.
    if (!inflectionLabel.empty() && e > 0 && e < n && !reachesEnding)
        model.spans.push_back(CardSpan{e, n, inflectionLabel, {}, {}});
    return model;
}

// Lines are compared segment by segment after the furigana is laid out, since different readings
// of the entry can come out the same for this text. The first of equal lines is kept, in the order
// of the readings.
std::vector<std::vector<Nihongo::FuriganaSegment>> cardReadingLines(const std::string& text, const std::string& writing,
                                                                    const std::vector<std::string>& readings) {
    static Velto::Metrics::Site site{"cardReadingLines"};
    Velto::Metrics::ScopedTimer timer{site};
    std::vector<std::vector<Nihongo::FuriganaSegment>> lines;
    for (const auto& reading : readings) {
        auto line = Nihongo::distributeFuriganaForDisplay(text, writing, reading);
        if (line.empty()) continue;
        const bool seen = std::any_of(lines.begin(), lines.end(), [&](const auto& kept) {
            return kept.size() == line.size() &&
                   std::equal(kept.begin(), kept.end(), line.begin(), [](const auto& a, const auto& b) {
                       return a.base == b.base && a.ruby == b.ruby;
                   });
        });
        if (!seen) lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<char32_t> cardKanji(const std::string& text, const std::string& fallback) {
    auto collect = [](const std::string& from) {
        std::vector<char32_t> out;
        for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(from))
            if (isKanji(c) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        return out;
    };
    std::vector<char32_t> kanji = collect(text);
    return kanji.empty() ? collect(fallback) : kanji;
}

std::size_t cardCodepointCount(const std::string& text) { return UnicodeConvert::detail::utf8ToUtf32(text).size(); }

// Cuts between code points, so a character of several bytes stays whole: n = 2 on 食べる gives 食べ,
// which is six bytes.
std::string cardUtf8Prefix(const std::string& text, std::size_t n) {
    const std::u32string all = UnicodeConvert::detail::utf8ToUtf32(text);
    if (n >= all.size()) return text;
    return UnicodeConvert::detail::utf32ToUtf8(std::u32string_view(all).substr(0, n));
}

// The reason key is filled only for a disabled action, so an enabled one has it empty. Without an
// entry, saving and related words are both off, each with its own reason.
std::vector<CardAction> cardActions(const CardActionInputs& inputs) {
    auto action = [](int kind, bool enabled, const char* reason) {
        return CardAction{kind, enabled, enabled ? std::string() : std::string(reason), {}};
    };
    return {action(0, inputs.entryId != 0, "card.action.save.no_entry"),
            action(1, inputs.grammarSpans != 0, "card.action.grammar.none"),
            action(2, inputs.entryId != 0, "card.action.relations.no_entry"),
            action(3, inputs.voiceAvailable, "card.voice.missing")};
}

namespace {

// Asked before a candidate is described, so the dictionary is not read for words that would be
// dropped: those past the list's limit, empty ones, the card's own word and repeats.
bool wanted(const std::vector<RelatedWord>& list, const std::string& candidate, const std::string& cardWord) {
    if (list.size() >= kRelatedWordsPerList || candidate.empty() || candidate == cardWord) return false;
    return std::none_of(list.begin(), list.end(), [&](const RelatedWord& w) { return w.word == candidate; });
}

// Reads JMDICT unchecked; gatherRelationships returns early when it is null, before this or lookUp
// can run.
RelatedWord describe(const Search::DictSearch& search, std::uint32_t id, const std::string& text) {
    RelatedWord word{text, {}, {}};
    const auto glosses = search.JMDICT->gloss_by_id(id);
    if (!glosses.empty()) word.meaning = glosses.front();
    const auto readings = search.JMDICT->reading_by_id(id);
    if (!readings.empty() && readings.front() != text) word.reading = readings.front();
    return word;
}

// Tries the text as a writing first and as a reading only if that finds nothing, then describes
// the first entry. A text in neither index is still returned, without meaning or reading.
RelatedWord lookUp(const Search::DictSearch& search, const std::string& text) {
    auto ids = search.JMDICT->id_by_kanji(text);
    if (ids.empty()) ids = search.JMDICT->id_by_reading(text);
    if (ids.empty()) return RelatedWord{text, {}, {}};
    return describe(search, ids.front(), text);
}

} // namespace

WordRelationships gatherRelationships(Search::DictSearch& search, std::uint32_t entryId, const std::string& reading,
                                      const std::string& word) {
    VELTO_TIMED_SCOPE();
    WordRelationships out;
    // Synonyms come from another dictionary, but their meanings and readings are looked up in
    // JMDICT, so without it all three lists stay empty.
    if (!search.JMDICT) return out;
    if (!reading.empty()) {
        for (std::uint32_t id : search.JMDICT->homophones_by_reading(reading)) {
            // The entry is naturally among the words that share its reading, so it is skipped by
            // id. Entries without a kanji writing are left out as well.
            if (id == entryId) continue;
            const auto writings = search.JMDICT->kanji_by_id(id);
            if (writings.empty()) continue;
            if (wanted(out.homophones, writings.front(), word))
                out.homophones.push_back(describe(search, id, writings.front()));
        }
    }
    if (entryId != 0) {
        for (const auto& antonym : search.JMDICT->antonyms_by_id(entryId))
            if (wanted(out.antonyms, antonym.text, word)) out.antonyms.push_back(lookUp(search, antonym.text));
    }
    if (search.SYNONYMS && !word.empty()) {
        for (const auto& text : search.SYNONYMS->synonyms_by_word(word))
            if (wanted(out.synonyms, text, word)) out.synonyms.push_back(lookUp(search, text));
    }
    return out;
}

// The limit counts words kept, so skipped empty or repeated ones do not use up places. Empty
// sections are dropped; if none remain, as with a limit of 0, emptyKey is set for the view to show
// instead.
RelationshipsView relationshipsView(const WordRelationships& relationships, std::size_t limit) {
    RelationshipsView view;
    const std::pair<const char*, const std::vector<RelatedWord>*> lists[] = {
        {"card.relations.sounds_like", &relationships.homophones},
        {"card.relations.opposite", &relationships.antonyms},
        {"card.relations.family", &relationships.synonyms}};
    for (const auto& [key, words] : lists) {
        RelationshipSection section{key, {}};
        for (const auto& w : *words) {
            if (section.words.size() >= limit) break;
            if (w.word.empty()) continue;
            const bool dup = std::any_of(section.words.begin(), section.words.end(),
                                         [&](const RelatedWord& k) { return k.word == w.word; });
            if (!dup) section.words.push_back(w);
        }
        if (!section.words.empty()) view.sections.push_back(std::move(section));
    }
    if (view.sections.empty()) view.emptyKey = "card.relations.none";
    return view;
}

} // namespace VeltoUI
