/*
 * Feeds small in-memory language files to parseInto and checks the phrases, diagnostics and
 * headers that end up in the Language. Most tests are tables of cases that go through two helpers:
 * one parses a text into a fresh Language, the other flattens its diagnostics into strings that
 * can be compared as a list. Together they pin down the file format: line syntax and escapes, runs
 * of plural forms, English source comments, encoding checks and the term list. Diagnostic wording
 * and line numbers are compared exactly, so changing a message in the parser means changing it
 * here.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "velto_app/ui_text/lang.h"

using namespace VeltoUI::Lang;

namespace {

// Starts from an empty Language on each call, so cases cannot affect each other. The rule is set
// before parsing because plural forms are checked against it as their lines are read; a plural
// header in a "_language" text can still replace it.
Language parsed(const std::string& code, std::string_view area, std::string_view text,
                PluralRule rule = PluralRule::en) {
    Language language;
    language.code = code;
    language.plural = rule;
    parseInto(language, area, text);
    return language;
}

std::vector<std::string> messages(const Language& language) {
    std::vector<std::string> out;
    for (const auto& d : language.diagnostics) out.push_back(std::to_string(d.line) + ": " + d.message);
    return out;
}

struct LineCase {
    const char* name;
    const char* area;
    PluralRule rule;
    const char* text;
    // The complete expected list; empty means the text must parse without any complaint.
    std::vector<std::string> diagnostics;  // "line: message"
    // With nullptr the phrases are not examined at all. When a key is given, value must be given
    // too, because it is compared as a string.
    const char* key;                       // a phrase expected afterwards, or nullptr
    const char* value;                     // its plain text
};

} // namespace

TEST(LangParser, LinesGoodAndBad) {
    const std::vector<LineCase> cases = {
        {"plain entry", "a", PluralRule::en, "a.b = x", {}, "a.b", "x"},
        {"blanks around = do not matter, a further = is value", "a", PluralRule::en, "  a.b\t=  x = y  ", {}, "a.b", "x = y"},
        {"hash after = is value", "a", PluralRule::en, "a.b = #1 # not a comment", {}, "a.b", "#1 # not a comment"},
        {"escapes", "a", PluralRule::en, "a.b = \\s\\sy\\n", {}, "a.b", "  y\n"},
        {"unknown escape and trailing backslash stay", "a", PluralRule::en, "a.b = \\t and \\", {}, "a.b", "\\t and \\"},
        {"double backslash", "a", PluralRule::en, "a.b = x\\\\ny", {}, "a.b", "x\\ny"},
        {"empty value", "a", PluralRule::en, "a.b =", {}, "a.b", ""},
        {"comments and blank lines are skipped", "a", PluralRule::en, "# c\n\n   \n\t# d\na.b = x", {}, "a.b", "x"},
        {"carriage returns are dropped", "a", PluralRule::en, "a.b = x\r\na.c = y\r", {}, "a.c", "y"},
        {"missing =", "card", PluralRule::en, "card.title x", {"1: not a comment, a header or an entry (no '=')"}, nullptr, nullptr},
        {"capital letter", "card", PluralRule::en, "card.Title = x", {"1: 'card.Title' is not a key (lowercase segments joined by dots)"}, nullptr, nullptr},
        {"no dot", "card", PluralRule::en, "title = x", {"1: 'title' is not a key (lowercase segments joined by dots)"}, nullptr, nullptr},
        {"two dots", "card", PluralRule::en, "card..title = x", {"1: 'card..title' is not a key (lowercase segments joined by dots)"}, nullptr, nullptr},
        {"empty key", "card", PluralRule::en, "= x", {"1: '' is not a key (lowercase segments joined by dots)"}, nullptr, nullptr},
        {"outside its area", "card", PluralRule::en, "anki.x = y", {"1: 'anki.x' is outside its area: keys here begin with 'card.'"}, nullptr, nullptr},
        {"form two", "card", PluralRule::en, "card.n[two] = x", {"1: 'card.n[two]': the form must be [one], [few], [many] or [other]"}, nullptr, nullptr},
        {"form without ]", "card", PluralRule::en, "card.n[one = x", {"1: 'card.n[one': the form must be [one], [few], [many] or [other]"}, nullptr, nullptr},
        {"text after ]", "card", PluralRule::en, "card.n[one]x = x", {"1: 'card.n[one]x': the form must be [one], [few], [many] or [other]"}, nullptr, nullptr},
        {"form with no key", "card", PluralRule::en, "[one] = x", {"1: '' is not a key (lowercase segments joined by dots)"}, nullptr, nullptr},
        {"English has no few", "card", PluralRule::en, "card.n[one] = a\ncard.n[other] = b\ncard.n[few] = c",
         {"3: 'card.n[few]': this language's plural rule has no 'few'"}, nullptr, nullptr},
        {"Russian has no other", "card", PluralRule::ru, "card.n[other] = x", {"1: 'card.n[other]': this language's plural rule has no 'other'"}, nullptr, nullptr},
        {"plain defined twice: the later wins", "card", PluralRule::en, "card.t = a\ncard.t = b", {"2: 'card.t' is defined twice; this line wins"}, "card.t", "b"},
        {"plural then plain", "card", PluralRule::en, "card.n[one] = a\ncard.n = b", {"2: 'card.n' is both a plain and a plural phrase"}, "card.n", "b"},
        {"language header in an area file", "card", PluralRule::en, "language = X", {"1: 'language' belongs in _language.lang"}, nullptr, nullptr},
        {"plural header in an area file", "card", PluralRule::en, "plural = ru", {"1: 'plural' belongs in _language.lang"}, nullptr, nullptr},
        {"empty reviewed", "card", PluralRule::en, "reviewed =", {"1: 'reviewed =' needs who and when"}, nullptr, nullptr},
        {"reviewed in _language", "_language", PluralRule::en, "reviewed = me, today", {"1: 'reviewed' belongs in an area file"}, nullptr, nullptr},
        {"phrase in _language", "_language", PluralRule::en, "card.t = x", {"1: phrases belong in an area file, not _language.lang"}, nullptr, nullptr},
        {"empty key in _language", "_language", PluralRule::en, "= x", {"1: phrases belong in an area file, not _language.lang"}, nullptr, nullptr},
        {"unknown plural rule", "_language", PluralRule::en, "plural = fr", {"1: unknown plural rule 'fr'; English's is used"}, nullptr, nullptr},
        {"plural rule in capitals", "_language", PluralRule::en, "plural = RU", {"1: unknown plural rule 'RU'; English's is used"}, nullptr, nullptr},
        {"line numbers count blank lines and skip a mark", "card", PluralRule::en, "\xEF\xBB\xBF\n\n# x\nbad", {"4: not a comment, a header or an entry (no '=')"}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The code stays "en" even for cases with the Russian rule: which forms are allowed
        // depends on the rule, not on the code.
        const Language language = parsed("en", c.area, c.text, c.rule);
        EXPECT_EQ(messages(language), c.diagnostics);
        // Diagnostics name their file as code/area, without the .lang ending.
        for (const auto& d : language.diagnostics) EXPECT_EQ(d.file, std::string("en/") + c.area);
        if (c.key) {
            const auto it = language.phrases.find(c.key);
            // Fatal, since the iterator is dereferenced next; a failure here also ends the
            // remaining cases.
            ASSERT_NE(it, language.phrases.end());
            EXPECT_EQ(it->second.text, c.value);
            // In the plural-then-plain case this shows that the later plain line discards the
            // forms collected before it.
            EXPECT_TRUE(it->second.forms.empty());
            EXPECT_EQ(it->second.area, c.area);
        }
    }
}

// Forms of one phrase must stand in a run. Comments and rejected lines leave the run open, but an
// accepted entry for another key closes it, and a form that comes later starts the phrase afresh.
TEST(LangParser, PluralFormsFollowEachOther) {
    struct Case {
        const char* name;
        PluralRule rule;
        const char* text;
        std::map<PluralCategory, std::string> forms;
        std::vector<std::string> diagnostics;
    };
    const std::vector<Case> cases = {
        {"English one and other", PluralRule::en, "card.n[one] = {count} deck\ncard.n[other] = {count} decks",
         {{PluralCategory::one, "{count} deck"}, {PluralCategory::other, "{count} decks"}}, {}},
        {"Russian one few many", PluralRule::ru, "card.n[one] = а\n# between\ncard.n[few] = б\ncard.n[many] = в",
         {{PluralCategory::one, "а"}, {PluralCategory::few, "б"}, {PluralCategory::many, "в"}}, {}},
        {"another entry breaks the run", PluralRule::en, "card.n[one] = a\ncard.m = b\ncard.n[other] = c",
         {{PluralCategory::other, "c"}}, {"3: 'card.n' is defined twice; this line wins"}},
        {"the same form twice", PluralRule::en, "card.n[one] = a\ncard.n[one] = b",
         {{PluralCategory::one, "b"}}, {"2: 'card.n' is defined twice; this line wins"}},
        {"plain then a form", PluralRule::en, "card.n = a\ncard.n[one] = b",
         {{PluralCategory::one, "b"}}, {"2: 'card.n' is both a plain and a plural phrase"}},
        {"a rejected line does not break the run", PluralRule::en, "card.n[one] = a\nnonsense\ncard.n[other] = c",
         {{PluralCategory::one, "a"}, {PluralCategory::other, "c"}}, {"2: not a comment, a header or an entry (no '=')"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Language language = parsed("en", "card", c.text, c.rule);
        EXPECT_EQ(messages(language), c.diagnostics);
        const auto it = language.phrases.find("card.n");
        ASSERT_NE(it, language.phrases.end());
        EXPECT_EQ(it->second.forms, c.forms);
        // A plural phrase keeps no plain text, including when a plain line for the same key came
        // first.
        EXPECT_TRUE(it->second.text.empty());
    }
}

// A "# en:" comment gives the English source of the next phrase and is used up by it. The reviewed
// header between the comment and card.a does not break that link.
TEST(LangParser, EnglishSourceComments) {
    const Language language = parsed("ru", "card",
                                     "# en: Lookups\nreviewed = someone, 2026-01-01\ncard.a = Поиски\n"
                                     "card.b = без источника\n"
                                     "# en:\ncard.c = пусто\n"
                                     "# en: {count} deck | {count} decks\ncard.n[one] = а\n# en: dropped\ncard.n[few] = б\n"
                                     "card.n[many] = в\n",
                                     PluralRule::ru);
    EXPECT_TRUE(language.diagnostics.empty());
    const auto& a = language.phrases.at("card.a");
    EXPECT_TRUE(a.hasSource);
    EXPECT_EQ(a.source, "Lookups");
    EXPECT_EQ(a.line, 3);
    // The source given to card.a does not carry over to the following entry.
    EXPECT_FALSE(language.phrases.at("card.b").hasSource);
    // An empty "# en:" still counts as a source, so hasSource is what tells an empty English text
    // from no comment at all.
    EXPECT_TRUE(language.phrases.at("card.c").hasSource);
    EXPECT_EQ(language.phrases.at("card.c").source, "");
    // The comment before the first form covers the whole phrase; the one placed before [few] is
    // ignored.
    EXPECT_EQ(language.phrases.at("card.n").source, "{count} deck | {count} decks");
    EXPECT_EQ(language.reviewed.at("card"), "someone, 2026-01-01");
}

TEST(LangParser, FileLevelCases) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, so that the case made of three NULs keeps its
        // length.
        std::string text;
        bool areaAdded;
        std::vector<std::string> diagnostics;
    };
    // Offsets count bytes from 0, after any byte-order mark. In "card.a = x\xD0" the x is byte 9,
    // so the sequence that is cut short starts at byte 10. Two bytes of a mark are not a mark, and
    // so fail at byte 0. NULs alone pass like a blank line.
    const std::vector<Case> cases = {
        {"empty", "", true, {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", true, {}},
        {"only NULs", std::string(3, '\0'), true, {}},
        {"two bytes of a mark alone", "\xEF\xBB", false, {"0: not valid UTF-8 at byte 0; the file was not loaded"}},
        {"bad byte right after a mark", "\xEF\xBB\xBF\x80", false, {"0: not valid UTF-8 at byte 0; the file was not loaded"}},
        {"cut sequence", "card.a = x\xD0", false, {"0: not valid UTF-8 at byte 10; the file was not loaded"}},
        {"stray continuation", "card.a = \xBF", false, {"0: not valid UTF-8 at byte 9; the file was not loaded"}},
        {"Cyrillic is fine", "card.a = Карточка", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Language language = parsed("en", "card", c.text);
        // An empty file still registers its area, while a file with bad encoding does not.
        EXPECT_EQ(language.areas.count("card") == 1, c.areaAdded);
        EXPECT_EQ(messages(language), c.diagnostics);
        if (!c.areaAdded) {
            // The file is refused as a whole: even the readable entry before the cut sequence must
            // not be stored.
            EXPECT_TRUE(language.phrases.empty());
        }
    }
}

// Never-words come from the third column of the rows between the two Terms headings. The cell
// "OCR, Parse, , x" is split at commas, trimmed and lowercased, and its blank item dropped, giving
// ocr, parse and x. The column heading row, the row with a single bar and the rows outside the
// section add nothing.
TEST(LangParser, LanguageFileHeadersAndTerms) {
    const Language language = parsed("ru", "_language",
                                     "language = Русский\nplural = ru\n"
                                     "# | a | b | c\n"
                                     "# == Terms ==\n"
                                     "# concept | use | Never\n"
                                     "# x | y | OCR, Parse, , x\n"
                                     "# only | one bar\n"
                                     "#   \n"
                                     "# == End terms ==\n"
                                     "# z | z | outside\n");
    // Term rows are ordinary comments to the line parser, so a malformed one is passed over
    // without a diagnostic.
    EXPECT_TRUE(language.diagnostics.empty());
    EXPECT_EQ(language.name, "Русский");
    // The helper started with the English rule, so this value can only come from the header.
    EXPECT_EQ(language.plural, PluralRule::ru);
    EXPECT_EQ(language.neverWords, (std::vector<std::string>{"ocr", "parse", "x"}));
    // "_language" holds headers, not phrases, and is not registered as an area.
    EXPECT_TRUE(language.areas.empty());

    // The same section in an area file is just comments; only "_language" supplies never-words.
    const Language area = parsed("en", "card", "# == Terms ==\n# a | b | never-here\n# == End terms ==\n");
    EXPECT_TRUE(area.neverWords.empty());
}
