#pragma once
// The syllable tables behind the kana conversions (hiragana keys; katakana is folded first).
#include <string>
#include <unordered_map>

namespace KanaProc::tables {

using SyllableMap = std::unordered_map<std::u32string, std::string>;

const SyllableMap& hepburn();       // きゃ -> kya, し -> shi
const SyllableMap& kiriji();        // きゃ -> кя, し -> си
const std::unordered_map<std::string, std::u32string>& romajiInput();   // kya -> きゃ, si -> し

} // namespace KanaProc::tables
