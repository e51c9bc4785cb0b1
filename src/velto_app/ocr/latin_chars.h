#pragma once
// The half-width (ASCII) character classes the rules for Latin inside a read line go by.
namespace Velto::OCR::LatinChars {

inline bool lowerLetter(char32_t c) { return c >= U'a' && c <= U'z'; }
inline bool upperLetter(char32_t c) { return c >= U'A' && c <= U'Z'; }
inline bool letter(char32_t c) { return lowerLetter(c) || upperLetter(c); }
inline bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool alnum(char32_t c) { return letter(c) || digit(c); }
// Printable and not a space.
inline bool halfWidth(char32_t c) { return c > U' ' && c < 0x7F; }

} // namespace Velto::OCR::LatinChars
