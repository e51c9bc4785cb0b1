#include "velto_app/ocr/recognition_pass.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/rules/look_alikes/box_bars.h"
#include "velto_app/ocr/rules/marks/column_bars.h"
#include "velto_app/ocr/layout/column_cells.h"
#include "velto_app/ocr/layout/column_pieces.h"
#include "velto_app/ocr/layout/crop_margins.h"
#include "velto_app/ocr/rules/marks/dropped_commas.h"
#include "velto_app/ocr/rules/latin/doubled_letters.h"
#include "velto_app/ocr/layout/ink.h"
#include "velto_app/ocr/rules/latin/latin_cells.h"
#include "velto_app/ocr/rules/latin/latin_marks.h"
#include "velto_app/ocr/rules/kana_size/inner_kana.h"
#include "velto_app/ocr/rules/kana_size/kana_em.h"
#include "velto_app/ocr/rules/kana_size/line_end_kana.h"
#include "velto_app/ocr/layout/line_pieces.h"
#include "velto_app/ocr/engine/line_workers.h"
#include "velto_app/ocr/rules/look_alikes/parted_kana.h"
#include "velto_app/ocr/rules/look_alikes/rising_stroke.h"
#include "velto_app/ocr/rules/look_alikes/look_alike_fix.h"
#include "velto_app/ocr/rules/marks/marks_by_text.h"
#include "velto_app/ocr/rules/marks/mark_place.h"
#include "velto_app/ocr/layout/sideways_reading.h"
#include "velto_app/ocr/rules/kana_size/small_kana_place.h"
#include "velto_app/ocr/rules/kana_size/small_kana_text.h"
#include "velto_app/ocr/rules/kana_size/wrapped_kana.h"
#include "velto_app/ocr/rules/kana_size/spread_kana.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"
#include "velto_app/ocr/layout/text_area.h"
#include "velto_app/ocr/layout/text_scale.h"
#include "velto_app/ocr/rules/marks/touching_marks.h"
#include "velto_app/ocr/rules/look_alikes/uncertain_spans.h"
#include "velto_app/ocr/rules/latin/upright_letters.h"
#include "velto_app/ocr/rules/marks/voiced_marks.h"
#include "velto_core/text/unicode_convert.h"

namespace Velto::OCR {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::int64_t dimension(const std::vector<std::int64_t>& shape, std::size_t index, std::int64_t fallback) {
    return shape.size() > index ? shape[index] : fallback;
}

// A buffer kept with its thread for the next capture is let go once a capture far larger than
// usual grew it: kept, it would hold that capture's size resident for good. A page read at the
// usual detection size needs about 11 MB.
constexpr std::size_t kKeptBufferBytes = std::size_t{16} << 20;

template <class T>
void letGoIfLarge(std::vector<T>& buffer) {
    if (buffer.capacity() * sizeof(T) > kKeptBufferBytes) std::vector<T>().swap(buffer);
}

} // namespace

std::vector<DetectedBox> detectAtScale(ModelRunner& detector, const cv::Mat& image, int maxSide, float boxThreshold,
                                       bool upscale, bool directTensors) {
    // The tensor's buffers stay with the thread for its next capture.
    thread_local DetInput reused;
    thread_local Raster::Image scratch;
    DetInput owned;
    DetInput* input = &owned;
    if (directTensors) {
        detTensor(image, maxSide, upscale, reused, scratch);
        input = &reused;
    } else {
        owned = detPreprocess(image, maxSide, upscale);
    }
    if (input->data.empty()) {
        BT_WARN("Detection preprocessing produced empty tensor\n");
        return {};
    }
    const ModelOutput map = detector.run(input->data, input->height, input->width);
    letGoIfLarge(reused.data);
    letGoIfLarge(scratch.pixels);
    const int height = static_cast<int>(dimension(map.shape, 2, input->height));
    const int width = static_cast<int>(map.shape.size() >= 4 ? map.shape[3] : input->width);
    return detPostprocess(map.data, height, width, input->ratioH, input->ratioW, boxThreshold, kUnclipRatio);
}

std::vector<DetectedBox> detectText(ModelRunner& detector, const cv::Mat& image, int maxSide, float boxThreshold,
                                    bool upscale, bool directTensors) {
    std::vector<DetectedBox> regions = detectAtScale(detector, image, maxSide, boxThreshold, upscale, directTensors);
    int side = maxSide;
    for (int round = 0; round < 2; ++round) {
        const int fragments = countFragments(regions);
        if (fragments <= kMaxFragments || side < kMinRedetectSide) break;
        side /= 2;
        BT_DEBUG("PaddleOCR detection: {} fragments of {} boxes — re-detecting at max_side {}\n", fragments,
                 regions.size(), side);
        regions = mergeRescaledBoxes(regions, detectAtScale(detector, image, side, boxThreshold, false, directTensors));
    }
    return regions;
}

cv::Mat uprightLine(const cv::Mat& crop, bool columnCells, bool& vertical, cv::Mat* turned,
                    const ColumnCells::LineReader* read, std::vector<ColumnCells::Span>* sideways, bool* inCells,
                    int* cells) {
    if (sideways != nullptr) sideways->clear();
    if (inCells != nullptr) *inCells = false;
    if (cells != nullptr) *cells = 0;
    vertical = static_cast<float>(crop.rows) > kVerticalAspect * static_cast<float>(crop.cols);
    if (!vertical) return crop;
    // The top of a vertical line becomes its left end.
    cv::Mat upright;
    cv::rotate(crop, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
    if (columnCells) {
        bool uncertain = false;
        cv::Mat line = ColumnCells::columnAsLine(crop, &uncertain, read, sideways, cells);
        if (!line.empty()) {
            if (uncertain && turned != nullptr) *turned = upright;
            if (inCells != nullptr) *inCells = true;
            return line;
        }
    }
    return upright;
}

namespace {

struct LineRead {
    RecText line;
    bool vertical = false;
    bool read = false;
};

struct Reading {
    RecText text;
    ModelOutput scores;
    int steps = 0;
    int classes = 0;
};

// A line's tensor buffers, kept with the line worker's thread for its next line.
struct LineBuffers {
    RecInput input;
    Raster::Image scratch;
};

LineBuffers& lineBuffers() {
    thread_local LineBuffers kept;
    return kept;
}

// The recogniser's reading of one upright line; no steps when the line makes no tensor.
Reading readLine(const cv::Mat& line, const PassParameters& p, ModelRunner& recognizer,
                 const std::vector<std::string>& characters) {
    Reading out;
    RecInput owned;
    RecInput* tensor = &owned;
    if (p.directTensors) {
        LineBuffers& kept = lineBuffers();
        recTensor(line, p.recHeight, p.recMaxWidth, kept.input, kept.scratch);
        tensor = &kept.input;
    } else {
        owned = recPreprocess(line, p.recHeight, p.recMaxWidth);
    }
    RecInput& input = *tensor;
    if (input.data.empty()) return out;
    out.scores = recognizer.run(input.data, input.height, input.validWidth);
    out.steps = static_cast<int>(dimension(out.scores.shape, 1, 1));
    out.classes = static_cast<int>(dimension(out.scores.shape, 2, 1));
    out.text = p.decoder != nullptr ? p.decoder->decode(out.scores.data, out.steps, out.classes, characters)
                                    : recPostprocess(out.scores.data, out.steps, out.classes, characters);
    return out;
}

// Of two readings of one column, the one the recogniser and the character model find the more
// likely; without the model, the more confident.
bool likelier(const Reading& a, const Reading& b, bool scored) {
    if (a.steps == 0) return false;
    if (b.steps == 0) return true;
    return scored ? a.text.score > b.text.score : a.text.confidence > b.text.confidence;
}

// The cells of the line's characters, which the recogniser's steps place; none where the steps
// do not give one run per character.
InnerKana::Cells cellsOf(const std::u32string& codes, const cv::Mat& line, const Reading& read) {
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(read.scores.data, read.steps, read.classes);
    if (runs.size() != codes.size()) return {};
    std::vector<int> columns;
    int textHeight = 0;
    Ink::columnProfile(line, columns, textHeight);
    InnerKana::Cells cells;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        cells.push_back(SymbolCheck::cellOf(runs, i, read.steps, columns, textHeight));
    }
    return cells;
}

// Whether either end of the line holds a kana with an other-sized twin.
bool twinAtAnEnd(const std::u32string& codes) {
    return !codes.empty() && (LineEndKana::twinOf(codes.front()) != 0 || LineEndKana::twinOf(codes.back()) != 0);
}

// The line's cells and ink, found once for the rules that measure characters in them. Those rules
// change characters one for one, so the cells of the first text asked about hold for the rest.
class LineCells {
public:
    LineCells(const cv::Mat& line, const Reading& read) : m_line(line), m_read(read) {}
    const InnerKana::Cells& of(const std::u32string& codes) {
        if (!m_found) m_cells = cellsOf(codes, m_line, m_read), m_found = true;
        return m_cells;
    }
    const Ink::Map& ink() {
        if (m_ink.width == 0) m_ink = Ink::mapOf(m_line);
        return m_ink;
    }

private:
    const cv::Mat& m_line;
    const Reading& m_read;
    InnerKana::Cells m_cells;
    bool m_found = false;
    Ink::Map m_ink;
};

// The text with the marks and strokes the recogniser missed, as the characters' cells show them:
// plain kana given their voicing mark, す whose dots touch its bar (where the recogniser weighed
// ず, or the decoder's text calls for it) made ず, 人 whose top stroke falls to the right made 入,
// ま whose lower curve stands apart (where it weighed き) made き, 口, 日 and 目 (where it weighed
// another of them) made the box their bars draw; then a kana whose mark it hesitated over, as the
// decoder's text calls for it.
std::string cellRulesSettled(const std::string& text, const LineChoices& choices, const cv::Mat& line,
                             const PassParameters& p, LineCells& cells) {
    std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    const bool voiced = p.voicedMarks && VoicedMarks::worthMeasuring(codes);
    const bool touching = p.touchingMarks && TouchingMarks::worthMeasuring(codes, choices);
    const bool touchingByText =
        p.touchingMarksByText && p.decoder != nullptr && codes.find(U'す') != std::u32string::npos;
    const bool rising = p.risingStroke && RisingStroke::worthMeasuring(codes);
    const bool parted = p.partedKana && PartedKana::worthMeasuring(codes, choices);
    const bool boxes = p.boxBars && BoxBars::worthMeasuring(codes, choices);
    const bool marksByText = p.marksByText && p.decoder != nullptr && MarksByText::worthMeasuring(codes, choices);
    if (!voiced && !touching && !touchingByText && !rising && !parted && !boxes && !marksByText) return text;
    const InnerKana::Cells& found = cells.of(codes);
    if (found.empty()) return text;
    if (voiced) codes = VoicedMarks::settled(codes, line, cells.ink(), found);
    if (touching) codes = TouchingMarks::settled(codes, choices, cells.ink(), found);
    if (touchingByText) codes = TouchingMarks::settledByText(codes, cells.ink(), found, *p.decoder);
    if (rising) codes = RisingStroke::settled(codes, line, cells.ink(), found);
    if (parted) codes = PartedKana::settled(codes, choices, cells.ink(), found);
    if (boxes) codes = BoxBars::settled(codes, choices, line, found);
    if (marksByText) codes = MarksByText::settled(codes, choices, line, found, *p.decoder);
    return UnicodeConvert::detail::utf32ToUtf8(codes);
}

// Latin set sideways as the line's reading has it: where that reading is not Latin there (a
// capital read as a kanji beside its neighbours, letters left out), the run read alone when that
// is sure Latin; full-width letters made half-width, as sideways Latin is set.
void settleSideways(RecText& text, const Reading& read, const cv::Mat& line,
                    const std::vector<ColumnCells::Span>& sideways, const PassParameters& p, ModelRunner& recognizer,
                    const std::vector<std::string>& characters) {
    if (sideways.empty()) return;
    const std::vector<SymbolCheck::Run> runs = SymbolCheck::runsOf(read.scores.data, read.steps, read.classes);
    std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text.text);
    if (runs.size() != codes.size() || read.steps <= 0) return;
    const double perStep = static_cast<double>(line.cols) / read.steps;
    std::vector<double> centres;
    for (const SymbolCheck::Run& run : runs) centres.push_back((run.first + run.last + 1) * 0.5 * perStep);
    const bool weighed = text.choices.size() == codes.size();
    // From the last run, so that the places of those before stay.
    for (auto span = sideways.rbegin(); span != sideways.rend(); ++span) {
        std::size_t first = 0;
        while (first < codes.size() && centres[first] < span->first) ++first;
        std::size_t end = first;
        while (end < codes.size() && centres[end] < span->second) ++end;
        if (end > first && SidewaysReading::latin(UnicodeConvert::detail::utf32ToUtf8(codes.substr(first, end - first)))) {
            continue;
        }
        // The run alone on the line's paper (its corner is margin), clear of its neighbours.
        const int margin = line.rows / 4;
        const cv::Vec3b paper = line.at<cv::Vec3b>(0, 0);
        cv::Mat alone(line.rows, span->second - span->first + 2 * margin, CV_8UC3,
                      cv::Scalar(paper[0], paper[1], paper[2]));
        line.colRange(span->first, span->second).copyTo(alone.colRange(margin, margin + span->second - span->first));
        const Reading own = readLine(alone, p, recognizer, characters);
        if (own.steps == 0 || !SidewaysReading::sureLatin(own.text)) continue;
        const std::u32string letters = UnicodeConvert::detail::utf8ToUtf32(own.text.text);
        codes.replace(first, end - first, letters);
        centres.erase(centres.begin() + static_cast<std::ptrdiff_t>(first), centres.begin() + static_cast<std::ptrdiff_t>(end));
        centres.insert(centres.begin() + static_cast<std::ptrdiff_t>(first), letters.size(), (span->first + span->second) / 2.0);
        if (weighed) {
            text.choices.erase(text.choices.begin() + static_cast<std::ptrdiff_t>(first),
                               text.choices.begin() + static_cast<std::ptrdiff_t>(end));
            text.choices.insert(text.choices.begin() + static_cast<std::ptrdiff_t>(first), letters.size(),
                                std::vector<CharChoice>{});
        }
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] < 0xFF01 || codes[i] > 0xFF5E) continue;
        for (const auto& [from, to] : sideways) {
            if (centres[i] >= from && centres[i] < to) {
                codes[i] -= 0xFEE0;
                break;
            }
        }
    }
    text.text = UnicodeConvert::detail::utf32ToUtf8(codes);
}

// Kana inside the line whose size its picture leaves open (つ or っ, よ or ょ), read as the size
// the decoder's knowledge of text finds the words around call for.
std::string kanaSizesByText(const std::string& text, const LineChoices& choices, const cv::Mat& line,
                            const LineDecoder& decoder, LineCells& cells) {
    const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    if (choices.size() != codes.size()) return text;
    // A small kana is measured as its full-size twin, the kana around it as read.
    const auto asFull = [&](std::size_t i) {
        std::u32string full = codes;
        if (LineEndKana::isSmall(codes[i])) full[i] = LineEndKana::twinOf(codes[i]);
        return full;
    };
    std::vector<std::size_t> allowed;
    for (std::size_t i = 1; i + 1 < codes.size(); ++i) {
        if (LineEndKana::twinOf(codes[i]) == 0) continue;
        const std::u32string full = asFull(i);
        if (KanaEm::measures(full[i]) && KanaEm::smallAllowed(full, i)) allowed.push_back(i);
    }
    if (allowed.empty()) return text;
    const InnerKana::Cells& found = cells.of(codes);
    const std::optional<KanaEm::Yardstick> em =
        found.empty() ? std::nullopt : KanaEm::yardstickOf(codes, cells.ink(), found);
    std::vector<std::size_t> doubtful;
    for (const std::size_t i : allowed) {
        const std::optional<float> smallness =
            em ? KanaEm::smallnessOf(asFull(i), line, cells.ink(), found, i, *em) : std::nullopt;
        if (SmallKanaText::unsure(codes[i], smallness, choices[i])) doubtful.push_back(i);
    }
    if (doubtful.empty()) return text;
    const std::u32string settled = SmallKanaText::settled(codes, doubtful, decoder);
    return settled == codes ? text : UnicodeConvert::detail::utf32ToUtf8(settled);
}

// How the picture read came to stand upright.
enum class Upright {
    Line,   // a horizontal line, as it stands
    Cells,  // a column laid out as a line of its cells, its marks where horizontal text has them
    Turned, // a column turned whole: its 、 stands high and to the left, as the column's turned
};

// Marks placed against the line's characters, and a column's standing bars, as the cells show them.
std::string placesSettled(const std::string& text, const cv::Mat& line, const PassParameters& p, Upright upright,
                          LineCells& cells) {
    std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text);
    const bool marks = p.markPlaces && MarkPlace::worthMeasuring(codes);
    const bool bars = p.columnBars && upright == Upright::Cells && ColumnBars::worthMeasuring(codes);
    if (!marks && !bars) return text;
    const InnerKana::Cells& found = cells.of(codes);
    if (found.empty()) return text;
    if (marks) codes = MarkPlace::settled(codes, cells.ink(), found, upright != Upright::Line);
    if (bars) codes = ColumnBars::settled(codes, line, cells.ink(), found);
    return UnicodeConvert::detail::utf32ToUtf8(codes);
}

// The corrections after a reading: look-alikes by their neighbours, then the symbols.
// `wholeLine`: the picture is a whole horizontal line, whose ends may hold a word's wrapped part.
void correct(RecText& text, const cv::Mat& line, const Reading& read, const PassParameters& p,
             ModelRunner& recognizer, const std::vector<std::string>& characters, bool wholeLine, Upright upright) {
    // First, while the reading is still the one the scores go with; the second look's rules for
    // an address and a version go by its dots.
    if (p.lookAlikeTable && text.confidence >= p.recThreshold) {
        LatinMarks::settle(text, line, read.scores.data, read.steps, read.classes, characters);
        DoubledLetters::settle(text, line, read.scores.data, read.steps, read.classes, characters);
    }
    // Before the look-alikes, whose rules for an address go by its @.
    if (p.symbols != nullptr && text.confidence >= p.recThreshold) {
        LatinCells::settle(text, line, read.scores.data, read.steps, read.classes, characters, *p.symbols);
    }
    if (p.lookAlikeTable) {
        // Before the look-alikes, whose rules for Latin runs would take the letter for a word's.
        if (p.uprightLetters && upright != Upright::Line) {
            const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text.text);
            const std::u32string settled = UprightLetters::settled(codes, text.choices);
            if (settled != codes) text.text = UnicodeConvert::detail::utf32ToUtf8(settled);
        }
        text.text = p.weighedLookAlikes
                        ? LookAlikes::corrected(text.text, text.choices, p.kanjiTwinsByText ? p.decoder : nullptr)
                        : LookAlikes::corrected(text.text);
        // A comma set tight after a character, which the recogniser let go.
        if (p.droppedCommas && p.decoder != nullptr && upright == Upright::Line) {
            const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text.text);
            const std::u32string settled = DroppedCommas::settled(codes, line, read.scores.data, read.steps, read.classes,
                                                                  characters, *p.decoder);
            if (settled != codes && text.choices.size() == codes.size()) {
                // Each comma put in gets a list of its own, so the others stay with their characters.
                LineChoices choices;
                for (std::size_t i = 0, j = 0; i < settled.size(); ++i) {
                    const bool kept = j < codes.size() && settled[i] == codes[j];
                    choices.push_back(kept ? text.choices[j++] : std::vector<CharChoice>{{U'、', 1.0f}});
                }
                text.choices = std::move(choices);
            }
            if (settled != codes) text.text = UnicodeConvert::detail::utf32ToUtf8(settled);
        }
        // A mark drawn small or tucked in beside the body, which the recogniser missed.
        LineCells lineCells(line, read);
        text.text = cellRulesSettled(text.text, text.choices, line, p, lineCells);
        text.text = placesSettled(text.text, line, p, upright, lineCells);
        // Small kana inside the line by their size in their cells; at the line's ends, where a
        // word may be wrapped, by the picture or by the recogniser reading the kana again beside a
        // neighbour (a column's cells stand in slots of their own, measured otherwise).
        if (wholeLine) {
            const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text.text);
            const bool inner = InnerKana::worthMeasuring(codes, text.choices);
            const InnerKana::Cells cells = inner || twinAtAnEnd(codes) ? lineCells.of(codes) : InnerKana::Cells{};
            if (inner) {
                text.text = UnicodeConvert::detail::utf32ToUtf8(InnerKana::settled(codes, text.choices, line, lineCells.ink(), cells));
            }
            const LineEndKana::Reader reread = [&](const cv::Mat& picture) {
                return readLine(picture, p, recognizer, characters).text;
            };
            text.text = LineEndKana::settled(text.text, text.choices, line, reread, cells);
            // A line whose kana are set proportionally, read again with its cells a kanji's pitch apart.
            const std::u32string settledCodes = UnicodeConvert::detail::utf8ToUtf32(text.text);
            if (SpreadKana::worthMeasuring(settledCodes)) {
                const std::u32string spread =
                    SpreadKana::settled(settledCodes, line, lineCells.of(settledCodes), reread);
                if (spread != settledCodes) text.text = UnicodeConvert::detail::utf32ToUtf8(spread);
            }
            // Last of them: where the picture leaves a kana's size open, the words around decide.
            if (p.smallKanaByText && p.decoder != nullptr) {
                text.text = kanaSizesByText(text.text, text.choices, line, *p.decoder, lineCells);
            }
        }
        // Last: the rules on the picture above may take a full-size kana for small where the words
        // around it never allow one.
        if (p.smallKanaPlaces) {
            const std::u32string codes = UnicodeConvert::detail::utf8ToUtf32(text.text);
            const std::u32string settled = SmallKanaPlace::settled(codes, text.choices);
            if (settled != codes) text.text = UnicodeConvert::detail::utf32ToUtf8(settled);
        }
    }
    // After the look-alikes, whose choices are counted on the decoder's own characters. A line
    // under the threshold is dropped whatever it holds, so its symbols are not looked for (the
    // warm-up's bars would load the second recogniser at every start).
    if (p.symbols != nullptr && text.confidence >= p.recThreshold) {
        text.text = SymbolCheck::withSymbols(text.text, line, read.scores.data, read.steps, read.classes, characters,
                                             *p.symbols);
    }
}

// A line longer than the recogniser's widest input, read piece by piece and put together: its
// confidence is its pieces', weighed by their characters.
LineRead readInPieces(const cv::Mat& line, const std::vector<cv::Range>& pieces, const PassParameters& p,
                      ModelRunner& recognizer, const std::vector<std::string>& characters,
                      const std::vector<ColumnCells::Span>& sideways, Upright upright) {
    LineRead out;
    double weighed = 0.0;
    std::size_t characterCount = 0;
    for (const cv::Range& columns : pieces) {
        const cv::Mat piece = line.colRange(columns);
        const Reading read = readLine(piece, p, recognizer, characters);
        if (read.steps == 0) continue;
        RecText text = read.text;
        std::vector<ColumnCells::Span> inPiece;
        for (const auto& [from, to] : sideways) {
            const int a = std::max(from, columns.start), b = std::min(to, columns.end);
            if (b > a) inPiece.emplace_back(a - columns.start, b - columns.start);
        }
        settleSideways(text, read, piece, inPiece, p, recognizer, characters);
        correct(text, piece, read, p, recognizer, characters, false, upright);
        const std::size_t weight = std::max<std::size_t>(1, text.choices.size());
        weighed += static_cast<double>(text.confidence) * static_cast<double>(weight);
        characterCount += weight;
        out.line.text += text.text;
        out.line.score += text.score;
        for (auto& choice : text.choices) out.line.choices.push_back(std::move(choice));
        out.read = true;
    }
    if (characterCount > 0) out.line.confidence = static_cast<float>(weighed / static_cast<double>(characterCount));
    BT_DEBUG("PaddleOCR rec region: {}x{} (cropped) in {} pieces → text=\"{}\" conf={:.3f}\n", line.cols, line.rows,
             pieces.size(), out.line.text, out.line.confidence);
    return out;
}

LineRead readRegion(const cv::Mat& image, const std::vector<cv::Point2f>& quad, const PassParameters& p,
                    ModelRunner& recognizer, const std::vector<std::string>& characters) {
    LineRead out;
    const cv::Mat crop = cropTextRegion(image, quad);
    if (crop.empty()) return out;
    // Where the column's cells are uncertain, the column turned whole is read too.
    cv::Mat turned;
    const ColumnCells::LineReader stretches = [&](const cv::Mat& picture) {
        return readLine(picture, p, recognizer, characters).text;
    };
    std::vector<ColumnCells::Span> sideways;
    bool inCells = false;
    int cells = 0;
    cv::Mat line = uprightLine(crop, p.columnCells, out.vertical, &turned, &stretches, &sideways, &inCells, &cells);
    Upright upright = !out.vertical ? Upright::Line : inCells ? Upright::Cells : Upright::Turned;
    if (turned.empty()) {
        const std::vector<cv::Range> pieces = LinePieces::of(line, p.recHeight, p.recMaxWidth);
        if (pieces.size() > 1) {
            LineRead pieced = readInPieces(line, pieces, p, recognizer, characters, sideways, upright);
            pieced.vertical = out.vertical;
            return pieced;
        }
    }
    Reading read = readLine(line, p, recognizer, characters);
    if (!turned.empty()) {
        Reading other = readLine(turned, p, recognizer, characters);
        BT_DEBUG("PaddleOCR column read in cells as \"{}\" ({:.2f}) and turned as \"{}\" ({:.2f})\n", read.text.text,
                 read.text.score, other.text.text, other.text.score);
        if (likelier(other, read, p.decoder != nullptr)) {
            read = std::move(other);
            line = turned;
            sideways.clear();
            upright = Upright::Turned;
        }
    }
    if (read.steps == 0) return out;
    // Cells cut on a sure grid, each a character: one the decoder let go is read again.
    if (p.cellsHeld && p.decoder != nullptr && upright == Upright::Cells && turned.empty() && sideways.empty() &&
        read.text.choices.size() < static_cast<std::size_t>(cells)) {
        read.text = p.decoder->decodeHolding(read.scores.data, read.steps, read.classes, characters,
                                             static_cast<std::size_t>(cells));
    }
    settleSideways(read.text, read, line, sideways, p, recognizer, characters);
    if (p.secondOpinion && !out.vertical) {
        // Where the recogniser hesitated, the span is read again at another scale.
        read.text = UncertainSpans::settled(read.text, line, read.scores.data, read.steps, read.classes,
                                            [&](const cv::Mat& window) {
                                                return readLine(window, p, recognizer, characters).text;
                                            },
                                            p.decoder);
    }
    out.line = std::move(read.text);
    correct(out.line, line, read, p, recognizer, characters, !out.vertical, upright);
    out.read = true;
    BT_DEBUG("PaddleOCR rec region: {}x{} (cropped) → text=\"{}\" conf={:.3f} thresh={:.3f}{}\n", line.cols, line.rows,
             out.line.text, out.line.confidence, p.recThreshold, out.vertical ? " [vertical]" : "");
    return out;
}

} // namespace

void primeLine(ModelRunner& recognizer, int height, int maxWidth, int width, bool directTensors) {
    const cv::Mat line(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    if (!directTensors) {
        RecInput input = recPreprocess(line, height, maxWidth);
        if (!input.data.empty()) (void)recognizer.run(input.data, input.height, input.validWidth);
        return;
    }
    LineBuffers& kept = lineBuffers();
    recTensor(line, height, maxWidth, kept.input, kept.scratch);
    if (!kept.input.data.empty()) (void)recognizer.run(kept.input.data, kept.input.height, kept.input.validWidth);
}

void recognizeRegions(const cv::Mat& image, const std::vector<DetectedBox>& regions, const PassParameters& p,
                      ModelRunner& recognizer, const std::vector<std::string>& characters, OCREngineResult& result) {
    // The longest lines start first so that no worker is left with one at the end.
    std::vector<std::size_t> order(regions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<float> lengths(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const BoxBounds b = boundsOf(regions[i]);
        lengths[i] = std::max(b.width, b.height);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });

    std::vector<CropMargins::Margins> margins(regions.size());
    if (p.lineMargins) margins = CropMargins::marginsFor(regions);

    std::vector<LineRead> reads(regions.size());
    LineWorkers::runAll(order, p.lineWorkers, [&](std::size_t i) {
        reads[i] = readRegion(image, CropMargins::grown(regions[i].quad, margins[i]), p, recognizer, characters);
    });
    std::vector<LineChoices> choices;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        LineRead& read = reads[i];
        if (!read.read || read.line.text.empty() || read.line.confidence < p.recThreshold) continue;
        OCRTextResult kept;
        kept.text = read.line.text;
        kept.confidence = read.line.confidence;
        kept.box = regions[i].quad;
        kept.vertical = read.vertical;
        result.results.push_back(std::move(kept));
        choices.push_back(std::move(read.line.choices));
    }
    // A small kana that starts a line, read against the line before it: the rules above saw
    // each line alone.
    if (p.smallKanaPlaces && p.decoder != nullptr) WrappedKana::settleAll(result.results, choices, *p.decoder);
}

OCREngineResult runRecognitionPass(const cv::Mat& image, const PassParameters& p, ModelRunner& detector,
                                   ModelRunner& recognizer, const std::vector<std::string>& characters) {
    OCREngineResult result;
    if (image.empty()) {
        BT_WARN("PaddleOCR: empty input image\n");
        return result;
    }
    const Clock::time_point passStart = Clock::now();
    try {
        int side = p.maxSide;
        cv::Rect area(0, 0, image.cols, image.rows);
        cv::Mat painted;
        if (p.textSizedDetection && image.total() < static_cast<std::size_t>(TextArea::kLeastCroppedPixels)) {
            // Detected whole, as its page: what the drag took in around the text (a band of
            // desktop, a window's frame) is painted over.
            if (p.plainEdgesAsPage) painted = TextArea::plainEdgesAsPage(image);
            const int textHeight = TextScale::estimateTextHeight(painted.empty() ? image : painted);
            side = TextScale::detectionSide(std::max(image.cols, image.rows), textHeight, p.maxSide);
            BT_DEBUG("PaddleOCR detection: text about {} px high, detecting at max_side {}\n", textHeight, side);
        } else if (p.textSizedDetection) {
            // Only the part that holds ink is detected, sized by the text inside it.
            const TextArea::Found text = TextArea::find(image);
            const int textHeight = TextScale::estimateTextHeight(text.ink, text.inkInContent);
            area = TextArea::withMargin(text.bounds, textHeight, image.size());
            side = TextScale::detectionSide(std::max(area.width, area.height), textHeight, p.maxSide);
            BT_DEBUG("PaddleOCR detection: text about {} px high in {}x{} at {},{}, detecting at max_side {}\n",
                     textHeight, area.width, area.height, area.x, area.y, side);
        }
        const cv::Mat& detected = painted.empty() ? image : painted;
        std::vector<DetectedBox> regions =
            detectText(detector, detected(area), side, p.boxThreshold, p.textSizedDetection, p.directTensors);
        TextArea::moveBoxes(regions, area.tl());
        if (p.columnCells) regions = ColumnPieces::joined(regions, kVerticalAspect);
        BT_DEBUG("PaddleOCR detection: {} boxes in {:.1f}ms\n", regions.size(), msSince(passStart));
        if (regions.empty()) {
            result.inferenceMs = msSince(passStart);
            BT_DEBUG("PaddleOCR: no text detected ({:.0f}ms)\n", result.inferenceMs);
            return result;
        }

        const Clock::time_point recStart = Clock::now();
        recognizeRegions(image, regions, p, recognizer, characters, result);
        BT_DEBUG("PaddleOCR recognition: {} texts in {:.1f}ms ({} regions)\n", result.results.size(),
                 msSince(recStart), regions.size());

        result.inferenceMs = msSince(passStart);
        BT_DEBUG("PaddleOCR: {} texts in {:.0f}ms\n", result.results.size(), result.inferenceMs);
        if (result.inferenceMs > 2000.0) BT_WARN("PaddleOCR inference took {:.0f}ms (>2s threshold)\n", result.inferenceMs);
        return result;
    } catch (const ModelRunError& e) {
        BT_ERROR("ONNX Runtime error during inference: {}\n", e.what());
    } catch (const std::exception& e) {
        BT_ERROR("Error during PaddleOCR inference: {}\n", e.what());
    }
    // Lines read before the failure are not a result: the capture failed.
    if (!result.results.empty()) {
        BT_WARN("PaddleOCR: dropping {} line(s) read before the failure\n", result.results.size());
    }
    OCREngineResult failed;
    failed.failed = true;
    return failed;
}

} // namespace Velto::OCR
