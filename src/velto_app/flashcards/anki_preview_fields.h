#pragma once
// The fields of a card preview: the record's texts grouped by the note field they belong to, so
// each is shown under its field's own name, and texts that share one field read as that field.
#include <string>
#include <vector>

struct ac_item;

namespace AnkiPreviewFields {

// Which of the record's texts a shown field starts with; the word is drawn large.
enum class Kind { Word, Reading, Meaning, ExampleJa, ExampleEn };

struct Field {
    Kind kind = Kind::Word;
    std::string name; // the note field's name; empty when the record does not know it
    std::string html; // the texts of that field, joined with "<br>"
};

// The item's non-empty texts in the order word, reading, meaning, examples; a text whose field
// an earlier text already names joins that earlier one.
std::vector<Field> fieldsOf(const ac_item& item);

} // namespace AnkiPreviewFields
