#pragma once
// Conversions between UTF-8, UTF-16 and UTF-32. Ill-formed input never throws here: each
// bad sequence becomes U+FFFD, and callers that must refuse such input ask for the flag.
#include <string>
#include <string_view>

namespace UnicodeConvert::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// `invalid`, when given, is set to whether any ill-formed sequence was met (overlong forms,
// surrogates, code points above U+10FFFF, truncated or stray bytes). With `strict` set, an
// ill-formed text gives the empty result instead of one with replacement characters.
std::u32string utf8ToUtf32(std::string_view text, bool strict = false, bool* invalid = nullptr);
std::string utf32ToUtf8(std::u32string_view text, bool* invalid = nullptr);
std::u32string utf16ToUtf32(std::u16string_view text, bool* invalid = nullptr);
std::u16string utf32ToUtf16(std::u32string_view text, bool* invalid = nullptr);
std::string utf32ToUtf8(char32_t codePoint);

// Number of code points, counting each ill-formed sequence as one.
std::size_t codePointCount(std::string_view text);
// The bytes of code points [from, to) of a UTF-8 text; `to` past the end means "to the end".
std::string utf8Slice(std::string_view text, std::size_t from, std::size_t to);

} // namespace UnicodeConvert::detail
