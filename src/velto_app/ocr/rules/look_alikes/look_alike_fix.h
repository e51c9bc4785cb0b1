#pragma once
// Corrections of look-alike characters by their neighbours' script, for what the decoder
// leaves: a katakana twin alone between hiragana is the hiragana (へ/ヘ, り/リ, か/カ), a
// kanji twin between katakana is the katakana (力/カ, 一/ー, 二/ニ), a lone hiragana twin
// between katakana is the katakana, and ASCII ! and ? after Japanese are the full-width
// marks Japanese text uses.
// A katakana alone between hiragana that also has a kanji twin (カ: か or 力) is whichever of
// the two the recogniser itself weighed more where it read the character: the shapes of
// か and カ differ, those of カ and 力 hardly at all.
#include <string>
#include <vector>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::LookAlikes {

std::string corrected(const std::string& utf8);
// `choices`: one list per character of `utf8` (RecText::choices); another count is ignored.
// `decoder`: its knowledge of text settles a katakana beside one kanji (ContextTwins); null: none.
std::string corrected(const std::string& utf8, const LineChoices& choices, const LineDecoder* decoder = nullptr);

} // namespace Velto::OCR::LookAlikes
