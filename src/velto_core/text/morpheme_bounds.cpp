#include "velto_core/text/morpheme_bounds.h"

#include <mecab.h>

#include <memory>
#include <mutex>
#include <string>

#include "brisktrace/brisktrace.h"
#include "velto_core/metrics/metrics.h"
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
    mecab_lattice_set_sentence2(t.lattice, text.data(), text.size());
    if (!mecab_parse_lattice(t.tagger, t.lattice)) {
        BT_DEBUG("Word splitting: MeCab failed on a text: {}\n", mecab_lattice_strerror(t.lattice));
        return out;
    }
    for (const mecab_node_t* node = mecab_lattice_get_bos_node(t.lattice); node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
        const auto begin = static_cast<std::size_t>(node->surface - text.data());
        const std::size_t end = begin + node->length;
        if (begin > text.size() || end > text.size() || begin == end) continue;
        // IPADIC: pos, three subdivisions, conjugation type and form, base form, reading, sound.
        const auto f = fields(node->feature ? std::string_view(node->feature) : std::string_view());
        Morpheme m;
        m.begin = cpAt[begin];
        m.end = cpAt[end];
        m.pos = field(f, 0);
        m.subPos = field(f, 1);
        m.detail = field(f, 2);
        m.conjForm = field(f, 5);
        m.baseForm = field(f, 6);
        if (m.baseForm.empty()) m.baseForm = std::string(text.substr(begin, end - begin));
        m.reading = field(f, 7);
        out.push_back(std::move(m));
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

} // namespace MorphemeBounds
