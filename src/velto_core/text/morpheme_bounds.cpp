#include "velto_core/text/morpheme_bounds.h"

#include <mecab.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/text/split_work.h"
#include "velto_core/text/tokenizer.h"
#include "velto_core/text/unicode_convert.h"

namespace MorphemeBounds {
namespace {

using Model = std::shared_ptr<mecab_model_t>;

Model loadModel() {
    static Velto::Metrics::Site site{"MorphemeBounds::load"};
    Velto::Metrics::ScopedTimer timer(site);
    const std::string dir = Tokenizer::mecabDictionaryDir();
    if (dir.empty()) {
        BT_INFO("Word splitting: no MeCab dictionary installed; words are split by the word dictionary alone\n");
        return nullptr;
    }
    // An argument vector, so a folder with spaces stays one argument.
    std::string program = "mecab", flag = "-d", folder = dir;
    char* argv[] = {program.data(), flag.data(), folder.data(), nullptr};
    mecab_model_t* model = mecab_model_new(3, argv);
    if (!model) {
        BT_WARN("Word splitting: MeCab could not load {}: {}\n", dir, mecab_strerror(nullptr));
        return nullptr;
    }
    return Model(model, mecab_model_destroy);
}

const Model& model() {
    static std::once_flag once;
    static Model shared;
    std::call_once(once, [] { shared = loadModel(); });
    return shared;
}

// A tagger and lattice of this thread, made from the shared model (which they keep alive).
struct ThreadTagger {
    Model model;
    mecab_t* tagger = nullptr;
    mecab_lattice_t* lattice = nullptr;

    explicit ThreadTagger(Model m) : model(std::move(m)) {
        if (!model) return;
        tagger = mecab_model_new_tagger(model.get());
        lattice = mecab_model_new_lattice(model.get());
    }
    ~ThreadTagger() {
        if (lattice) mecab_lattice_destroy(lattice);
        if (tagger) mecab_destroy(tagger);
    }
    bool ready() const { return tagger && lattice; }
};

} // namespace

bool available() { return model() != nullptr; }

namespace {

std::vector<std::string_view> fields(std::string_view feature) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (from <= feature.size()) {
        std::size_t comma = feature.find(',', from);
        if (comma == std::string_view::npos) comma = feature.size();
        out.push_back(feature.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

std::string field(const std::vector<std::string_view>& f, std::size_t i) {
    return i < f.size() && f[i] != "*" ? std::string(f[i]) : std::string();
}

} // namespace

namespace {

// The analyser groups a run of one character class (katakana, symbols, letters, digits, kanji
// numerals, white space) into one unknown word from every place in it, reading the run to its
// end each time: its work grows with the square of the run. The run is read in pieces instead,
// cut where no longer run than this is left whole; text that is not made up this way (any
// sentence of ordinary Japanese) is read in one piece, as before.
constexpr std::size_t kMaxRunChars = 256;

// A kanji (not a numeral) ends any run the analyser groups: its class makes no groups.
bool endsGroupedRuns(char32_t c) {
    static const std::u32string_view kNumerals = U"〇一二三四五六七八九十百千万億兆";
    const bool kanji = (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
                       (c >= 0x20000 && c <= 0x3FFFF);
    return kanji && kNumerals.find(c) == std::u32string_view::npos;
}

// A place a long run is best cut before: after white space or a sentence's end.
bool softBreakAfter(char32_t c) {
    return c == U' ' || c == U'\n' || c == U'\t' || c == 0x3000 || c == U'。' || c == U'！' || c == U'？' || c == U'.' ||
           c == U'!' || c == U'?';
}

// Parses one piece, which starts at byte `pieceByte` of the text `cpAt` counts the code points of.
void parsePiece(ThreadTagger& t, std::string_view piece, const std::vector<std::size_t>& cpAt, std::size_t pieceByte,
                std::vector<Morpheme>& out) {
    SplitWork::Counts& work = SplitWork::thisThread();
    work.longestParse = std::max(work.longestParse, piece.size());
    mecab_lattice_set_sentence2(t.lattice, piece.data(), piece.size());
    if (!mecab_parse_lattice(t.tagger, t.lattice)) {
        BT_DEBUG("Word splitting: MeCab failed on a text: {}\n", mecab_lattice_strerror(t.lattice));
        return;
    }
    for (const mecab_node_t* node = mecab_lattice_get_bos_node(t.lattice); node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
        const auto begin = static_cast<std::size_t>(node->surface - piece.data());
        const std::size_t end = begin + node->length;
        if (begin > piece.size() || end > piece.size() || begin == end) continue;
        // IPADIC: pos, three subdivisions, conjugation type and form, base form, reading, sound.
        const auto f = fields(node->feature ? std::string_view(node->feature) : std::string_view());
        Morpheme m;
        m.begin = cpAt[pieceByte + begin];
        m.end = cpAt[pieceByte + end];
        m.pos = field(f, 0);
        m.subPos = field(f, 1);
        m.detail = field(f, 2);
        m.conjForm = field(f, 5);
        m.baseForm = field(f, 6);
        if (m.baseForm.empty()) m.baseForm = std::string(piece.substr(begin, end - begin));
        m.reading = field(f, 7);
        out.push_back(std::move(m));
    }
}

} // namespace

std::vector<std::size_t> pieceEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    std::size_t runChars = 0;                // of the run the current piece ends with
    std::size_t softCut = 0, softChars = 0;  // after its last soft break, and the run's length there
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        bool bad = false;
        const char32_t c = UnicodeConvert::detail::utf8ToUtf32(text.substr(at, next - at), false, &bad).front();
        if (endsGroupedRuns(c)) {
            runChars = softChars = 0;
        } else if (++runChars > kMaxRunChars) {
            // At the run's last soft break when that leaves the piece at least half the
            // longest run, else right before this character.
            if (softChars >= kMaxRunChars / 2) {
                ends.push_back(softCut);
                runChars -= softChars;
            } else {
                ends.push_back(at);
                runChars = 1;
            }
            softChars = 0;
        }
        if (runChars > 0 && softBreakAfter(c)) {
            softCut = next;
            softChars = runChars;
        }
        at = next;
    }
    ends.push_back(text.size());
    return ends;
}

std::vector<Morpheme> morphemes(std::string_view text) {
    static Velto::Metrics::Site site{"MorphemeBounds::morphemes"};
    Velto::Metrics::ScopedTimer timer(site);
    thread_local ThreadTagger t(model());
    std::vector<Morpheme> out;
    if (!t.ready() || text.empty()) return out;
    // Code-point index of every byte that starts a character.
    std::vector<std::size_t> cpAt(text.size() + 1, 0);
    std::size_t cps = 0;
    for (std::size_t b = 0; b < text.size(); ++b) {
        if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) ++cps;
        cpAt[b + 1] = cps;
    }
    std::size_t from = 0;
    for (const std::size_t end : pieceEnds(text)) {
        parsePiece(t, text.substr(from, end - from), cpAt, from, out);
        from = end;
    }
    return out;
}

std::vector<bool> boundariesOf(const std::vector<Morpheme>& found, std::size_t codePoints) {
    std::vector<bool> cuts(codePoints + 1, false);
    cuts[0] = cuts[codePoints] = true;
    for (const Morpheme& m : found) {
        if (m.end > codePoints) continue;
        cuts[m.begin] = true;
        cuts[m.end] = true;
    }
    return cuts;
}

std::vector<bool> boundaries(std::string_view text) {
    static Velto::Metrics::Site site{"MorphemeBounds::boundaries"};
    Velto::Metrics::ScopedTimer timer(site);
    if (!available()) return {};
    if (text.empty()) return {true};
    const std::vector<Morpheme> found = morphemes(text);
    if (found.empty()) return {};
    return boundariesOf(found, UnicodeConvert::detail::codePointCount(text));
}

int wordCost(std::string_view word) {
    thread_local ThreadTagger t(model());
    if (!t.ready() || word.empty()) return -1;
    mecab_lattice_set_sentence2(t.lattice, word.data(), word.size());
    if (!mecab_parse_lattice(t.tagger, t.lattice)) return -1;
    const mecab_node_t* node = mecab_lattice_get_bos_node(t.lattice);
    node = node ? node->next : nullptr;
    if (!node || node->stat != MECAB_NOR_NODE || node->length != word.size() || !node->next ||
        node->next->stat != MECAB_EOS_NODE)
        return -1;
    return node->wcost;
}

} // namespace MorphemeBounds
