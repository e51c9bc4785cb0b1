/*
 * Runs the UTF-8 repair over a table of byte strings, valid and damaged, and compares the results
 * exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto_platform/linux/utf8_repair.h"

using Velto::Platform::X11::repairUtf8;

// Text from other X clients: well-formed UTF-8 passes unchanged, every ill-formed byte is U+FFFD.
TEST(Utf8Repair, Table) {
    // U+FFFD encoded as UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Replacement goes by byte, not by sequence: the two bytes E3 81 give two marks. The zero case
    // passes a length because a plain literal would end at the zero, and "\x81" stands apart from
    // "a" because the escape would take that letter as another hex digit.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii and line breaks", "a\r\nb\t", "a\r\nb\t"},
        {"kana and kanji", "日本語のテキスト", "日本語のテキスト"},
        {"outside the BMP", "𠮷😀", "𠮷😀"},
        {"embedded zero kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"stray continuation byte", "a\x80z", "a" + r + "z"},
        {"0xFF", "\xFF", r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
        {"surrogate half", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"cut at the end", "ok\xE3\x81", "ok" + r + r},
        {"cut before ascii", "\xE3\x81" "a", r + r + "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(repairUtf8(c.in), c.out) << c.what;
}
