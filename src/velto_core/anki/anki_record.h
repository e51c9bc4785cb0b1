#pragma once
// The bridge's record database ("ankiconnect.db3"): the study items copied from Anki or added
// through the bridge, with the note field each text belongs to, and the last deck list Anki
// gave. A database from before the field names were kept gains their columns when opened. One object per bridge context; every
// call takes the object's own lock, so any thread may use it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace AnkiBridge {

struct StudyItem {
    std::int64_t localId = 0;
    std::int64_t ankiId = 0;
    std::string surface, reading, meaning, exampleJa, exampleEn, notes, tags, jlpt, deck, model;
    // The note field each of the five texts came from (or went to); texts sharing a field name
    // the same one. Empty where it is not known.
    std::string surfaceField, readingField, meaningField, exampleJaField, exampleEnField;
};

class Record {
public:
    // Throws std::exception when the file cannot be opened or laid out.
    explicit Record(const std::string& path);
    ~Record();

    // Inserts the item, or updates the one with the same Anki id; returns its local id.
    std::int64_t store(const StudyItem& item);
    // Items of the deck and its subdecks; every item for an empty optional.
    int count(const std::optional<std::string>& deck);
    // Items stored before field names were kept take them from the latest item of the same
    // note type that has them.
    std::optional<StudyItem> item(std::int64_t localId);
    std::vector<StudyItem> session(std::int32_t seed, std::int32_t limit, const std::optional<std::string>& deck);
    bool hasSurface(const std::string& surface);
    void setDeckNames(const std::vector<std::string>& names);
    std::vector<std::string> deckNames();

private:
    void nameFieldsFromItsNoteType(StudyItem& item);

    std::mutex m_mtx;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace AnkiBridge
