#pragma once
// Small text helpers shared by the importers and the lookups.
#include <cstdint>
#include <string>
#include <vector>

namespace Import::Text {

bool validUtf8(const std::string& s);
// The whole file (gzip or xz data decompressed) of a line-based source: a line longer than
// Archive::kMaxLineBytes refuses it.
std::string readTextFile(const std::string& path);
std::string join(const std::vector<std::string>& parts, const std::string& sep);
std::vector<std::string> split(const std::string& s, char sep);
// Lower-case ASCII words of an English gloss, without the commonest filler words.
std::vector<std::string> glossWords(const std::string& gloss);
std::u32string toUtf32(const std::string& s);
std::string toUtf8(const std::u32string& s);
std::string toUtf8(char32_t cp);
// Throws "<source> is cut off" when the text does not end with a line break and its last line
// fails the check; a last line without a break that is whole is accepted.
void requireWholeLastLine(const std::string& text, const std::string& source, bool (*lineIsWhole)(const std::string&));
// Katakana to hiragana; everything else unchanged.
std::string katakanaToHiragana(const std::string& s);

} // namespace Import::Text
