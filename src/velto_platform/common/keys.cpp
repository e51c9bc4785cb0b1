/*
 * Turns hotkey settings text into a Combo and translates its key into the numbers and names that
 * Windows, X11, macOS and the desktop portal use. The parser is the way in; the translators then
 * work from the numeric value of the Key, which falls into ranges: three control and space codes,
 * ASCII digits and letters, function keys from 256 and named keys from 512. Digits, letters and
 * function keys are mapped by arithmetic or a small array, named keys through one table row. The
 * tables are constant and nothing is kept between calls.
 */
#include "velto_platform/common/keys.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace Velto::Platform {
namespace {

// Zero cannot stand for "no key" here, because 0 is the macOS code of the letter A, the first
// entry of kLetters.
constexpr std::uint16_t kNoMacKey = 0xFFFF;
// Indexed by the digit itself, so 0 comes first: digit 0 gives 29, digit 1 gives 18. The macOS
// codes follow no character order, hence arrays instead of arithmetic.
constexpr std::array<std::uint16_t, 10> kDigits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr std::array<std::uint16_t, 26> kLetters{0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                 45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
// Holds F1 to F20 only; toMacKeyCode checks the size, so F21 to F24 give kNoMacKey.
constexpr std::array<std::uint16_t, 20> kFunctions{122, 120, 99,  118, 96,  97,  98,  100, 101, 109,
                                                   103, 111, 105, 107, 113, 106, 64,  79,  80,  90};

// The named keys (Insert .. Backslash) by column; index = code - 512.
struct NamedKey {
    std::uint32_t windows;
    std::uint32_t x11;
    std::uint16_t mac;
    const char* macDisplay;   // null: no macOS name
};
// The rows must keep the order of the Key enumerators from Insert (512) to Backslash (536), since
// named() finds a row by position alone. A further named key needs an enumerator, a row here and a
// wider range in named().
constexpr std::array<NamedKey, 25> kNamed{{
    {0x2D, 0xFF63, 114, nullptr},               // Insert
    {0x2E, 0xFFFF, 117, "Forward Delete"},      // Delete
    {0x24, 0xFF50, 115, "Home"},                // Home
    {0x23, 0xFF57, 119, "End"},                 // End
    {0x21, 0xFF55, 116, "Page Up"},             // Page Up
    {0x22, 0xFF56, 121, "Page Down"},           // Page Down
    {0x25, 0xFF51, 123, "Left Arrow"},          // Left
    {0x27, 0xFF53, 124, "Right Arrow"},         // Right
    {0x26, 0xFF52, 126, "Up Arrow"},            // Up
    {0x28, 0xFF54, 125, "Down Arrow"},          // Down
    {0x09, 0xFF09, 48, "Tab"},                  // Tab
    {0x08, 0xFF08, 51, "Delete"},               // Backspace
    {0x13, 0xFF13, kNoMacKey, nullptr},         // Pause
    {0x2C, 0xFF61, kNoMacKey, nullptr},         // Print Screen
    {0xC0, 0x60, 50, nullptr},                  // grave
    {0xBD, 0x2D, 27, nullptr},                  // minus
    {0xBB, 0x3D, 24, nullptr},                  // equals
    {0xBC, 0x2C, 43, nullptr},                  // comma
    {0xBE, 0x2E, 47, nullptr},                  // period
    {0xBF, 0x2F, 44, nullptr},                  // slash
    {0xBA, 0x3B, 41, nullptr},                  // semicolon
    {0xDE, 0x27, 39, nullptr},                  // apostrophe
    {0xDB, 0x5B, 33, nullptr},                  // left bracket
    {0xDD, 0x5D, 30, nullptr},                  // right bracket
    {0xDC, 0x5C, 42, nullptr},                  // backslash
}};

// Key has a fixed underlying type, so values without an enumerator, such as 49 for the digit 1,
// are valid and can be tested as plain numbers.
unsigned code(Key key) { return static_cast<unsigned>(key); }
bool isDigit(unsigned c) { return c >= 48 && c <= 57; }
bool isLetter(unsigned c) { return c >= 65 && c <= 90; }
bool isFunction(unsigned c) { return c >= 256 && c <= 279; }
// The range test also guards the array index: Tab, 522, reads row 10, and anything outside
// 512..536 gives null.
const NamedKey* named(unsigned c) { return c >= 512 && c <= 536 ? &kNamed[c - 512] : nullptr; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Drops blanks inside the token as well as around it and lowers ASCII letters only, so " F 5 "
// becomes "f5".
std::string normalisedToken(std::string_view token) {
    std::string out;
    for (char c : token) {
        if (isBlank(c)) continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// "f" followed by a signed decimal 1..24; what follows the digits is not looked at.
std::optional<Key> functionKey(std::string_view token) {
    std::string_view rest = token.substr(1);
    std::int32_t value = 0;
    // from_chars takes a pointer range, which suits a string_view that need not end in a zero. A
    // number too large for the int sets the error and so gives no key.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    if (value < 1 || value > 24) return std::nullopt;
    // F1 is 256, so "f12" gives 255 + 12 = 267.
    return static_cast<Key>(255 + value);
}

void appendPart(std::string& text, std::string_view part) {
    if (!text.empty()) text += '+';
    text += part;
}

} // namespace

// Splits the text at '+' and takes each token as a modifier or a key. Order does not matter, a
// repeated modifier changes nothing, the last valid key wins and unknown tokens are skipped. "Ctrl
// + Shift + F5" gives modifiers 1 | 4 = 5 and key 260; "Ctrl+Alt" has no key and gives nullopt.
std::optional<Combo> parseCombo(std::string_view text) {
    Combo combo;
    combo.text = std::string(text);
    std::size_t start = 0;
    // The last token sets start to size + 1, which ends the loop. After a trailing '+', start
    // equals size, which is still a valid substr position and yields one empty token to skip.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) plus = text.size();
        const std::string token = normalisedToken(text.substr(start, plus - start));
        start = plus + 1;
        if (token.empty()) continue;
        // Single characters are tested before the 'f' branch, so "f" alone is the letter F and
        // functionKey gets at least one character after the f.
        if (token == "ctrl" || token == "control") combo.modifiers |= kModCtrl;
        else if (token == "alt") combo.modifiers |= kModAlt;
        else if (token == "shift") combo.modifiers |= kModShift;
        else if (token == "win") combo.modifiers |= kModWin;
        else if (token.size() == 1 && ((token[0] >= 'a' && token[0] <= 'z') || (token[0] >= '0' && token[0] <= '9')))
            combo.key = static_cast<Key>(token[0] >= 'a' ? token[0] - 'a' + 'A' : token[0]);
        else if (token[0] == 'f') {
            // A number out of range, such as f0 or f25, leaves a key found earlier in place.
            if (const auto key = functionKey(token)) combo.key = *key;
        }
    }
    if (combo.key == Key::NoKey) return std::nullopt;
    return combo;
}

std::uint32_t toWindowsVirtualKey(Key key) {
    const unsigned c = code(key);
    // These Key values equal their virtual-key codes. Function keys only need a shift: F1 is 256 -
    // 144 = 112, or 0x70.
    if (c == 13 || c == 27 || c == 32 || isDigit(c) || isLetter(c)) return c;
    if (isFunction(c)) return c - 144;
    if (const NamedKey* k = named(c)) return k->windows;
    return 0;
}

std::uint32_t toX11Keysym(Key key) {
    const unsigned c = code(key);
    if (c == 13) return 0xFF0D;
    if (c == 27) return 0xFF1B;
    if (c == 32 || isDigit(c)) return c;
    // Letters use the lower-case keysyms: A, 65, becomes 97.
    if (isLetter(c)) return c - 'A' + 'a';
    // F1 is 256 + 0xFEBE = 0xFFBE, and the keysyms up to F24 follow in sequence.
    if (isFunction(c)) return c + 0xFEBE;
    if (const NamedKey* k = named(c)) return k->x11;
    return 0;
}

std::uint16_t toMacKeyCode(Key key) {
    const unsigned c = code(key);
    if (c == 13) return 36;
    if (c == 27) return 53;
    if (c == 32) return 49;
    if (isDigit(c)) return kDigits[c - 48];
    if (isLetter(c)) return kLetters[c - 65];
    if (isFunction(c)) return c - 256 < kFunctions.size() ? kFunctions[c - 256] : kNoMacKey;
    if (const NamedKey* k = named(c)) return k->mac;
    return kNoMacKey;
}

// The target mask orders its bits differently from Combo, so each bit is translated on its own:
// Ctrl and Shift (5) give 0x1200.
std::uint32_t toMacModifiers(std::uint8_t modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & kModWin) mask |= 0x0100;
    if (modifiers & kModShift) mask |= 0x0200;
    if (modifiers & kModAlt) mask |= 0x0800;
    if (modifiers & kModCtrl) mask |= 0x1000;
    return mask;
}

std::string toMacDisplay(const Combo& combo) {
    std::string text;
    if (combo.modifiers & kModCtrl) appendPart(text, "Control");
    if (combo.modifiers & kModAlt) appendPart(text, "Option");
    if (combo.modifiers & kModShift) appendPart(text, "Shift");
    if (combo.modifiers & kModWin) appendPart(text, "Command");
    const unsigned c = code(combo.key);
    std::string keyName;
    if (c == 13) keyName = "Return";
    else if (c == 27) keyName = "Esc";
    else if (c == 32) keyName = "Space";
    else if (isDigit(c) || isLetter(c)) keyName = std::string(1, static_cast<char>(c));
    else if (isFunction(c)) keyName = "F" + std::to_string(c - 255);
    else if (const NamedKey* k = named(c); k && k->macDisplay) keyName = k->macDisplay;
    // A key without a macOS name, such as Insert, brings back the whole settings text rather than
    // modifiers with no key; a Combo without text gives the modifiers alone.
    if (keyName.empty()) return combo.text.empty() ? text : combo.text;
    appendPart(text, keyName);
    return text;
}

// Modifiers come in a fixed order, whatever order the settings text had: "shift+ctrl+a" gives
// "CTRL+SHIFT+a".
std::string toPortalTrigger(const Combo& combo) {
    std::string text;
    if (combo.modifiers & kModCtrl) appendPart(text, "CTRL");
    if (combo.modifiers & kModAlt) appendPart(text, "ALT");
    if (combo.modifiers & kModShift) appendPart(text, "SHIFT");
    if (combo.modifiers & kModWin) appendPart(text, "LOGO");
    const unsigned c = code(combo.key);
    std::string keyName;
    if (c == 13) keyName = "Return";
    else if (c == 27) keyName = "Escape";
    else if (c == 32) keyName = "space";
    else if (isDigit(c)) keyName = std::string(1, static_cast<char>(c));
    else if (isLetter(c)) keyName = std::string(1, static_cast<char>(c - 'A' + 'a'));
    else if (isFunction(c)) keyName = "F" + std::to_string(c - 255);
    // Keys without a portal name never come from the parser; they are left out of the trigger.
    if (!keyName.empty()) appendPart(text, keyName);
    return text;
}

} // namespace Velto::Platform
