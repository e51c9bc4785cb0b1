/*
 * Builds a character n-gram model from the corpus texts that contain no bench sentence. Both sides
 * are stripped of punctuation and compared as UTF-32, matching texts are dropped, and the rest are
 * counted and saved. Each failing step prints to stderr and returns false before anything later
 * runs.
 */
#include "unseen_model.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "text_set.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/text/char_ngram.h"
#include "velto_core/text/unicode_convert.h"

namespace BenchOcr {

namespace {

// The text without its punctuation, so that a sentence the corpus holds with other punctuation
// still counts as the same sentence.
std::u32string withoutPunctuation(const std::u32string& text) {
    // The long vowel mark ー is in the set too, so ラーメン becomes ラメン; matching still works because
    // bench sentences and corpus texts both pass through here.
    static const std::u32string kPunctuation = U"。、！？「」『』（）・…ー～　!?,. ";
    std::u32string out;
    for (char32_t c : text) {
        if (kPunctuation.find(c) == std::u32string::npos) out.push_back(c);
    }
    return out;
}

} // namespace

bool countUnseenModel(const std::string& corpus, const std::string& path) {
    std::vector<std::u32string> benchSentences;
    for (Part part : {Part::Tuning, Part::HeldOut}) {
        for (const std::string& s : sentences(part)) {
            benchSentences.push_back(withoutPunctuation(UnicodeConvert::detail::utf8ToUtf32(s)));
        }
    }
    std::vector<std::u32string> texts;
    try {
        // Opened read-only, a missing database throws instead of being created, and the catch
        // below reports it.
        SQLite::Database db(corpus, SQLite::OPEN_READONLY);
        texts = DictManagement::characterModelTexts(db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot read the corpus %s: %s\n", corpus.c_str(), e.what());
        return false;
    }
    const std::size_t before = texts.size();
    // Containment runs one way: a text holding a whole bench sentence goes, while one that is only
    // a fragment of such a sentence stays. Only the comparison uses the stripped copy, so
    // surviving texts are counted with their punctuation.
    std::erase_if(texts, [&](const std::u32string& text) {
        const std::u32string bare = withoutPunctuation(text);
        return std::any_of(benchSentences.begin(), benchSentences.end(),
                           [&](const std::u32string& s) { return bare.find(s) != std::u32string::npos; });
    });
    if (texts.empty()) {
        std::fprintf(stderr, "the corpus %s holds no Japanese text\n", corpus.c_str());
        return false;
    }
    if (!TextModel::CharNgram::build(texts).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%zu texts counted into %s; %zu holding one of the bench's %zu sentences left out\n", texts.size(),
                path.c_str(), before - texts.size(), benchSentences.size());
    return true;
}

} // namespace BenchOcr
