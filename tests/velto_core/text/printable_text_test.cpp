/*
 * Checks that text meant for display shows control characters and malformed UTF-8 as escapes,
 * leaves valid text alone, and is cut to a length without splitting a character or an escape.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto_core/text/printable_text.h"

namespace {

TEST(PrintableText, ControlsAndBrokenBytesBecomeVisible) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"日本語", "日本語"},
        {"\x1b[2Jwiped", "\\x1b[2Jwiped"},            // ESC: a terminal command
        {"a\nb\tc\rd\x7f", "a\\nb\\tc\\x0dd\\x7f"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},          // U+009B: the one-byte command start
        {"\xff\xfe ok", "\\xff\\xfe ok"},
        {"\xe6\x97", "\\xe6\\x97"},                    // a cut sequence
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {std::string("nul\0in", 6), "nul\\x00in"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::printable(c.in), c.out) << c.in;
}

// The limit counts bytes of the output, without the dots: at 7, two characters of 3 bytes fit and
// a third would reach 9.
TEST(PrintableText, CutAtACharacterBoundary) {
    EXPECT_EQ(Text::printable(std::string(1000, 'a'), 10), std::string(10, 'a') + "...");
    EXPECT_EQ(Text::printable("日本語", 7), "日本...");
    EXPECT_EQ(Text::printable("\x1b\x1b\x1b", 9), "\\x1b\\x1b...");
    EXPECT_EQ(Text::printable("abc", 3), "abc");
}

} // namespace
