// The card preview's fields: each text under its note field's name, texts of one field together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto_app/flashcards/anki_preview_fields.h"
#include "velto_core/anki/anki_connect.h"

namespace {

using AnkiPreviewFields::Kind;

struct Shown {
    Kind kind;
    std::string name, html;
    bool operator==(const Shown& o) const { return kind == o.kind && name == o.name && html == o.html; }
};

std::vector<Shown> shown(const ac_item& item) {
    std::vector<Shown> out;
    for (const auto& f : AnkiPreviewFields::fieldsOf(item)) out.push_back({f.kind, f.name, f.html});
    return out;
}

ac_item itemOf(const char* surface, const char* reading, const char* meaning, const char* surfaceField,
               const char* readingField, const char* meaningField) {
    ac_item it{};
    it.surface = const_cast<char*>(surface);
    it.reading = const_cast<char*>(reading);
    it.meaning = const_cast<char*>(meaning);
    it.surface_field = const_cast<char*>(surfaceField);
    it.reading_field = const_cast<char*>(readingField);
    it.meaning_field = const_cast<char*>(meaningField);
    return it;
}

TEST(AnkiPreviewFields, EachTextStandsUnderItsFieldAndOneFieldsTextsStandTogether) {
    // A Basic note added by the program: the reading and the meaning went into Back.
    EXPECT_EQ(shown(itemOf("食べる", "たべる", "to eat", "Front", "Back", "Back")),
              (std::vector<Shown>{{Kind::Word, "Front", "食べる"}, {Kind::Reading, "Back", "たべる<br>to eat"}}));
    // A note type with a field for each.
    EXPECT_EQ(shown(itemOf("飲む", "のむ", "to drink", "Expression", "Reading", "Meaning")),
              (std::vector<Shown>{{Kind::Word, "Expression", "飲む"},
                                  {Kind::Reading, "Reading", "のむ"},
                                  {Kind::Meaning, "Meaning", "to drink"}}));
    // Names unknown (a record kept before names were): shown as before, unnamed; empty texts left out.
    EXPECT_EQ(shown(itemOf("猫", "", "cat", nullptr, nullptr, nullptr)),
              (std::vector<Shown>{{Kind::Word, "", "猫"}, {Kind::Meaning, "", "cat"}}));
    EXPECT_EQ(shown(itemOf("猫", nullptr, "cat", "", "", "")),
              (std::vector<Shown>{{Kind::Word, "", "猫"}, {Kind::Meaning, "", "cat"}}));
}

} // namespace
