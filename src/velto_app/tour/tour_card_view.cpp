/*
 * Builds the word card's view for one word of a mock set. cardViewOf looks the word up, chooses
 * its meanings by language, and fills a model, a single entry, optional kanji rows and the card's
 * actions. The kanji rows do not own their strokes: they point into a static store that strokesOf
 * fills on first use. That store has no lock, so calls must not overlap.
 */
#include "velto_app/tour/tour_card_view.h"

#include <map>
#include <vector>

#include "velto_app/card/word_card_model.h"
#include "velto_app/tour/tour_scene_models.h"
#include "velto_core/nihongo/kanji_strokes.h"
#include "velto_core/text/unicode_convert.h"

namespace Tour {

namespace {

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const std::string& item : items) {
        // The separator depends on the text so far, so empty items at the front add none.
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Stroke drawings made from the mock set's paths, once per kanji for the whole run; entries are
// never changed or removed, so the kanji rows may keep pointers into it.
const std::vector<Nihongo::KanjiStroke>& strokesOf(const MockKanji& kanji) {
    // Inserting into a std::map does not move existing entries, which keeps earlier pointers
    // valid. The key is the character alone: a second set with other paths for the same kanji
    // would get the first drawing.
    static std::map<std::string, std::vector<Nihongo::KanjiStroke>> parsed;
    if (const auto found = parsed.find(kanji.character); found != parsed.end()) return found->second;
    std::vector<std::string> paths;
    std::vector<std::string> labels;
    for (const MockStroke& stroke : kanji.strokes) {
        paths.push_back(stroke.d);
        labels.push_back(stroke.type);
    }
    return parsed.emplace(kanji.character, Nihongo::buildKanjiStrokes(paths, labels, 16)).first->second;
}

std::vector<std::string> meaningsFor(const MockWord& word, std::string_view language) {
    // A language that is listed but has no meanings falls through to English too, and without
    // English the result is empty.
    if (const auto own = word.meanings.find(std::string(language));
        own != word.meanings.end() && !own->second.empty()) {
        return own->second;
    }
    if (const auto english = word.meanings.find("en"); english != word.meanings.end()) return english->second;
    return {};
}

std::uint32_t firstCodePoint(const std::string& text) {
    const std::u32string wide = UnicodeConvert::detail::utf8ToUtf32(text);
    // Text that decodes to nothing gives 0.
    return wide.empty() ? 0 : static_cast<std::uint32_t>(wide.front());
}

} // namespace

VeltoUI::Card::View cardViewOf(const MockSet& set, std::string_view wordId, std::string_view language,
                               const std::string& inflectionLabel) {
    VeltoUI::Card::View view;
    const MockWord* word = set.word(wordId);
    // An unknown id returns a default view, before found is set to true.
    if (word == nullptr) return view;

    const std::vector<std::string> meanings = meaningsFor(*word, language);
    view.word = word->surface;
    view.found = true;

    // The inflection label is used only when the word differs from its dictionary form, as "went"
    // does from "go".
    const std::string label = word->surface != word->dictionary_form ? inflectionLabel : std::string();
    // The model takes just the first meaning, guarded because front() on an empty vector is
    // undefined; the entry below carries the full list.
    view.model = VeltoUI::buildWordCardModel(word->surface, word->dictionary_form, word->reading,
                                             meanings.empty() ? std::string() : meanings.front(), {}, label);
    view.accents = std::vector<int>(word->accent.begin(), word->accent.end());

    VeltoUI::Card::Entry entry;
    // The same id goes into the action inputs below, so keep the two equal.
    entry.id = 1;
    entry.surface = word->surface;
    // A kana-only word leaves the writings empty.
    if (!word->kana_only) entry.writings = {word->dictionary_form};
    entry.readings = {word->reading};
    entry.meanings = meanings;
    for (const MockExample& example : word->examples) {
        entry.examples.push_back({example.japanese, inLanguage(example.translation, language), {}});
    }
    entry.inMyWords = false;
    view.entries.push_back(std::move(entry));

    if (word->kanji_page) {
        for (const std::string& character : kanjiCharacters(word->dictionary_form)) {
            const MockKanji* kanji = set.kanjiOf(character);
            // A character the set has no data for is skipped, so there may be fewer rows than
            // kanji in the word.
            if (kanji == nullptr) continue;
            VeltoUI::Card::KanjiRow row;
            row.codePoint = firstCodePoint(kanji->character);
            row.kun = joined(kanji->kun, "  ");
            row.on = joined(kanji->on, "  ");
            row.meanings = inLanguage(kanji->meanings, language);
            row.strokeCount = kanji->stroke_count;
            row.strokes = &strokesOf(*kanji);
            view.kanji.push_back(std::move(row));
        }
    }

    VeltoUI::CardActionInputs inputs;
    inputs.entryId = 1;
    inputs.grammarSpans = 0;
    // Voice availability is a constant here, not looked up, and goes together with the voice
    // number set below.
    inputs.voiceAvailable = true;
    view.actions = VeltoUI::cardActions(inputs);
    view.voice = 1;  // a Japanese voice: the card offers Hear it
    return view;
}

} // namespace Tour
