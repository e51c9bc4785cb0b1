#include "velto_core/text/word_index.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_set>

#include "brisktrace/brisktrace.h"
#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/unicode_convert.h"

namespace Segmenter {
namespace {

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The last code point off a UTF-8 text.
std::string_view dropLast(std::string_view s) {
    if (s.empty()) return s;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(0, i);
}

struct CacheKey {
    std::string path;
    std::filesystem::file_time_type stamp;
    bool operator<(const CacheKey& o) const { return std::tie(path, stamp) < std::tie(o.path, o.stamp); }
};

std::mutex g_cacheMutex;
std::map<CacheKey, std::shared_ptr<const WordIndex>> g_cache;
// Held while an index is built, so two threads asking at once build it once.
std::mutex g_buildMutex;

std::shared_ptr<const WordIndex> build(const Search::DictSearch::JmdictTable& jmdict) {
    static Velto::Metrics::Site site{"Segmenter::WordIndex::build"};
    Velto::Metrics::ScopedTimer timer(site);
    std::vector<std::pair<std::string, std::uint32_t>> forms;
    std::unordered_set<std::uint32_t> withKanji;
    jmdict.each_form([&](const std::string& text, std::uint32_t id, bool isKanji) {
        forms.emplace_back(text, id);
        if (isKanji) withKanji.insert(id);
    });
    std::vector<std::pair<std::uint32_t, EntryMarks>> marks;
    jmdict.each_entry([&](std::uint32_t id, bool common, const Search::StringList& pos, const Search::StringList& info) {
        EntryMarks m = marksOfCodes(pos, common, info);
        m.hasKanji = withKanji.count(id) > 0;
        marks.emplace_back(id, m);
    });
    BT_INFO("Segmenter: word index of {} forms and {} entries\n", forms.size(), marks.size());
    return std::make_shared<const WordIndex>(std::move(forms), std::move(marks));
}

} // namespace

EntryMarks marksOfCodes(const std::vector<std::string>& codes, bool common, const std::vector<std::string>& notes) {
    EntryMarks m;
    m.common = common;
    m.usuallyKana = std::find(notes.begin(), notes.end(), "word usually written using kana alone") != notes.end();
    bool interjection = false;
    for (const std::string& c : codes) {
        if (startsWith(c, "v1")) m.wordClass |= Grammar::kIchidan;
        else if (startsWith(c, "v5")) m.wordClass |= Grammar::kGodan;
        else if (c == "vs-i" || c == "vs-s") m.wordClass |= Grammar::kSuru;
        else if (c == "vs") m.suruNoun = true;
        else if (c == "vk") m.wordClass |= Grammar::kKuru;
        else if (c == "adj-i" || c == "adj-ix") m.wordClass |= Grammar::kAdjectiveI;
        if (c == "prt" || c == "cop" || c == "cop-da" || c == "aux" || c == "aux-v" || c == "aux-adj") m.particle = true;
        if (c == "exp") m.phrase = true;
        if (c == "int") interjection = true;
    }
    // こんにちは is a phrase; ね, listed as particle and interjection, is glue.
    if (interjection && !m.particle) m.phrase = true;
    return m;
}

std::shared_ptr<const WordIndex> WordIndex::of(const Search::DictSearch& search) {
    if (!search.JMDICT) return nullptr;
    return of(*search.JMDICT);
}

std::shared_ptr<const WordIndex> WordIndex::of(const Search::DictSearch::JmdictTable& jmdict) {
    std::error_code ec;
    const std::string path = jmdict.database_path();
    CacheKey key{path, std::filesystem::last_write_time(path, ec)};
    std::shared_ptr<const WordIndex> index;
    {
        std::lock_guard lock(g_cacheMutex);
        if (auto it = g_cache.find(key); it != g_cache.end()) index = it->second;
    }
    const bool cached = index != nullptr;
    std::unique_lock building(g_buildMutex, std::defer_lock);
    if (!index) {
        building.lock();
        std::lock_guard lock(g_cacheMutex);
        if (auto it = g_cache.find(key); it != g_cache.end()) index = it->second;   // built while we waited
    }
    if (!index) {
        auto built = build(jmdict);
        std::lock_guard lock(g_cacheMutex);
        auto [it, inserted] = g_cache.emplace(key, built);
        index = it->second;
        // The newest index decides which deinflected forms count as real words.
        std::weak_ptr<const WordIndex> weak = index;
        Grammar::setFormValidator([weak](const std::string& form, std::uint32_t cls) {
            const auto live = weak.lock();
            return live && live->isWordOfClass(form, cls);
        });
    }
    if (!cached) {
        // The learner's known words are the forms of the entries in their word list.
        std::weak_ptr<const WordIndex> weak = index;
        Notes::KnownWords::shared().setEntryForms([weak](std::uint32_t id) {
            const auto live = weak.lock();
            return live ? live->formsOf(id) : std::vector<std::string>{};
        });
    }
    return index;
}

WordIndex::WordIndex(std::vector<std::pair<std::string, std::uint32_t>> forms,
                     std::vector<std::pair<std::uint32_t, EntryMarks>> marks)
    : m_forms(std::move(forms)), m_marks(std::move(marks)) {
    std::sort(m_forms.begin(), m_forms.end());
    m_forms.erase(std::unique(m_forms.begin(), m_forms.end()), m_forms.end());
    std::sort(m_marks.begin(), m_marks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [form, id] : m_forms) {
        m_maxFormChars = std::max(m_maxFormChars, UnicodeConvert::detail::codePointCount(form));
        const EntryMarks m = this->marks(id);
        // Inflected forms keep the dictionary form's stem: 食べ, 書, 高, and the noun of 勉強する.
        std::string_view stem;
        if (m.suruNoun) stem = form;
        else if ((m.wordClass & Grammar::kSuru) && endsWith(form, "する")) stem = std::string_view(form).substr(0, form.size() - 6);
        else if (m.wordClass & Grammar::kDictionaryClasses) stem = dropLast(form);
        if (!stem.empty()) m_stems.emplace_back(stem);
        // する and くる change their first kana: しない, させる, せず, すれば; こない, きます.
        if (form == "する" && (m.wordClass & Grammar::kSuru)) m_stems.insert(m_stems.end(), {"し", "さ", "せ", "す"});
        if (form == "くる" && (m.wordClass & Grammar::kKuru)) m_stems.insert(m_stems.end(), {"こ", "き", "く"});
    }
    m_byId.reserve(m_forms.size());
    for (std::uint32_t i = 0; i < m_forms.size(); ++i) m_byId.emplace_back(m_forms[i].second, i);
    std::sort(m_byId.begin(), m_byId.end());
    std::sort(m_stems.begin(), m_stems.end());
    m_stems.erase(std::unique(m_stems.begin(), m_stems.end()), m_stems.end());
    for (const std::string& s : m_stems) m_maxStemChars = std::max(m_maxStemChars, UnicodeConvert::detail::codePointCount(s));
}

std::vector<std::uint32_t> WordIndex::ids(std::string_view form) const {
    std::vector<std::uint32_t> out;
    auto it = std::lower_bound(m_forms.begin(), m_forms.end(), form,
                               [](const auto& entry, std::string_view f) { return std::string_view(entry.first) < f; });
    for (; it != m_forms.end() && it->first == form; ++it) out.push_back(it->second);
    return out;
}

bool WordIndex::contains(std::string_view form) const {
    auto it = std::lower_bound(m_forms.begin(), m_forms.end(), form,
                               [](const auto& entry, std::string_view f) { return std::string_view(entry.first) < f; });
    return it != m_forms.end() && it->first == form;
}

EntryMarks WordIndex::marks(std::uint32_t id) const {
    auto it = std::lower_bound(m_marks.begin(), m_marks.end(), id,
                               [](const auto& entry, std::uint32_t v) { return entry.first < v; });
    return it != m_marks.end() && it->first == id ? it->second : EntryMarks{};
}

std::vector<std::string> WordIndex::formsOf(std::uint32_t id) const {
    std::vector<std::string> out;
    auto it = std::lower_bound(m_byId.begin(), m_byId.end(), std::make_pair(id, std::uint32_t{0}));
    for (; it != m_byId.end() && it->first == id; ++it) out.push_back(m_forms[it->second].first);
    return out;
}

bool WordIndex::hasStem(std::string_view stem) const {
    return std::binary_search(m_stems.begin(), m_stems.end(), stem,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

std::uint32_t WordIndex::entryOfClass(std::string_view form, std::uint32_t wordClass) const {
    std::uint32_t best = 0;
    for (std::uint32_t id : ids(form)) {
        const EntryMarks m = marks(id);
        if ((m.wordClass & wordClass) && (!best || (m.common && !marks(best).common))) best = id;
    }
    if (best || !(wordClass & Grammar::kSuru) || !endsWith(form, "する") || form.size() == 6) return best;
    // 勉強する: the dictionary lists the noun, marked as taking する.
    for (std::uint32_t id : ids(form.substr(0, form.size() - 6)))
        if (marks(id).suruNoun && (!best || (marks(id).common && !marks(best).common))) best = id;
    return best;
}

} // namespace Segmenter
