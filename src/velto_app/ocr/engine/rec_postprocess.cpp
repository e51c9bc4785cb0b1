// Recognition pre- and post-processing: region crop, line tensor, CTC decoding and the
// character list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/engine/postprocess.h"
#include "velto_core/settings/input_file.h"

namespace Velto::OCR {

namespace {

float edgeLength(const cv::Point2f& a, const cv::Point2f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// Surrogate values are not rejected but take the three-byte branch, which pathFromUtf8 needs for
// lone ones. In that branch 0x3042 becomes E3 81 82.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

// Straightens a quad into an upright rectangle. The corners must run top-left, top-right,
// bottom-right, bottom-left, since p0-p1 and p3-p2 are measured as the width. The transform is
// solved from crop corners to quad corners, so output pixels find their place in the image without
// an inverse. Unusable input gives an empty matrix.
cv::Mat cropTextRegion(const cv::Mat& image, const std::vector<cv::Point2f>& quad) {
    if (quad.size() != 4 || image.empty()) return {};
    const cv::Point2f &p0 = quad[0], &p1 = quad[1], &p2 = quad[2], &p3 = quad[3];
    // The longer of two opposite edges sets the size, so a skewed quad is not shrunk along it; the
    // cast drops the fraction, so edges of 80.9 and 78.2 give 80.
    const int width = static_cast<int>(std::max(edgeLength(p1, p0), edgeLength(p2, p3)));
    const int height = static_cast<int>(std::max(edgeLength(p2, p1), edgeLength(p3, p0)));
    if (width <= 0 || height <= 0) return {};

    // Corners are pixel centres, so a crop 100 wide spans 0 to 99. At a width or height of 1
    // corners coincide, the system is singular and the crop comes back empty.
    const float right = static_cast<float>(width - 1);
    const float bottom = static_cast<float>(height - 1);
    const std::array<Geom::PointF, 4> source{{{0.0f, 0.0f}, {right, 0.0f}, {right, bottom}, {0.0f, bottom}}};
    const std::array<Geom::PointF, 4> destination{{{p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}}};
    Raster::Perspective transform;
    if (!Raster::solvePerspective(source, destination, transform)) return {};
    const Raster::Image warped = Raster::warpPerspective(viewOf(image), transform, width, height);
    if (warped.empty()) return {};

    cv::Mat crop(height, width, CV_8UC(warped.channels));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * warped.channels;
    for (int y = 0; y < height; ++y) std::memcpy(crop.ptr(y), warped.pixels.data() + y * rowBytes, rowBytes);
    return crop;
}

RecInput recPreprocess(const cv::Mat& line, int height, int maxWidth) {
    RecInput in;
    if (line.empty()) return in;
    // A B, G, R line is resampled where it lies; other layouts are made B, G, R first.
    const Raster::ImageView lineView = viewOf(line);
    const Raster::Image converted = lineView.channels == 3 ? Raster::Image{} : Raster::toThreeChannel(lineView);
    const Raster::ImageView bgr = lineView.channels == 3 ? lineView : converted.view();
    if (!bgr.valid()) return in;
    // Keeps the aspect ratio at the new height, rounding up: a 95 x 32 line at height 48 gives
    // 142.5, so 143. A line past maxWidth is squeezed to it, not cut.
    const float target = std::ceil(static_cast<float>(bgr.width) / static_cast<float>(bgr.height) *
                                   static_cast<float>(height));
    int width = std::min(maxWidth, static_cast<int>(target));
    if (width <= 0) width = 1;
    // An enlarged line keeps sharper strokes with cubic sampling: small text is read far
    // more reliably than from the softer bilinear enlargement.
    const Raster::Image resized = height > bgr.height ? Raster::resizeBicubic(bgr, width, height)
                                                      : Raster::resizeBilinear(bgr, width, height);
    in.data = normalizeAndTranspose(resized, kRecMean, kRecStd);
    if (in.data.empty()) return {};
    in.height = height;
    in.width = width;
    in.validWidth = width;
    return in;
}

// Follows the sizing and sampling rules of recPreprocess but writes into buffers the caller keeps
// between lines; a change to those rules in one function alone would make the two disagree.
// scratch is touched only when resampling is needed.
void recTensor(const cv::Mat& line, int height, int maxWidth, RecInput& into, Raster::Image& scratch) {
    const Raster::ImageView view = viewOf(line);
    // Sizes are zeroed first and set only once data exists, so a reused `into` cannot show the
    // previous line's sizes after a failure.
    into.height = into.width = into.validWidth = 0;
    if (!view.valid() || height <= 0) {
        into.data.clear();
        return;
    }
    const float target = std::ceil(static_cast<float>(view.width) / static_cast<float>(view.height) *
                                   static_cast<float>(height));
    int width = std::min(maxWidth, static_cast<int>(target));
    if (width <= 0) width = 1;
    if (view.height == height && view.width == width) {
        normalizeInto(view, kRecMean, kRecStd, width, height, into.data);
    } else {
        if (height > view.height) Raster::resizeBicubicInto(view, width, height, scratch);
        else Raster::resizeBilinearInto(view, width, height, scratch);
        normalizeInto(scratch.view(), kRecMean, kRecStd, width, height, into.data);
    }
    if (into.data.empty()) return;
    into.height = height;
    into.width = width;
    into.validWidth = width;
}

// Gives the code point of an entry that is one UTF-8 character, or 0 for an empty or longer one.
// The mask strips the lead byte's length bits: for E3 81 82, 0xFF >> 4 leaves 3 of E3, and two
// shifts by six give 0x3042.
char32_t codeOf(const std::string& entry) {
    const auto* b = reinterpret_cast<const unsigned char*>(entry.data());
    const std::size_t n = entry.size();
    if (n == 0) return 0;
    const std::size_t length = b[0] < 0x80 ? 1 : b[0] < 0xE0 ? 2 : b[0] < 0xF0 ? 3 : 4;
    if (length != n) return 0;
    char32_t cp = length == 1 ? b[0] : b[0] & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (b[k] & 0x3F);
    return cp;
}

// A code is held once with its highest probability, not a sum: a character seen at 0.6 and then
// 0.9 stays at 0.9.
void keepChoice(std::vector<CharChoice>& into, CharChoice choice) {
    for (CharChoice& known : into) {
        if (known.code == choice.code) {
            known.probability = std::max(known.probability, choice.probability);
            return;
        }
    }
    into.push_back(choice);
}

float probabilityOf(const std::vector<CharChoice>& choices, char32_t code) {
    for (const CharChoice& c : choices) {
        if (c.code == code) return c.probability;
    }
    return 0.0f;
}

// Stable, so equal probabilities keep the order in which they were first noted.
void sortChoices(std::vector<CharChoice>& choices) {
    std::stable_sort(choices.begin(), choices.end(),
                     [](const CharChoice& a, const CharChoice& b) { return a.probability > b.probability; });
}

void noteChoices(const float* row, int classes, bool logits, const std::vector<std::string>& characters,
                 std::vector<CharChoice>& into) {
    if (row == nullptr || classes <= 1) return;
    float shift = 0.0f;
    if (logits) {
        // Subtracting the top score keeps the exponents at or below 0, so exp cannot overflow. For
        // scores 2, 1, 0 the sum is 1.503 and shift 2.408, giving the first class exp(-0.408) =
        // 0.665.
        const float top = *std::max_element(row, row + classes);
        float sum = 0.0f;
        for (int k = 0; k < classes; ++k) sum += std::exp(row[k] - top);
        shift = top + std::log(sum);
    }
    for (int k = 1; k < classes; ++k) {
        const float p = logits ? std::exp(row[k] - shift) : row[k];
        if (p < kChoiceFloor || static_cast<std::size_t>(k - 1) >= characters.size()) continue;
        const char32_t code = codeOf(characters[static_cast<std::size_t>(k - 1)]);
        if (code != 0) keepChoice(into, {code, p});
    }
}

// Greedy CTC decoding: takes the best class at each step, drops the blank (class 0) and merges
// repeats. Class k stands for characters[k - 1], so best classes 0 3 3 0 3 give characters[2]
// twice.
RecText recPostprocess(const float* scores, int steps, int classes, const std::vector<std::string>& characters,
                       bool withChoices) {
    RecText out;
    if (steps <= 0 || classes <= 0 || scores == nullptr) return out;

    const float* first = scores;
    // Only the first step is examined, and its verdict holds for all steps: values outside 0 to 1,
    // give or take 0.001, cannot be probabilities and are treated as raw scores.
    const auto [lo, hi] = std::minmax_element(first, first + classes);
    const bool logits = *hi > 1.001f || *lo < -0.001f;

    int previous = 0;
    int chosen = 0;
    float sum = 0.0f;
    for (int t = 0; t < steps; ++t) {
        const float* row = scores + static_cast<std::ptrdiff_t>(t) * classes;
        int best = 0;
        float top = row[0];
        for (int k = 1; k < classes; ++k) {
            if (row[k] > top) {
                top = row[k];
                best = k;
            }
        }
        if (best != 0 && best != previous) {
            float probability = top;
            if (logits) {
                float denominator = 0.0f;
                // The best class's own term is exp(0) = 1, so its softmax is just the reciprocal
                // of this sum.
                for (int k = 0; k < classes; ++k) denominator += std::exp(row[k] - top);
                probability = 1.0f / denominator;
            }
            if (static_cast<std::size_t>(best - 1) < characters.size()) {
                out.text += characters[best - 1];
                // One list per appended entry keeps choices[i] paired with the i-th decoded entry,
                // and back() on the one still in progress.
                if (withChoices) out.choices.emplace_back();
            }
            sum += probability;
            ++chosen;
        }
        // Every step of a character adds what else the recogniser saw there.
        if (withChoices && best != 0 && !out.choices.empty() && static_cast<std::size_t>(best - 1) < characters.size()) {
            noteChoices(row, classes, logits, characters, out.choices.back());
        }
        // Blanks are recorded too, which is what lets the same character appear twice in a row.
        previous = best;
    }
    for (std::vector<CharChoice>& c : out.choices) sortChoices(c);
    out.confidence = chosen > 0 ? sum / static_cast<float>(chosen) : 0.0f;
    return out;
}

// Line n of the file, counted from 0, is class n + 1 in the decoder, so blank lines are kept:
// dropping one would shift the characters after it. A failed read gives an empty list.
std::vector<std::string> loadDictionary(const std::string& path) {
    // A recogniser knows some thousands of characters: a list of megabytes (or an endless
    // device, or a FIFO) is not one, and is refused before it is read whole.
    constexpr std::uint64_t kMaxListBytes = std::uint64_t{1} << 20;
    std::vector<std::string> entries;
    std::istringstream file;
    try {
        file.str(InputFile::read(path, kMaxListBytes));
    } catch (const std::exception& e) {
        BT_ERROR("Failed to open character dictionary: {}\n", e.what());
        return entries;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        entries.push_back(line);
    }
    BT_INFO("Loaded {} characters from {}\n", entries.size(), path);
    return entries;
}

// The lead byte alone decides a sequence's length. Surrogates encoded in three bytes pass through
// as single units, so unpaired ones survive into pathFromUtf8.
std::u16string utf16FromUtf8Lenient(const std::string& text) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        if (lead < 0xE0) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead < 0xF0) {
            length = 3;
            cp = lead & 0x0F;
        } else {
            length = 4;
            cp = lead & 0x07;
        }
        if (i + length > n) break; // an incomplete sequence ends the text
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // U+20BB7 leaves v = 0x10BB7, whose upper ten bits give D842 and lower ten DFB7.
            const std::uint32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
        i += length;
    }
    return out;
}

std::filesystem::path pathFromUtf8(const std::string& text) {
    // Linux paths are bytes: the UTF-16 units go back to UTF-8, pairs joined, a lone
    // surrogate kept as its own three bytes so that no unit is lost.
    const std::u16string units = utf16FromUtf8Lenient(text);
    std::string bytes;
    bytes.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        // The bound is tested before units[i + 1] is read, so a high surrogate at the end counts
        // as lone. D842 DFB7 joins to 0x10000 + 0x10800 + 0x3B7 = 0x20BB7, and the extra ++i skips
        // the low half.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(bytes, cp);
    }
    return std::filesystem::path(bytes);
}

} // namespace Velto::OCR
