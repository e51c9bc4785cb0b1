#pragma once
// Small kana read where Japanese writing never sets one, made full-size. The rules that measure a
// kana's picture make a full-size kana small where it stands short and low; in small text they now
// and then take a full-size one for small where the words around it say otherwise: ッ before a
// katakana vowel, ン, ー or a small kana (海外ッアー is 海外ツアー); ゃ, ゅ or ょ after a kana
// outside the i row (マョネーズ) or after a kanji; any small kana but the tsu right after a space, a
// bracket or a mark (「ューザー」). Where the recogniser's choices are known, the kana is the likeliest
// of them that is a full-size kana or a kanji (a hand-lettered 中 read as ゃ, weighed second); its
// full-size twin otherwise. Only places the dictionary's words and example sentences leave empty, but
// for a few slang spellings and misprints, are read so. A line's start may hold a wrapped word's
// tail (ディフ|ューザー), a line's end a wrapped っ (行っ|て); っ starts words in speech
// (「ってことは」), っ before っ is emphasis (めっっちゃ), a hiragana vowel follows an exclamation's
// っ (あっいた), ヵ and ヶ are counters: all stay as read.
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::SmallKanaPlace {

// `choices`: one list per character of `text` (RecText::choices); another count counts as none.
std::u32string settled(const std::u32string& text, const LineChoices& choices = {});

} // namespace Velto::OCR::SmallKanaPlace
