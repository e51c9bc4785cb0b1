/*
 * Converts between the five study texts and the named fields of an Anki note type. Towards Anki,
 * noteFields asks fieldsOfKeys for the target field of each text and writes the texts there. Back
 * from Anki, itemOfCard puts a card's fields in order, hands them to the texts by alias and then
 * by position, and gathers the leftovers as notes. Both directions share one alias table, and a
 * text is identified by its index in kKeys throughout.
 */
#include "velto_core/anki/anki_note_fields.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace AnkiBridge {

namespace {

// The alias table and the pointer arrays below follow this order, and itemOfCard uses index 0 for
// the surface and 2 for the meaning, so a reordering must change them all.
constexpr const char* kKeys[] = {"surface", "reading", "meaning", "example_ja", "example_en"};

// Field names (lower case) that stand for each key, in the order of kKeys.
const std::vector<std::vector<std::string>>& aliases() {
    static const std::vector<std::vector<std::string>> table = {
        {"surface", "expression", "word", "front", "vocab", "vocabulary"},
        {"reading", "kana", "furigana"},
        {"meaning", "back", "definition", "english", "glossary"},
        {"example_ja", "sentence", "example"},
        {"example_en", "sentencemeaning", "sentence_en", "translation", "sentence meaning"},
    };
    return table;
}

std::string lower(std::string s) {
    // tolower needs a value that fits an unsigned char; without the cast, bytes of UTF-8 text
    // could arrive negative, which is undefined behaviour.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Alias order outranks field order: for key 0 and the fields "Front", "Word" the result is 1,
// because "word" stands before "front" in the table. Returns -1 when no name matches.
int aliasField(const std::vector<std::string>& names, size_t key) {
    for (const auto& alias : aliases()[key])
        for (size_t i = 0; i < names.size(); ++i)
            if (lower(names[i]) == alias) return static_cast<int>(i);
    return -1;
}

} // namespace

bool isNoteKey(const std::string& key) {
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

std::vector<std::string> fieldsOfKeys(const NoteTexts& note, const std::vector<std::string>& fieldNames,
                                      const std::map<std::string, std::string>& mapping) {
    std::vector<std::string> out(std::size(kKeys));
    if (fieldNames.empty()) return out;
    const std::string* values[] = {&note.surface, &note.reading, &note.meaning, &note.exampleJa, &note.exampleEn};
    for (size_t k = 0; k < std::size(kKeys); ++k) {
        if (values[k]->empty()) continue;
        int target = -1;
        // A mapping to a field this note type lacks leaves target at -1, so the later rules still
        // apply. The field name must match exactly, case included.
        if (auto m = mapping.find(kKeys[k]); m != mapping.end()) {
            auto at = std::find(fieldNames.begin(), fieldNames.end(), m->second);
            if (at != fieldNames.end()) target = static_cast<int>(at - fieldNames.begin());
        }
        if (target < 0) target = aliasField(fieldNames, k);
        // With fields "Q" and "A" the surface gets 0 and every other key 1; with a single field
        // all get 0, so the index stays in range.
        if (target < 0) target = k == 0 ? 0 : (fieldNames.size() > 1 ? 1 : 0);
        out[k] = fieldNames[static_cast<size_t>(target)];
    }
    return out;
}

nlohmann::json noteFields(const NoteTexts& note, const std::vector<std::string>& fieldNames,
                          const std::map<std::string, std::string>& mapping) {
    nlohmann::json fields = nlohmann::json::object();
    // Seeding each field with an empty string also makes get_ref below valid, since it throws on a
    // value that is not a string.
    for (const auto& name : fieldNames) fields[name] = "";
    const std::vector<std::string> targets = fieldsOfKeys(note, fieldNames, mapping);
    const std::string* values[] = {&note.surface, &note.reading, &note.meaning, &note.exampleJa, &note.exampleEn};
    for (size_t k = 0; k < std::size(kKeys); ++k) {
        if (targets[k].empty()) continue;
        std::string& slot = fields[targets[k]].get_ref<std::string&>();
        // With fields "Front" and "Back", the reading "neko" and the meaning "cat" both go to
        // Back, which becomes "neko<br>cat".
        if (!slot.empty()) slot += "<br>";
        slot += *values[k];
    }
    return fields;
}

void nameFields(StudyItem& item, const std::vector<std::string>& keyFields) {
    std::string* names[] = {&item.surfaceField, &item.readingField, &item.meaningField, &item.exampleJaField,
                            &item.exampleEnField};
    for (size_t k = 0; k < std::size(names) && k < keyFields.size(); ++k) *names[k] = keyFields[k];
}

std::vector<std::string> splitTags(const std::string& tags) {
    std::vector<std::string> out;
    std::istringstream in(tags);
    std::string tag;
    while (in >> tag) out.push_back(tag);
    return out;
}

std::string jlptOfTags(const std::string& tags) {
    for (const auto& tag : splitTags(tags)) {
        std::string t = lower(tag);
        // The bare "jlpt" must come last: tried first, it would turn "jlpt_n3" into "_n3", which
        // fails the two-character test below.
        for (const char* prefix : {"jlpt::", "jlpt_", "jlpt-", "jlpt"})
            if (t.rfind(prefix, 0) == 0) {
                t = t.substr(std::char_traits<char>::length(prefix));
                break;
            }
        if (t.size() == 2 && t[0] == 'n' && t[1] >= '1' && t[1] <= '5') return std::string("N") + t[1];
    }
    return {};
}

std::optional<StudyItem> itemOfCard(const nlohmann::json& card) {
    if (!card.is_object() || !card.contains("note") || !card["note"].is_number_integer()) return std::nullopt;
    StudyItem it;
    it.ankiId = card["note"].get<std::int64_t>();
    if (card.contains("deckName") && card["deckName"].is_string()) it.deck = card["deckName"].get<std::string>();
    if (card.contains("modelName") && card["modelName"].is_string()) it.model = card["modelName"].get<std::string>();
    std::vector<std::pair<int, std::pair<std::string, std::string>>> ordered;
    if (card.contains("fields") && card["fields"].is_object())
        for (const auto& [name, field] : card["fields"].items()) {
            // A field without its own order number takes its place in the iteration, and the
            // stable sort below keeps that sequence for equal numbers.
            int order = static_cast<int>(ordered.size());
            std::string value;
            if (field.is_object()) {
                if (field.contains("order") && field["order"].is_number_integer()) order = field["order"].get<int>();
                if (field.contains("value") && field["value"].is_string()) value = field["value"].get<std::string>();
            } else if (field.is_string()) {
                value = field.get<std::string>();
            }
            ordered.push_back({order, {name, value}});
        }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& f : ordered) names.push_back(f.second.first);
    std::string* slots[] = {&it.surface, &it.reading, &it.meaning, &it.exampleJa, &it.exampleEn};
    std::vector<std::string> slotFields(std::size(kKeys));
    std::vector<bool> used(names.size(), false);
    for (size_t k = 0; k < std::size(kKeys); ++k) {
        int at = aliasField(names, k);
        if (at >= 0 && !used[static_cast<size_t>(at)]) {
            *slots[k] = ordered[static_cast<size_t>(at)].second.second;
            slotFields[k] = names[static_cast<size_t>(at)];
            used[static_cast<size_t>(at)] = true;
        }
    }
    // Note types without such names: the first field is the word, the second its meaning.
    auto firstUnused = [&]() -> int {
        for (size_t i = 0; i < used.size(); ++i)
            if (!used[i]) return static_cast<int>(i);
        return -1;
    };
    // Reached when no alias matched or the matched field was empty. The first field steps in only
    // if no other text has claimed it.
    if (it.surface.empty() && !used.empty() && !used[0]) {
        it.surface = ordered[0].second.second;
        slotFields[0] = names[0];
        used[0] = true;
    }
    // Fields "Q" and "A" match no alias, so Q has become the surface and A, the first one still
    // unclaimed, becomes the meaning.
    if (it.meaning.empty())
        if (int at = firstUnused(); at >= 0) {
            it.meaning = ordered[static_cast<size_t>(at)].second.second;
            slotFields[2] = names[static_cast<size_t>(at)];
            used[static_cast<size_t>(at)] = true;
        }
    // Has to follow both fallbacks, because they change slotFields.
    nameFields(it, slotFields);
    for (size_t i = 0; i < used.size(); ++i) {
        if (used[i] || ordered[i].second.second.empty()) continue;
        if (!it.notes.empty()) it.notes += "<br>";
        it.notes += ordered[i].second.second;
    }
    return it;
}

} // namespace AnkiBridge
