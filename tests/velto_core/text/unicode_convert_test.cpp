/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32, what they do with ill-formed input, and
 * counting and slicing by code point.
 */
#include <gtest/gtest.h>

#include "velto_core/text/unicode_convert.h"

using namespace UnicodeConvert::detail;

// The text has characters of one, two, three and four UTF-8 bytes; the last lies above U+FFFF and
// so needs two UTF-16 units.
TEST(UnicodeConvert, RoundTripsEveryPlane) {
    const std::string text = "aé日本語🍣";
    const std::u32string cps = utf8ToUtf32(text);
    EXPECT_EQ(cps, (std::u32string{U'a', U'é', U'日', U'本', U'語', U'🍣'}));
    EXPECT_EQ(utf32ToUtf8(cps), text);
    EXPECT_EQ(utf16ToUtf32(utf32ToUtf16(cps)), cps);
    EXPECT_EQ(utf32ToUtf16(U"🍣").size(), 2u);
}

TEST(UnicodeConvert, IllFormedInputIsReplacedAndReported) {
    struct Case {
        std::string bytes;
        std::u32string lenient;
    };
    // Each broken sequence gives one U+FFFD, not one for each byte: the three bytes of the
    // surrogate become a single mark.
    const Case cases[] = {
        {"a\xff" "b", U"a\uFFFDb"},            // stray byte
        {"\xe6\x97", U"\uFFFD"},                // truncated sequence
        {"\xc0\xaf", U"\uFFFD"},                // overlong slash
        {"\xed\xa0\x80", U"\uFFFD"},            // encoded surrogate
        {"\xe6\x97" "x", U"\uFFFDx"},           // continuation missing
    };
    for (const Case& c : cases) {
        bool invalid = false;
        EXPECT_EQ(utf8ToUtf32(c.bytes, false, &invalid), c.lenient);
        EXPECT_TRUE(invalid);
        EXPECT_TRUE(utf8ToUtf32(c.bytes, true).empty());
    }
    // Starts as true to show that a valid text clears the flag.
    bool invalid = true;
    utf8ToUtf32("日本", false, &invalid);
    EXPECT_FALSE(invalid);

    bool bad16 = false;
    EXPECT_EQ(utf16ToUtf32(std::u16string{u'a', char16_t(0xD800)}, &bad16), U"a\uFFFD");
    EXPECT_TRUE(bad16);
    bool bad32 = false;
    EXPECT_EQ(utf32ToUtf8(std::u32string{char32_t(0x110000)}, &bad32), "\xef\xbf\xbd");
    EXPECT_TRUE(bad32);
}

// The end is exclusive, so 1 to 3 takes positions 1 and 2; a start past the text gives an empty
// string.
TEST(UnicodeConvert, CountsAndSlicesByCodePoint) {
    EXPECT_EQ(codePointCount("読みました"), 5u);
    EXPECT_EQ(utf8Slice("読みました", 1, 3), "みま");
    EXPECT_EQ(utf8Slice("読みました", 3, 3), "");
    EXPECT_EQ(utf8Slice("読みました", 2, std::string::npos), "ました");
    EXPECT_EQ(utf8Slice("読みました", 7, 9), "");
}
