/*
 * Reads the tour's pretend content from YAML text, checks it and answers searches in it. mockSet
 * drives this once: parseMockSet builds a MockSet through the node readers, then validate collects
 * what is wrong with it, and a set with problems is logged and refused. The readers report
 * malformed input by throwing, which parseMockSet turns into an error text. Wrong content, such as
 * a token that names no word, passes the readers and is left to validate, so parseMockSet alone
 * gives a set that is not yet checked.
 */
#include "velto_app/tour/tour_mock.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/lang.h"
#include "velto_core/nihongo/kanji_strokes.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <stdexcept>

extern "C" {
extern const char tour_TourMockData[];
extern const std::uint32_t tour_TourMockSize;
}

namespace Tour {
namespace {

// A key written without a value is a null node, not a scalar, so it counts as absent; an empty
// quoted string counts as text.
bool isText(const YAML::Node& node) { return node.IsDefined() && node.IsScalar(); }

// The throw ends the reading of the whole set, and its message becomes Loaded::error. Use this for
// keys an entry cannot do without, optionalText for the rest.
std::string text(const YAML::Node& node, const char* key) {
    const YAML::Node value = node[key];
    if (!isText(value)) throw std::runtime_error(fmt::format("'{}' is missing", key));
    return value.as<std::string>();
}

std::string optionalText(const YAML::Node& node, const char* key) {
    const YAML::Node value = node[key];
    return isText(value) ? value.as<std::string>() : std::string();
}

std::vector<std::string> textList(const YAML::Node& node, const char* key) {
    std::vector<std::string> out;
    const YAML::Node value = node[key];
    if (value.IsDefined() && value.IsSequence())
        for (const YAML::Node& item : value) out.push_back(item.as<std::string>());
    return out;
}

std::map<std::string, std::string> perLanguage(const YAML::Node& node) {
    std::map<std::string, std::string> out;
    if (node.IsDefined() && node.IsMap())
        for (const auto& pair : node) out[pair.first.as<std::string>()] = pair.second.as<std::string>();
    return out;
}

std::vector<MockLine> lines(const YAML::Node& node) {
    std::vector<MockLine> out;
    if (!node.IsDefined() || !node.IsSequence()) return out;
    for (const YAML::Node& element : node) {
        MockLine line;
        line.text = text(element, "text");
        const YAML::Node tokens = element["tokens"];
        if (tokens.IsDefined() && tokens.IsSequence())
            for (const YAML::Node& item : tokens) line.tokens.push_back({text(item, "surface"), text(item, "word")});
        out.push_back(std::move(line));
    }
    return out;
}

// Only an absent key means false; a value that does not read as a boolean throws and refuses the
// set.
bool flag(const YAML::Node& node, const char* key) {
    const YAML::Node value = node[key];
    return value.IsDefined() ? value.as<bool>() : false;
}

MockWord wordOf(const std::string& id, const YAML::Node& node) {
    MockWord w;
    w.id = id;
    w.surface = text(node, "surface");
    w.dictionary_form = text(node, "dictionary_form");
    w.reading = text(node, "reading");
    w.wordClass = optionalText(node, "class");
    w.pos = perLanguage(node["pos"]);
    w.inflection = optionalText(node, "inflection");
    const YAML::Node accent = node["accent"];
    if (accent.IsDefined() && accent.IsSequence())
        for (const YAML::Node& item : accent) {
            if (!item.IsScalar()) throw YAML::TypedBadConversion<std::int32_t>(item.Mark());
            w.accent.push_back(item.as<std::int32_t>());
        }
    w.kana_only = flag(node, "kana_only");
    w.kanji_page = flag(node, "kanji_page");
    const YAML::Node meanings = node["meanings"];
    if (meanings.IsDefined() && meanings.IsMap())
        for (const auto& pair : meanings) {
            // Both `en: to eat` and `en: [to eat]` end as a list of one. The list is cleared
            // first, so a language met twice keeps its last entry instead of joining both.
            std::vector<std::string>& list = w.meanings[pair.first.as<std::string>()];
            list.clear();
            if (pair.second.IsSequence())
                for (const YAML::Node& item : pair.second) list.push_back(item.as<std::string>());
            else
                list.push_back(pair.second.as<std::string>());
        }
    const YAML::Node examples = node["examples"];
    if (examples.IsDefined() && examples.IsSequence())
        for (const YAML::Node& element : examples)
            w.examples.push_back({text(element, "japanese"), perLanguage(element["translation"])});
    return w;
}

MockKanji kanjiOfNode(const std::string& character, const YAML::Node& node) {
    MockKanji k;
    k.character = character;
    const YAML::Node count = node["stroke_count"];
    // A missing count becomes 0, which validate then compares with the strokes drawn: a kanji with
    // strokes and no count is refused there.
    k.stroke_count = count.IsDefined() ? count.as<std::int32_t>() : 0;
    k.kun = textList(node, "kun");
    k.on = textList(node, "on");
    k.meanings = perLanguage(node["meanings"]);
    const YAML::Node strokes = node["strokes"];
    if (strokes.IsDefined() && strokes.IsSequence())
        for (const YAML::Node& element : strokes)
            k.strokes.push_back({text(element, "d"), optionalText(element, "type")});
    return k;
}

MockSet readSet(const YAML::Node& root) {
    MockSet set;
    // Checked before anything else, so a text of another layout fails with its version and not
    // with some missing key. No version at all reads as 0 and gives "version 0 is not 1".
    const YAML::Node version = root["version"];
    const int v = version.IsDefined() ? version.as<int>() : 0;
    if (v != 1) throw std::runtime_error(fmt::format("version {} is not {}", v, 1));
    set.version = 1;
    set.page = lines(root["page"]);
    set.subtitles = lines(root["subtitles"]);
    const YAML::Node words = root["words"];
    if (words.IsDefined() && words.IsMap())
        for (const auto& pair : words) {
            const std::string id = pair.first.as<std::string>();
            MockWord w = wordOf(id, pair.second);
            // try_emplace keeps the first word under an id met twice, yet the second has been read
            // by then, so a malformed one still throws.
            set.words.try_emplace(id, std::move(w));
        }
    const YAML::Node kanji = root["kanji"];
    if (kanji.IsDefined() && kanji.IsMap())
        for (const auto& pair : kanji) {
            const std::string character = pair.first.as<std::string>();
            MockKanji k = kanjiOfNode(character, pair.second);
            set.kanji.try_emplace(character, std::move(k));
        }
    const YAML::Node searches = root["searches"];
    if (searches.IsDefined() && searches.IsMap())
        for (const auto& pair : searches) {
            const std::string query = pair.first.as<std::string>();
            set.searches[query] = textList(searches, query.c_str());
        }
    return set;
}

// The languages of a per-language map whose text is not empty, in key order.
std::vector<std::string> keysOf(const std::map<std::string, std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& [language, value] : texts)
        if (!value.empty()) out.push_back(language);
    return out;
}

void checkLine(const MockSet& set, const MockLine& line, const std::string& where,
               std::vector<std::string>& problems) {
    // Tokens must come in text order without overlap; text between them is allowed. In "ABA" the
    // tokens A, B, A are found at 0, 1 and 2. For B, A, B the position goes to 2, then 3, and the
    // last B is reported. After a miss the position stays, so the next token is sought from the
    // same place.
    std::size_t position = 0;
    for (const MockToken& token : line.tokens) {
        if (!set.word(token.word))
            problems.push_back(fmt::format("{}: token '{}' names no word '{}'", where, token.surface, token.word));
        const std::size_t found = line.text.find(token.surface, position);
        if (found == std::string::npos)
            problems.push_back(fmt::format("{}: token '{}' is not in the text after the one before it", where,
                                           token.surface));
        else
            position = found + token.surface.size();
    }
}

void checkLanguages(const std::string& what, const std::vector<std::string>& present,
                    const std::vector<std::string>& required, std::vector<std::string>& problems) {
    for (const std::string& language : required)
        if (std::find(present.begin(), present.end(), language) == present.end())
            problems.push_back(fmt::format("{}: no '{}'", what, language));
}

// Only the path commands M, C and S, absolute or relative, are let through. Since every ASCII
// letter is tested, a number with an exponent such as 1e3 is refused too. What remains must still
// flatten to at least two points.
bool strokeParses(const std::string& d) {
    for (char c : d) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter && std::string_view("MmCcSs").find(c) == std::string_view::npos) return false;
    }
    return Nihongo::flattenSvgPath(d, 16).size() >= 2;
}

} // namespace

// The map has no transparent comparator, hence the string built for the lookup. The pointer leads
// into the set itself, so it lasts no longer than the set, or than a later change that removes the
// word.
const MockWord* MockSet::word(std::string_view id) const {
    auto it = words.find(std::string(id));
    return it == words.end() ? nullptr : &it->second;
}

const MockKanji* MockSet::kanjiOf(std::string_view character) const {
    auto it = kanji.find(std::string(character));
    return it == kanji.end() ? nullptr : &it->second;
}

namespace {

// ASCII letters in lower case; nothing else changes (a space typed is part of the query).
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // The bytes of a multi-byte UTF-8 character lie outside the ASCII range, so kana, kanji and
    // Cyrillic pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "to eat" is found by "eat" and "to eat"; "есть, кушать" by "кушать" (Latin letters only are
// folded to lower case).
bool meaningMatches(const std::string& meaning, const std::string& query) {
    // Only the meaning is folded here; the query must arrive in lower case, as searchMock passes
    // it.
    const std::string m = lowerAscii(meaning);
    if (m == query) return true;
    // Tries each place the query occurs until one has a word edge on both sides. For "eat" in
    // "heat, eat" the first hit at 1 follows an h and is rejected, the search goes on from 2, and
    // the hit at 6 lies between a space and the end.
    std::size_t start = 0;
    while (start < m.size()) {
        const std::size_t at = m.find(query, start);
        if (at == std::string::npos) return false;
        const bool wordStart = at == 0 || std::string_view(" ,;(").find(m[at - 1]) != std::string_view::npos;
        const std::size_t end = at + query.size();
        const bool wordEnd = end == m.size() || std::string_view(" ,;)").find(m[end]) != std::string_view::npos;
        if (wordStart && wordEnd) return true;
        start = at + 1;
    }
    return false;
}

} // namespace

std::vector<std::string> searchMock(const MockSet& set, std::string_view typed) {
    // The table is asked with the text exactly as typed, before folding, and its answer is final:
    // an entry with an empty list means nothing is found, without falling back to the words.
    if (const auto listed = set.searches.find(std::string(typed)); listed != set.searches.end()) return listed->second;
    const std::string query = lowerAscii(typed);
    std::vector<std::string> found;
    if (query.empty()) return found;
    for (const auto& [id, w] : set.words) {
        // Ids must be in lower case to be found here: the query is folded, the stored texts are
        // not.
        bool hit = id == query || w.reading == query || w.dictionary_form == query || w.surface == query;
        // A meaning is matched from two letters on: a single letter would find half the set.
        if (!hit && query.size() >= 2)
            for (const auto& [language, list] : w.meanings)
                for (const std::string& meaning : list) hit = hit || meaningMatches(meaning, query);
        if (hit) found.push_back(id);
    }
    return found;
}

std::string_view embeddedMockText() {
    // A size of 0 would wrap around to 4294967295 in the subtraction below and give a view far
    // past the data.
    if (tour_TourMockSize == 0) return {};
    return {tour_TourMockData, tour_TourMockSize - 1};
}

Loaded parseMockSet(std::string_view textIn) {
    Loaded loaded;
    try {
        const YAML::Node root = YAML::Load(std::string(textIn));
        loaded.set = readSet(root);
    } catch (const std::exception& e) {
        loaded.set.reset();
        loaded.error = e.what();
    }
    return loaded;
}

// Decodes to code points, since a kanji takes several bytes in UTF-8, and encodes each one back
// into its own string, the form in which MockSet::kanji is looked up. 読み書き gives 読 and 書.
std::vector<std::string> kanjiCharacters(std::string_view textIn) {
    std::vector<std::string> out;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(textIn))
        if (KanaProc::isJKanji(c)) out.push_back(UnicodeConvert::detail::utf32ToUtf8(c));
    return out;
}

std::vector<std::string> shippedLanguages() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < VeltoUI::Lang::kEmbeddedLanguageFileCount; ++i)
        out.emplace_back(VeltoUI::Lang::kEmbeddedLanguageFiles[i].code);
    // unique drops only neighbours that are equal, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> validate(const MockSet& set, const std::vector<std::string>& languages) {
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < set.page.size(); ++i)
        checkLine(set, set.page[i], fmt::format("page[{}]", i), problems);
    for (std::size_t i = 0; i < set.subtitles.size(); ++i)
        checkLine(set, set.subtitles[i], fmt::format("subtitles[{}]", i), problems);

    for (const auto& [query, ids] : set.searches)
        for (const std::string& id : ids)
            if (!set.word(id)) problems.push_back(fmt::format("searches['{}']: no word '{}'", query, id));

    for (const auto& [id, w] : set.words) {
        // Only words shown with a kanji page need their kanji in the set; the characters come from
        // the dictionary form, not the surface.
        if (!w.kanji_page) continue;
        for (const std::string& k : kanjiCharacters(w.dictionary_form))
            if (!set.kanjiOf(k)) problems.push_back(fmt::format("words.{}: kanji {} is not in kanji", id, k));
    }

    for (const auto& [character, k] : set.kanji) {
        if (static_cast<std::int64_t>(k.strokes.size()) != k.stroke_count)
            problems.push_back(fmt::format("kanji {}: {} strokes drawn, stroke_count {}", character,
                                           k.strokes.size(), k.stroke_count));
        for (std::size_t i = 0; i < k.strokes.size(); ++i)
            if (!strokeParses(k.strokes[i].d))
                problems.push_back(fmt::format("kanji {}: stroke {} does not parse", character, i + 1));
        checkLanguages(fmt::format("kanji {} meanings", character), keysOf(k.meanings), languages, problems);
    }

    for (const auto& [id, w] : set.words) {
        std::vector<std::string> withMeanings;
        for (const auto& [language, list] : w.meanings)
            if (!list.empty()) withMeanings.push_back(language);
        checkLanguages(fmt::format("words.{} meanings", id), withMeanings, languages, problems);
        checkLanguages(fmt::format("words.{} pos", id), keysOf(w.pos), languages, problems);
        for (std::size_t j = 0; j < w.examples.size(); ++j)
            checkLanguages(fmt::format("words.{} examples[{}]", id, j), keysOf(w.examples[j].translation),
                           languages, problems);
    }

    // From here on the set is mostly judged as a whole: for the checks through anyWord one fitting
    // word is enough, and a single word may serve several of them.
    auto anyWord = [&](auto&& pred) {
        return std::any_of(set.words.begin(), set.words.end(), [&](const auto& pair) { return pred(pair.second); });
    };
    if (!anyWord([](const MockWord& w) { return w.kanji_page && kanjiCharacters(w.dictionary_form).size() >= 2; }))
        problems.emplace_back("inventory: no word of two or more kanji with its kanji page");
    if (!anyWord([](const MockWord& w) { return !w.inflection.empty() && w.surface != w.dictionary_form; }))
        problems.emplace_back("inventory: no inflected word");
    if (!anyWord([](const MockWord& w) { return !w.accent.empty(); }))
        problems.emplace_back("inventory: no word with a pitch accent");
    if (!anyWord([](const MockWord& w) { return w.kana_only; }))
        problems.emplace_back("inventory: no kana-only word");
    for (const auto& [id, w] : set.words)
        if (w.kanji_page && w.examples.empty())
            problems.push_back(fmt::format("inventory: card word {} has no example", id));
    if (set.subtitles.size() < 3)
        problems.push_back(fmt::format("inventory: {} subtitles, at least 3 needed", set.subtitles.size()));
    if (set.page.empty()) problems.emplace_back("inventory: no page");
    return problems;
}

const MockSet* mockSet() {
    // Runs once, on the first call, and C++ makes other threads wait for it. A refusal is held as
    // well, so later calls return null without reading or logging again.
    static const std::optional<MockSet> held = []() -> std::optional<MockSet> {
        Loaded loaded = parseMockSet(embeddedMockText());
        if (!loaded.set) {
            BT_ERROR("Tour: the mock set cannot be read: {}", loaded.error);
            return std::nullopt;
        }
        // Requiring every shipped language means that a new interface language without its texts
        // in the mock data refuses the whole set, not just that language.
        const std::vector<std::string> problems = validate(*loaded.set, shippedLanguages());
        if (!problems.empty()) {
            for (const std::string& problem : problems) BT_ERROR("Tour: the mock set breaks its contract: {}", problem);
            return std::nullopt;
        }
        BT_INFO("Tour: mock set read, {} words, {} kanji\n", loaded.set->words.size(), loaded.set->kanji.size());
        return std::move(loaded.set);
    }();
    return held ? &*held : nullptr;
}

} // namespace Tour
