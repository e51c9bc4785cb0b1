#pragma once
// The user's word lists: dictionary entry ids kept in numbered lists (0 is "my words").
#include <cstdint>
#include <string>
#include <vector>

namespace Notes {

// True when the entry was added (false when it was there already or the database failed).
bool notesAddWord(std::uint32_t entryId, int list);
// True when the entry was removed (false when it was not there or the database failed).
bool notesRmWord(std::uint32_t entryId, int list);
// The entry ids of a list in the order they were added; empty when the database fails.
std::vector<std::uint32_t> notesGetUserWordNotesList(int list);

// The same against another database file (tools and tests).
bool notesAddWord(const std::string& databasePath, std::uint32_t entryId, int list);
bool notesRmWord(const std::string& databasePath, std::uint32_t entryId, int list);
std::vector<std::uint32_t> notesGetUserWordNotesList(const std::string& databasePath, int list);

} // namespace Notes
