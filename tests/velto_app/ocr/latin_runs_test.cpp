#include <gtest/gtest.h>

#include "velto_app/ocr/rules/latin/latin_runs.h"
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
        {"連絡先info@shop.example.co.Jpへ", "連絡先info@shop.example.co.jpへ"},
        {"連絡先Info@Example.COMへ", "連絡先Info@Example.COMへ"},
        {"http://WWW.EXAMPLE.ORG", "http://WWW.EXAMPLE.ORG"},                                   // I between lower-case: only when weighed
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(latinSettled(c.read), c.expected) << c.read;
}

TEST(LatinRuns, AddressesVersionsAndTimesKeepTheirMarks) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        // No accents invented on Latin inside a Japanese line; Latin alone keeps its own.
        {"質問はínfo@examplé.comへ", "質問はinfo@example.comへ"},
        {"カフェCafé", "カフェCafe"},
        {"詳しくはwww.exāmplę.comを", "詳しくはwww.example.comを"}, // Latin Extended-A as well
        {"Café crème", "Café crème"},
        {"example.℃0mへ", "example.comへ"},
        {"今日は25℃です", "今日は25℃です"},
        // Version numbers: every mark between their groups is a dot; thousands keep commas.
        {"版1,92,2を公開", "版1.92.2を公開"},
        {"版1．92,2を公開", "版1.92.2を公開"},
        {"人口は1,234,567人", "人口は1,234,567人"},
        {"2026.12.15に", "2026.12.15に"},
        {"1,5倍", "1,5倍"},
        {"12:30に", "12:30に"},
        {"12：30に", "12:30に"},
        {"１２：３０に", "１２：３０に"},
        {"版1.92.２を", "版1.92.2を"},
        {"１２３円", "１２３円"},
        // The host of an e-mail address has dots only.
        {"info@example:comへ", "info@example.comへ"},
        {"info@example,co。jpへ", "info@example.co.jpへ"},
        {"時刻a:b", "時刻a:b"},
        {"infooexample:comへ", "infooexample.comへ"},
        {"サイトexample,jpを", "サイトexample.jpを"},
        {"std::string", "std::string"},
        {"key:value", "key:value"},
        {"使用例: abc", "使用例: abc"},
        // 0 and 1 drawn like o and l inside an address's words.
        {"inf00example.comへ", "infooexample.comへ"},
        {"me@g00gle.jp", "me@google.jp"},
        {"win10pro", "win10pro"},
        {"ver10.5", "ver10.5"},
        // A path's word opening with them before its letters; a version or a weight stays.
        {"ログは/var/10g/app.10gに", "ログは/var/log/app.logに"},
        {"記録はold. 10gに", "記録はold. logに"},
        {"/api/v1/users", "/api/v1/users"},
        {"砂糖10gを", "砂糖10gを"},
        {"/2024/10/", "/2024/10/"},
    };
    for (const Case& c : cases) EXPECT_EQ(latinSettled(c.read), c.expected) << c.read;
}

TEST(LatinRuns, AnAddressGetsItsAtWhereTheRecogniserWeighedIt) {
    const auto plain = [](char32_t c) { return std::vector<CharChoice>{{c, 1.0f}}; };
    const std::u32string read = U"infooexample.com";
    LineChoices seen;
    for (char32_t c : read) seen.push_back(plain(c));
    seen[4] = {{U'o', 0.7f}, {U'＠', 0.2f}};
    EXPECT_EQ(latinSettled("infooexample.com", seen), "info@example.com");
    // Never weighed: as read; and no host with a dot after it: no address.
    seen[4] = plain(U'o');
    EXPECT_EQ(latinSettled("infooexample.com", seen), "infooexample.com");
    seen[4] = {{U'o', 0.7f}, {U'＠', 0.2f}};
    EXPECT_EQ(latinSettled("infooexamplexcom", seen), "infooexamplexcom");
}

TEST(LatinRuns, ADigitEndingAnAddressWordIsALetterWhereTheRecogniserWeighedIt) {
    const auto plain = [](char32_t c) { return std::vector<CharChoice>{{c, 1.0f}}; };
    const std::u32string read = U"inf0@example.com";
    LineChoices seen;
    for (char32_t c : read) seen.push_back(plain(c));
    seen[3] = {{U'0', 0.6f}, {U'o', 0.3f}};
    EXPECT_EQ(latinSettled("inf0@example.com", seen), "info@example.com");
    seen[3] = plain(U'0');
    EXPECT_EQ(latinSettled("inf0@example.com", seen), "inf0@example.com");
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
