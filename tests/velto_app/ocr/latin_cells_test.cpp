#include <gtest/gtest.h>

#include "velto_app/ocr/rules/latin/latin_cells.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Velto::OCR::LatinCells::Suspect;

// The suspects of a line as "from-to:maybe" strings.
std::vector<std::string> suspects(const std::string& utf8) {
    const std::u32string text = UnicodeConvert::detail::utf8ToUtf32(utf8);
    std::vector<std::string> out;
    for (const Suspect& s : Velto::OCR::LatinCells::suspectsIn(text)) {
        out.push_back(std::to_string(s.from) + "-" + std::to_string(s.to) + ":" +
                      UnicodeConvert::detail::utf32ToUtf8(s.maybe));
    }
    return out;
}

TEST(LatinCells, OnlyLatinOfAnAddressAWordOrAVersionIsLookedAtAgain) {
    struct Case {
        const char* read;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // An address without its @: the local part and the host's first word.
        {"質問はmailoexample.jpまで", {"3-15:@"}},
        {"連絡先：infoshop. example. co. jp", {"4-12:@"}},
        {"連絡先 infooshop.example.co.jp", {"4-13:@"}},
        {"宛先はmailoexample.jp.", {"3-15:@"}},
        // With its @, or as a host, path or query, it is not one (a g there still is).
        {"質問はmail@example.jpまで", {}},
        {"資料はdocs.example.com/planで", {}},
        {"ログは/var/ log.example.jpに", {"11-12:q"}},
        {"申込書:https://form.example.net/apply?id=7", {}},
        // A g beside a Latin letter; not a lone one or Japanese.
        {"詳しくはexample.com/faqへ", {}},
        {"詳しくはexample.com/fagへ", {"18-19:q"}},
        {"g線上のアリア", {}},
        // A number after Japanese with fewer than two dots, or without a v (its dots put back
        // from the picture); a v-alike before it goes with it.
        {"最新版201は12月に", {"3-6:v", "7-9:v"}},
        {"最新版い2.0.1は", {"3-9:v"}},
        {"最新版2.0.1は", {"3-8:v"}},
        {"最新版い20.1は", {"3-8:v"}},
        {"最新版v2.0.1は", {}},
        {"Python 3.11.4で", {}},
        {"ひらがなとカタカナ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(suspects(c.read), c.expected) << c.read;
}

} // namespace
