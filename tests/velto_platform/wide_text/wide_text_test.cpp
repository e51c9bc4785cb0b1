/*
 * Checks conversion between UTF-8 and UTF-16 in both directions through tables of parameterised
 * cases. Well-formed text must convert exactly each way, so one table drives both functions.
 * Ill-formed input is replaced by U+FFFD and cannot be recovered, so each direction has its own
 * table with a one-way expectation. The cases share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto_platform/common/wide_text.h"

namespace {

using Velto::Platform::Win32::narrow;
using Velto::Platform::Win32::widen;
using namespace std::string_literals;

// PrintTo has to stay in the same namespace as its struct, because gtest finds it by
// argument-dependent lookup.
struct WellFormed {
    const char* label;
    std::string utf8;
    std::u16string utf16;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WellFormed& c, std::ostream* os) { *os << c.label; }

class RoundTrip : public ::testing::TestWithParam<WellFormed> {};

// Each direction is compared with the table rather than with the other's output, so matching
// errors in the two functions can't cancel out.
TEST_P(RoundTrip, WidensAndNarrowsBack) {
    const auto& c = GetParam();
    EXPECT_EQ(widen(c.utf8), c.utf16);
    EXPECT_EQ(narrow(c.utf16), c.utf8);
}

// Labels become test name suffixes, so they must be unique and use only ASCII letters, digits and
// underscores. The s suffix keeps the full length of "a\0b"; a plain literal would stop at the
// NUL. The unescaped Japanese and Cyrillic need a UTF-8 execution character set.
INSTANTIATE_TEST_SUITE_P(
    Texts, RoundTrip,
    ::testing::Values(WellFormed{"empty", "", u""},
                      WellFormed{"ascii", "Veltoscope 0.70", u"Veltoscope 0.70"},
                      WellFormed{"japanese", "日本語", u"日本語"},
                      WellFormed{"beyond_bmp", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                      WellFormed{"cyrillic_and_kana", "Привет かな", u"Привет かな"},
                      WellFormed{"embedded_nul", "a\0b"s, u"a\0b"s},
                      WellFormed{"largest_scalar", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WideText, JapaneseTakesOneUnitPerCharacter) {
    EXPECT_EQ(widen("読む").size(), 2u);
    EXPECT_EQ(widen("\xF0\x9F\x98\x80").size(), 2u); // a surrogate pair
    EXPECT_EQ(widen("a\0b"s).size(), 3u);
    EXPECT_EQ(narrow(u"a\0b"s).size(), 3u);
}

struct IllFormedUtf8 {
    const char* label;
    std::string utf8;
    std::u16string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const IllFormedUtf8& c, std::ostream* os) { *os << c.label; }

class IllFormedWiden : public ::testing::TestWithParam<IllFormedUtf8> {};

// Each maximal ill-formed subpart becomes one U+FFFD; the characters around it survive.
TEST_P(IllFormedWiden, ReplacesAndGoesOn) {
    EXPECT_EQ(widen(GetParam().utf8), GetParam().expected);
}

// E6 97 is a valid start of a three-byte sequence, so it yields one U+FFFD. E0 80 AF yields three,
// because E0 can't be followed by 80 and the two leftover bytes are stray continuations. Literals
// are split before "b" because a hex escape would absorb it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, IllFormedWiden,
    ::testing::Values(IllFormedUtf8{"lone_ff", "a\xFF" "b", u"a\xFFFD" "b"},
                      IllFormedUtf8{"lone_continuation", "\x80x", u"\xFFFDx"},
                      IllFormedUtf8{"truncated_at_end", "日\xE6\x97", u"日\xFFFD"},
                      IllFormedUtf8{"truncated_before_ascii", "\xE6\x97z", u"\xFFFDz"},
                      IllFormedUtf8{"overlong_two_bytes", "\xC0\xAF", u"\xFFFD\xFFFD"},
                      IllFormedUtf8{"overlong_three_bytes", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
                      IllFormedUtf8{"encoded_surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
                      IllFormedUtf8{"above_unicode", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
                      IllFormedUtf8{"f5_lead", "\xF5\x80", u"\xFFFD\xFFFD"},
                      IllFormedUtf8{"only_bad", "\xFE\xFF", u"\xFFFD\xFFFD"}),
    [](const auto& info) { return std::string(info.param.label); });

struct IllFormedUtf16 {
    const char* label;
    std::u16string utf16;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const IllFormedUtf16& c, std::ostream* os) { *os << c.label; }

class IllFormedNarrow : public ::testing::TestWithParam<IllFormedUtf16> {};

TEST_P(IllFormedNarrow, ReplacesUnpairedSurrogates) {
    EXPECT_EQ(narrow(GetParam().utf16), GetParam().expected);
}

// In high_then_high only the first D83D is replaced; the second must still pair with DE00 to give
// F0 9F 98 80.
INSTANTIATE_TEST_SUITE_P(
    Units, IllFormedNarrow,
    ::testing::Values(IllFormedUtf16{"lone_high_inside", u"a\xD800" "b", "a\xEF\xBF\xBD" "b"},
                      IllFormedUtf16{"lone_high_at_end", u"x\xDBFF", "x\xEF\xBF\xBD"},
                      IllFormedUtf16{"lone_low", u"\xDC00z", "\xEF\xBF\xBDz"},
                      IllFormedUtf16{"reversed_pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      IllFormedUtf16{"high_then_high", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
