// Checks over the shipped interface texts and the sources that use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "velto_app/ui_text/lang.h"

using namespace VeltoUI::Lang;
namespace fs = std::filesystem;

namespace {

// Builds each language the way a loader would see it: a sorted copy of the table is parsed file by
// file into one Language per code. Sorting by area puts "_language" first, since '_' precedes the
// lowercase letters in ASCII. That order matters because the plural header there sets the rule by
// which the later area files' plural forms are accepted or rejected.
std::map<std::string, Language> embeddedLanguages() {
    std::vector<EmbeddedLanguageFile> files(kEmbeddedLanguageFiles, kEmbeddedLanguageFiles + kEmbeddedLanguageFileCount);
    // The string_view wrappers make this compare text; the bare C strings would compare by
    // pointer.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const std::string_view ca = a.code, cb = b.code;
        return ca != cb ? ca < cb : std::string_view(a.area) < std::string_view(b.area);
    });
    std::map<std::string, Language> out;
    for (const auto& f : files) {
        Language& language = out[f.code];
        language.code = f.code;
        parseInto(language, f.area, std::string_view(f.data, f.size));
    }
    return out;
}

// Merges the names from the plain text and from all plural forms, so languages with different
// numbers of forms can be compared. English one/other and Russian one/few/many, each holding
// {count}, both give the set {count}. Order and repetition are lost on purpose: a translation may
// move or repeat a placeholder.
std::set<std::string> placeholderSet(const Phrase& phrase) {
    std::set<std::string> names;
    auto add = [&](const std::string& text) {
        for (auto& name : placeholdersOf(text)) names.insert(name);
    };
    add(phrase.text);
    for (const auto& [cat, text] : phrase.forms) add(text);
    return names;
}

// Binary mode keeps line endings untouched, which the byte-for-byte comparison with the embedded
// data needs. A file that can't be opened gives an empty string, not an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every C++ file under src/, with its path relative to the source tree.
std::vector<std::pair<std::string, std::string>> sources(const char* under) {
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path root = fs::path(VELTO_SOURCE_DIR) / under;
    // The iterator's constructor throws if the directory does not exist, so a wrong root fails the
    // calling test instead of passing with no files scanned.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) {
            out.emplace_back(fs::relative(entry.path(), VELTO_SOURCE_DIR).string(), readFile(entry.path()));
        }
    }
    return out;
}

} // namespace

TEST(LangFiles, TableHasEveryAreaOfBothLanguages) {
    // Fatal, because the index arithmetic below relies on two blocks of 17 rows. Row 20, for
    // example, must be Russian and areas[20 % 17], which is "card". A new area changes this total,
    // the list and both uses of 17.
    ASSERT_EQ(kEmbeddedLanguageFileCount, 34u);
    const char* areas[] = {"_language", "anki", "capture", "card", "common", "dictionary", "grammar", "hotkeys", "menu",
                           "refusal", "settings", "setup", "tour", "tray", "update", "watch", "welcome"};
    for (std::size_t i = 0; i < kEmbeddedLanguageFileCount; ++i) {
        const auto& row = kEmbeddedLanguageFiles[i];
        EXPECT_STREQ(row.code, i < 17 ? "en" : "ru");
        EXPECT_STREQ(row.area, areas[i % 17]);
        EXPECT_GT(row.size, 0u) << row.code << "/" << row.area;
        // The terminator lies just past the counted bytes, so size must not include it.
        EXPECT_EQ(row.data[row.size], '\0');
        // The blob holds the file as it stands in the source tree.
        const fs::path path = fs::path(VELTO_SOURCE_DIR) / "lang" / row.code / (std::string(row.area) + ".lang");
        EXPECT_EQ(std::string(row.data, row.size), readFile(path)) << path;
    }
}

TEST(LangFiles, ParseCleanlyAndRussianIsReleased) {
    const auto languages = embeddedLanguages();
    // These two are fatal because at() below throws when the code is absent.
    ASSERT_EQ(languages.count("en"), 1u);
    ASSERT_EQ(languages.count("ru"), 1u);
    const Language& en = languages.at("en");
    const Language& ru = languages.at("ru");
    EXPECT_EQ(en.name, "English");
    EXPECT_EQ(ru.name, "Русский");
    EXPECT_EQ(ru.plural, PluralRule::ru);
    for (const auto& [code, language] : languages) {
        for (const auto& d : language.diagnostics) ADD_FAILURE() << d.file << ":" << d.line << ": " << d.message;
    }
    // The call is qualified because the variable being declared already hides the function's name
    // in its own initializer.
    const Status status = VeltoUI::Lang::status(ru, en);
    EXPECT_TRUE(status.released) << status.summary();
    for (const auto& key : status.missing) ADD_FAILURE() << "missing in Russian: " << key;
    for (const auto& key : status.stale) ADD_FAILURE() << "stale in Russian: " << key;

    for (const auto& [key, phrase] : en.phrases) {
        const auto it = ru.phrases.find(key);
        // Keys with no Russian text belong to the missing list above; here there is nothing to
        // compare.
        if (it == ru.phrases.end()) continue;
        EXPECT_EQ(placeholderSet(it->second), placeholderSet(phrase)) << key;
    }
    // The parser trims blanks around a value, so the trailing space survives only if the file
    // writes it as the escape \s.
    EXPECT_EQ(en.phrases.at("common.list_separator").text, ", ");
}

// No word of the "never" column reaches an English screen text.
TEST(LangFiles, EnglishAvoidsTheNeverWords) {
    const auto languages = embeddedLanguages();
    const Language& en = languages.at("en");
    // With an empty list the loops below would check nothing and still pass.
    EXPECT_FALSE(en.neverWords.empty());
    for (const auto& [key, phrase] : en.phrases) {
        std::vector<std::string> texts{phrase.text};
        for (const auto& [cat, text] : phrase.forms) texts.push_back(text);
        for (const auto& text : texts) {
            // Placeholder names are not shown.
            std::string lower = std::regex_replace(text, std::regex("\\{[a-z_:.0-9]+\\}"), "");
            // The parser stores never-words in lowercase, so the text must match that. The cast to
            // unsigned char is needed because tolower is undefined for negative values, which
            // UTF-8 bytes can give as plain char.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const auto& word : en.neverWords) {
                // Only a letter next to the word prevents a match: "parse" is found in "parse2"
                // but not in "parser", so inflected forms need entries of their own.
                const std::regex whole("(^|[^a-z])" + word + "([^a-z]|$)");
                EXPECT_FALSE(std::regex_search(lower, whole)) << key << " uses '" << word << "'";
            }
        }
    }
}

// Every key that code asks for by a literal exists in English and Russian; a prefix given to
// term() or keyFor() names at least one phrase.
TEST(LangFiles, KeysUsedInSourcesExist) {
    const auto languages = embeddedLanguages();
    const Language& en = languages.at("en");
    const Language& ru = languages.at("ru");
    // Member calls of other objects (settings.has("..."), x.label("...")) are not text lookups.
    const std::regex call(
        R"re((?:^|[^.>\w])(tr|fill|label|plural|Text::has)\(\s*"([a-z_][a-z0-9_]*\.[a-z0-9_.]*[a-z0-9_])")re");
    // The literal must end in a dot right before its closing quote, so a complete key passed to
    // these functions is not taken for a prefix. Unlike the pattern above, this one also matches
    // member calls.
    const std::regex prefixCall(R"re(\b(term|keyFor)\(\s*"([a-z_][a-z0-9_.]*\.)")re");
    for (const auto& [path, text] : sources("src")) {
        // Group 1 is the function and group 2 the key. The iterator refers to both the text and
        // the regex, so both must outlive the loop.
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const std::string key = (*it)[2];
            EXPECT_EQ(en.phrases.count(key), 1u) << path << ": no English text for " << key;
            EXPECT_EQ(ru.phrases.count(key), 1u) << path << ": no Russian text for " << key;
        }
        for (std::sregex_iterator it(text.begin(), text.end(), prefixCall), end; it != end; ++it) {
            const std::string prefix = (*it)[2];
            const bool any = std::any_of(en.phrases.begin(), en.phrases.end(),
                                         [&](const auto& p) { return p.first.rfind(prefix, 0) == 0; });
            EXPECT_TRUE(any) << path << ": no phrase begins with " << prefix;
        }
    }
}

// A practical scan for English that would reach the screen without the text service: string
// literals handed to Dear ImGui's text and widget calls, or to the themed widgets. Hidden ids
// ("##x", "###x"), format specifiers and symbols are fine.
TEST(LangFiles, NoEnglishLiteralsInScreenCalls) {
    // Group 1 is the call and group 2 its first string literal. Arguments before the literal may
    // hold one pair of parentheses: TextColored(ImVec4(1, 0, 0, 1), "Error") gives "Error". A new
    // text widget has to be added to this list to be scanned.
    const std::regex call(
        R"re(\b(Text|TextUnformatted|TextWrapped|TextDisabled|TextColored|LabelText|BulletText|SeparatorText|Button|SmallButton|)re"
        R"re(Checkbox|RadioButton|MenuItem|BeginMenu|Selectable|CollapsingHeader|BeginTabItem|TreeNode|SetTooltip|)re"
        R"re(veltoButton|veltoPrimaryButton|veltoSecondaryButton|veltoHint|veltoStatusText|veltoSectionHeader|veltoLabelValue)re"
        R"re()\s*\((?:[^"();]*(?:\([^()]*\))?[^"();]*,\s*)?"((?:[^"\\]|\\.)*)")re");
    const std::regex words("[A-Za-z]{2,}");
    for (const auto& [path, text] : sources("src/velto_app")) {
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            std::string literal = (*it)[2];
            // Cutting at the first "##" covers "###" too. "##list" becomes empty and passes, while
            // "Save##ok" leaves "Save" and is reported.
            const std::size_t hidden = literal.find("##");
            if (hidden != std::string::npos) literal.erase(hidden);
            // Specifiers go before the word search, since "%lld" would otherwise count as a word.
            // The pattern also takes letters that directly follow, so "%dpx" vanishes whole, but
            // "%s decks" still leaves "decks".
            literal = std::regex_replace(literal, std::regex("%[-+ #0-9.]*[a-zA-Z]+"), "");
            EXPECT_FALSE(std::regex_search(literal, words))
                << path << ": screen text \"" << (*it)[2] << "\" in " << (*it)[1] << "(); use VeltoUI::Text";
        }
    }
}
