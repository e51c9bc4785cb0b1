/*
 * Turns one recognition result into the text and word tokens of the strip, and counts the days a
 * word was looked up on. joinRecognised filters and orders the recognised lines into one string;
 * tokenizeForStrip splits such a string through the dictionary search, under its lease, and adds
 * readings. The two share no state, while distinctDaysOf keeps a log of its own between calls.
 */
#include "velto_app/watch/watch_line_text.h"

#include <exception>

#include "brisktrace/brisktrace.h"
#include "velto_app/text/popup_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/notes/lookup_log.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/nihongo/furigana.h"
#include "velto_core/text/segmenter.h"

namespace WatchText {

std::string joinRecognised(const Velto::OCR::OCREngineResult& result) {
    const auto& lines = result.results;
    std::vector<PopupText::TextBox> boxes;
    std::vector<std::string> texts;
    boxes.reserve(lines.size());
    texts.reserve(lines.size());
    // Every line gets a box and a text, even one skipped later, so that index i means the same
    // line in lines, boxes, texts and dropped.
    for (const auto& line : lines) {
        std::vector<std::pair<float, float>> points;
        for (const auto& p : line.box) points.emplace_back(p.x, p.y);
        PopupText::TextBox box = PopupText::boxAround(points);
        box.vertical = line.vertical;
        boxes.push_back(box);
        texts.push_back(line.text);
    }
    // Stays all false when the setting is off, so that no line is dropped as furigana.
    std::vector<bool> dropped(lines.size(), false);
    if (Settings::SettingsManager::get().getBool("ocr.hide_printed_furigana", true))
        dropped = PopupText::printedFurigana(boxes, texts);
    std::string joined;
    for (const std::size_t i : PopupText::readingOrder(boxes)) {
        const auto& line = lines[i];
        if (line.confidence < kMinConfidence || !PopupText::hasJapanese(line.text) || dropped[i]) continue;
        if (!joined.empty()) joined += ' ';
        joined += line.text;
    }
    return joined;
}

std::vector<VeltoUI::Strip::Token> tokenizeForStrip(const std::string& text) {
    std::vector<VeltoUI::Strip::Token> tokens;
    // The lease lives until the function returns, because search is used down to the last word.
    SnippetProcessor::SearchLease lease = SnippetProcessor::get()->lockSearch();
    Search::DictSearch* search = lease.search;
    if (search == nullptr || !search->JMDICT) return tokens;
    const std::vector<Tokenizer::Token> words = Segmenter::words(text, *search);
    tokens.reserve(words.size());
    for (const Tokenizer::Token& word : words) {
        if (word.text.empty()) continue;
        std::string reading;
        std::string headword;
        int entryId = 0;
        if (word.hasId) {
            entryId = static_cast<int>(word.id);
            // The word's own reading and dictionary form, as the splitting chose them.
            reading = word.reading;
            // Taken before the reading is cleared below: a word かな with reading かな and no
            // dictionary form keeps かな as headword, though its token carries no reading.
            headword = word.dictionaryForm.empty() ? reading : word.dictionaryForm;
        }
        // No furigana over a word written as it is read.
        if (reading == word.text) reading.clear();
        tokens.push_back({word.text, std::move(reading), std::move(headword), entryId, 0, 0, {}, word.sense});
        // Each kanji run of an inflected or joined word gets its reading (散歩しません, 買い過ぎた).
        if (!tokens.back().reading.empty() && !word.textReading.empty())
            tokens.back().segments = Nihongo::distributeFuriganaOfWord(word.text, tokens.back().headword,
                                                                       tokens.back().reading, word.textReading);
        if (search->KANJIDICT && !tokens.back().reading.empty()) {
            // segmentsFor(t) runs before the assignment, so t still holds the segments set above.
            const VeltoUI::Strip::Token& t = tokens.back();
            tokens.back().segments = Nihongo::splitOverKanji(VeltoUI::Strip::detail::segmentsFor(t), [&](char32_t c) {
                std::vector<std::string> readings = search->KANJIDICT->on_by_id(c);
                for (std::string& kun : search->KANJIDICT->kun_by_id(c)) readings.push_back(std::move(kun));
                return readings;
            });
        }
    }
    return tokens;
}

// A std::exception from stats is logged and counts as 0 days.
int distinctDaysOf(const std::string& word) {
    static Notes::LookupLog log;
    try {
        return static_cast<int>(log.stats(word).distinctDays);
    } catch (const std::exception& e) {
        BT_DEBUG("Strip: lookup stats for '{}' failed: {}\n", word, e.what());
        return 0;
    }
}

} // namespace WatchText
