#pragma once
// The half-width (ASCII) character classes the rules for Latin inside a read line go by.
#include <string_view>

namespace Velto::OCR::LatinChars {

inline bool lowerLetter(char32_t c) { return c >= U'a' && c <= U'z'; }
inline bool upperLetter(char32_t c) { return c >= U'A' && c <= U'Z'; }
inline bool letter(char32_t c) { return lowerLetter(c) || upperLetter(c); }
inline bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool alnum(char32_t c) { return letter(c) || digit(c); }
// Printable and not a space.
inline bool halfWidth(char32_t c) { return c > U' ' && c < 0x7F; }
// A full-width form of a half-width character (Ａ, ＠, ．).
inline bool fullWidth(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E; }
// The half-width character of a full-width form; any other as it stands.
inline char32_t folded(char32_t c) { return fullWidth(c) ? c - 0xFEE0 : c; }
inline bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

} // namespace Velto::OCR::LatinChars
