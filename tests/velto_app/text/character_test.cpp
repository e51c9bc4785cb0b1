/*
 * Runs the character-level text helpers over tables of edge inputs: which characters count as
 * Japanese, how many characters a UTF-8 string holds, how bytes become wide units and back, and
 * the box around a set of points. The wide strings hold UTF-16 units, so a character beyond the
 * basic plane takes two of them. Malformed input has a fixed expected result as well, so a
 * stricter or looser decoder fails here.
 */
#include "velto_app/text/popup_text.h"
#include "velto_app/text/velto_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PopupTextCharacters, JapaneseCharacterClassesAtTheirEdges)
{
    struct Case {
        unsigned unit;
        bool japanese;
    };
    // Many values sit in pairs across a range edge: 0x4DBF is in and 0x4DC0 out, 0x9FFF in and
    // 0xA000 out. A high surrogate is judged without its partner: 0xD840 to 0xD8BF lead to U+20000
    // through U+3FFFF and count, while 0xD83D, which leads to many emoji, does not.
    const std::vector<Case> cases = {
        {0x3040, false}, {0x3041, true},  {0x3042, true},  {0x309B, true},  {0x309F, true},
        {0x30A0, false}, {0x30A1, true},  {0x30FB, false}, {0x30FC, true},  {0x30FF, true},
        {0x3000, false}, {0x3001, false}, {0x3004, false}, {0x3005, true},  {0x3006, true},
        {0x3007, true},  {0x3008, false}, {0x303F, false}, {0x3400, true},  {0x4DBF, true},
        {0x4DC0, false}, {0x4E00, true},  {0x5B57, true},  {0x9FFF, true},  {0xA000, false},
        {0xF8FF, false}, {0xF900, true},  {0xFAFF, true},  {0xFF10, false}, {0xFF21, false},
        {0xFF65, false}, {0xFF66, true},  {0xFF9F, true},  {0xFFA0, false}, {0xD83D, false},
        {0xD83F, false}, {0xD840, true},  {0xD8BF, true},  {0xD8C0, false}, {0x0041, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupText::isJapaneseChar(static_cast<wchar_t>(c.unit)), c.japanese) << std::hex << c.unit;
}

TEST(PopupTextCharacters, HasJapaneseOnWholeTexts)
{
    struct Case {
        std::string text;
        bool japanese;
    };
    // A single Japanese character is enough, wherever it stands; punctuation and fullwidth Latin
    // do not count.
    const std::vector<Case> cases = {
        {"", false},
        {"Hello, world 123!?", false},
        {"\u30FB", false},             // middle dot alone
        {"\u30FC", true},              // prolonged sound mark alone
        {"\u3005", true},
        {"\uFF71", true},              // half-width katakana a
        {"\u5B57", true},
        {"ABC\u65E5\u672C", true},
        {"\xF0\xA0\x80\x8B", true},    // U+2000B, beyond the basic plane
        {"\xF0\x9F\x98\x80", false},   // an emoji
        {"\uFF21\uFF11", false},       // fullwidth Latin and digit
        {"\u3001\u3002\u300C\u300D", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupText::hasJapanese(c.text), c.japanese) << c.text;
}

TEST(PopupTextCharacters, CharacterCount)
{
    EXPECT_EQ(PopupText::utf8CharCount(nullptr), 0);
    struct Case {
        const char* text;
        int count;
    };
    // Characters are counted, not bytes: "a\xC3\xA9z" has four bytes and gives 3.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"\u3042\u3044\u3046", 3},
        {"\xF0\x9F\x98\x80", 1},
        {"a\xC3\xA9z", 3},
        {"\xE3\x81", 1}, // a cut character ends at the terminator without reading past it
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupText::utf8CharCount(c.text), c.count) << c.text;
}

TEST(PopupTextCharacters, WidenByteSequences)
{
    struct Case {
        std::string bytes;
        std::vector<unsigned> units;
    };
    // Bad bytes are decoded by their bits, not rejected. For 0x80 0x41 the payloads are 0x80 &
    // 0x1F = 0 and 0x41 & 0x3F = 1, which gives 0x01. The overlong F0 80 81 81 gives (1 << 6) | 1
    // = 0x41, below 0x10000 and so without a surrogate pair.
    const std::vector<Case> cases = {
        {"", {}},
        {"A", {0x41}},
        {"\xE3\x81\x82", {0x3042}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"a\xE3\x81", {0x61}},                 // cut tail dropped
        {"\xC3\xA9", {0xE9}},
        {"\x80\x41", {0x01}},                  // stray continuation taken as a two-byte lead
        {"\xF0\x80\x81\x81", {0x41}},          // overlong four-byte form is the one unit of its value
    };
    for (const auto& c : cases) {
        const std::wstring wide = VeltoText::widen(c.bytes);
        std::vector<unsigned> units(wide.begin(), wide.end());
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(PopupText::utf8ToWide(c.bytes), wide);
    }
}

TEST(PopupTextCharacters, WideToUtf8)
{
    struct Case {
        std::vector<unsigned> units;
        std::string bytes;
    };
    // An unpaired surrogate is encoded like any other 16-bit value: 0xD83D splits into 1101,
    // 100000 and 111101, giving ED A0 BD. Strict UTF-8 has no such form, so the output of these
    // rows is not valid UTF-8.
    const std::vector<Case> cases = {
        {{}, ""},
        {{0x41, 0xE9, 0x3042}, "A\xC3\xA9\xE3\x81\x82"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0x61, 0xD83D}, "a\xED\xA0\xBD"},          // high surrogate at the end: its own three bytes
        {{0xDE00, 0x61}, "\xED\xB8\x80" "a"},        // lone low surrogate
        {{0xD83D, 0x41}, "\xED\xA0\xBD" "A"},        // high surrogate not followed by a low one
    };
    for (const auto& c : cases) {
        std::wstring wide(c.units.begin(), c.units.end());
        EXPECT_EQ(PopupText::wideToUtf8(wide), c.bytes);
    }
    // Without surrogates the round trip is plain UTF-8.
    const std::string text = "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 abc \u00E9";
    EXPECT_EQ(PopupText::wideToUtf8(PopupText::utf8ToWide(text)), text);
}

TEST(PopupTextCharacters, BoxAroundPoints)
{
    const PopupText::TextBox none = PopupText::boxAround({});
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_FALSE(none.vertical);

    const PopupText::TextBox one = PopupText::boxAround({{5, 7}});
    EXPECT_EQ(one.x, 5);
    EXPECT_EQ(one.y, 7);
    EXPECT_EQ(one.width, 0);
    EXPECT_EQ(one.height, 0);

    const PopupText::TextBox quad = PopupText::boxAround({{10, 20}, {50, 18}, {52, 40}, {8, 42}});
    // The corners are slanted, so each side comes from a different point: x runs from 8 to 52
    // (width 44) and y from 18 to 42 (height 24).
    EXPECT_EQ(quad.x, 8);
    EXPECT_EQ(quad.y, 18);
    EXPECT_EQ(quad.width, 44);
    EXPECT_EQ(quad.height, 24);
    EXPECT_FALSE(quad.vertical);
}

} // namespace
