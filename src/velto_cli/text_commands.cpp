// The text commands ("--tokenize", "--explain", "--lemma"/"--morph", "--string"): the core
// library's word splitting, deinflection, lemmatisation and kana conversions on one string.
#include <iostream>
#include <memory>

#include "velto_cli/cli_log.h"
#include "velto_cli/commands.h"
#include "velto_cli/shown_text.h"
#include "velto_core/grammar/lemmatizer.h"
#include "velto_core/grammar/stemmer.h"
#include "velto_core/grammar/unidic_lemmatizer_source.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/tokenizer.h"
#include "velto_core/text/unicode_convert.h"
#include "velto_core/text/word_index.h"
#include "velto_core/velto_core.h"

namespace VeltoCli {

namespace {

// Leaves the line open, so that engineTokens can append the frequency; every caller has to end the
// line itself. The dictionary form is shown only for known tokens, and empty fields are left out.
void printToken(const Tokenizer::Token& t) {
    std::cout << "  [" << t.begin << "-" << t.end << "] " << shown(t.text) << (t.known ? "  known" : "  unknown");
    if (t.hasId) std::cout << " id=" << t.id;
    if (t.known && !t.dictionaryForm.empty()) std::cout << " form=" << shown(t.dictionaryForm);
    if (!t.reading.empty()) std::cout << " reading=" << shown(t.reading);
    if (!t.sense.empty()) std::cout << " sense=\"" << shown(t.sense) << '"';
}

// Unlike printToken, this ends its own line. The [fallback] mark is separate from found or
// not-found, so a lemma can carry it beside either.
void printLemma(const Grammar::LemmaResult& r) {
    std::cout << "  surface=" << shown(r.surface) << "  lemma=" << shown(r.lemma) << "  pos=" << r.pos
              << "  conj_type=" << r.conjType << "  conj_form=" << r.conjForm << (r.found ? "  found" : "  not-found");
    if (r.fallback) std::cout << "  [fallback]";
    std::cout << std::endl;
}

// The stem the lemmatizer falls back on: the dictionary form when the word is inflected.
std::string stemOf(std::string_view word) {
    // An empty word returns at once, without building a stemmer. lemmatize hands this function to
    // the Lemmatizer as its fallback.
    if (word.empty()) return {};
    Grammar::Stemmer stemmer{std::string(word)};
    return stemmer.stemIfInflected();
}

// The deinflector confirms its readings against the word dictionary once its index exists.
void prepareDeinflection(const Search::DictSearch& search) {
    // The returned index is not used here: the call is made for its effect, before any Stemmer is
    // run. Without JMdict there is nothing to index, and deinflection goes on without it.
    if (search.JMDICT) Segmenter::WordIndex::of(search);
}

// The same mask test as in Log::log_at, made earlier: a macro argument is evaluated before log_at
// can drop the message, so convertKana asks first to spare the conversion.
bool debugEnabled() {
    return (brisktrace::detail::g_level_mask.load(std::memory_order_relaxed) &
            brisktrace::levelBit(brisktrace::Level::Debug)) != 0;
}

// The default path of tokenize. A missing JMdict is reported here and ends with 1, which also
// keeps tokenize from calling veltoCoreShutdown.
int segmenterWords(const Options& o, const std::shared_ptr<Search::DictSearch>& search) {
    if (!search->JMDICT) {
        std::cerr << "Tokenize failed: no JMdict (are the dictionaries built?)" << std::endl;
        return 1;
    }
    const auto words = Segmenter::words(o.tokenizeText, *search);
    std::cout << words.size() << " word(s) [segmenter]:" << std::endl;
    for (const auto& w : words) {
        printToken(w);
        std::cout << std::endl;
    }
    return 0;
}

// Takes the shared pointer by value, so this function holds the command's reference and can let it
// go before it returns.
int engineTokens(const Options& o, std::shared_ptr<Search::DictSearch> search) {
    Tokenizer::JMDictTokenizerDict dict(search->JMDICT.get());
    const bool uniDicEmpty = DictManagement::isUniDicEmpty();
    if (o.morphRecheck && uniDicEmpty)
        std::cerr << "Warning: --morph-recheck requested but UniDic is not populated.\n"
                  << "  Run: velto_cli --update --dict=UNIDIC" << std::endl;
    std::unique_ptr<Grammar::UniDicLemmatizerSource> source;
    // Stays null while UniDic is empty; the tokenizer then gets a null source and runs without the
    // recheck.
    if (!uniDicEmpty) source = std::make_unique<Grammar::UniDicLemmatizerSource>(search->UNIDICT.get());
    Tokenizer::Options options;
    options.maxWordLength = 20;
    options.bidirectional = o.bidirectional;
    options.groupUnknown = true;
    // Weighting is on for the one-directional tokenizer in every case; with --bidirectional it is
    // on only when asked for. So bidirectional alone gives false, and both options together give
    // true.
    options.frequencyWeighted = !o.bidirectional || o.frequencyWeighted;
    // Follows the source and not the option: the recheck is on whenever UniDic is filled, and
    // o.morphRecheck only decides whether its absence earns a warning.
    options.morphRecheck = source != nullptr;
    auto tokenizer = Tokenizer::makeTokenizer(dict, options, source.get());
    auto tokens = tokenizer->tokenize(o.tokenizeText);
    std::cout << tokens.size() << " token(s) [engine: " << tokenizer->name() << "]:" << std::endl;
    for (const auto& t : tokens) {
        printToken(t);
        // The dictionary is asked with UTF-32 text, so the token's UTF-8 is converted first;
        // tokens without an id get no frequency.
        if (t.hasId) std::cout << " freq=" << dict.frequency(UnicodeConvert::detail::utf8ToUtf32(t.text));
        std::cout << std::endl;
    }
    // Released from user to used: the tokenizer was given the source, and the source was made from
    // search's UniDic, so search goes last.
    tokens.clear();
    tokenizer.reset();
    source.reset();
    search.reset();
    return 0;
}

} // namespace

int tokenize(const Options& o) {
    int code = 0;
    try {
        auto search = Search::DictSearch::sharedInstance();
        // Only the engine branch moves the pointer. In the other branch the local keeps it until
        // the try block ends, so either way this command's reference is gone before the shutdown
        // below.
        code = o.engineTokens ? engineTokens(o, std::move(search)) : segmenterWords(o, search);
    } catch (const std::exception& e) {
        std::cerr << "Tokenize failed: " << shown(e.what()) << " (are the dictionaries built?)" << std::endl;
        return 1;
    }
    if (code == 0) veltoCoreShutdown();
    return code;
}

int explain(const Options& o) {
    auto& search = *Search::DictSearch::sharedInstance();
    try {
        // A failure here is not fatal: the chains can be built without a dictionary, so the
        // command warns, goes on and still ends with 0.
        search.preload();
        prepareDeinflection(search);
    } catch (const std::exception& e) {
        std::cerr << "No dictionary: chains are shown unvalidated (" << shown(e.what()) << ")" << std::endl;
    }
    // Built after prepareDeinflection, so the index is there when the readings are confirmed.
    const Grammar::Stemmer stemmer(o.explainWord);
    // Lines of chains that quote the word given: escaped, their line breaks kept.
    std::cout << Text::loggable(stemmer.explain()) << std::endl;
    veltoCoreShutdown();
    return 0;
}

int lemmatize(const Options& o) {
    try {
        // Checked before the dictionaries are preloaded, so a missing UniDic gives a clear
        // instruction quickly and without that work.
        if (DictManagement::isUniDicEmpty()) {
            std::cerr << "Error: UniDic dictionary is not populated.\n"
                      << "  Run: velto_cli --update --dict=UNIDIC" << std::endl;
            return 1;
        }
        auto search = Search::DictSearch::sharedInstance();
        search->preload();
        prepareDeinflection(*search);
        // Declared before the lemmatizer that is built on it, so it is destroyed after it. Both
        // are gone when the try block ends, ahead of veltoCoreShutdown.
        const Grammar::UniDicLemmatizerSource source(search->UNIDICT.get());
        const Grammar::Lemmatizer lemmatizer(source, stemOf);
        // A single word takes precedence: when lemmaWord is set, morphPhrase is not looked at.
        if (!o.lemmaWord.empty()) {
            printLemma(lemmatizer.lemmatize(o.lemmaWord));
        } else {
            const auto results = lemmatizer.analyze(o.morphPhrase);
            std::cout << results.size() << " morpheme(s):" << std::endl;
            for (const auto& r : results) printLemma(r);
        }
    } catch (const std::exception& e) {
        std::cerr << "Lemmatize failed: " << shown(e.what()) << " (are the dictionaries built?)" << std::endl;
        return 1;
    }
    veltoCoreShutdown();
    return 0;
}

int convertKana(const Options& o) {
    // Each option counts as 0 or 1, so katakana with romaji gives 2 and is refused. Past this
    // check at most one is set, and the order of the branches below does not matter.
    const int flags = int(o.katakana) + int(o.hiragana) + int(o.romaji) + int(o.kiriji);
    if (flags > 1) {
        CLI_DEBUG("Only one conversion type can be specified.\n");
        return 1;
    }
    // The converted text reaches the console through the debug log only, so it is made only
    // when that log is on.
    if (o.katakana) {
        CLI_DEBUG("Converting to katakana.\n");
        if (debugEnabled()) CLI_DEBUG("Katakana: {}", KanaProc::fromRomaji(o.conversionInput, KanaProc::Katakana));
    } else if (o.hiragana) {
        CLI_DEBUG("Converting to hiragana.\n");
        if (debugEnabled()) CLI_DEBUG("Hiragana: {}", KanaProc::fromRomaji(o.conversionInput, KanaProc::Hiragana));
    } else if (o.romaji) {
        CLI_DEBUG("Converting to romaji.\n");
        if (debugEnabled()) CLI_DEBUG("Romaji: {}", KanaProc::toRomaji(o.conversionInput, KanaProc::Hepburn));
    } else if (o.kiriji) {
        CLI_DEBUG("Converting to kiriji.\n");
        if (debugEnabled()) CLI_DEBUG("Kiriji: {}", KanaProc::toKiriji(o.conversionInput));
    } else {
        // With no option set the sum was 0 and passed the check above, so this case is caught here
        // and ends with 1.
        CLI_DEBUG("No conversion type was specified.\n");
        return 1;
    }
    veltoCoreShutdown();
    return 0;
}

} // namespace VeltoCli
