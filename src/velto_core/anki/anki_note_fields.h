#pragma once
// How the bridge's five note texts meet the fields of an Anki note type, both ways: filling a
// new note's fields, and reading a study item back out of a card that Anki describes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velto_core/anki/anki_record.h"

namespace AnkiBridge {

struct NoteTexts {
    std::string deck, model, surface, reading, meaning, exampleJa, exampleEn, tags;
};

// "surface", "reading", "meaning", "example_ja" or "example_en".
bool isNoteKey(const std::string& key);
// The note's "fields" object for a note type with these field names: each key goes to its
// mapped field when the type has it, else to the field named like the key, else the surface
// to the first field and the rest to the second (the first when there is only one). Texts
// sharing a field are joined with "<br>" in key order; every field of the type is present.
// The field each of the five keys goes to by the rules of noteFields; empty for an empty text.
std::vector<std::string> fieldsOfKeys(const NoteTexts& note, const std::vector<std::string>& fieldNames,
                                      const std::map<std::string, std::string>& mapping);
nlohmann::json noteFields(const NoteTexts& note, const std::vector<std::string>& fieldNames,
                          const std::map<std::string, std::string>& mapping);
// Sets the item's field names from the five keys' fields (in the order of the keys).
void nameFields(StudyItem& item, const std::vector<std::string>& keyFields);
std::vector<std::string> splitTags(const std::string& tags);
// "N3" for a tag such as "JLPT_N3", "jlpt::n3" or "N3"; empty when no tag names a level.
std::string jlptOfTags(const std::string& tags);
// A study item from one entry of AnkiConnect's cardsInfo; empty when it has no note id.
std::optional<StudyItem> itemOfCard(const nlohmann::json& card);

} // namespace AnkiBridge
