#include "velto_app/ocr/layout/sideways_reading.h"

#include <algorithm>

#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::SidewaysReading {

namespace {

// The recogniser's mean certainty over the characters it read turned back: a kana turned
// reads as Latin too at times, seldom this surely.
constexpr float kSure = 0.75f;
// By how much the turned reading must be surer than the upright one.
constexpr float kBetter = 0.3f;

bool letterOrDigit(char32_t c) {
    if (c >= 0xFF10 && c <= 0xFF5A) c -= 0xFEE0; // full-width to half-width
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool markInWord(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    return c == U'-' || c == U'.' || c == U'\'' || c == U'&' || c == U'+' || c == U'/' || c == U':';
}

// A small kana as its full-size twin, a full-width letter or digit as its half-width one: the
// recogniser shares its certainty between such twins where only size tells them apart.
char32_t twinFold(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    if (c == U'ヵ') return U'カ';
    if (c == U'ヶ') return U'ケ';
    static const std::u32string kSmall = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ";
    return kSmall.find(c) != std::u32string::npos ? c + 1 : c;
}

} // namespace

bool latin(const std::string& text) {
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    bool any = false;
    for (const char32_t c : codes) {
        if (letterOrDigit(c)) any = true;
        else if (!markInWord(c)) return false;
    }
    return any;
}

bool sureLatin(const RecText& turned) {
    if (turned.confidence < kSure || !latin(turned.text)) return false;
    // A kana turned reads as one letter at times (の as 6, も as P, a stroke as 1, l or I): the
    // reading needs two letters or digits, one of them of more shape than a stroke.
    int letters = 0;
    bool shaped = false;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(turned.text)) {
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (!letterOrDigit(c)) continue;
        ++letters;
        shaped = shaped || (c != U'1' && c != U'l' && c != U'I' && c != U'i');
    }
    return letters >= 2 && shaped;
}

float uprightCertainty(const RecText& upright) {
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(upright.text);
    if (codes.empty()) return 0.0f;
    if (upright.choices.size() != codes.size()) return upright.confidence;
    float sum = 0.0f;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        float same = 0.0f;
        for (const CharChoice& choice : upright.choices[i]) {
            if (twinFold(choice.code) == twinFold(codes[i])) same += choice.probability;
        }
        sum += std::min(1.0f, same);
    }
    return sum / static_cast<float>(codes.size());
}

bool readsSideways(const RecText& turned, const RecText& upright) {
    return sureLatin(turned) && turned.confidence > uprightCertainty(upright) + kBetter;
}

} // namespace Velto::OCR::SidewaysReading
