#pragma once
// CTC decoding with knowledge of Japanese: a few best classes per time step, a small beam
// of prefixes, each scored by the recogniser and by the character model, so that what the
// recogniser hesitates over (い/し, か/カ, ー/一) is settled by what Japanese text allows.
// Kana drawn alike in hiragana and katakana (り/リ, へ/ヘ) are tried as equally likely, so
// that the character model alone chooses between them; so are ビ and ピ (and the other kana
// with two dots or a circle) when the recogniser considered both, and a hand-lettered こ
// the recogniser reads as ミ.
#include <memory>
#include <string>
#include <vector>

#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_core/text/char_ngram.h"

namespace Velto::OCR {

struct BeamWeights {
    int beamWidth = 8;
    int classesPerStep = 5;
    float minProbability = 1e-3f; // classes less likely than this at a step are not tried
    float modelWeight = 0.35f;    // of the character model's log probability
    float lengthBonus = 1.2f;     // per character, against the model's cost of each one
    bool markTwins = true;        // ビ/ピ both considered by the recogniser: the text chooses
};

class BeamDecoder : public LineDecoder {
public:
    // `characters` is the recogniser's list (class k is entry k - 1).
    BeamDecoder(std::shared_ptr<const TextModel::CharNgram> model, const std::vector<std::string>& characters,
                BeamWeights weights = {});
    RecText decode(const float* scores, int steps, int classes,
                   const std::vector<std::string>& characters) const override;
    // The character model may let a character the recogniser saw go where the text around it
    // makes it unlikely (a name's rare kanji, a kana misdrawn as a sign): the line is decoded
    // again with each character weighed more, and that reading is taken when it holds `count`.
    RecText decodeHolding(const float* scores, int steps, int classes, const std::vector<std::string>& characters,
                          std::size_t count) const override;
    float textScore(const std::u32string& text, std::size_t from, std::size_t to) const override;

private:
    RecText decodeWith(const float* scores, int steps, int classes, const std::vector<std::string>& characters,
                       float lengthBonus) const;
    // The character model's log probability of `c` after the two characters before it, spaces
    // passed over (the third before it tells whether `c` is inside a run of Latin).
    float modelLogProb(char32_t third, char32_t beforePrevious, char32_t previous, char32_t c) const;

    std::shared_ptr<const TextModel::CharNgram> m_model;
    std::vector<char32_t> m_codes; // the code point of each class (0 for the blank, or a longer entry)
    std::vector<int> m_twins;      // the class of the look-alike in the other kana, or 0
    std::vector<int> m_markTwins;  // the class differing only by a voicing mark (ビ/ピ), or 0
    std::vector<int> m_plainForms; // the class of a letter form's plain half-width letter (ｅ, é: e), or 0
    BeamWeights m_weights;
};

} // namespace Velto::OCR
