#pragma once
// Kana inside a line whose picture leaves their size in doubt (つ or っ, よ or ょ, ツ or ッ),
// settled by the decoder's knowledge of text. Faces that draw their small kana large (rounded
// gothics) have っ and ょ read full-size now and then, and the em rule (KanaEm) finds them small
// only where they stand clear of every face's full-size twin; just short of that limit either
// size may stand, and so in small text may a full-size つ read small: the words around speak
// instead (行つて is 行って, ベツド is ベッド, シャッを is シャツを, 一っずつ is 一つずつ, while
// しよう, 待つ時 and 松葉杖ってつける stay). Only a kana whose small twin the kana around would
// allow is weighed so, and only where both the recogniser and the picture are unsure: the
// recogniser weighed the twin at least kLeastWeight, and measured against the line's em, a
// full-size kana stands within kUnsureBand below the limit (or past it, where the line's other
// kana made it full-size) or a small one not kUnsureBand past it (unmeasured, the recogniser's
// doubt alone). It becomes its twin where the text finds the line
// likelier so by more than kTextWin (its log score over the kana and the two after it).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::SmallKanaText {

// The least the recogniser weighs the twin of a kana it misread (0.019 in the tuning part's lines);
// one whose twin it did not weigh stays as read, so that the text never speaks alone.
inline constexpr float kLeastWeight = 0.01f;
// Around the em rule's limit, in its measure (KanaEm::smallnessOf): the tuning faces' kana that
// were misread stood within 0.27 of it.
inline constexpr float kUnsureBand = 0.3f;
// Between what the text gives the twin of a kana read right (0.39 at most in the tuning part's
// lines) and of one misread (0.86 at least).
inline constexpr float kTextWin = 0.7f;

// Whether the picture leaves the size of the kana read as `read` open: `smallness`, its measure
// against the line's em as a full-size kana (KanaEm::smallnessOf; a small kana measured as its
// twin), none where unmeasured; `choices`, the recogniser's choices for it, where the twin must be.
bool unsure(char32_t read, std::optional<float> smallness, const std::vector<CharChoice>& choices);

// `text` with each kana at `doubtful` (indices into `text`, in order) read as the size the
// decoder's text calls for.
std::u32string settled(const std::u32string& text, const std::vector<std::size_t>& doubtful,
                       const LineDecoder& decoder);

} // namespace Velto::OCR::SmallKanaText
