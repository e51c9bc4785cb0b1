#include <gtest/gtest.h>

#include "line_rule_helpers.h"
#include "velto_app/ocr/rules/latin/latin_edges.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Velto::OCR::CharChoice;
using Velto::OCR::LineChoices;

// Each character of `utf8` read surely, but for the ones given their own choices.
LineChoices sure(const std::string& utf8, std::initializer_list<std::pair<std::size_t, std::vector<CharChoice>>> own) {
    LineChoices out;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(utf8)) out.push_back({{c, 0.99f}});
    for (const auto& [at, choices] : own) out[at] = choices;
    return out;
}

std::string letters(const std::string& utf8, const LineChoices& choices) {
    return VeltoTest::onUtf8(utf8, [&](const std::u32string& t) { return Velto::OCR::LatinEdges::lettersAtTheEdge(t, choices); });
}

std::string marks(const std::string& utf8) {
    return VeltoTest::onUtf8(utf8, [](const std::u32string& t) { return Velto::OCR::LatinEdges::marksAndSpaces(t); });
}

TEST(LatinEdges, AKanaReadAsALetterBeforeASignIsTheKanaWeighedThere) {
    struct Case {
        const char* read;
        LineChoices choices;
        const char* expected;
    };
    const Case cases[] = {
        {"お知らt ： https", sure("お知らt ： https", {{3, {{U't', 0.9f}, {U'せ', 0.1f}}}}), "お知らせ ： https"},
        {"合わt：x", sure("合わt：x", {{2, {{U't', 0.9f}, {U'せ', 0.1f}}}}), "合わせ：x"},
        // Without a kana among its choices, or read twice, or inside a word, the letter stays.
        {"プランt：x", sure("プランt：x", {}), "プランt：x"},
        {"合わせt：x", sure("合わせt：x", {{3, {{U't', 0.9f}, {U'せ', 0.1f}}}}), "合わせt：x"},
        {"のtest", sure("のtest", {{1, {{U't', 0.9f}, {U'せ', 0.1f}}}}), "のtest"},
    };
    for (const Case& c : cases) EXPECT_EQ(letters(c.read, c.choices), c.expected) << c.read;
}

TEST(LatinEdges, AColonTheRecogniserSawBetweenJapaneseAndLatinIsKept) {
    struct Case {
        const char* read;
        LineChoices choices;
        const char* expected;
    };
    const Case cases[] = {
        // Read as a space beside the blank, or as a letter between two spaces.
        {"せ https", sure("せ https", {{1, {{U' ', 0.8f}, {U'：', 0.6f}}}}), "せ：https"},
        {"せ a https", sure("せ a https", {{2, {{U'a', 0.3f}, {U':', 0.4f}}}}), "せ ： https"},
        // A space where no colon was seen, and a word between spaces, stay.
        {"詳細は https", sure("詳細は https", {{3, {{U' ', 0.9f}, {U':', 0.05f}}}}), "詳細は https"},
        {"版 a b", sure("版 a b", {{2, {{U'a', 0.9f}}}}), "版 a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(letters(c.read, c.choices), c.expected) << c.read;
}

TEST(LatinEdges, SpacesBesideSignsAndInsideAddressesAreDropped) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"お知らせ ： https://a.example.org/", "お知らせ：https://a.example.org/"},
        {"お知らせ : https://a.example.org/", "お知らせ：https://a.example.org/"},
        {"お知らせ :https://a.example.org/", "お知らせ：https://a.example.org/"},
        {"は https://lists. example. Org/を", "は https://lists.example.org/を"},
        {"先：https://Iists.example.jp/ja!", "先：https://lists.example.jp/ja/"},
        {"先：https://I ibrary.example.jp/", "先：https://library.example.jp/"},
        {"は https://example.com and more", "は https://example.com and more"},
        {"は/etc/app/config. iniに", "は/etc/app/config.iniに"},
        {"版1.,2.3を公開", "版1.2.3を公開"},
        {"資料はdocs.example.com/planで.", "資料はdocs.example.com/planで。"},
        // Latin sentences, a colon between Latin words and thousands stay.
        {"Hello. World: yes", "Hello. World: yes"},
        {"これはkey: valueです", "これはkey: valueです"},
        {"価格は1,500円", "価格は1,500円"},
        {"Python 3.11で", "Python 3.11で"},
    };
    for (const Case& c : cases) EXPECT_EQ(marks(c.read), c.expected) << c.read;
}

} // namespace
