#pragma once
// The words the learner knows: the writings and readings of the entries in "my words"
// (list 0). Shared by every thread; refresh() reloads after the list changes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace Notes {

class KnownWords {
public:
    // Gives the writings and readings of a dictionary entry id (installed by the dictionary
    // search when it opens; without it no word is known).
    using EntryForms = std::function<std::vector<std::string>(std::uint32_t entryId)>;

    static KnownWords& shared();

    explicit KnownWords(std::string databasePath = {});

    bool contains(const std::string& word) const;
    bool empty() const;
    // Changes whenever a refresh finds the set different.
    std::uint64_t generation() const { return m_generation.load(); }
    // Reloads from the user database; loads lazily on the first question otherwise.
    void refresh();
    void setEntryForms(EntryForms forms);

private:
    void ensureLoaded() const;
    std::unordered_set<std::string> load() const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable std::unordered_set<std::string> m_words;
    std::atomic<std::uint64_t> m_generation{1};
    EntryForms m_entryForms;
};

} // namespace Notes
