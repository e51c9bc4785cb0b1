#pragma once
// Key combinations: the one parser of hotkey settings text, and what each desktop calls the keys.
// Pure functions over plain values; callable from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Velto::Platform {

enum class Key : std::uint16_t {
    NoKey = 0,
    Enter = 13,
    Escape = 27,
    Space = 32,
    Digit0 = 48,   // 48-57: the digits' ASCII codes
    A = 65,        // 65-90: the upper-case letters' ASCII codes
    F1 = 256,      // 256-279: F1-F24
    F24 = 279,
    Insert = 512,
    Delete = 513,
    Home = 514,
    End = 515,
    PageUp = 516,
    PageDown = 517,
    Left = 518,
    Right = 519,
    Up = 520,
    Down = 521,
    Tab = 522,
    Backspace = 523,
    Pause = 524,
    PrintScreen = 525,
    Grave = 526,
    Minus = 527,
    Equals = 528,
    Comma = 529,
    Period = 530,
    Slash = 531,
    Semicolon = 532,
    Apostrophe = 533,
    LeftBracket = 534,
    RightBracket = 535,
    Backslash = 536,
};

// Modifier bits of a Combo.
inline constexpr std::uint8_t kModCtrl = 1;
inline constexpr std::uint8_t kModAlt = 2;
inline constexpr std::uint8_t kModShift = 4;
inline constexpr std::uint8_t kModWin = 8;   // Super on X11, Command on macOS

struct Combo {
    std::uint8_t modifiers = 0;
    Key key = Key::NoKey;
    std::string text;   // the settings text exactly as parsed, for messages
};

// Empty when the text names no key.
std::optional<Combo> parseCombo(std::string_view text);

std::uint32_t toWindowsVirtualKey(Key key);   // 0: no such key
std::uint32_t toX11Keysym(Key key);           // 0: no such key
std::uint16_t toMacKeyCode(Key key);          // 0xFFFF: no such key
std::uint32_t toMacModifiers(std::uint8_t modifiers);
std::string toMacDisplay(const Combo& combo);
std::string toPortalTrigger(const Combo& combo);

} // namespace Velto::Platform
