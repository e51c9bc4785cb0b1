#include "velto_core/text/headword.h"

#include <algorithm>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/kana_proc.h"

namespace Headword {
namespace {

// The listed reading the text's reading stands for, in either kana script; empty for none.
std::string listedReading(const std::vector<std::string>& readings, std::string_view reading) {
    if (reading.empty()) return {};
    const std::string wanted = KanaProc::toHiragana(reading);
    for (const std::string& r : readings)
        if (KanaProc::toHiragana(r) == wanted) return r;
    return {};
}

} // namespace

Spelling choose(const EntryForms& given, std::string_view matched, std::string_view reading) {
    EntryForms entry = given;
    if (entry.writingsSearchOnly &&
        std::find(entry.writings.begin(), entry.writings.end(), matched) == entry.writings.end())
        entry.writings.clear();
    Spelling out;
    const std::string heard = listedReading(entry.readings, reading);
    const std::string firstReading = entry.readings.empty() ? std::string() : entry.readings.front();
    const auto writing = std::find(entry.writings.begin(), entry.writings.end(), matched);
    // Kana on screen heads a word usually written in kana, exactly as listed (コーヒー), else in
    // the other script; a word written in kanji keeps its kanji over the kana the text used
    // (ねこ is 猫: the card tells which word it is), read as the text reads it.
    std::string kana;
    if (!matched.empty() && writing == entry.writings.end() && (entry.usuallyKana || entry.writings.empty())) {
        const auto exact = std::find(entry.readings.begin(), entry.readings.end(), matched);
        kana = exact != entry.readings.end() ? *exact : listedReading(entry.readings, matched);
    }
    if (writing != entry.writings.end()) {
        out.text = *writing;
        out.reading = heard.empty() ? firstReading : heard;
    } else if (!kana.empty()) {
        out.text = kana;
        out.reading = kana;
    } else if (entry.writings.empty() || entry.usuallyKana) {
        out.text = heard.empty() ? firstReading : heard;
        out.reading = out.text;
    } else {
        const std::string typed = listedReading(entry.readings, matched);
        out.text = entry.writings.front();
        out.reading = !heard.empty() ? heard : !typed.empty() ? typed : firstReading;
    }
    if (!entry.writingsSearchOnly)
        for (const std::string& w : entry.writings)
            if (w != out.text) out.otherForms.push_back(w);
    const bool headedByKana = std::find(entry.writings.begin(), entry.writings.end(), out.text) == entry.writings.end();
    out.usuallyKana = headedByKana && !out.otherForms.empty() && entry.usuallyKana;
    return out;
}

EntryForms formsOf(const Search::DictSearch& search, std::uint32_t id) {
    EntryForms forms;
    if (!search.JMDICT) return forms;
    const auto& jmdict = *search.JMDICT;
    forms.writings = jmdict.kanji_by_id(id);
    forms.readings = jmdict.reading_by_id(id);
    const auto notes = jmdict.relevantInfo_by_id(id);
    forms.usuallyKana = std::find(notes.begin(), notes.end(), Import::kFirstSenseUsuallyKana) != notes.end();
    // EDICT tags a writing on its own line, so an entry's writings share their tags.
    forms.writingsSearchOnly =
        std::find(notes.begin(), notes.end(), Import::edictTagDescription("sK")) != notes.end();
    return forms;
}

Spelling ofEntry(const Search::DictSearch& search, std::uint32_t id, std::string_view matched,
                 std::string_view reading) {
    return choose(formsOf(search, id), matched, reading);
}

} // namespace Headword
