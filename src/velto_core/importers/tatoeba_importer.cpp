/*
 * Imports Japanese-English sentence pairs from a tab-separated file and indexes the sentences by
 * the words in them. The text is first gathered in memory, where repeated Japanese sentences are
 * merged, and judged for damage; the tables are recreated only after that. Sentences and
 * translations are then written in file order while MeCab collects each sentence's words, and the
 * word rows follow in sorted order. Without a MeCab dictionary the import still succeeds, but the
 * word table stays empty.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <mecab.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/text_util.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_schema.h"

namespace Import {

namespace {

constexpr size_t kMaxLineBytes = 64 * 1024;

// Dictionary forms (or, for words MeCab does not know, the written form) of a sentence.
std::set<std::string> sentenceWords(MeCab::Tagger* tagger, const std::string& sentence) {
    // The set makes a word that occurs twice in a sentence count once. A null tagger gives no
    // words.
    std::set<std::string> words;
    if (!tagger) return words;
    for (const MeCab::Node* n = tagger->parseToNode(sentence.c_str()); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0) continue;
        // MeCab's surface points into the sentence and is not terminated at the word's end, so the
        // length must be passed.
        std::string surface(n->surface, n->length);
        auto feature = Text::split(n->feature ? n->feature : "", ',');
        // 記号 is the part of speech for symbols and punctuation.
        if (!feature.empty() && feature[0] == "記号") continue;
        // In IPADIC's layout the seventh feature is the dictionary form; unknown words have "*"
        // there or fewer fields. For 食べ the lemma is 食べる, and both are kept, so either form finds
        // the sentence.
        std::string lemma = feature.size() > 6 && feature[6] != "*" ? feature[6] : surface;
        words.insert(lemma);
        if (surface != lemma) words.insert(surface);
    }
    return words;
}

} // namespace

long long importTatoeba(SQLite::Database& db, const std::string& tsvPath, const std::string& mecabDictDir) {
    VELTO_TIMED_SCOPE();
    std::string text = Text::readTextFile(tsvPath);
    Text::requireWholeLastLine(text, tsvPath, [](const std::string& l) {
        auto cols = Text::split(l, '\t');
        return cols.size() == 4 && !cols[3].empty();
    });

    // Each Japanese sentence once, numbered in file order; its English translations in order.
    std::vector<std::string> sentences;
    std::vector<std::vector<std::string>> translations;
    std::unordered_map<std::string, size_t> index;
    size_t bad = 0, tooLong = 0;
    // Lines are cut out one by one instead of with Text::split, so an overlong line is measured
    // before it is copied. When no line break is left, find returns npos, min turns it into the
    // text's size, and the next start lies past the end and stops the loop.
    for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        if (end == start) continue;
        // A sentence pair is a few hundred bytes; a far longer line is damage, and splitting
        // or analysing it whole would cost memory out of all proportion.
        if (end - start > kMaxLineBytes) {
            ++bad;
            ++tooLong;
            continue;
        }
        const std::string line = text.substr(start, end - start);
        auto cols = Text::split(line, '\t');
        if (cols.size() != 4 || cols[1] != "jpn" || cols[3].empty() || !Text::validUtf8(line)) {
            ++bad;
            continue;
        }
        // The value is the position the sentence will take if it is new, so the push into both
        // vectors must follow at once. sentences and translations stay equally long, and one index
        // serves both.
        auto [it, fresh] = index.emplace(cols[3], sentences.size());
        if (fresh) {
            sentences.push_back(cols[3]);
            translations.emplace_back();
        }
        auto& list = translations[it->second];
        // A pair with an empty English column still keeps its Japanese sentence, and a repeated
        // translation is stored once.
        if (!cols[2].empty() && std::find(list.begin(), list.end(), cols[2]) == list.end()) list.push_back(cols[2]);
    }
    if (tooLong)
        BT_WARN("Import: {} has {} lines longer than {} KB; they are skipped as damaged\n", tsvPath, tooLong,
                kMaxLineBytes >> 10);
    if (sentences.empty()) throw std::runtime_error(tsvPath + " holds no sentence pairs");
    // Bad lines are weighed against distinct sentences, not lines: 200 sentences allow 2 bad
    // lines, and a third (300 > 200) refuses the file.
    if (bad * 100 > sentences.size()) throw std::runtime_error(tsvPath + " is damaged (" + std::to_string(bad) + " bad lines)");
    BadLines::note(tsvPath, bad);

    std::unique_ptr<MeCab::Tagger> tagger;
    std::error_code ec;
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    // createTagger may also return null, and the check below covers both cases.
    if (!mecabDictDir.empty() && std::filesystem::exists(std::filesystem::path(mecabDictDir) / "sys.dic", ec))
        tagger.reset(MeCab::createTagger(("-d " + mecabDictDir).c_str()));
    if (!tagger) BT_WARN("Import: no MeCab dictionary at {}; example sentences are not indexed by word\n", mecabDictDir);

    Search::Schema::recreate(db, Search::Schema::kTatoeba);
    SQLite::Statement insSentence(db, "INSERT INTO TatoebaJPNExamples(ID, example) VALUES(?, ?)");
    SQLite::Statement insTranslation(db, "INSERT INTO TatoebaENGTranslations(ID, seq, translation) VALUES(?, ?, ?)");
    SQLite::Statement insWord(db, "INSERT OR IGNORE INTO TatoebaWords(word, ID) VALUES(?, ?)");
    std::vector<std::pair<std::string, int64_t>> words;
    for (size_t i = 0; i < sentences.size(); ++i) {
        // Ids start at 1 and follow the order of first appearance in the file.
        const int64_t id = static_cast<int64_t>(i + 1);
        insSentence.bind(1, id);
        insSentence.bind(2, sentences[i]);
        insSentence.exec();
        insSentence.reset();
        for (size_t t = 0; t < translations[i].size(); ++t) {
            insTranslation.bind(1, id);
            insTranslation.bind(2, static_cast<int>(t));
            insTranslation.bind(3, translations[i][t]);
            insTranslation.exec();
            insTranslation.reset();
        }
        for (auto& w : sentenceWords(tagger.get(), sentences[i])) words.emplace_back(std::move(w), id);
    }
    // Sorting by word, then id, places all sentences of one word next to each other with rising
    // ids. It has to wait until every sentence has been analysed.
    std::sort(words.begin(), words.end());
    for (const auto& [w, id] : words) {
        insWord.bind(1, w);
        insWord.bind(2, id);
        insWord.exec();
        insWord.reset();
    }
    Search::Schema::createIndexes(db, Search::Schema::kTatoeba);
    BT_INFO("Import: {} example sentences from {}\n", sentences.size(), tsvPath);
    return static_cast<long long>(sentences.size());
}

} // namespace Import
