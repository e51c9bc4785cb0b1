#include <gtest/gtest.h>

#include "velto_app/ocr/rules/latin/scheme_separator_fix.h"
#include "line_rule_helpers.h"
#include "velto_core/text/unicode_convert.h"

namespace {

using Velto::OCR::CharChoice;
using Velto::OCR::LineChoices;

std::string schemeSettled(const std::string& utf8, const LineChoices& choices = {}) {
    return VeltoTest::onUtf8(utf8, [&](const std::u32string& text) {
        return Velto::OCR::SchemeSeparator::settled(text, choices);
    });
}

TEST(SchemeSeparator, TheSeparatorAfterAKnownSchemeIsColonSlashSlash) {
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"詳しくはhttps;/lexample.orgへ", "詳しくはhttps://example.orgへ"},
        {"http:l/example.org", "http://example.org"},
        {"HTTPS；//例", "HTTPS://例"},
        {"ftp;||host", "ftp://host"},
        {"https://example.org", "https://example.org"}, // already right
        {"file:/lib/x", "file:/lib/x"},                 // one slash names a path
        {"a;/l", "a;/l"},                                // not a scheme
        {"xhttps;/l", "xhttps;/l"},
        {"2https;/l", "2https;/l"},
        {"https;", "https;"},
        {"詳細はhttps:/example.jp/を", "詳細はhttps://example.jp/を"},  // a slash lost
        {"https：/example", "https://example"},
        {"https;://example", "https://example"},                        // a colon read twice
        {"http:|/a http;/lb", "http://a http://b"},
        {"file:/etc", "file:/etc"},
        {"https:/localhost", "https://localhost"},                      // the host's l stays
        {"my:/x", "my:/x"},                                              // an unknown scheme keeps its length
        {"https:", "https:"},
        {"", ""},
        // The colon lost before the two slashes.
        {"詳しくはhttps//example.orgへ", "詳しくはhttps://example.orgへ"},
        {"ftp//files.example.jp", "ftp://files.example.jp"},
        {"file//x", "file//x"},
    };
    for (const Case& c : cases) EXPECT_EQ(schemeSettled(c.read), c.expected) << c.read;
}

TEST(SchemeSeparator, OtherSchemesNeedTheRecognisersOwnColonAndSlashes) {
    const auto plain = [](char32_t c) { return std::vector<CharChoice>{{c, 1.0f}}; };
    LineChoices seen{plain(U'm'), plain(U'y'), {{U';', 0.7f}, {U':', 0.3f}}, {{U'/', 1.0f}}, {{U'l', 0.6f}, {U'/', 0.4f}}};
    EXPECT_EQ(schemeSettled("my;/l", seen), "my://");
    seen[4] = plain(U'l');
    EXPECT_EQ(schemeSettled("my;/l", seen), "my;/l");
}

TEST(SchemeSeparator, TheRecognisersOwnWeighingSettlesASlashOrTheHostsFirstLetter) {
    // Each character read surely, but for the ones given their own choices.
    const auto weighed = [](const std::string& utf8, std::initializer_list<std::pair<std::size_t, std::vector<CharChoice>>> own) {
        LineChoices out;
        for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(utf8)) out.push_back({{c, 0.99f}});
        for (const auto& [at, choices] : own) out[at] = choices;
        return out;
    };
    struct Case {
        const char* read;
        LineChoices choices;
        const char* expected;
    };
    const Case cases[] = {
        // An l the recogniser hardly took for a slash is the host's: the lost slash is mended.
        {"https:/lists", weighed("https:/lists", {{7, {{U'l', 0.93f}, {U'/', 0.02f}}}}), "https://lists"},
        {"https:/lists", weighed("https:/lists", {{7, {{U'l', 0.4f}, {U'/', 0.5f}}}}), "https://ists"},
        // Of two l's there, the first is the slash where the recogniser weighed one at all.
        {"https:/llists", weighed("https:/llists", {{7, {{U'l', 0.7f}, {U'/', 0.1f}}}}), "https://lists"},
        {"https:/llama", weighed("https:/llama", {}), "https://llama"},
        // A capital I there is the slash: a host is lower-case.
        {"https:/Isupport", weighed("https:/Isupport", {{7, {{U'I', 0.5f}, {U'/', 0.3f}}}}), "https://support"},
        // A slash's stroke read twice before the second slash.
        {"https:/I/lists", weighed("https:/I/lists", {}), "https://lists"},
        // A colon read as "!" where ':' was weighed too; not where it was not.
        {"https!//lists", weighed("https!//lists", {{5, {{U'!', 0.6f}, {U':', 0.1f}}}}), "https://lists"},
        {"http!/lists", weighed("http!/lists", {{4, {{U'!', 0.6f}, {U':', 0.1f}}}}), "http://lists"},
        {"https!//lists", weighed("https!//lists", {}), "https!//lists"},
    };
    for (const Case& c : cases) EXPECT_EQ(schemeSettled(c.read, c.choices), c.expected) << c.read;
}

} // namespace
