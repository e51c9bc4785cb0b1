/*
 * Collects a card record's non-empty texts into a list of fields to show, merging those that share
 * a note field.
 */
#include "velto_app/flashcards/anki_preview_fields.h"

#include "velto_core/anki/anki_connect.h"

namespace AnkiPreviewFields {

std::vector<Field> fieldsOf(const ac_item& item) {
    const struct {
        Kind kind;
        const char* text;
        const char* name;
    } texts[] = {
        {Kind::Word, item.surface, item.surface_field},
        {Kind::Reading, item.reading, item.reading_field},
        {Kind::Meaning, item.meaning, item.meaning_field},
        {Kind::ExampleJa, item.example_ja, item.example_ja_field},
        {Kind::ExampleEn, item.example_en, item.example_en_field},
    };
    std::vector<Field> out;
    for (const auto& t : texts) {
        if (!t.text || !*t.text) continue;
        const std::string name = t.name ? t.name : "";
        // Looked up afresh for each text, as push_back may move the elements. With reading "neko"
        // and meaning "cat" both in "Back", one field of kind Reading results, holding
        // "neko<br>cat". Texts without a field name stay separate.
        Field* same = nullptr;
        if (!name.empty())
            for (auto& f : out)
                if (f.name == name) same = &f;
        if (same) {
            same->html += "<br>";
            same->html += t.text;
        } else {
            out.push_back({t.kind, name, t.text});
        }
    }
    return out;
}

} // namespace AnkiPreviewFields
