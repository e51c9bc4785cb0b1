#pragma once
// What surrounds the two models: the detection tensor and the DB box finding, the
// coarser re-detection helpers, the text-region crop, the recognition tensor, greedy CTC
// decoding and the character list.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/contours.h"
#include "velto_app/ocr/engine/raster.h"

namespace Velto::OCR {

// One detected text region. quad: top-left, top-right, bottom-right, bottom-left in capture
// pixels; size: the longer of its top and left edges in probability-map pixels.
struct DetectedBox {
    std::vector<cv::Point2f> quad;
    float score = 0.0f;
    float size = 0.0f;
};

struct DetInput {
    std::vector<float> data; // planar R, G, B
    std::int32_t height = 0;
    std::int32_t width = 0;
    float ratioH = 1.0f; // source height / tensor height
    float ratioW = 1.0f; // source width / tensor width
};

struct RecInput {
    std::vector<float> data; // planar R, G, B
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t validWidth = 0;
};

// A class the recogniser weighed where a character was read, and its probability there.
struct CharChoice {
    char32_t code = 0;
    float probability = 0.0f;
};

struct RecText {
    std::string text;
    float confidence = 0.0f;
    // One list per character of `text`: the classes the recogniser gave at least
    // kChoiceFloor over that character's steps (their highest probability), likeliest first.
    // Rules on look-alikes weigh the recogniser's own second thoughts with it.
    std::vector<std::vector<CharChoice>> choices;
    // The decoder's log score of the reading, the recogniser's and the character model's
    // together; two readings of one region compare by it. 0 from greedy decoding.
    float score = 0.0f;
};

// The choices of each character of a line, as RecText::choices holds them.
using LineChoices = std::vector<std::vector<CharChoice>>;

struct BoxBounds {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

inline constexpr float kDetMean[3] = {0.485f, 0.456f, 0.406f};
inline constexpr float kDetStd[3] = {0.229f, 0.224f, 0.225f};
inline constexpr float kRecMean[3] = {0.5f, 0.5f, 0.5f};
inline constexpr float kRecStd[3] = {0.5f, 0.5f, 0.5f};
// Classes less likely than this where a character was read are not kept as its choices.
inline constexpr float kChoiceFloor = 1e-3f;
// A box whose longer edge is shorter than this (map pixels) is a fragment.
inline constexpr float kFragmentSize = 16.0f;

// Detection.
std::vector<float> normalizeAndTranspose(const Raster::Image& image, const float mean[3], const float stdDev[3]);
// The normalised R, G, B planes of a gray, B G R or B G R A view, written into `out` for a
// width x height tensor at least as large as the view: the columns and rows past the view
// repeat its last ones, so the padding adds no edge, or with `fill` (a pixel in the view's
// channels) take that colour. `out` keeps its buffer between calls.
void normalizeInto(const Raster::ImageView& view, const float mean[3], const float stdDev[3], int width, int height,
                   std::vector<float>& out, const std::uint8_t* fill = nullptr);
// The commonest colour of the view (in its channels, up to four), its background in a capture of text.
std::array<std::uint8_t, 4> backgroundOf(const Raster::ImageView& view);
// The image scaled so that its longest side is at most maxSide (with upscale, exactly
// maxSide), each side rounded up to a multiple of 32.
DetInput detPreprocess(const cv::Mat& image, int maxSide, bool upscale = false);
// The same tensor made with fewer copies: read straight from the image and, at scale 1,
// padded to the multiple of 32 instead of stretched to it (ratios 1). `into` and `scratch`
// keep their buffers from pass to pass.
void detTensor(const cv::Mat& image, int maxSide, bool upscale, DetInput& into, Raster::Image& scratch);
std::vector<DetectedBox> detPostprocess(const float* map, int mapHeight, int mapWidth, float ratioY, float ratioX,
                                        float boxThreshold, float unclipRatio);
int countFragments(const std::vector<DetectedBox>& boxes);
std::vector<DetectedBox> mergeRescaledBoxes(const std::vector<DetectedBox>& first,
                                            const std::vector<DetectedBox>& coarse);
BoxBounds boundsOf(const DetectedBox& box);
std::vector<Geom::Point> toGeom(const std::vector<cv::Point>& points);
std::vector<std::vector<cv::Point>> findContoursIn(const Raster::Mask& mask, Geom::Retrieval retrieval);

// Recognition.
cv::Mat cropTextRegion(const cv::Mat& image, const std::vector<cv::Point2f>& quad);
RecInput recPreprocess(const cv::Mat& line, int height, int maxWidth);
// The same tensor, read straight from the line (no resampling when it is already `height`
// rows), into reused buffers.
void recTensor(const cv::Mat& line, int height, int maxWidth, RecInput& into, Raster::Image& scratch);
// Greedy CTC decoding; with `withChoices`, each character's choices too.
RecText recPostprocess(const float* scores, int steps, int classes, const std::vector<std::string>& characters,
                       bool withChoices = true);
// The code point of a one-character entry of the character list, else 0.
char32_t codeOf(const std::string& entry);
// Adds what `row` (one step's probabilities, or logits) gives at least kChoiceFloor to
// `into`, keeping each class's highest probability; the blank (class 0) is left out.
void noteChoices(const float* row, int classes, bool logits, const std::vector<std::string>& characters,
                 std::vector<CharChoice>& into);
// Keeps `choice` in `into` at the higher of its probabilities there.
void keepChoice(std::vector<CharChoice>& into, CharChoice choice);
// What `choices` gives `code` (0 when it is not among them).
float probabilityOf(const std::vector<CharChoice>& choices, char32_t code);
// Likeliest first.
void sortChoices(std::vector<CharChoice>& choices);
std::vector<std::string> loadDictionary(const std::string& path);

// The lenient UTF-8 reading used for model and list paths, as UTF-16 units.
std::u16string utf16FromUtf8Lenient(const std::string& text);
std::filesystem::path pathFromUtf8(const std::string& text);

// A cv::Mat seen as a raster view (its own row step).
Raster::ImageView viewOf(const cv::Mat& image);

} // namespace Velto::OCR
