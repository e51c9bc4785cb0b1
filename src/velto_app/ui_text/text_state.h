#pragma once
// The text service's one state and the steps that run with its mutex held; shared by the
// service (text_service.cpp) and the lookups (text_lookups.cpp) only.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velto_app/ui_text/lang.h"

namespace VeltoUI::Text::detail {

struct State {
    std::mutex mutex;
    bool loaded = false;
    bool allowPseudo = false;
    std::vector<Lang::EmbeddedLanguageFile> testFiles;
    bool useTestFiles = false;
    std::vector<Lang::Language> languages;   // "en" first, then by code
    std::vector<Lang::Status> statuses;
    bool showDrafts = false;
    std::size_t current = 0;
    bool pseudo = false;
    std::int32_t generation = 0;
    // Node-based maps: a stored text keeps its address until the entry is erased.
    Lang::KeyMap<std::string> textCache;
    Lang::KeyMap<std::string> labelCache;
    std::set<std::string, std::less<>> reported;
    // Reused to form label cache keys, so that a cached label costs no allocation.
    std::string labelKey;
};

State& state();
void load(State& s);
void ensureLoaded(State& s);
void select(State& s, std::string_view code);
const Lang::Phrase* find(State& s, std::string_view key, const Lang::Language** from);
// The text shown for a key; the pointer obeys the lifetimes in ui_text.h.
const char* trLocked(State& s, std::string_view key);

} // namespace VeltoUI::Text::detail
