// Prints what splitting text into words costs and how well it cuts, on a built main database.
//
//   bench_segmenter_words [--corpus PATH]
//       warm median and 99th percentile of Segmenter::words on a 40-character line, and the
//       first call (which maps or builds the word index)
//   bench_segmenter_words --tatoeba [--sample N] [--show N] [--corpus PATH]
//       splits the shared Tatoeba sentences (all, or N drawn with a fixed seed) and prints the
//       share of sentences with a word boundary inside a MeCab (IPADIC) morpheme; compound
//       particles (について, として) do not count; --show prints the first N splits
//   bench_segmenter_words --choice CLI [CLI ...] [--sample N] [--show N] [--corpus PATH]
//       the words each `velto_cli` gives the shared Tatoeba sentences (through its Lua
//       velto.words), checked against MeCab (IPADIC): the share of verbs and adjectives whose
//       dictionary form is the analyser's base form, the share of morphemes that do not
//       inflect kept as they stand, and the share of uninflected words read as the analyser
//       reads them, and the share of numbers with their counters (一人, 三階: MeCab's numbers and
//       counter) the dictionary lists whole that are one word read as the dictionary reads them
//       (a reading of a common entry of the compound, any of its readings when none is common);
//       several programs side by side (the current and a previous build); --show prints the
//       first N verbs and adjectives given another dictionary form
//   bench_segmenter_words --fresh [--sample N] [--corpus PATH]
//       after the first call, N (30) Tatoeba sentences split for the first time, as a capture
//       of new text is, then again: what text not split before costs beyond the warm figure
//   bench_segmenter_words --scaling [--corpus PATH]
//       how the time of one Segmenter::words call grows with the text: the shared Tatoeba
//       sentences run together, a run of katakana and a run of symbols, each at 30,000 and
//       120,000 characters, with the microseconds per character (equal when it grows linearly)
//   bench_segmenter_words --cold CLI [CLI ...] [--runs N] [--corpus PATH]
//       the whole `velto_cli --tokenize` process from start to exit, each program run in
//       turn so that they share the machine's moods; medians per program (CLI@PATH: that
//       program's own copy of the database)
#include <mecab.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/paths.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kLine = "昨日、友達と一緒に駅前の新しいラーメン屋で美味しいラーメンを食べさせられなかった";

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

int warm(const std::string& corpus) {
    Search::DictSearch search(corpus);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", corpus.c_str());
        return 1;
    }
    auto start = Clock::now();
    std::size_t words = Segmenter::words(kLine, search).size();
    const double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // What the first call spent its time on.
    std::string parts;
    for (const auto& site : Velto::Metrics::snapshot())
        if (site.name.find("WordIndex") != std::string::npos || site.name.find("MorphemeBounds::load") != std::string::npos ||
            site.name == "Grammar::deinflect")
            parts += (parts.empty() ? "" : ", ") + site.name + " " + std::to_string(site.totalNs / 1000) + " us";
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        start = Clock::now();
        words += Segmenter::words(kLine, search).size();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("Segmenter::words, %zu-character line: %.0f us median, %.0f us 99th percentile warm (goal under 1000); "
                "first call %.1f ms\n",
                UnicodeConvert::detail::codePointCount(kLine), percentile(times, 0.5), percentile(times, 0.99), firstMs);
    if (!parts.empty()) std::printf("first call: %s\n", parts.c_str());
    std::printf("(checksum %zu)\n", words);
    return 0;
}

struct Morpheme {
    std::size_t begin, end;   // code points
    bool compoundParticle;
};

// MeCab's morphemes of a sentence over IPADIC, in code points.
std::vector<Morpheme> morphemes(mecab_t* mecab, const std::string& text) {
    std::vector<std::size_t> cpAt(text.size() + 1, 0);
    std::size_t cps = 0;
    for (std::size_t b = 0; b < text.size(); ++b) {
        if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) ++cps;
        cpAt[b + 1] = cps;
    }
    std::vector<Morpheme> out;
    for (const mecab_node_t* n = mecab_sparse_tonode2(mecab, text.data(), text.size()); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0) continue;
        const auto begin = static_cast<std::size_t>(n->surface - text.data());
        const std::string feature = n->feature ? n->feature : "";
        out.push_back({cpAt[begin], cpAt[begin + n->length], feature.rfind("助詞,格助詞,連語", 0) == 0});
    }
    return out;
}

std::vector<std::string> tatoebaSentences() {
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
    return out;
}

// All the shared Tatoeba sentences, or `sample` of them drawn with a fixed seed; empty (with a
// message) when there are none.
std::vector<std::string> sampledSentences(std::size_t sample) {
    std::vector<std::string> sentences = tatoebaSentences();
    if (sentences.empty()) std::printf("no Tatoeba sentences under %s/tatoeba\n", VELTO_SHARED_DATA_DIR);
    if (sample && sample < sentences.size()) {
        std::mt19937 random(23);
        std::shuffle(sentences.begin(), sentences.end(), random);
        sentences.resize(sample);
    }
    return sentences;
}

// MeCab over IPADIC, the reference both figures are checked against; null (with a message)
// when it is not installed.
mecab_t* ipadicTagger() {
    std::string program = "mecab", flag = "-d", dir = "/var/lib/mecab/dic/ipadic-utf8";
    char* argv[] = {program.data(), flag.data(), dir.data(), nullptr};
    mecab_t* mecab = mecab_new(3, argv);
    if (!mecab) std::printf("MeCab with IPADIC (mecab-ipadic-utf8) is not installed\n");
    return mecab;
}

// Sentences split for the first time after the first call, as a capture of new text is, then
// the same sentences again: what a page not seen before costs beyond the warm figure.
int fresh(const std::string& corpus, std::size_t sample) {
    Search::DictSearch search(corpus);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> sentences = sampledSentences(sample ? sample : 30);
    if (sentences.empty()) return 1;
    std::size_t words = Segmenter::words(kLine, search).size();
    std::vector<double> first, again;
    for (auto* times : {&first, &again})
        for (const std::string& s : sentences) {
            const auto start = Clock::now();
            words += Segmenter::words(s, search).size();
            times->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    std::printf("%zu sentences split for the first time: %.0f us median, %.0f us 90th percentile; "
                "again: %.0f us median\n(checksum %zu)\n",
                sentences.size(), percentile(first, 0.5), percentile(first, 0.9), percentile(again, 0.5), words);
    return 0;
}

int tatoeba(const std::string& corpus, std::size_t sample, std::size_t show) {
    Search::DictSearch search(corpus);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", corpus.c_str());
        return 1;
    }
    const std::vector<std::string> sentences = sampledSentences(sample);
    if (sentences.empty()) return 1;
    mecab_t* mecab = ipadicTagger();
    if (!mecab) return 1;
    std::size_t cutSentences = 0, cuts = 0, shown = 0;
    std::vector<double> times;
    for (const std::string& sentence : sentences) {
        const std::vector<Morpheme> ms = morphemes(mecab, sentence);
        const auto start = Clock::now();
        const auto words = Segmenter::words(sentence, search);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (show) {
            --show;
            std::string split;
            for (const auto& w : words) split += (split.empty() ? "" : "|") + w.text;
            std::printf("  %s\n", split.c_str());
        }
        std::vector<std::size_t> bounds;
        for (const auto& w : words) bounds.insert(bounds.end(), {w.begin, w.end});
        std::size_t here = 0;
        for (std::size_t b : bounds)
            for (const Morpheme& m : ms)
                if (!m.compoundParticle && b > m.begin && b < m.end) ++here;
        cuts += here;
        if (here == 0) continue;
        ++cutSentences;
        if (shown++ < 15) {
            std::string split;
            for (const auto& w : words) split += (split.empty() ? "" : "|") + w.text;
            std::printf("  cut: %s\n", split.c_str());
        }
    }
    mecab_destroy(mecab);
    std::printf("Tatoeba: %zu of %zu sentences (%.2f %%) have a word boundary inside a MeCab morpheme (goal at most "
                "2 %%); %zu such boundaries; %.0f us median per sentence\n",
                cutSentences, sentences.size(), 100.0 * static_cast<double>(cutSentences) / static_cast<double>(sentences.size()),
                cuts, percentile(times, 0.5));
    return 0;
}

// What the analyser says of one morpheme, for the choice figures.
struct Analysed {
    std::size_t begin, end;   // code points
    std::string pos, subPos, detail, base, reading;
};

std::vector<Analysed> analyse(mecab_t* mecab, const std::string& text) {
    std::vector<std::size_t> cpAt(text.size() + 1, 0);
    std::size_t cps = 0;
    for (std::size_t b = 0; b < text.size(); ++b) {
        if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) ++cps;
        cpAt[b + 1] = cps;
    }
    std::vector<Analysed> out;
    for (const mecab_node_t* n = mecab_sparse_tonode2(mecab, text.data(), text.size()); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0) continue;
        const auto begin = static_cast<std::size_t>(n->surface - text.data());
        const std::vector<std::string> f = MecabFields::of(n);
        out.push_back({cpAt[begin], cpAt[begin + n->length], f[0], f[1], f[2],
                       f[6].empty() ? text.substr(begin, n->length) : f[6], KanaProc::toHiragana(f[7])});
    }
    return out;
}

struct ChoiceWord {
    std::string text, form, reading;
    std::size_t begin = 0, end = 0;
};

// The words a program printed for one sentence ("text\x1fform\x1freading" joined by tabs),
// placed in the sentence by their texts.
std::vector<ChoiceWord> placeWords(const std::string& sentence, const std::string& line) {
    std::vector<ChoiceWord> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t tab = line.find('\t', at);
        if (tab == std::string::npos) tab = line.size();
        const std::string item = line.substr(at, tab - at);
        at = tab + 1;
        ChoiceWord w;
        const std::size_t a = item.find('\x1f'), b = item.find('\x1f', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        w.text = item.substr(0, a);
        w.form = item.substr(a + 1, b - a - 1);
        w.reading = item.substr(b + 1);
        words.push_back(std::move(w));
    }
    std::size_t byte = 0;
    for (ChoiceWord& w : words) {
        const std::size_t found = sentence.find(w.text, byte);
        if (found == std::string::npos) return {};
        w.begin = UnicodeConvert::detail::codePointCount(std::string_view(sentence).substr(0, found));
        w.end = w.begin + UnicodeConvert::detail::codePointCount(w.text);
        byte = found + w.text.size();
    }
    return words;
}

struct Shares {
    std::size_t inflecting = 0, inflectingRight = 0, still = 0, stillRight = 0, read = 0, readRight = 0;
    std::size_t counted = 0, countedRight = 0;
};

// A number and its counter as the analyser splits them (一|人, ２|０|日), in code points.
struct Counted {
    std::size_t begin, end;
};

std::vector<Counted> countedSpans(const std::vector<Analysed>& ms) {
    std::vector<Counted> out;
    for (std::size_t k = 0; k < ms.size(); ++k) {
        std::size_t j = k;
        while (j < ms.size() && ms[j].pos == "名詞" && ms[j].subPos == "数") ++j;
        if (j > k && j < ms.size() && ms[j].subPos == "接尾" && ms[j].detail == "助数詞" && ms[j].begin == ms[j - 1].end)
            out.push_back({ms[k].begin, ms[j].end});
        if (j > k) k = j - 1;
    }
    return out;
}

// The readings the dictionary gives a compound it lists: those of its common entries, or all
// when none is common; empty when it does not list it.
std::vector<std::string> listedReadings(const Search::DictSearch& search, const std::string& compound) {
    std::vector<std::string> common, all;
    for (std::uint32_t id : search.JMDICT->id_by_kanji(compound))
        for (const std::string& r : search.JMDICT->reading_by_id(id)) {
            all.push_back(KanaProc::toHiragana(r));
            if (search.JMDICT->common_by_id(id)) common.push_back(KanaProc::toHiragana(r));
        }
    return common.empty() ? all : common;
}

void scoreCounted(const Search::DictSearch& search, const std::string& sentence, const std::vector<Analysed>& ms,
                  const std::vector<ChoiceWord>& words, Shares& s) {
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(sentence);
    for (const Counted& c : countedSpans(ms)) {
        const std::string compound = UnicodeConvert::detail::utf32ToUtf8(text.substr(c.begin, c.end - c.begin));
        const std::vector<std::string> listed = listedReadings(search, compound);
        if (listed.empty()) continue;
        ++s.counted;
        for (const ChoiceWord& w : words)
            if (w.begin == c.begin && w.end == c.end &&
                std::find(listed.begin(), listed.end(), KanaProc::toHiragana(w.reading)) != listed.end())
                ++s.countedRight;
    }
}

void score(const std::vector<Analysed>& ms, const std::vector<ChoiceWord>& words, Shares& s, std::size_t& show) {
    for (const ChoiceWord& w : words) {
        std::vector<const Analysed*> inside;
        for (const Analysed& m : ms)
            if (m.begin >= w.begin && m.end <= w.end) inside.push_back(&m);
        if (inside.empty() || inside.front()->begin != w.begin) continue;
        const Analysed& head = *inside.front();
        if (head.pos == "動詞" || head.pos == "形容詞") {
            ++s.inflecting;
            if (w.form == head.base) ++s.inflectingRight;
            else if (show && show--) std::printf("  %s: %s as %s, the analyser's %s\n", head.pos.c_str(), w.text.c_str(), w.form.c_str(), head.base.c_str());
            continue;
        }
        if (head.pos == "助動詞" || head.pos == "記号" || head.pos.empty()) continue;
        // 勉強する: the noun heads a suru verb of its own.
        if (head.subPos == "サ変接続" && inside.size() > 1) continue;
        ++s.still;
        if (w.form == w.text) ++s.stillRight;
        if (w.reading.empty() || inside.back()->end != w.end) continue;
        std::string heard;
        for (const Analysed* m : inside) heard += m->reading;
        if (heard.empty()) continue;
        ++s.read;
        if (KanaProc::toHiragana(w.reading) == heard) ++s.readRight;
    }
}

int choice(const std::vector<std::string>& programs, const std::string& corpus, std::size_t sample, std::size_t show) {
    const std::vector<std::string> sentences = sampledSentences(sample);
    if (sentences.empty()) return 1;
    mecab_t* mecab = ipadicTagger();
    if (!mecab) return 1;
    Search::DictSearch search(corpus);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", corpus.c_str());
        return 1;
    }
    char folder[] = "/tmp/velto-choice-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string input = std::string(folder) + "/sentences.txt", script = std::string(folder) + "/words.lua";
    {
        std::ofstream in(input);
        for (const std::string& sentence : sentences) in << sentence << '\n';
        std::ofstream lua(script);
        lua << "for line in io.lines() do\n  local out = {}\n  for _, w in ipairs(velto.words(line)) do\n"
               "    out[#out + 1] = w.text .. '\\31' .. (w.dictionary_form or w.text) .. '\\31' .. (w.reading or '')\n"
               "  end\n  print(table.concat(out, '\\t'))\nend\n";
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const std::string output = std::string(folder) + "/words-" + std::to_string(p) + ".txt";
        const std::string command = "'" + programs[p] + "' --corpus='" + corpus + "' --script '" + script + "' < '" +
                                    input + "' > '" + output + "' 2>/dev/null";
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::printf("%s --script failed\n", programs[p].c_str());
            continue;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::ifstream out(output);
        Shares s;
        std::string line;
        for (const std::string& sentence : sentences) {
            if (!std::getline(out, line)) break;
            const std::vector<Analysed> ms = analyse(mecab, sentence);
            const std::vector<ChoiceWord> words = placeWords(sentence, line);
            score(ms, words, s, show);
            scoreCounted(search, sentence, ms, words, s);
        }
        auto share = [](std::size_t right, std::size_t all) { return all ? 100.0 * static_cast<double>(right) / static_cast<double>(all) : 0.0; };
        std::printf("%s over %zu Tatoeba sentences (%.1f s):\n"
                    "  verbs and adjectives with the analyser's base form: %.2f %% (%zu of %zu; goal 98 %%)\n"
                    "  non-inflecting morphemes kept as they stand:        %.2f %% (%zu of %zu; goal 99.7 %%)\n"
                    "  uninflected words read as the analyser reads them:   %.2f %% (%zu of %zu)\n"
                    "  numbers+counters read as the dictionary reads them:  %.2f %% (%zu of %zu)\n",
                    programs[p].c_str(), sentences.size(), seconds, share(s.inflectingRight, s.inflecting),
                    s.inflectingRight, s.inflecting, share(s.stillRight, s.still), s.stillRight, s.still,
                    share(s.readRight, s.read), s.readRight, s.read, share(s.countedRight, s.counted),
                    s.countedRight, s.counted);
    }
    mecab_destroy(mecab);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}

struct Run {
    double wallMs = -1;   // negative when the program failed
    double cpuMs = 0;     // user and system time of the process
};

// One run of a program to its exit.
Run runOnce(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
        if (std::FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    r.wallMs = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
    return r;
}

int cold(const std::vector<std::string>& programs, const std::string& corpus, int runs) {
    std::vector<std::vector<double>> wall(programs.size()), cpu(programs.size()), floorWall(programs.size());
    // PROGRAM@CORPUS gives a program its own copy of the database (builds that store their word
    // index in different shapes would otherwise replace each other's on every run).
    auto argsOf = [&](const std::string& program) {
        const std::size_t at = program.find('@');
        const std::string own = at == std::string::npos ? corpus : program.substr(at + 1);
        return std::vector<std::string>{program.substr(0, at), "--corpus=" + own, "--tokenize=日本の首都は東京です"};
    };
    // One untimed run each: a program that stores its word index on first use does it here.
    for (const auto& p : programs)
        if (runOnce(argsOf(p)).wallMs < 0) {
            std::printf("%s --tokenize failed\n", p.c_str());
            return 1;
        }
    for (int r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const Run run = runOnce(argsOf(programs[i]));
            wall[i].push_back(run.wallMs);
            cpu[i].push_back(run.cpuMs);
            // The same program doing nothing (--help): loading it and its libraries.
            floorWall[i].push_back(runOnce({argsOf(programs[i]).front(), "--help"}).wallMs);
        }
    for (std::size_t i = 0; i < programs.size(); ++i)
        std::printf("velto_cli --tokenize cold start, %s: %.1f ms median wall (%.1f ms 90th percentile), %.1f ms median "
                    "CPU, over %d runs (goal under 100); the program doing nothing (--help) %.1f ms median wall\n",
                    programs[i].c_str(), percentile(wall[i], 0.5), percentile(wall[i], 0.9), percentile(cpu[i], 0.5), runs,
                    percentile(floorWall[i], 0.5));
    if (programs.size() == 2)
        std::printf("ratio second/first: %.3f wall, %.3f CPU\n", percentile(wall[1], 0.5) / percentile(wall[0], 0.5),
                    percentile(cpu[1], 0.5) / percentile(cpu[0], 0.5));
    return 0;
}

} // namespace

// The first `chars` characters of `unit` repeated.
std::string repeated(const std::string& unit, std::size_t chars) {
    std::string out;
    std::size_t have = 0;
    const std::size_t unitChars = UnicodeConvert::detail::codePointCount(unit);
    while (have + unitChars <= chars) {
        out += unit;
        have += unitChars;
    }
    for (std::size_t b = 0; b < unit.size() && have < chars; ++have) {
        std::size_t e = b + 1;
        while (e < unit.size() && (static_cast<unsigned char>(unit[e]) & 0xC0) == 0x80) ++e;
        out += unit.substr(b, e - b);
        b = e;
    }
    return out;
}

int scaling(const std::string& corpus) {
    Search::DictSearch search(corpus);
    if (!search.JMDICT) {
        std::printf("no word dictionary at %s: build it with velto_cli --update first\n", corpus.c_str());
        return 1;
    }
    std::string sentences;
    for (const std::string& s : tatoebaSentences()) sentences += s;
    if (sentences.empty()) sentences = kLine;
    Segmenter::words(kLine, search);   // maps the word index and loads the analyser
    const std::pair<const char*, std::string> texts[] = {
        {"Tatoeba sentences", sentences}, {"katakana run", "カタカナ"}, {"symbol run", "!…"}};
    std::size_t words = 0;
    for (const auto& [what, unit] : texts) {
        double perChar[2] = {0, 0};
        int k = 0;
        for (const std::size_t chars : {std::size_t{30000}, std::size_t{120000}}) {
            const std::string text = repeated(unit, chars);
            const auto start = Clock::now();
            words += Segmenter::words(text, search).size();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            perChar[k++] = ms * 1000.0 / static_cast<double>(chars);
            std::printf("%-18s %6zu characters: %8.0f ms, %6.1f us a character\n", what, chars, ms, perChar[k - 1]);
        }
        std::printf("%-18s 120,000 against 30,000: %.2f times the time a character (1 when linear)\n", what,
                    perChar[1] / perChar[0]);
    }
    std::printf("(checksum %zu)\n", words);
    return 0;
}

constexpr const char* kUsage =
    "usage: bench_segmenter_words [--corpus PATH]\n"
    "    warm median and 99th percentile of splitting a 40-character line, and the first call\n"
    "    (which maps or builds the word index)\n"
    "  bench_segmenter_words --tatoeba [--sample N] [--show N] [--corpus PATH]\n"
    "    splits the shared Tatoeba sentences (all, or N drawn with a fixed seed): the share of\n"
    "    sentences with a word boundary inside a MeCab (IPADIC) morpheme; --show prints the first N\n"
    "  bench_segmenter_words --choice CLI [CLI ...] [--sample N] [--show N] [--corpus PATH]\n"
    "    the words each velto_cli gives those sentences, checked against MeCab: dictionary forms of\n"
    "    verbs and adjectives, uninflected morphemes kept, readings; several programs side by side\n"
    "  bench_segmenter_words --fresh [--sample N] [--corpus PATH]\n"
    "    after the first call, N (30) sentences split for the first time, then again: medians\n"
    "  bench_segmenter_words --scaling [--corpus PATH]\n"
    "    one split of 30,000 and of 120,000 characters (Tatoeba sentences, a katakana run, a run of\n"
    "    symbols): milliseconds and microseconds per character\n"
    "  bench_segmenter_words --cold CLI [CLI ...] [--runs N] [--corpus PATH]\n"
    "    the whole velto_cli --tokenize process from start to exit, programs in turns (15 runs);\n"
    "    CLI@PATH: that program's own copy of the database\n"
    "  --corpus PATH: the main database to use (default: the configured one)\n";

int main(int argc, char** argv) {
    std::string corpus = Settings::getMainDatabasePath();
    std::string mode = "warm";
    std::size_t sample = 0, show = 0;
    int runs = 15;
    std::vector<std::string> programs;
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--corpus" && i + 1 < argc) corpus = argv[++i];
        else if (a == "--tatoeba") mode = "tatoeba";
        else if (a == "--sample" && i + 1 < argc) sample = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--show" && i + 1 < argc) show = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (a == "--cold") mode = "cold";
        else if (a == "--scaling") mode = "scaling";
        else if (a == "--fresh") mode = "fresh";
        else if (a == "--choice") mode = "choice";
        else if (mode == "cold" || mode == "choice") programs.push_back(a);
        else return BenchHelp::refuse(argv[0], argv[i], kUsage);
    }
    if (mode == "tatoeba") return tatoeba(corpus, sample, show);
    if (mode == "scaling") return scaling(corpus);
    if (mode == "fresh") return fresh(corpus, sample);
    if (mode == "choice") {
        if (programs.empty()) programs.push_back(Settings::getAppDir() + "/velto_cli");
        return choice(programs, corpus, sample, show);
    }
    if (mode == "cold") {
        if (programs.empty()) programs.push_back(Settings::getAppDir() + "/velto_cli");
        return cold(programs, corpus, runs);
    }
    return warm(corpus);
}
