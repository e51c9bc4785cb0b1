/*
 * These tests fix how shortcut text becomes a Combo and how its key and modifiers are then
 * expressed for Windows, X11, macOS and the desktop portal. parseCombo() turns text into modifier
 * bits, a key code and the original text; the translation functions take those parts. Most tests
 * are tables of input and expected output, so a changed code or spelling shows up as a failing
 * row.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto_platform/common/keys.h"

using namespace Velto::Platform;

namespace {
// Builds combos directly, including keys the parser does not produce, such as 27 or 600. The key
// is cast without a check so that codes outside the known ranges can be tried.
Combo combo(std::uint8_t modifiers, unsigned key, std::string text = {}) {
    return Combo{modifiers, static_cast<Key>(key), std::move(text)};
}
} // namespace

TEST(ParseCombo, AcceptedTexts) {
    struct Case {
        std::string text;
        unsigned modifiers;
        unsigned key;
    };
    // Modifier bits add up: Ctrl 1, Alt 2, Shift 4, Win 8, so Control+Shift is 5. Letters and
    // digits use their uppercase ASCII code, and Fn is 255 + n, so F12 is 267. Whitespace is
    // dropped, unknown parts are skipped and the last key wins: Ctrl+A+B gives 66. After an F,
    // leading digits suffice, so f5x is F5.
    const Case cases[] = {
        {"Ctrl+Alt+X", 3, 88},
        {"ctrl+alt+x", 3, 88},
        {"  Ctrl + Alt +\tX ", 3, 88},
        {"C t r l+A\nlt+x", 3, 88},
        {"Control+Shift+F12", 5, 267},
        {"Win+F1", 8, 256},
        {"Ctrl+A+B", 1, 66},
        {"Alt+Alt+1", 2, 49},
        {"F", 0, 70},
        {"f", 0, 70},
        {"Ctrl++X", 1, 88},
        {"Ctrl+X+", 1, 88},
        {"+Ctrl+X", 1, 88},
        {"Cmd+X", 0, 88},
        {"Super+Meta+Option+Command+q", 0, 81},
        {"F24", 0, 279},
        {"f5x", 0, 260},
        {"f05", 0, 260},
        {"Shift+f0+z", 4, 90},
        {"Alt+f-1+9", 2, 57},
        {"Ctrl+fx+0", 1, 48},
        {"Ctrl+Esc+Space+Enter+Tab+,+K", 1, 75},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCombo(c.text);
        // Stops the test here on a refusal, since the lines below dereference the optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(static_cast<unsigned>(parsed->key), c.key) << c.text;
        EXPECT_EQ(parsed->text, c.text) << "the text is kept as given";
    }
}

TEST(ParseCombo, TextsThatNameNoKey) {
    // Besides parts without a key, this covers numbers outside F1 to F24, one too large for 32
    // bits, and multi-byte UTF-8 characters, whose single bytes must not pass for keys.
    const char* texts[] = {"Ctrl+Alt", "", "+", "Escape", "Ctrl+Space", "F25", "F0", "f-1", "fx",
                           "Ctrl+\xC3\xA9", "Ctrl+\xEF\xBC\xA1", "Ctrl+f99999999999", "Enter", "Ctrl+,"};
    for (const char* text : texts) EXPECT_FALSE(parseCombo(text).has_value()) << text;
}

// Every desktop's name for each key of the code space.
TEST(KeyNames, TranslationsOnEveryDesktop) {
    struct Case {
        unsigned key;
        std::uint32_t windows;
        std::uint32_t x11;
        std::uint16_t mac;
    };
    // A key without a translation gives 0 on Windows and X11 but 0xFFFF on the Mac, where 0 is a
    // real code, that of A (65). X11 letters are lowercase, so 65 becomes 0x61. The last rows
    // probe just outside the ranges: 255 and 280 around the function keys, 511 and 537 around the
    // named keys.
    const Case cases[] = {
        {0, 0, 0, 0xFFFF},          {13, 0x0D, 0xFF0D, 36},     {27, 0x1B, 0xFF1B, 53},
        {32, 0x20, 0x20, 49},       {48, 48, 48, 29},           {53, 53, 53, 23},
        {57, 57, 57, 25},           {65, 65, 0x61, 0},          {83, 83, 0x73, 1},
        {88, 88, 0x78, 7},          {90, 90, 0x7A, 6},          {256, 0x70, 0xFFBE, 122},
        {267, 0x7B, 0xFFC9, 111},   {275, 0x83, 0xFFD1, 90},    {276, 0x84, 0xFFD2, 0xFFFF},
        {279, 0x87, 0xFFD5, 0xFFFF}, {512, 0x2D, 0xFF63, 114},  {513, 0x2E, 0xFFFF, 117},
        {514, 0x24, 0xFF50, 115},   {515, 0x23, 0xFF57, 119},   {516, 0x21, 0xFF55, 116},
        {517, 0x22, 0xFF56, 121},   {518, 0x25, 0xFF51, 123},   {519, 0x27, 0xFF53, 124},
        {520, 0x26, 0xFF52, 126},   {521, 0x28, 0xFF54, 125},   {522, 0x09, 0xFF09, 48},
        {523, 0x08, 0xFF08, 51},    {524, 0x13, 0xFF13, 0xFFFF}, {525, 0x2C, 0xFF61, 0xFFFF},
        {526, 0xC0, 0x60, 50},      {527, 0xBD, 0x2D, 27},      {528, 0xBB, 0x3D, 24},
        {529, 0xBC, 0x2C, 43},      {530, 0xBE, 0x2E, 47},      {531, 0xBF, 0x2F, 44},
        {532, 0xBA, 0x3B, 41},      {533, 0xDE, 0x27, 39},      {534, 0xDB, 0x5B, 33},
        {535, 0xDD, 0x5D, 30},      {536, 0xDC, 0x5C, 42},      {600, 0, 0, 0xFFFF},
        {255, 0, 0, 0xFFFF},        {280, 0, 0, 0xFFFF},        {511, 0, 0, 0xFFFF},
        {537, 0, 0, 0xFFFF},        {97, 0, 0, 0xFFFF},
    };
    for (const auto& c : cases) {
        const Key key = static_cast<Key>(c.key);
        EXPECT_EQ(toWindowsVirtualKey(key), c.windows) << "key " << c.key;
        EXPECT_EQ(toX11Keysym(key), c.x11) << "key " << c.key;
        EXPECT_EQ(toMacKeyCode(key), c.mac) << "key " << c.key;
    }
}

TEST(KeyNames, MacModifierMask) {
    EXPECT_EQ(toMacModifiers(0), 0u);
    EXPECT_EQ(toMacModifiers(1), 0x1000u);
    EXPECT_EQ(toMacModifiers(2), 0x0800u);
    EXPECT_EQ(toMacModifiers(4), 0x0200u);
    EXPECT_EQ(toMacModifiers(8), 0x0100u);
    // All four bits together: 0x1000 + 0x0800 + 0x0200 + 0x0100 = 0x1B00. The next row shows that
    // higher bits are ignored.
    EXPECT_EQ(toMacModifiers(15), 0x1B00u);
    EXPECT_EQ(toMacModifiers(0xF0), 0u);
}

TEST(KeyNames, MacDisplayTable) {
    struct Case {
        Combo combo;
        std::string expected;
    };
    // A key with a Mac name is shown by that name whatever its text says, so Left becomes Left
    // Arrow. A key without one, such as 512 or 600, falls back to the combo's text as it stands,
    // with no modifiers put in front.
    const Case cases[] = {
        {*parseCombo("Ctrl+Alt+X"), "Control+Option+X"},
        {combo(8, 256), "Command+F1"},
        {combo(0, 27, "Escape"), "Esc"},
        {combo(15, 13), "Control+Option+Shift+Command+Return"},
        {combo(4, 32), "Shift+Space"},
        {combo(0, 55), "7"},
        {combo(1, 279), "Control+F24"},
        {combo(2, 513), "Option+Forward Delete"},
        {combo(0, 523), "Delete"},
        {combo(0, 518, "Left"), "Left Arrow"},
        {combo(1, 512, "Ctrl+Ins"), "Ctrl+Ins"},
        {combo(1, 512, ""), "Control"},
        {combo(3, 527, ""), "Control+Option"},
        {combo(0, 524, ""), ""},
        {combo(0, 600, "Odd"), "Odd"},
    };
    for (const auto& c : cases) EXPECT_EQ(toMacDisplay(c.combo), c.expected) << c.combo.text;
}

TEST(KeyNames, PortalTriggerTable) {
    struct Case {
        Combo combo;
        std::string expected;
    };
    // Modifiers come out in a fixed order, CTRL, ALT, SHIFT, LOGO, with the Win bit as LOGO.
    // Letters turn lowercase, so 65 becomes a, and other keys take X11 keysym names, whose case
    // matters: space but Return.
    const Case cases[] = {
        {*parseCombo("Ctrl+Alt+X"), "CTRL+ALT+x"},
        {*parseCombo("Ctrl+Shift+F12"), "CTRL+SHIFT+F12"},
        {*parseCombo("X"), "x"},
        {*parseCombo("Win+5"), "LOGO+5"},
        {combo(15, 65), "CTRL+ALT+SHIFT+LOGO+a"},
        {combo(0, 27, "Escape"), "Escape"},
        {combo(1, 32), "CTRL+space"},
        {combo(2, 13), "ALT+Return"},
    };
    for (const auto& c : cases) EXPECT_EQ(toPortalTrigger(c.combo), c.expected) << c.combo.text;
}
