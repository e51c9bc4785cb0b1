/*
 * Ranks the dictionary entries a word could be, then picks which reading of an entry to show.
 * Readings are compared with the analyser's and the preferred one only after folding to hiragana
 * and decoding to UTF-32, so ネコ equals ねこ and lengths count characters, not bytes. Evidence left
 * empty scores the same for all candidates and leaves the decision to the next test.
 */
#include "velto_core/text/entry_choice.h"

#include <algorithm>
#include <tuple>

#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

namespace EntryChoice {
namespace {

// A shared start is at most as long as the shorter reading, so a whole match outranks it while
// readings stay under 1000 characters.
constexpr int kWholeMatch = 1000;

int sharedStart(const std::u32string& a, const std::u32string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return static_cast<int>(n);
}

std::u32string hiraganaOf(std::string_view text) {
    return UnicodeConvert::detail::utf8ToUtf32(KanaProc::toHiragana(text));
}

} // namespace

int readingFit(const std::vector<std::string>& readings, std::string_view analyserReading) {
    if (analyserReading.empty()) return 0;
    const std::u32string heard = hiraganaOf(analyserReading);
    int fit = 0;
    // With たべる heard, a listed タベル folds to the same word and scores 1000, while たべもの shares two
    // characters and scores 2.
    for (const std::string& r : readings) {
        const std::u32string listed = hiraganaOf(r);
        fit = std::max(fit, listed == heard ? kWholeMatch : sharedStart(listed, heard));
    }
    return fit;
}

namespace {

bool hasReading(const std::vector<std::string>& readings, std::string_view wanted) {
    if (wanted.empty()) return false;
    const std::u32string w = hiraganaOf(wanted);
    for (const std::string& r : readings)
        if (hiraganaOf(r) == w) return true;
    return false;
}

} // namespace

std::uint32_t best(const std::vector<Candidate>& candidates, const Evidence& evidence) {
    using Key = std::tuple<bool, bool, bool, bool, int, bool, bool, std::uint32_t>;
    const auto among = [](const std::vector<std::uint32_t>& ids, std::uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::uint32_t chosen = 0;
    Key bestKey{};
    for (const Candidate& c : candidates) {
        const int fit = readingFit(c.readings, evidence.reading);
        const bool first = evidence.spelledOut ? c.common : c.writtenAsText;
        const bool second = evidence.spelledOut ? c.writtenAsText : c.common;
        // Tuples compare from left to right, so a field counts only when all before it tie: a
        // fitting sense beats even a fit of 1000.
        const Key key{among(evidence.senseFits, c.id), (c.kinds & evidence.kinds) != 0, among(evidence.confirmed, c.id), hasReading(c.readings, evidence.preferred), fit,
                      first, second, c.priority};
        // The first candidate is taken whatever its key; later ones need a strictly greater key,
        // so a tie keeps the earlier. Ids must not be 0, which here means nothing chosen yet.
        if (!chosen || key > bestKey) {
            chosen = c.id;
            bestKey = key;
        }
    }
    return chosen;
}

std::string reading(const std::vector<std::string>& readings, std::string_view dictionaryForm,
                    const Evidence& evidence) {
    if (readings.empty()) return {};
    // A preferred reading the entry does not list is passed over. The listed spelling is returned,
    // not the one asked for.
    if (!evidence.preferred.empty()) {
        const std::u32string wanted = hiraganaOf(evidence.preferred);
        for (const std::string& r : readings)
            if (hiraganaOf(r) == wanted) return r;
    }
    const std::u32string heard = hiraganaOf(evidence.reading);
    if (!heard.empty())
        for (const std::string& r : readings)
            if (hiraganaOf(r) == heard) return r;
    for (const std::string& r : readings)
        if (r == dictionaryForm) return r;
    const std::string* longest = &readings.front();
    int longestShared = 0;
    for (const std::string& r : readings) {
        const int shared = sharedStart(hiraganaOf(r), heard);
        // Without a heard reading each shared length is 0 and the first listed reading stays.
        if (shared > longestShared) {
            longestShared = shared;
            longest = &r;
        }
    }
    return *longest;
}

} // namespace EntryChoice
