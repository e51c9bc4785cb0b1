// How well words written in kana open the entries their kanji writing opens: the shared Tatoeba
// sentences are written wholly in kana from the analyser's readings (MeCab over IPADIC; words
// in katakana stay katakana), both versions are split by each program (`velto_cli` through its
// Lua velto.words), and a content word of the original written with kanji counts as kept when
// the kana version has one word over the same morphemes opening the same entry.
//
//   bench_segmenter_kana CLI[@CORPUS] [CLI[@CORPUS] ...] [--sample N] [--show N] [--corpus PATH]
//       several programs side by side (the current and a previous build), each on its own copy
//       of the database when given one (a build that stores its entries differently); --show
//       prints the first N content words each program opens another entry for
#include <mecab.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/bench_help.h"
#include "support/mecab_fields.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> tatoebaSentences(std::size_t sample) {
    std::ifstream in(std::string(VELTO_SHARED_DATA_DIR) + "/tatoeba/eng-jpn.tsv");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t tab = 0, field = 0, at = 0;
        while (field < 3 && (tab = line.find('\t', at)) != std::string::npos) {
            at = tab + 1;
            ++field;
        }
        if (field == 3 && at < line.size()) out.push_back(line.substr(at));
    }
    if (sample && sample < out.size()) {
        std::mt19937 random(23);
        std::shuffle(out.begin(), out.end(), random);
        out.resize(sample);
    }
    return out;
}

bool hasKanji(const std::string& text) {
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(text))
        if (KanaProc::isJKanji(c)) return true;
    return false;
}

// One morpheme of the original and where it stands in both versions (code points).
struct Piece {
    std::size_t begin = 0, end = 0, kanaBegin = 0, kanaEnd = 0;
    std::string pos, surface;
};

struct Sentence {
    std::string original, kana;
    std::vector<Piece> pieces;
};

// The sentence as the analyser reads it, written in kana: a morpheme with kanji by its reading
// in hiragana, any other as it stands.
Sentence inKana(mecab_t* mecab, const std::string& text) {
    Sentence s{text, {}, {}};
    const std::u32string codePoints = UnicodeConvert::detail::utf8ToUtf32(text);
    std::size_t at = 0, kanaAt = 0;
    for (const mecab_node_t* n = mecab_sparse_tonode2(mecab, text.data(), text.size()); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0) continue;
        const std::string surface(n->surface, n->length);
        const std::vector<std::string> f = MecabFields::of(n);
        const std::string written = hasKanji(surface) && !f[7].empty() ? KanaProc::toHiragana(f[7]) : surface;
        Piece p;
        p.surface = surface;
        p.pos = f[0] + "," + f[1];
        const std::size_t byte = static_cast<std::size_t>(n->surface - text.data());
        const std::size_t before = UnicodeConvert::detail::codePointCount(std::string_view(text).substr(0, byte));
        // White space the analyser passed over is kept in the kana version too.
        if (before > at) {
            s.kana += UnicodeConvert::detail::utf32ToUtf8(codePoints.substr(at, before - at));
            kanaAt += before - at;
        }
        p.begin = before;
        p.end = before + UnicodeConvert::detail::codePointCount(surface);
        p.kanaBegin = kanaAt;
        kanaAt += UnicodeConvert::detail::codePointCount(written);
        p.kanaEnd = kanaAt;
        s.kana += written;
        at = p.end;
        s.pieces.push_back(std::move(p));
    }
    return s;
}

struct Word {
    std::size_t begin = 0, end = 0;
    std::string text, form, id;
};

// The words a program printed for one line ("text\x1fform\x1fid" joined by tabs), placed in
// the line by their texts.
std::vector<Word> placeWords(const std::string& sentence, const std::string& line) {
    std::vector<Word> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t tab = line.find('\t', at);
        if (tab == std::string::npos) tab = line.size();
        const std::string item = line.substr(at, tab - at);
        at = tab + 1;
        const std::size_t a = item.find('\x1f');
        const std::size_t b = a == std::string::npos ? a : item.find('\x1f', a + 1);
        if (b == std::string::npos) continue;
        words.push_back({0, 0, item.substr(0, a), item.substr(a + 1, b - a - 1), item.substr(b + 1)});
    }
    std::size_t byte = 0;
    for (Word& w : words) {
        const std::size_t found = sentence.find(w.text, byte);
        if (found == std::string::npos) return {};
        w.begin = UnicodeConvert::detail::codePointCount(std::string_view(sentence).substr(0, found));
        w.end = w.begin + UnicodeConvert::detail::codePointCount(w.text);
        byte = found + w.text.size();
    }
    return words;
}

// A content word: a noun (not a number or a bound noun), a verb or adjective of its own, an adverb.
bool isContent(const std::string& pos) {
    if (pos.rfind("名詞,", 0) == 0) return pos != "名詞,数" && pos != "名詞,非自立" && pos != "名詞,接尾";
    return pos == "動詞,自立" || pos == "形容詞,自立" || pos.rfind("副詞,", 0) == 0;
}

struct Tally {
    std::size_t words = 0, kept = 0;
};

void score(const Sentence& s, const std::vector<Word>& original, const std::vector<Word>& kana, Tally& t,
           std::size_t& show) {
    for (const Word& w : original) {
        if (w.id.empty() || !hasKanji(w.text)) continue;
        // The morphemes the word covers, the first a content word.
        std::size_t first = s.pieces.size(), last = 0;
        for (std::size_t k = 0; k < s.pieces.size(); ++k)
            if (s.pieces[k].begin >= w.begin && s.pieces[k].end <= w.end) {
                first = std::min(first, k);
                last = k;
            }
        if (first == s.pieces.size() || s.pieces[first].begin != w.begin || s.pieces[last].end != w.end) continue;
        if (!isContent(s.pieces[first].pos)) continue;
        ++t.words;
        const std::size_t from = s.pieces[first].kanaBegin, to = s.pieces[last].kanaEnd;
        const auto same = std::find_if(kana.begin(), kana.end(), [&](const Word& k) {
            return k.begin == from && k.end == to && k.id == w.id;
        });
        if (same != kana.end()) {
            ++t.kept;
        } else if (show) {
            --show;
            std::string split;
            for (const Word& k : kana) split += (split.empty() ? "" : "|") + k.text;
            std::printf("  %s (%s) in %s\n", w.text.c_str(), w.form.c_str(), split.c_str());
        }
    }
}

// Each line of `input` split by the program through Lua; false when the program failed.
bool splitLines(const std::string& program, const std::string& corpus, const std::string& script,
                const std::string& input, const std::string& output) {
    const std::string command = "'" + program + "' --corpus='" + corpus + "' --script '" + script + "' < '" + input +
                                "' > '" + output + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

int run(const std::vector<std::string>& programs, const std::string& corpus, std::size_t sample, std::size_t show) {
    const std::vector<std::string> texts = tatoebaSentences(sample);
    if (texts.empty()) {
        std::printf("no Tatoeba sentences under %s/tatoeba\n", VELTO_SHARED_DATA_DIR);
        return 1;
    }
    std::string program = "mecab", flag = "-d", dir = "/var/lib/mecab/dic/ipadic-utf8";
    char* argv[] = {program.data(), flag.data(), dir.data(), nullptr};
    mecab_t* mecab = mecab_new(3, argv);
    if (!mecab) {
        std::printf("MeCab with IPADIC (mecab-ipadic-utf8) is not installed\n");
        return 1;
    }
    std::vector<Sentence> sentences;
    for (const std::string& t : texts) sentences.push_back(inKana(mecab, t));
    mecab_destroy(mecab);

    char folder[] = "/tmp/velto-kana-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string originals = std::string(folder) + "/original.txt", kanas = std::string(folder) + "/kana.txt",
                      script = std::string(folder) + "/words.lua";
    {
        std::ofstream a(originals), b(kanas);
        for (const Sentence& s : sentences) {
            a << s.original << '\n';
            b << s.kana << '\n';
        }
        std::ofstream lua(script);
        lua << "for line in io.lines() do\n  local out = {}\n  for _, w in ipairs(velto.words(line)) do\n"
               "    out[#out + 1] = w.text .. '\\31' .. (w.dictionary_form or w.text) .. '\\31' .. (w.id or '')\n"
               "  end\n  print(table.concat(out, '\\t'))\nend\n";
    }
    for (const std::string& given : programs) {
        const std::size_t at = given.find('@');
        const std::string cli = given.substr(0, at), own = at == std::string::npos ? corpus : given.substr(at + 1);
        const std::string outA = std::string(folder) + "/a.txt", outB = std::string(folder) + "/b.txt";
        const auto start = Clock::now();
        if (!splitLines(cli, own, script, originals, outA) || !splitLines(cli, own, script, kanas, outB)) {
            std::printf("%s --script failed\n", cli.c_str());
            continue;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::vector<std::string> a = lines(outA), b = lines(outB);
        Tally t;
        std::size_t left = show;
        for (std::size_t i = 0; i < sentences.size() && i < a.size() && i < b.size(); ++i)
            score(sentences[i], placeWords(sentences[i].original, a[i]), placeWords(sentences[i].kana, b[i]), t, left);
        std::printf("%s over %zu Tatoeba sentences written in kana (%.1f s):\n"
                    "  content words written with kanji that open the same entry in kana: %.2f %% (%zu of %zu)\n",
                    given.c_str(), sentences.size(), seconds,
                    t.words ? 100.0 * static_cast<double>(t.kept) / static_cast<double>(t.words) : 0.0, t.kept, t.words);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}

constexpr const char* kUsage =
    "usage: bench_segmenter_kana CLI[@CORPUS] [CLI[@CORPUS] ...] [--sample N] [--show N] [--corpus PATH]\n"
    "  writes the shared Tatoeba sentences wholly in kana from MeCab's readings and prints, for each\n"
    "  velto_cli, the share of content words written with kanji whose kana writing opens the same\n"
    "  entry; CLI@CORPUS: that program's own copy of the database; --show N prints the first N\n"
    "  words that open another entry; --corpus PATH: the database of the programs given without one\n";

} // namespace

int main(int argc, char** argv) {
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    std::string corpus = Settings::getMainDatabasePath();
    std::size_t sample = 0, show = 0;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--corpus" && i + 1 < argc) corpus = argv[++i];
        else if (a == "--sample" && i + 1 < argc) sample = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--show" && i + 1 < argc) show = std::strtoul(argv[++i], nullptr, 10);
        else if (!a.empty() && a[0] != '-') programs.push_back(a);
        else return BenchHelp::refuse(argv[0], argv[i], kUsage);
    }
    if (programs.empty()) programs.push_back(Settings::getAppDir() + "/velto_cli");
    return run(programs, corpus, sample, show);
}
