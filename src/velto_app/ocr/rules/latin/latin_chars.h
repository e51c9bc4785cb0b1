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
// The plain letter of an accented one of Latin-1 or Latin Extended-A (é, ā, ł), or 0. The
// recogniser gives them for plain letters drawn close to a neighbour's stroke; a Japanese
// line's Latin has none.
inline char32_t plainLetter(char32_t c) {
    static constexpr std::u32string_view kAccented =
        U"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝàáâãäåçèéêëìíîïñòóôõöøùúûüýÿĀāĂăĄąĆćĈĉĊċČčĎďĐđĒēĔĕĖėĘęĚěĜĝĞğĠġĢģ"
        U"ĤĥĦħĨĩĪīĬĭĮįİıĴĵĶķĹĺĻļĽľŁłŃńŅņŇňŌōŎŏŐőŔŕŖŗŘřŚśŜŝŞşŠšŢţŤťŦŧŨũŪūŬŭŮůŰűŲųŴŵŶŷŸŹźŻżŽž";
    static constexpr std::u32string_view kPlain =
        U"AAAAAACEEEEIIIINOOOOOOUUUUYaaaaaaceeeeiiiinoooooouuuuyyAaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGg"
        U"HhHhIiIiIiIiIiJjKkLlLlLlLlNnNnNnOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz";
    static_assert(kAccented.size() == kPlain.size());
    if (c < 0xC0 || c > 0x17F) return 0;
    const std::size_t at = kAccented.find(c);
    return at != std::u32string_view::npos ? kPlain[at] : 0;
}
inline bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

} // namespace Velto::OCR::LatinChars
