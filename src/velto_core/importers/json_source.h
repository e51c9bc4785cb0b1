#pragma once
// Reading a JSON dictionary source (gzip, xz, or the first .json member of a tar archive) as a
// stream, one item of its list at a time: the source is never held whole, neither as text nor
// as a parsed value, so its size does not decide the memory an import takes. A source nested
// deeper than kMaxDepth, or with more than kMaxItemBytes of text in one item (or between two
// items), is refused with Archive::TooLarge before it takes much memory or stack; a damaged
// one with std::runtime_error. Both name the file.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace Import::JsonSource {

// The dictionary sources nest a handful of levels (words, senses, antonyms, a pair).
inline constexpr int kMaxDepth = 32;
// Far above the largest entry of any source; a parsed value takes many times its text.
inline constexpr std::uint64_t kMaxItemBytes = std::uint64_t{1} << 20;

// Calls fn for each item of the source's list: the top-level array when listKey is empty, else
// the array under that key of the top-level object. Returns the number of items seen; throws
// when the source is damaged, too deep or too large, or has no such list.
std::uint64_t eachItem(const std::string& path, const std::string& listKey,
                       const std::function<void(const nlohmann::json& item)>& fn);

} // namespace Import::JsonSource
