#pragma once
// Corrections of look-alike characters by their neighbours' script, for what the decoder
// leaves: a katakana twin alone between hiragana is the hiragana (へ/ヘ, り/リ, か/カ), a
// kanji twin between katakana is the katakana (力/カ, 一/ー, 二/ニ), a lone hiragana twin
// between katakana is the katakana, and ASCII ! and ? after Japanese are the full-width
// marks Japanese text uses.
#include <string>

namespace Velto::OCR::LookAlikes {

std::string corrected(const std::string& utf8);

} // namespace Velto::OCR::LookAlikes
