#include "velto_app/ocr/engine/beam_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "velto_app/ocr/rules/latin/latin_chars.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR {

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// Hiragana and katakana that most faces draw alike: the recogniser's choice between them
// says little, the text around them says more. (Kanji twins of katakana, 力/カ or 一/ー, are
// left to the recogniser: a character trigram model knows too little of kanji to choose.)
constexpr std::pair<char32_t, char32_t> kTwins[] = {
    {U'ヘ', U'へ'}, {U'ベ', U'べ'}, {U'ペ', U'ぺ'}, {U'リ', U'り'},
};

// Kana told apart only by a small circle or two dots: at small sizes the recogniser
// hesitates between them (ビ/ピ), and when it does the text settles which it is. Unlike the
// twins above, one the recogniser did not consider at all is not tried.
constexpr std::pair<char32_t, char32_t> kMarkTwins[] = {
    {U'ば', U'ぱ'}, {U'び', U'ぴ'}, {U'ぶ', U'ぷ'}, {U'べ', U'ぺ'}, {U'ぼ', U'ぽ'},
    {U'バ', U'パ'}, {U'ビ', U'ピ'}, {U'ブ', U'プ'}, {U'ベ', U'ペ'}, {U'ボ', U'ポ'},
};

// Katakana that a hand-lettered hiragana reads as: こ drawn as two slanting strokes far apart
// reads as ミ, however it is scaled or set. The katakana is also tried as the hiragana, as
// likely, so that the text around it chooses; only that way round, so that a こ read as itself
// is never taken for a katakana. (ニ, which it also reads as, is the twin of the kanji 二, which
// a character trigram model knows too little of to weigh against こ.)
constexpr std::pair<char32_t, char32_t> kHandLetteredTwins[] = {
    {U'ミ', U'こ'},
};

// The half-width plain letter of a full-width small letter or an accented letter (ｅ, é for e),
// or 0. Beside a dot the recogniser spreads a letter over these forms, the plain one often not
// among a step's few likeliest, and the model charged the others inside a run of Latin: the
// letter went ("www.xample").
char32_t plainHalfWidth(char32_t c) {
    if (c >= U'ａ' && c <= U'ｚ') return LatinChars::folded(c);
    return LatinChars::plainLetter(c);
}

// `pairs` added to `out` (the class of each one's twin, or 0); `oneWay`: only the first of a
// pair has the second as its twin.
void addPairs(const std::vector<char32_t>& codes, const std::pair<char32_t, char32_t>* pairs, std::size_t count,
              bool oneWay, std::vector<int>& out) {
    out.resize(codes.size(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto [a, b] = pairs[i];
        const auto ka = std::find(codes.begin() + 1, codes.end(), a);
        const auto kb = std::find(codes.begin() + 1, codes.end(), b);
        if (ka == codes.end() || kb == codes.end()) continue;
        out[static_cast<std::size_t>(ka - codes.begin())] = static_cast<int>(kb - codes.begin());
        if (!oneWay) out[static_cast<std::size_t>(kb - codes.begin())] = static_cast<int>(ka - codes.begin());
    }
}

// What is added to the length bonus, in turn, for a line that holds more characters than its
// reading: enough to keep a character whose trigram the model has never counted.
constexpr float kMoreWeightPerCharacter[] = {1.5f, 3.0f, 5.0f};

// Whether `text` holds the characters of `part` in their order.
bool holdsInTurn(const std::u32string& text, const std::u32string& part) {
    std::size_t at = 0;
    for (const char32_t c : text) {
        if (at < part.size() && c == part[at]) ++at;
    }
    return at == part.size();
}

// A probability's logarithm, a vanishing one taken as 1e-30.
float logOf(float probability) { return std::log(std::max(probability, 1e-30f)); }

// Probabilities under the floor by this factor have logarithms surely under the floor's, however
// the logarithm rounds: they need none.
constexpr float kBelowFloor = 0.999f;

// Half-width Latin letters, digits and marks. The character model is counted on Japanese text
// (examples, headwords, readings), where these are rare: it would charge an address or an
// option's every dot, slash and colon as unlikely, and the decoder dropped them or read a space
// ("https/library.example jpinfo"). An accented letter too, which the rules after the decoder
// make plain: the recogniser gives é for an e drawn close to a dot.
bool halfWidthLatin(char32_t c) { return (c > 0x20 && c < 0x7F) || LatinChars::plainLetter(c) != 0; }

// The three characters before position `at` (nearest first), spaces passed over, so that what
// follows a space is weighed after the text before it; kStart past the line's start.
template <typename CodeAt>
std::array<char32_t, 3> contextBefore(std::size_t at, CodeAt codeAt) {
    std::array<char32_t, 3> out{TextModel::CharNgram::kStart, TextModel::CharNgram::kStart, TextModel::CharNgram::kStart};
    std::size_t filled = 0;
    for (std::size_t i = at; i > 0 && filled < out.size(); --i) {
        const char32_t c = codeAt(i - 1);
        if (c != U' ') out[filled++] = c;
    }
    return out;
}

float logAdd(float a, float b) {
    if (a == kNegInf) return b;
    if (b == kNegInf) return a;
    const float m = std::max(a, b);
    return m + std::log1p(std::exp(-std::fabs(a - b)));
}

struct Beam {
    std::vector<int> classes;
    std::vector<int> steps;   // the step at which each class was added
    float blank = kNegInf;    // log probability of the paths ending in a blank
    float nonBlank = kNegInf; // ... ending in the prefix's last class
    float model = 0.0f;       // summed log probability of the character model
    float total(const BeamWeights& w) const {
        return logAdd(blank, nonBlank) + w.modelWeight * model + w.lengthBonus * static_cast<float>(classes.size());
    }
};

struct PrefixHash {
    std::size_t operator()(const std::vector<int>& v) const {
        std::size_t h = 1469598103934665603ull;
        for (int k : v) h = (h ^ static_cast<std::size_t>(k)) * 1099511628211ull;
        return h;
    }
};

} // namespace

BeamDecoder::BeamDecoder(std::shared_ptr<const TextModel::CharNgram> model, const std::vector<std::string>& characters,
                         BeamWeights weights)
    : m_model(std::move(model)), m_weights(weights) {
    m_codes.assign(characters.size() + 1, 0);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::u32string code = UnicodeConvert::detail::utf8ToUtf32(characters[i]);
        if (code.size() == 1) m_codes[i + 1] = code[0];
    }
    addPairs(m_codes, kTwins, std::size(kTwins), false, m_twins);
    addPairs(m_codes, kHandLetteredTwins, std::size(kHandLetteredTwins), true, m_twins);
    if (m_weights.markTwins) addPairs(m_codes, kMarkTwins, std::size(kMarkTwins), false, m_markTwins);
    std::vector<std::pair<char32_t, char32_t>> forms;
    for (const char32_t c : m_codes) {
        if (const char32_t plain = c != 0 ? plainHalfWidth(c) : 0; plain != 0) forms.emplace_back(c, plain);
    }
    addPairs(m_codes, forms.data(), forms.size(), true, m_plainForms);
}

float BeamDecoder::modelLogProb(char32_t third, char32_t beforePrevious, char32_t previous, char32_t c) const {
    // Inside a run of Latin the model is not asked: each character costs what the length bonus
    // gives it back, so the recogniser alone reads the run, as a plain reading does. The run's
    // first three characters are still weighed after the Japanese before them, so that a
    // letter or two read into a Japanese line, or a speck read as marks, are not made cheap.
    // Nor is it asked about a space after anything but Latin: the recogniser reads one in the
    // blank half of a full-width sign's em ("せ ： h"), which text the model was counted on never
    // holds, and it charged the sign between two such spaces out of the line. After a Latin
    // letter its cost keeps a wide letter's gap out of a word ("https://I ibrary").
    // Nor about the colon, dot or slash after a digit, which Japanese text writes full-width
    // and Latin half-width (9:30, 2.0.1, 3/4): the model dropped them from times and versions.
    const bool digitMark = previous >= U'0' && previous <= U'9' && (c == U':' || c == U'.' || c == U'/');
    if ((c == U' ' && !halfWidthLatin(previous)) || digitMark ||
        (halfWidthLatin(c) && halfWidthLatin(previous) && halfWidthLatin(beforePrevious) && halfWidthLatin(third))) {
        return -m_weights.lengthBonus / m_weights.modelWeight;
    }
    return m_model->logProb(beforePrevious, previous, c);
}

float BeamDecoder::textScore(const std::u32string& text, std::size_t from, std::size_t to) const {
    if (!m_model || m_model->empty()) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = from; i < std::min(to, text.size()); ++i) {
        const std::array<char32_t, 3> before = contextBefore(i, [&](std::size_t k) { return text[k]; });
        sum += modelLogProb(before[2], before[1], before[0], text[i]);
    }
    return m_weights.modelWeight * sum;
}

RecText BeamDecoder::decode(const float* scores, int steps, int classes,
                            const std::vector<std::string>& characters) const {
    return decodeWith(scores, steps, classes, characters, m_weights.lengthBonus);
}

RecText BeamDecoder::decodeHolding(const float* scores, int steps, int classes,
                                   const std::vector<std::string>& characters, std::size_t count) const {
    RecText read = decode(scores, steps, classes, characters);
    if (read.choices.size() >= count) return read;
    const std::u32string kept = UnicodeConvert::detail::utf8ToUtf32(read.text);
    for (const float more : kMoreWeightPerCharacter) {
        RecText longer = decodeWith(scores, steps, classes, characters, m_weights.lengthBonus + more);
        if (longer.choices.size() > count) break;
        // Only characters put back: weighing every character more must not change those read.
        if (longer.choices.size() == count && holdsInTurn(UnicodeConvert::detail::utf8ToUtf32(longer.text), kept)) {
            return longer;
        }
    }
    return read;
}

RecText BeamDecoder::decodeWith(const float* scores, int steps, int classes,
                                const std::vector<std::string>& characters, float lengthBonus) const {
    BeamWeights weights = m_weights;
    weights.lengthBonus = lengthBonus;
    // The plain reading gives the confidence, and the answer when there is no model.
    const bool decodes = m_model && !m_model->empty() && steps > 0 && classes > 1 && scores != nullptr;
    RecText greedy = recPostprocess(scores, steps, classes, characters, !decodes);
    if (!decodes) return greedy;

    const auto [lo, hi] = std::minmax_element(scores, scores + classes);
    const bool logits = *hi > 1.001f || *lo < -0.001f;
    std::vector<float> logp(static_cast<std::size_t>(classes));
    std::vector<int> candidates;
    std::vector<std::pair<int, float>> tried; // class, log probability
    std::vector<std::vector<CharChoice>> seen(static_cast<std::size_t>(steps)); // the recogniser's candidates per step

    std::vector<Beam> beams(1);
    beams[0].blank = 0.0f;
    std::unordered_map<std::vector<int>, std::size_t, PrefixHash> index;
    std::vector<Beam> next;
    const auto modelCost = [&](const std::vector<int>& prefix, int k) {
        const char32_t c = k < static_cast<int>(m_codes.size()) ? m_codes[static_cast<std::size_t>(k)] : 0;
        if (c == 0) return 0.0f;
        const std::array<char32_t, 3> before = contextBefore(prefix.size(), [&](std::size_t i) -> char32_t {
            const int cls = prefix[i];
            const char32_t p = cls < static_cast<int>(m_codes.size()) ? m_codes[static_cast<std::size_t>(cls)] : 0;
            return p == 0 ? TextModel::CharNgram::kStart : p;
        });
        return modelLogProb(before[2], before[1], before[0], c);
    };

    for (int t = 0; t < steps; ++t) {
        const float* row = scores + static_cast<std::ptrdiff_t>(t) * classes;
        const float floor = std::log(m_weights.minProbability);
        candidates.clear();
        if (logits) {
            const float top = *std::max_element(row, row + classes);
            float sum = 0.0f;
            for (int k = 0; k < classes; ++k) sum += std::exp(row[k] - top);
            const float shift = top + std::log(sum);
            for (int k = 0; k < classes; ++k) logp[static_cast<std::size_t>(k)] = row[k] - shift;
            for (int k = 1; k < classes; ++k) {
                if (logp[static_cast<std::size_t>(k)] >= floor) candidates.push_back(k);
            }
        } else {
            // Only the classes a step can use get their logarithm: the blank, the classes near the
            // floor or over it, and (below) their twins. A logarithm of every class at every step
            // was most of the decoder's time; the set and the figures are the same.
            logp[0] = logOf(row[0]);
            const float near = m_weights.minProbability * kBelowFloor;
            for (int k = 1; k < classes; ++k) {
                if (row[k] < near) continue;
                logp[static_cast<std::size_t>(k)] = logOf(row[k]);
                if (logp[static_cast<std::size_t>(k)] >= floor) candidates.push_back(k);
            }
        }
        if (static_cast<int>(candidates.size()) > m_weights.classesPerStep) {
            std::partial_sort(candidates.begin(), candidates.begin() + m_weights.classesPerStep, candidates.end(),
                              [&](int a, int b) { return logp[static_cast<std::size_t>(a)] > logp[static_cast<std::size_t>(b)]; });
            candidates.resize(static_cast<std::size_t>(m_weights.classesPerStep));
        }
        for (int k : candidates) {
            const char32_t code = k < static_cast<int>(m_codes.size()) ? m_codes[static_cast<std::size_t>(k)] : 0;
            if (code != 0) seen[static_cast<std::size_t>(t)].push_back({code, std::exp(logp[static_cast<std::size_t>(k)])});
        }
        const float blankLog = logp[0];
        // A candidate's twin is tried as likely as the likelier of the two.
        tried.clear();
        for (int k : candidates) tried.emplace_back(k, logp[static_cast<std::size_t>(k)]);
        for (int k : candidates) {
            const int twin = k < static_cast<int>(m_twins.size()) ? m_twins[static_cast<std::size_t>(k)] : 0;
            if (twin == 0) continue;
            if (!logits) logp[static_cast<std::size_t>(twin)] = logOf(row[twin]);
            const float p = std::max(logp[static_cast<std::size_t>(k)], logp[static_cast<std::size_t>(twin)]);
            const auto known = std::find_if(tried.begin(), tried.end(), [&](const auto& e) { return e.first == twin; });
            if (known == tried.end()) tried.emplace_back(twin, p);
            else known->second = std::max(known->second, p);
        }
        for (auto& [k, p] : tried) {
            const int twin = k < static_cast<int>(m_markTwins.size()) ? m_markTwins[static_cast<std::size_t>(k)] : 0;
            if (twin == 0) continue;
            const auto other = std::find_if(tried.begin(), tried.end(), [&](const auto& e) { return e.first == twin; });
            if (other != tried.end()) p = std::max(p, other->second);
        }

        next.clear();
        index.clear();
        const auto slot = [&](const std::vector<int>& prefix, const std::vector<int>& at, float model) -> Beam& {
            const auto [it, inserted] = index.emplace(prefix, next.size());
            if (inserted) {
                next.emplace_back();
                next.back().classes = prefix;
                next.back().steps = at;
                next.back().model = model;
            }
            return next[it->second];
        };
        for (const Beam& beam : beams) {
            const float both = logAdd(beam.blank, beam.nonBlank);
            {
                Beam& same = slot(beam.classes, beam.steps, beam.model);
                same.blank = logAdd(same.blank, both + blankLog);
            }
            const int last = beam.classes.empty() ? -1 : beam.classes.back();
            // After Latin a letter's other forms are the plain letter: their paths join its own.
            const bool afterLatin = last > 0 && last < static_cast<int>(m_codes.size()) &&
                                    halfWidthLatin(m_codes[static_cast<std::size_t>(last)]);
            for (const auto& [form, p] : tried) {
                const int plain = form < static_cast<int>(m_plainForms.size()) ? m_plainForms[static_cast<std::size_t>(form)] : 0;
                const int k = afterLatin && plain != 0 ? plain : form;
                if (k == last) {
                    // A repeat without a blank between stays one character.
                    Beam& same = slot(beam.classes, beam.steps, beam.model);
                    same.nonBlank = logAdd(same.nonBlank, beam.nonBlank + p);
                    if (beam.blank == kNegInf) continue;
                }
                std::vector<int> longer = beam.classes;
                longer.push_back(k);
                std::vector<int> at = beam.steps;
                at.push_back(t);
                const float model = beam.model + modelCost(beam.classes, k);
                Beam& extended = slot(longer, at, model);
                extended.nonBlank = logAdd(extended.nonBlank, (k == last ? beam.blank : both) + p);
            }
        }
        const std::size_t keep = std::min(next.size(), static_cast<std::size_t>(m_weights.beamWidth));
        std::partial_sort(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(keep), next.end(),
                          [&](const Beam& a, const Beam& b) { return a.total(weights) > b.total(weights); });
        next.resize(keep);
        beams.swap(next);
    }
    if (beams.empty()) return greedy;
    const Beam& best = *std::max_element(beams.begin(), beams.end(), [&](const Beam& a, const Beam& b) {
        return a.total(weights) < b.total(weights);
    });
    RecText out;
    for (std::size_t i = 0; i < best.classes.size(); ++i) {
        const int k = best.classes[i];
        if (static_cast<std::size_t>(k - 1) >= characters.size()) continue;
        out.text += characters[static_cast<std::size_t>(k - 1)];
        // What the recogniser saw from this character's step up to the next one's.
        std::vector<CharChoice> choices;
        const int end = i + 1 < best.steps.size() ? best.steps[i + 1] : steps;
        for (int t = best.steps[i]; t < end; ++t) {
            for (const CharChoice& c : seen[static_cast<std::size_t>(t)]) keepChoice(choices, c);
        }
        sortChoices(choices);
        out.choices.push_back(std::move(choices));
    }
    out.confidence = greedy.confidence;
    out.score = best.total(m_weights);
    return out;
}

} // namespace Velto::OCR
