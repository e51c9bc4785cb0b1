/*
 * Builds the Lua module through which scripts reach the kana, word, grammar and dictionary
 * functions of the core. open() makes the function table and one Dictionaries userdata, which the
 * functions carry as their shared upvalue. A call enters through guarded(), reads its arguments
 * with Lua's checks, asks the core and leaves one value on the stack. Dictionaries opens its parts
 * when a function first needs them and keeps them until Lua collects the userdata.
 */
#include "velto_core/script/velto_module.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <lauxlib.h>
#include <lua.h>

#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/lemmatizer.h"
#include "velto_core/grammar/stemmer.h"
#include "velto_core/grammar/unidic_lemmatizer_source.h"
#include "velto_core/nihongo/sentence_finder.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/entry_search.h"
#include "velto_core/text/kana_proc.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/word_index.h"

namespace Script::VeltoModule {
namespace {

// Registry name of the metatable; luaL_checkudata takes a userdata for the module's state only
// when it carries this one.
constexpr const char* kStateType = "velto.dictionaries";
constexpr const char* kNotBuilt = " (are the dictionaries built? run velto_cli --update)";

// What the module's functions share for one script run, opened on first need.
struct Dictionaries {
    std::shared_ptr<Search::DictSearch> search;
    std::shared_ptr<const Segmenter::WordIndex> index;   // keeps the deinflector's word check alive
    std::optional<Nihongo::SentenceFinder::JlptLevels> jlpt;
    std::unique_ptr<Grammar::UniDicLemmatizerSource> unidic;
    // Built over *unidic, so it is declared after it and destroyed before it.
    std::unique_ptr<Grammar::Lemmatizer> lemmatizer;

    // The index is built along with the search, and only when there is a word dictionary. Without
    // one the search is still returned, so functions that need no word table go on working.
    Search::DictSearch& open() {
        if (!search) {
            search = Search::DictSearch::sharedInstance();
            if (search->JMDICT) index = Segmenter::WordIndex::of(*search);
        }
        return *search;
    }
    // Unlike open(), this insists on the table: the exception becomes the script's error message
    // in guarded().
    const Search::DictSearch::JmdictTable& words() {
        if (!open().JMDICT) throw std::runtime_error(std::string("no word dictionary") + kNotBuilt);
        return *search->JMDICT;
    }
    const Search::DictSearch::TatoebaTable& sentences() {
        if (!open().TATOEBA) throw std::runtime_error(std::string("no example sentences") + kNotBuilt);
        return *search->TATOEBA;
    }
    // Reads the lists once over a read-only connection that closes again at the end of the block.
    // If reading throws, jlpt stays empty and the next call tries again.
    const Nihongo::SentenceFinder::JlptLevels& levels() {
        if (!jlpt) {
            SQLite::Database db(open().databasePath(), SQLite::OPEN_READONLY);
            jlpt = Nihongo::SentenceFinder::readJlptLevels(db);
        }
        return *jlpt;
    }
    const Grammar::Lemmatizer& lemmas() {
        // The test is on the member that is set last, so a failure halfway leads to a fresh start
        // at the next call.
        if (!lemmatizer) {
            unidic = std::make_unique<Grammar::UniDicLemmatizerSource>(open().UNIDICT.get());
            lemmatizer = std::make_unique<Grammar::Lemmatizer>(*unidic, [](std::string_view word) {
                // An empty word is answered here, without making a Stemmer.
                return word.empty() ? std::string() : Grammar::Stemmer(std::string(word)).stemIfInflected();
            });
        }
        return *lemmatizer;
    }
};

// luaL_setfuncs() in open() gave the functions this userdata as upvalue 1. A function registered
// without it would fail the check here.
Dictionaries& dictionaries(lua_State* L) {
    return *static_cast<Dictionaries*>(luaL_checkudata(L, lua_upvalueindex(1), kStateType));
}

// Lua frees the block itself but knows nothing of the C++ members, so only the destructor is
// called; a delete would free memory that Lua owns.
int collect(lua_State* L) {
    static_cast<Dictionaries*>(luaL_checkudata(L, 1, kStateType))->~Dictionaries();
    return 0;
}

// The length is taken from Lua, so a zero byte inside the string does not cut it short. A number
// is accepted as its text; another type raises a Lua error.
std::string text(lua_State* L, int arg) {
    std::size_t size = 0;
    const char* s = luaL_checklstring(L, arg, &size);
    return std::string(s, size);
}

// The table must be on top of the stack. The push moves it to -2, and lua_setfield pops the value,
// so the table is on top again for the next field. The other setters keep the same rule.
void setString(lua_State* L, const char* key, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
}

void setBool(lua_State* L, const char* key, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

void setInteger(lua_State* L, const char* key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

// Leaves the new table on top of the stack. Lua lists start at 1, so items[0] becomes element 1.
void pushList(lua_State* L, const std::vector<std::string>& items) {
    lua_createtable(L, static_cast<int>(items.size()), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        lua_pushlstring(L, items[i].data(), items[i].size());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
}

void setList(lua_State* L, const char* key, const std::vector<std::string>& items) {
    pushList(L, items);
    lua_setfield(L, -2, key);
}

// A function of the module: a failure of the core becomes a Lua error at the script's line.
template <int (*Body)(lua_State*)>
int guarded(lua_State* L) {
    // An exception must not unwind through the interpreter's own frames, so it is caught before
    // control returns to Lua.
    try {
        return Body(L);
    } catch (const std::exception& e) {
        // The message is an argument and not the format, so a percent sign in it stays as it is.
        return luaL_error(L, "%s", e.what());
    }
}

int hiragana(lua_State* L) {
    const std::string out = KanaProc::toHiragana(text(L, 1));
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int katakana(lua_State* L) {
    const std::string out = KanaProc::toKatakana(text(L, 1));
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int kana(lua_State* L) {
    static const char* const kScripts[] = {"hiragana", "katakana", nullptr};
    // Gives the index of the name in the list, 0 when the argument is absent; an unknown name
    // raises a Lua error. The order of kScripts is therefore tied to the test for 1 below.
    const int script = luaL_checkoption(L, 2, "hiragana", kScripts);
    const std::string out = KanaProc::fromRomaji(text(L, 1), script == 1 ? KanaProc::Katakana : KanaProc::Hiragana);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int romaji(lua_State* L) {
    static const char* const kSystems[] = {"hepburn", "kunrei", nullptr};
    // As in kana(), the index depends on the order of the names: 1 is kunrei.
    const int system = luaL_checkoption(L, 2, "hepburn", kSystems);
    const std::string out = KanaProc::toRomaji(text(L, 1), system == 1 ? KanaProc::Kunrei : KanaProc::Hepburn);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int kiriji(lua_State* L) {
    const std::string out = KanaProc::toKiriji(text(L, 1));
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int words(lua_State* L) {
    const std::string input = text(L, 1);
    Dictionaries& d = dictionaries(L);
    Search::DictSearch& search = d.open();
    const std::vector<Tokenizer::Token> tokens = Segmenter::words(input, search);
    lua_createtable(L, static_cast<int>(tokens.size()), 0);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Tokenizer::Token& t = tokens[i];
        lua_createtable(L, 0, 8);
        setString(L, "text", t.text);
        // A token without a dictionary form gives its own text, so the field is never empty for a
        // token that has text.
        setString(L, "dictionary_form", t.dictionaryForm.empty() ? t.text : t.dictionaryForm);
        setBool(L, "known", t.known);
        // Fields left out read as nil in Lua. An empty string would count as true there, so
        // leaving out an empty reading or sense lets a script test for it directly.
        if (t.hasId) {
            setInteger(L, "id", t.id);
            if (!t.reading.empty()) setString(L, "reading", t.reading);
            if (!t.sense.empty()) setString(L, "sense", t.sense);
        }
        setList(L, "reasons", t.reasons);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int deinflect(lua_State* L) {
    const std::string word = text(L, 1);
    // Called for its effect, before deinflect(), which is given only the word; the index that
    // open() keeps holds the word check alive.
    dictionaries(L).open();   // the dictionary tells real forms apart
    const std::vector<Grammar::Deinflection> found = Grammar::deinflect(word);
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (std::size_t i = 0; i < found.size(); ++i) {
        lua_createtable(L, 0, 3);
        setString(L, "form", found[i].form);
        setList(L, "reasons", found[i].reasons);
        setBool(L, "validated", found[i].validated);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

// Leaves the table on the stack: lemma() returns it, and morphemes() stores it in its list. The
// fields are set even when nothing was found, so a script has to look at found.
void pushLemma(lua_State* L, const Grammar::LemmaResult& r) {
    lua_createtable(L, 0, 7);
    setString(L, "surface", r.surface);
    setString(L, "lemma", r.lemma);
    setString(L, "reading", r.reading);
    setString(L, "pos", r.pos);
    setString(L, "conj_type", r.conjType);
    setString(L, "conj_form", r.conjForm);
    setBool(L, "found", r.found);
}

int lemma(lua_State* L) {
    const std::string word = text(L, 1);
    pushLemma(L, dictionaries(L).lemmas().lemmatize(word));
    return 1;
}

int morphemes(lua_State* L) {
    const std::string phrase = text(L, 1);
    const std::vector<Grammar::LemmaResult> found = dictionaries(L).lemmas().analyze(phrase);
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (std::size_t i = 0; i < found.size(); ++i) {
        pushLemma(L, found[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

// The most entries asked of the search for one lookup(); each one becomes a table with lists of
// its own.
constexpr std::size_t kMaxLookupEntries = 200;

int lookup(lua_State* L) {
    const std::string key = text(L, 1);
    // Comes before the search, so that a missing word dictionary is reported as such.
    const auto& jmdict = dictionaries(L).words();
    // The dictionary screen's own search: writings, readings, romaji and English.
    const std::vector<std::uint32_t> ranked = Search::findEntries(dictionaries(L).open(), key, kMaxLookupEntries);
    lua_createtable(L, static_cast<int>(ranked.size()), 0);
    // The order of the search is kept: ranked[0] becomes element 1.
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const std::uint32_t id = ranked[i];
        lua_createtable(L, 0, 7);
        setInteger(L, "id", id);
        setList(L, "writings", jmdict.kanji_by_id(id));
        setList(L, "readings", jmdict.reading_by_id(id));
        setList(L, "meanings", jmdict.gloss_by_id(id));
        setList(L, "pos", jmdict.pos_by_id(id));
        setBool(L, "common", jmdict.common_by_id(id));
        // An entry without a level has no jlpt field, so a script reads nil and not 0.
        if (const int level = jmdict.jlpt_level_by_id(id); level > 0) setInteger(L, "jlpt", level);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int examples(lua_State* L) {
    const std::string word = text(L, 1);
    const lua_Integer limit = luaL_optinteger(L, 2, 5);
    // Must come before the casts below: -1 as an unsigned size would ask for a huge number of
    // sentences.
    luaL_argcheck(L, limit >= 0, 2, "the number of sentences cannot be negative");
    const auto& tatoeba = dictionaries(L).sentences();
    std::vector<std::uint32_t> ids = tatoeba.examples_for_plain_form(word, static_cast<std::size_t>(limit));
    // The reading is tried only when the word as a plain form gave nothing; the two results are
    // not mixed.
    if (ids.empty()) ids = tatoeba.examples_for_reading(word, static_cast<std::size_t>(limit));
    lua_createtable(L, static_cast<int>(ids.size()), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        lua_createtable(L, 0, 3);
        setInteger(L, "id", ids[i]);
        setString(L, "japanese", tatoeba.tatoeba_example(ids[i]));
        const Search::StringList english = tatoeba.tatoeba_translation_eng(ids[i]);
        // Only the first translation is passed on. Without one the field is an empty string, so a
        // script can join it to other text unchecked.
        setString(L, "english", english.empty() ? std::string() : english.front());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int jlpt(lua_State* L) {
    const std::string word = text(L, 1);
    const auto& levels = dictionaries(L).levels();
    const auto it = levels.find(word);
    // A stored level of 0 is treated like a word that is not listed: the script gets nil for both.
    if (it == levels.end() || it->second == 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, it->second);
    return 1;
}

// A new function belongs here wrapped in guarded, or its exceptions would run into Lua. The null
// pair marks the end for luaL_setfuncs() and must stay last.
const luaL_Reg kFunctions[] = {
    {"hiragana", guarded<hiragana>},
    {"katakana", guarded<katakana>},
    {"kana", guarded<kana>},
    {"romaji", guarded<romaji>},
    {"kiriji", guarded<kiriji>},
    {"words", guarded<words>},
    {"deinflect", guarded<deinflect>},
    {"lemma", guarded<lemma>},
    {"morphemes", guarded<morphemes>},
    {"lookup", guarded<lookup>},
    {"examples", guarded<examples>},
    {"jlpt", guarded<jlpt>},
    {nullptr, nullptr},
};

} // namespace

int open(lua_State* L) {
    // The size leaves out the closing null pair: 13 rows make room for 12 functions.
    lua_createtable(L, 0, static_cast<int>(std::size(kFunctions) - 1));
    // Constructed in place in memory that Lua owns. Its members start empty, so loading the module
    // opens no dictionary.
    new (lua_newuserdatauv(L, sizeof(Dictionaries), 0)) Dictionaries();
    // The metatable is pushed whether it is new or already registered, but __gc needs setting only
    // once. It is attached after the constructor has run, so collect() cannot meet an object that
    // was never built.
    if (luaL_newmetatable(L, kStateType)) {
        lua_pushcfunction(L, collect);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    // Pops the userdata and gives it to each function as upvalue 1, which leaves the module table
    // on top as the return value.
    luaL_setfuncs(L, kFunctions, 1);
    return 1;
}

} // namespace Script::VeltoModule
