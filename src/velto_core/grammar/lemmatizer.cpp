/*
 * Looks up single words in the morpheme source, falling back to a stem from the supplied function,
 * and splits phrases by a shortest-path search over code point positions. Both lemmatize and
 * analyze build their dictionary hits through fromMorpheme, but only lemmatize uses the stem
 * function. The splitting pass fills the cheapest cost and last step for each position from left
 * to right, then walks those steps back from the end to recover the sequence.
 */
#include "velto_core/grammar/lemmatizer.h"

#include <algorithm>
#include <climits>

#include "velto_core/text/unicode_convert.h"

namespace Grammar {
namespace {

// The surface is the text that was asked for, not the morpheme's own, which matters when the
// morpheme was found through the stem. An empty lemma is replaced by that text.
LemmaResult fromMorpheme(std::string_view surface, const MorphCandidate& m, bool fallback) {
    return LemmaResult{std::string(surface), m.lemma.empty() ? std::string(surface) : m.lemma, m.reading, m.pos,
                       m.conjType, m.conjForm, true, fallback};
}

// Charged for each single character no morpheme covers, so two unknown characters cost 40000 and a
// morpheme over both wins if its total is lower.
constexpr int kUnknownCost = 20000;

} // namespace

Lemmatizer::Lemmatizer(const IUniDicSource& source, StemFunction stem) : m_source(source), m_stem(std::move(stem)) {}

LemmaResult Lemmatizer::lemmatize(std::string_view word) const {
    if (word.empty()) return LemmaResult{};
    const MorphCandidate m = m_source.morpheme(word);
    // An empty surface is how the source reports that it has no such morpheme.
    if (!m.surface.empty()) return fromMorpheme(word, m, false);
    if (m_stem) {
        const std::string stem = m_stem(word);
        // A stem equal to the word would only repeat the lookup that has just failed.
        if (!stem.empty() && stem != word) {
            const MorphCandidate s = m_source.morpheme(stem);
            if (!s.surface.empty()) {
                LemmaResult r = fromMorpheme(word, s, true);
                r.conjForm.clear();   // the stem's own form is not the word's
                return r;
            }
            // The stem still serves as the lemma when the dictionary lacks it too; found stays
            // false and fallback true to tell this case apart.
            return LemmaResult{std::string(word), stem, "", "", "", "", false, true};
        }
    }
    return LemmaResult{std::string(word), std::string(word), "", "", "", "", false, false};
}

std::vector<LemmaResult> Lemmatizer::analyze(std::string_view phrase) const {
    using UnicodeConvert::detail::utf32ToUtf8;
    const std::u32string t = UnicodeConvert::detail::utf8ToUtf32(phrase);
    const std::size_t n = t.size();
    // The phrase once more as UTF-8 with the byte offset of every code point, so each
    // position hands the source a view of the rest instead of a copy (linear, not quadratic).
    std::string text;
    // For "aの" the offsets are 0, 1 and 4: entry i is where code point i starts, and the last
    // entry is the total length.
    std::vector<std::size_t> at(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        text += utf32ToUtf8(t[i]);
        at[i + 1] = text.size();
    }
    auto slice = [&](std::size_t from, std::size_t to) { return text.substr(at[from], at[to] - at[from]); };
    struct Step {
        std::size_t from = 0;
        MorphCandidate morph;
        bool known = false;
    };
    // best[i] is the lowest cost of covering the first i code points, and back[i] is the last step
    // of that cover.
    std::vector<long long> best(n + 1, LLONG_MAX);
    std::vector<Step> back(n + 1);
    best[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (best[i] == LLONG_MAX) continue;
        const std::string_view rest = std::string_view(text).substr(at[i]);
        for (MorphCandidate& m : m_source.commonPrefixes(rest)) {
            const std::size_t len = UnicodeConvert::detail::codePointCount(m.surface);
            // A prefix of no length would make no progress, and one reaching past the end would
            // write outside both arrays.
            if (len == 0 || i + len > n) continue;
            // Negative costs count as zero, and the extra 1 favours fewer pieces: one zero-cost
            // morpheme totals 1, two total 2. On equal totals the step found first stays.
            const long long total = best[i] + std::max(m.cost, 0) + 1;
            if (total < best[i + len]) {
                best[i + len] = total;
                back[i + len] = Step{i, std::move(m), true};
            }
        }
        if (best[i] + kUnknownCost < best[i + 1]) {
            best[i + 1] = best[i] + kUnknownCost;
            back[i + 1] = Step{i, {}, false};
        }
    }
    // The chosen steps in text order; a run of unknown characters becomes one result.
    std::vector<std::size_t> ends;
    // Each step starts before it ends, so the walk reaches 0; an empty phrase yields no ends and
    // an empty result.
    for (std::size_t end = n; end > 0; end = back[end].from) ends.push_back(end);
    std::reverse(ends.begin(), ends.end());
    std::vector<LemmaResult> out;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const Step& s = back[ends[k]];
        if (s.known) {
            out.push_back(fromMorpheme(slice(s.from, ends[k]), s.morph, false));
            continue;
        }
        // Unknown steps cover one character each, so the run is stretched until a known morpheme
        // or the end of the phrase follows.
        std::size_t runEnd = ends[k];
        while (k + 1 < ends.size() && !back[ends[k + 1]].known) runEnd = ends[++k];
        const std::string surface = slice(s.from, runEnd);
        out.push_back(LemmaResult{surface, surface, "", "", "", "", false, false});
    }
    return out;
}

} // namespace Grammar
