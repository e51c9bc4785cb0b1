#pragma once
// Interface languages as parsed from the lang/<code>/<area>.lang files: the data model, the
// pure text rules (placeholders, plural categories, pseudo text), the coverage judgement, the
// language choice and the parser. Nothing here keeps state or locks; the text service
// (ui_text.h) owns the languages and calls these under its own lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VeltoUI::Lang {

// One file built into the program. `size` excludes the blob's terminating NUL.
struct EmbeddedLanguageFile {
    const char* code;
    const char* area;
    const char* data;
    std::uint64_t size;
};

// The embedded table: the 17 areas of "en", then the same 17 of "ru". The sizes are filled
// in before main() runs.
extern EmbeddedLanguageFile kEmbeddedLanguageFiles[];
extern const std::size_t kEmbeddedLanguageFileCount;

enum class PluralRule : int { en = 0, ru = 1 };
enum class PluralCategory : int { one = 0, few = 1, many = 2, other = 3 };

struct Phrase {
    std::string text;                              // plain phrase; empty for a plural one
    std::map<PluralCategory, std::string> forms;   // plural phrase; empty for a plain one
    std::string source;                            // the "# en:" comment above it, as written
    bool hasSource = false;
    std::string area;
    std::int32_t line = 0;
};

struct Diagnostic {
    std::string file;      // code "/" area, without extension
    std::int32_t line = 0; // 0: the whole file
    std::string message;
};

// Hashes std::string and std::string_view alike, so a lookup by view copies no key.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
template <typename Value>
using KeyMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

struct Language {
    std::string code;
    std::string name;
    PluralRule plural = PluralRule::en;
    KeyMap<Phrase> phrases;
    std::map<std::string, std::string> reviewed;
    std::set<std::string> areas;
    std::vector<std::string> neverWords;
    std::vector<Diagnostic> diagnostics;
};

using Pair = std::pair<std::string_view, std::string_view>;
using OwnedPairs = std::vector<std::pair<std::string, std::string>>;

// --- plural rules, placeholders, pseudo text (lang_rules.cpp) ---
const char* categoryName(PluralCategory category);
std::vector<PluralCategory> categoriesOf(PluralRule rule);
PluralCategory category(PluralRule rule, std::int64_t n);
std::vector<std::string> placeholdersOf(std::string_view text);
std::string fill(std::string_view text, std::initializer_list<Pair> values);
std::string fill(std::string_view text, const OwnedPairs& values);
std::string pseudo(std::string_view text);
std::string sourceOf(const Phrase& phrase);
const Phrase* resolve(const Language* primary, const Language& fallback, std::string_view key);

// --- coverage and choice (lang_status.cpp) ---
struct Status {
    bool released = false;
    std::vector<std::string> missing;
    std::vector<std::string> stale;
    std::vector<std::string> unreviewed;
    std::vector<std::string> withoutFile;
    std::uint64_t problems = 0;

    std::string summary() const;
};

struct Choice {
    std::string code;
    int how = 2;   // 0 the setting, 1 a display language of the desktop, 2 the default
    std::string note;
};

Status status(const Language& language, const Language& source);
Choice choose(std::string_view setting, const std::vector<std::string>& windows,
              const std::vector<std::string>& offered, const std::vector<std::string>& released);

// --- parser (lang_parser.cpp) ---
// Reads one file into its language. The language's code must be set, and its "_language"
// file parsed before its area files. Never throws for any input.
void parseInto(Language& language, std::string_view area, std::string_view text);

} // namespace VeltoUI::Lang
