/*
 * Swaps a kana for its twin with or without a voicing mark when recogniser, text and picture
 * together allow it. The recogniser's choices name a candidate twin, the decoder scores the line
 * with it, and the cell's picture can veto the loss of a mark. Each test runs only on what the one
 * before let through, and a kana that fails any of them stays as read.
 */
#include "velto_app/ocr/rules/marks/marks_by_text.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/marks/voiced_marks.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR::MarksByText {

namespace {

// The kana's twin with or without a mark that the recogniser weighed (the likelier where it weighed
// both the dots and the ring), or 0.
char32_t weighedTwin(char32_t read, const std::vector<CharChoice>& choices) {
    // The bar starts at kWeighed and rises to each twin accepted: with the dots at 0.02 and the
    // ring at 0.05, the ring wins. On a tie the twin considered later wins.
    char32_t best = 0;
    float weight = kWeighed;
    const auto consider = [&](char32_t twin) {
        if (twin == 0) return;
        const float p = probabilityOf(choices, twin);
        if (p >= weight) best = twin, weight = p;
    };
    consider(VoicedMarks::plainTwin(read));
    consider(VoicedMarks::markedTwin(read, VoicedMarks::Mark::Dots));
    consider(VoicedMarks::markedTwin(read, VoicedMarks::Mark::Ring));
    return best;
}

} // namespace

bool worthMeasuring(const std::u32string& text, const LineChoices& choices) {
    if (choices.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (weighedTwin(text[i], choices[i]) != 0) return true;
    }
    return false;
}

std::u32string settled(const std::u32string& text, const LineChoices& choices, const cv::Mat& line, const Cells& cells,
                       const LineDecoder& decoder) {
    if (cells.size() != text.size() || !worthMeasuring(text, choices) || line.empty()) return text;
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t twin = weighedTwin(text[i], choices[i]);
        // Scored on `out`, so twins already put in earlier in the line count as context here. A
        // win of exactly kTextWin changes nothing.
        if (twin == 0 || decoder.winWith(out, i, twin) <= kTextWin) continue;
        // A mark the picture shows apart from the body stays.
        const bool losesMark = twin == VoicedMarks::plainTwin(text[i]);
        // Only a change to the plain twin is checked against the picture; gaining a mark rests on
        // the text alone.
        if (losesMark && VoicedMarks::markWithin(line, cells[i].first, cells[i].second) != VoicedMarks::Mark::None) {
            continue;
        }
        out[i] = twin;
        BT_DEBUG("Kana {} of \"{}\" read {} a mark the recogniser hesitated over: its words call for {}\n", i,
                 UnicodeConvert::detail::utf32ToUtf8(text), losesMark ? "with" : "without",
                 UnicodeConvert::detail::utf32ToUtf8(std::u32string(1, twin)));
    }
    return out;
}

} // namespace Velto::OCR::MarksByText
