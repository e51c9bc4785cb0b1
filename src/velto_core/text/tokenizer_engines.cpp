/*
 * Turns text into tokens with byte or code-point bookkeeping kept in step, using one of two
 * engines behind the same interface. The factory at the end tries MeCab over an installed
 * dictionary and falls back to greedy longest matching when there is none or it fails to load. The
 * matching engine first cuts the text into pieces, may compare a cut from each end and recut
 * unknown runs, and then makes tokens of the pieces. The MeCab engine parses the text piece by
 * piece and maps byte offsets back to code points. Both hold the word dictionary by reference, so
 * it must outlive the tokenizer.
 */
#include <mecab.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "brisktrace/brisktrace.h"
#include "velto_core/grammar/lemmatizer.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/split_work.h"
#include "velto_core/text/tokenizer.h"
#include "velto_core/text/unicode_convert.h"

namespace Tokenizer {
namespace {

using UnicodeConvert::detail::utf32ToUtf8;
using UnicodeConvert::detail::utf8ToUtf32;

// Two neighbours may share an unknown run when their classes are equal. Class 0 is white space,
// which tokenize drops. The last return gives each remaining character a number of its own, so two
// different marks part while a repeated one keeps the same class.
int scriptClass(char32_t c) {
    if (KanaProc::isJKanji(c)) return 1;
    if (KanaProc::isJHiragana(c)) return 2;
    if (KanaProc::isJKatakana(c)) return 3;
    if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return 4;
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0x3000) return 0;
    return 5 + static_cast<int>(c);   // every other character stands alone
}

// A half-open range of code points. The cuts produce pieces that are never empty and follow each
// other without gaps, white space included, so t[p.begin] can be read without a check.
struct Piece {
    std::size_t begin, end;
    bool known;
};

class MaxMatchTokenizer : public ITokenizer {
public:
    MaxMatchTokenizer(const JMDictTokenizerDict& dict, Options options, const Grammar::IUniDicSource* source)
        : m_dict(dict), m_options(options), m_source(source) {}

    const char* name() const override { return "maxmatch"; }

    std::vector<Token> tokenize(std::string_view text) override {
        const std::u32string t = utf8ToUtf32(text);
        std::vector<Piece> pieces = forward(t);
        // better is strict, so on a full tie the forward cut stays.
        if (m_options.bidirectional) {
            std::vector<Piece> back = backward(t);
            if (better(back, pieces, t)) pieces = std::move(back);
        }
        if (m_options.morphRecheck && m_source) pieces = recheck(t, pieces);
        std::vector<Token> tokens;
        for (const Piece& p : pieces) {
            if (scriptClass(t[p.begin]) == 0) continue;   // white space is no token
            Token token;
            const std::u32string_view w(t.data() + p.begin, p.end - p.begin);
            token.text = utf32ToUtf8(w);
            token.begin = p.begin;
            token.end = p.end;
            token.known = p.known;
            if (p.known) {
                // The lookup may give 0 even for a known word; such a token stays known but
                // carries no id.
                token.id = m_dict.entryOf(w);
                token.hasId = token.id != 0;
                token.dictionaryForm = token.text;
            }
            tokens.push_back(std::move(token));
        }
        return tokens;
    }

private:
    // Called where no word starts at i, so the run takes at least that character and the caller's
    // loop moves on. It then grows while the script stays the same and stops before the first
    // place a word could start: in ァィネコ, with ネコ the only word, the run is [0, 2) and ネコ is
    // matched next.
    std::size_t unknownEnd(const std::u32string& t, std::size_t i) const {
        std::size_t end = i + 1;
        if (!m_options.groupUnknown) return end;
        const int cls = scriptClass(t[i]);
        while (end < t.size() && scriptClass(t[end]) == cls && !startsWord(t, end)) ++end;
        return end;
    }

    // The shortest length comes first because one match of any length settles the question; the
    // cap at the text's end keeps the view inside t.
    bool startsWord(const std::u32string& t, std::size_t i) const {
        const std::size_t maxLen = std::min<std::size_t>(m_options.maxWordLength, t.size() - i);
        for (std::size_t len = 1; len <= maxLen; ++len)
            if (m_dict.contains(std::u32string_view(t.data() + i, len))) return true;
        return false;
    }

    // Greedy: the longest word at i wins, and len reaches 0 only when no length matched. Both
    // branches advance i by at least one, which ends the loop.
    std::vector<Piece> forward(const std::u32string& t) const {
        std::vector<Piece> out;
        std::size_t i = 0;
        while (i < t.size()) {
            std::size_t len = std::min<std::size_t>(m_options.maxWordLength, t.size() - i);
            for (; len > 0; --len)
                if (m_dict.contains(std::u32string_view(t.data() + i, len))) break;
            if (len > 0) {
                out.push_back({i, i + len, true});
                i += len;
            } else {
                const std::size_t end = unknownEnd(t, i);
                out.push_back({i, end, false});
                i = end;
            }
        }
        return out;
    }

    // The mirror of forward: j is the exclusive end of what is still uncut, and the longest word
    // ending there is taken.
    std::vector<Piece> backward(const std::u32string& t) const {
        std::vector<Piece> out;
        std::size_t j = t.size();
        while (j > 0) {
            std::size_t len = std::min<std::size_t>(m_options.maxWordLength, j);
            for (; len > 0; --len)
                if (m_dict.contains(std::u32string_view(t.data() + j - len, len))) break;
            if (len > 0) {
                out.push_back({j - len, j, true});
                j -= len;
            } else {
                std::size_t begin = j - 1;
                const int cls = scriptClass(t[begin]);
                while (m_options.groupUnknown && begin > 0 && scriptClass(t[begin - 1]) == cls &&
                       !m_dict.contains(std::u32string_view(t.data() + begin - 1, 1)))
                    --begin;
                out.push_back({begin, j, false});
                j = begin;
            }
        }
        // Pieces were collected from the end of the text; the callers expect text order.
        std::reverse(out.begin(), out.end());
        return out;
    }

    // Fewer unknown characters, then fewer words, then (when weighted) commoner words.
    bool better(const std::vector<Piece>& a, const std::vector<Piece>& b, const std::u32string& t) const {
        auto unknown = [](const std::vector<Piece>& v) {
            std::size_t n = 0;
            // Counts characters rather than pieces, so one long unknown run weighs more than
            // several short ones.
            for (const Piece& p : v) n += p.known ? 0 : p.end - p.begin;
            return n;
        };
        if (unknown(a) != unknown(b)) return unknown(a) < unknown(b);
        if (a.size() != b.size()) return a.size() < b.size();
        if (!m_options.frequencyWeighted) return false;
        // Summing logarithms favours evenly common words over one very common word beside a rare
        // one: frequencies 9 and 9 give ln 10 + ln 10 = 4.6, while 19 and 0 give only ln 20 = 3.0.
        auto weight = [&](const std::vector<Piece>& v) {
            double w = 0;
            for (const Piece& p : v)
                if (p.known) w += std::log1p(m_dict.frequency(std::u32string_view(t.data() + p.begin, p.end - p.begin)));
            return w;
        };
        return weight(a) > weight(b);
    }

    // Unknown runs split again by the morpheme dictionary's longest prefixes.
    std::vector<Piece> recheck(const std::u32string& t, const std::vector<Piece>& pieces) const {
        std::vector<Piece> out;
        for (const Piece& p : pieces) {
            if (p.known) {
                out.push_back(p);
                continue;
            }
            // The piece in UTF-8 once: copying what is left of it for each prefix would cost the
            // square of a long unknown run.
            const std::string piece = utf32ToUtf8(std::u32string_view(t.data() + p.begin, p.end - p.begin));
            // i counts code points of t and byte counts bytes of piece; both must move past the
            // same prefix. A prefix of two kanji moves i by 2 and byte by 6.
            std::size_t i = p.begin, byte = 0;
            while (i < p.end) {
                const std::string prefix = m_source->longestPrefix(std::string_view(piece).substr(byte));
                const std::size_t len = utf8ToUtf32(prefix).size();
                // No prefix fits here, so the rest of the run stays one unknown piece; without the
                // break the loop would never advance.
                if (len == 0) {
                    out.push_back({i, p.end, false});
                    break;
                }
                // A morpheme the source knows need not be in the word dictionary, so known is
                // asked afresh for each part.
                out.push_back({i, i + len, m_dict.contains(std::u32string_view(t.data() + i, len))});
                i += len;
                byte += prefix.size();
            }
        }
        return out;
    }

    const JMDictTokenizerDict& m_dict;
    Options m_options;
    const Grammar::IUniDicSource* m_source;
};

// Owns the mecab_t it is given and destroys it with itself.
class MeCabTokenizer : public ITokenizer {
public:
    MeCabTokenizer(mecab_t* mecab, const JMDictTokenizerDict& dict) : m_mecab(mecab), m_dict(dict) {}
    ~MeCabTokenizer() override { mecab_destroy(m_mecab); }

    const char* name() const override { return "mecab"; }

    std::vector<Token> tokenize(std::string_view text) override {
        std::vector<Token> tokens;
        // Code-point index of every byte that starts a character.
        std::vector<std::size_t> cpAt(text.size() + 1, 0);
        // cpAt[b] is the number of characters before byte b when b is a character boundary; the
        // extra last slot serves as an exclusive end. For "aあb" it holds 0, 1, 2, 2, 2, 3, so b at
        // byte 4 is code point 2. Inside a character the value already counts that character, so
        // only boundaries may be looked up.
        for (std::size_t b = 0, cps = 0; b < text.size(); ++b) {
            if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) ++cps;
            cpAt[b + 1] = cps;
        }
        // In the analyser's pieces: MeCab reads a run it groups (digits, kanji numerals) to its
        // end from every place in it, which costs the square of a long run.
        std::size_t from = 0;
        // The ends are byte offsets in rising order; text after the last one would get no tokens.
        for (const std::size_t end : MorphemeBounds::pieceEnds(text)) {
            tokenizePiece(text.substr(from, end - from), cpAt, from, tokens);
            from = end;
        }
        return tokens;
    }

private:
    // The tokens of one piece, which starts at byte `pieceByte` of the text `cpAt` counts.
    void tokenizePiece(std::string_view piece, const std::vector<std::size_t>& cpAt, std::size_t pieceByte,
                       std::vector<Token>& tokens) {
        // The nodes' surface pointers point into this buffer, so it must stay alive and unchanged
        // until the loop ends.
        const std::string input(piece);
        SplitWork::Counts& work = SplitWork::thisThread();
        work.longestParse = std::max(work.longestParse, input.size());
        const mecab_node_t* node = mecab_sparse_tonode2(m_mecab, input.c_str(), input.size());
        // A failed parse returns null, and the piece then yields no tokens.
        for (; node; node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
            const std::size_t byteBegin = static_cast<std::size_t>(node->surface - input.c_str());
            Token token;
            // A surface is not null-terminated; its length comes from the node.
            token.text = input.substr(byteBegin, node->length);
            token.begin = cpAt[pieceByte + byteBegin];
            token.end = cpAt[pieceByte + byteBegin + node->length];
            // IPADIC features: part of speech, three subclasses, conjugation type and form, base form, ...
            std::string base;
            if (node->feature) {
                std::string_view f(node->feature);
                // Drops six fields so that f starts at the seventh, the base form: for
                // 動詞,自立,*,*,一段,連用形,食べる it is 食べる. A feature with fewer fields leaves f empty, and
                // so the base.
                for (int field = 0; field < 6 && !f.empty(); ++field) {
                    const auto comma = f.find(',');
                    f = comma == std::string_view::npos ? std::string_view() : f.substr(comma + 1);
                }
                base = std::string(f.substr(0, f.find(',')));
                if (base == "*") base.clear();
            }
            const std::u32string surface = utf8ToUtf32(token.text);
            // The text as written is tried before the base form, so an inflected form that is
            // itself an entry keeps that entry.
            std::uint32_t id = m_dict.entryOf(surface);
            token.dictionaryForm = token.text;
            if (!id && !base.empty()) {
                id = m_dict.entryOf(utf8ToUtf32(base));
                if (id) token.dictionaryForm = base;
            }
            token.known = id != 0;
            token.hasId = id != 0;
            token.id = id;
            if (!token.known) token.dictionaryForm.clear();
            tokens.push_back(std::move(token));
        }
    }

    mecab_t* m_mecab;
    const JMDictTokenizerDict& m_dict;
};

// The error_code overloads make an unreadable folder count as no dictionary instead of throwing.
bool isMecabDictionary(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::exists(dir / "sys.dic", ec) && std::filesystem::exists(dir / "dicrc", ec);
}

} // namespace

// Looks at the disk on each call, so a dictionary installed while the program runs is found by the
// next makeTokenizer.
std::string mecabDictionaryDir() {
    const std::filesystem::path candidates[] = {
        std::filesystem::path(Settings::getDataDir()) / "mecab" / "ipadic",
        "/var/lib/mecab/dic/ipadic-utf8",
    };
    for (const auto& dir : candidates)
        if (isMecabDictionary(dir)) return dir.string();
    return {};
}

std::unique_ptr<ITokenizer> makeMaxMatchTokenizer(const JMDictTokenizerDict& dict, Options options,
                                                  const Grammar::IUniDicSource* source) {
    return std::make_unique<MaxMatchTokenizer>(dict, options, source);
}

// options and source reach only the maximum-matching engine; MeCab works without them.
std::unique_ptr<ITokenizer> makeTokenizer(const JMDictTokenizerDict& dict, Options options,
                                          const Grammar::IUniDicSource* source) {
    const std::string dir = mecabDictionaryDir();
    if (!dir.empty()) {
        // An argument vector, so a folder with spaces stays one argument.
        std::string program = "mecab", flag = "-d", folder = dir;
        // mecab_new takes mutable char pointers, hence the local strings, which have to outlive
        // the call.
        char* argv[] = {program.data(), flag.data(), folder.data(), nullptr};
        if (mecab_t* mecab = mecab_new(3, argv)) return std::make_unique<MeCabTokenizer>(mecab, dict);
        // With no tagger to ask, a null argument makes MeCab report why creation failed.
        BT_WARN("Tokenizer: MeCab could not load {}: {}\n", dir, mecab_strerror(nullptr));
    }
    return makeMaxMatchTokenizer(dict, options, source);
}

} // namespace Tokenizer
