#include <gtest/gtest.h>

#include "velto_app/ocr/latin_runs.h"
#include "line_rule_helpers.h"

namespace {

using Velto::OCR::CharChoice;
using Velto::OCR::LineChoices;

std::string latinSettled(const std::string& utf8, const LineChoices& choices = {}) {
    return VeltoTest::onUtf8(utf8, [&](const std::u32string& text) {
        return Velto::OCR::LatinRuns::settled(text, choices);
    });
}

TEST(LatinRuns, LatinInsideAJapaneseLineStaysLatin) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        // Full-width forms in a run that is mostly half-width, or in an address.
        {"詳しくはｈttps://example.jpへ", "詳しくはhttps://example.jpへ"},
        {"ｈｔｔｐｓ：／／ｅｘａｍｐｌｅ．ｊｐ", "https://example.jp"},
        {"ＵＲＬを開く", "ＵＲＬを開く"},                       // written full-width: stays
        {"ｆｉｌｅ名", "ｆｉｌｅ名"},
        // Japanese marks between Latin letters or digits.
        {"example。jpを見る", "example.jpを見る"},
        {"docs/user一guide/", "docs/user-guide/"},
        {"a－b", "a-b"},
        {"コーヒー", "コーヒー"},                               // between katakana: the long-vowel mark
        {"A一B", "A-B"},
        {"一覧", "一覧"},
        // Option hyphens before a word of letters.
        {"使い方は ーーhelp で", "使い方は --help で"},
        {"ーv と入力", "-v と入力"},
        {"ーー と", "ーー と"},
        // Letters and digits drawn alike.
        {"examp1e.com", "example.com"},
        {"F1LE", "FILE"},
        {"g0od", "good"},
        {"a|b", "alb"},
        {"2O25年", "2025年"},
        {"1l0", "110"},
        {"v1.2", "v1.2"},                                     // a digit after letters stays
        {"0x0a", "0x0a"},                                     // a word with several digits stays
        {"mp3player", "mp3player"},
        {"getId", "getId"},
        // Addresses: a ] with no [ is a slash; the host is lower-case.
        {"http://www.example.org]docs]で", "http://www.example.org/docs/で"},
        {"https:]/example.com", "https://example.com"},
        {"a[1]", "a[1]"},
        {"http://www.example.Org/Docs", "http://www.example.org/Docs"},
        {"http://WWW.EXAMPLE.ORG", "http://WWW.EXAMPLE.ORG"},                                   // I between lower-case: only when weighed
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(latinSettled(c.read), c.expected) << c.read;
}

TEST(LatinRuns, AnIBetweenLowerCaseLettersIsLOnlyWhereTheRecogniserWeighedIt) {
    const auto plain = [](char32_t c) { return std::vector<CharChoice>{{c, 1.0f}}; };
    LineChoices seen{plain(U'f'), plain(U'i'), {{U'I', 0.6f}, {U'l', 0.4f}}, plain(U'e')};
    EXPECT_EQ(latinSettled("fiIe", seen), "file");
    seen[2] = plain(U'I');
    EXPECT_EQ(latinSettled("fiIe", seen), "fiIe");
}

TEST(LatinRuns, ALineWithLatinLosesTheSpacesReadBetweenJapanese) {
    using Velto::OCR::LatinRuns::withoutGapsInJapanese;
    const auto joined = [&](const std::string& utf8) { return VeltoTest::onUtf8(utf8, withoutGapsInJapanese); };
    EXPECT_EQ(joined("公式サイ トhttp://a.jp/を 見て"), "公式サイトhttp://a.jp/を見て");
    EXPECT_EQ(joined("使い方は velto --help で"), "使い方は velto --help で"); // spaces beside Latin stay
    EXPECT_EQ(joined("山田 太郎"), "山田 太郎");                                 // no Latin: as read
    EXPECT_EQ(joined(""), "");
}

} // namespace
