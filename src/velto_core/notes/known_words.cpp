/*
 * Keeps the learner's words in memory, built from the entry ids of list 0 and the installed
 * function that gives their forms. The questions load the set on first need, while refresh() and
 * setEntryForms() replace it. The mutex guards the set, the loaded flag and the function, but is
 * not held while the database is read.
 */
#include "velto_core/notes/known_words.h"

#include "velto_core/notes/word_notes.h"

namespace Notes {

KnownWords& KnownWords::shared() {
    static KnownWords instance;
    return instance;
}

KnownWords::KnownWords(std::string databasePath) : m_path(std::move(databasePath)) {}

std::unordered_set<std::string> KnownWords::load() const {
    std::unordered_set<std::string> words;
    EntryForms forms;
    {
        // The function is copied so that it runs without the lock, which is not recursive.
        std::lock_guard lock(m_mutex);
        forms = m_entryForms;
    }
    if (forms)
        for (std::uint32_t id : notesGetUserWordNotesList(m_path, 0))
            for (std::string& form : forms(id))
                if (!form.empty()) words.insert(std::move(form));
    return words;
}

void KnownWords::ensureLoaded() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_loaded) return;
    }
    auto words = load();
    std::lock_guard lock(m_mutex);
    // Another thread may have loaded the set meanwhile; its result stays and this one is dropped.
    if (!m_loaded) {
        m_words = std::move(words);
        m_loaded = true;
    }
}

bool KnownWords::contains(const std::string& word) const {
    ensureLoaded();
    std::lock_guard lock(m_mutex);
    return m_words.count(word) > 0;
}

bool KnownWords::empty() const {
    ensureLoaded();
    std::lock_guard lock(m_mutex);
    return m_words.empty();
}

void KnownWords::refresh() {
    auto words = load();
    std::lock_guard lock(m_mutex);
    // A first load counts as a change even when it finds no words.
    const bool changed = !m_loaded || words != m_words;
    m_words = std::move(words);
    m_loaded = true;
    if (changed) ++m_generation;
}

void KnownWords::setEntryForms(EntryForms forms) {
    {
        std::lock_guard lock(m_mutex);
        m_entryForms = std::move(forms);
    }
    refresh();
}

} // namespace Notes
