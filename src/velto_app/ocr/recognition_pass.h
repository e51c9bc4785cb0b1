#pragma once
// One recognition pass over an image, independent of how the two models are run: detect
// (again at a coarser scale when the text falls apart into fragments), crop and straighten
// each region, turn tall ones upright, read each line and keep the confident ones.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/layout/column_cells.h"
#include "velto_app/ocr/engine/line_decoder.h"
#include "velto_app/ocr/engine/ocr_engine.h"
#include "velto_app/ocr/engine/postprocess.h"
#include "velto_app/ocr/rules/symbols/symbol_check.h"

namespace Velto::OCR {

// A tensor a model returned; `keep` owns the memory `data` points into.
struct ModelOutput {
    const float* data = nullptr;
    std::vector<std::int64_t> shape;
    std::shared_ptr<void> keep;
};

// A failure inside the model runtime, told apart from the pipeline's own errors in the log.
class ModelRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one model on a planar float tensor of shape 1 x 3 x height x width. The input is
// passed without copying and must outlive the call. A pass with several line workers calls
// the recogniser's runner from those threads at once.
class ModelRunner {
public:
    virtual ~ModelRunner() = default;
    virtual ModelOutput run(std::vector<float>& input, int height, int width) = 0;
};

struct PassParameters {
    int maxSide = 960;
    float boxThreshold = 0.3f;
    float recThreshold = 0.3f;
    int recHeight = 48;
    int recMaxWidth = 1280;
    // Detection size from the capture's text height (maxSide when it cannot be measured).
    bool textSizedDetection = false;
    // Tall regions read as a line of character cells, turned whole only when no cells are found.
    bool columnCells = false;
    int lineWorkers = 1;
    bool lineMargins = false;    // lines cropped with room around them
    bool directTensors = false;  // tensors made in reused buffers, padded rather than stretched at scale 1
    bool lookAlikeTable = false; // look-alikes corrected by their neighbours' script
    bool weighedLookAlikes = false; // ... the recogniser's scores choosing between a kana and a kanji twin
    bool secondOpinion = false;  // the spans the recogniser hesitated over read again at another scale
    bool voicedMarks = false;    // plain kana whose picture shows a voicing mark given it
    bool risingStroke = false;   // 人 whose top stroke falls to the right read as 入
    bool touchingMarks = false;  // す weighed as ず whose dots touch its bar given them
    bool partedKana = false;     // ま weighed as き whose lower curve stands apart read as き
    bool markPlaces = false;     // 、 and ・ told apart by where the mark stands in the line
    bool columnBars = false;     // a column's standing bar read as a Latin stroke given ー
    bool uprightLetters = false; // a lone lower-case letter amid a column's Japanese read as the kana weighed there
    bool cellsHeld = false;      // a column's cells each hold a character: the decoder keeps those it let go
    bool smallKanaPlaces = false; // a small kana where writing never sets one read full-size
    bool kanjiTwinsByText = false; // a katakana beside one kanji read as its kanji twin where the decoder's text model says so
    bool touchingMarksByText = false; // す whose right part rises as ず's dots do read ず where the decoder's text model says so
    bool smallKanaByText = false;  // a kana whose picture leaves its size open (つ/っ) read as the decoder's text model says
    bool plainEdgesAsPage = false; // a small capture's plain bands around its text detected as its page
    bool droppedCommas = false;    // a 、 the recogniser let go put back where the picture and the decoder's text model say so
    bool boxBars = false;          // 口, 日 and 目 weighed as one another read as the box their bars draw
    bool marksByText = false;      // a kana weighed with and without its voicing mark read as the decoder's text model says
    const LineDecoder* decoder = nullptr; // null: greedy decoding
    const SymbolCheck::CellReader* symbols = nullptr; // null: no second look at unsure characters
};

inline constexpr float kUnclipRatio = 1.5f;
inline constexpr int kMaxFragments = 7;
inline constexpr int kMinRedetectSide = 640;
inline constexpr float kVerticalAspect = 1.5f;

// With upscale, an image smaller than maxSide is enlarged to it (small text is not lost).
// With directTensors the tensor is made with fewer copies and padded at scale 1.
std::vector<DetectedBox> detectAtScale(ModelRunner& detector, const cv::Mat& image, int maxSide, float boxThreshold,
                                       bool upscale = false, bool directTensors = false);
std::vector<DetectedBox> detectText(ModelRunner& detector, const cv::Mat& image, int maxSide, float boxThreshold,
                                    bool upscale = false, bool directTensors = false);

// The upright image the recogniser reads for a region crop, and whether it was tall. When a
// column's cells are uncertain, `turned` (when given) receives the column turned whole, a
// second reading to weigh against the cells'. With `read`, the column's stretches that may be
// Latin set sideways are read to settle it; `sideways` receives the columns of the line its
// sideways runs fill; `inCells` (when given) whether the column was laid out as a line of its
// cells, and `cells` how many cells its upright parts hold.
cv::Mat uprightLine(const cv::Mat& crop, bool columnCells, bool& vertical, cv::Mat* turned = nullptr,
                    const ColumnCells::LineReader* read = nullptr, std::vector<ColumnCells::Span>* sideways = nullptr,
                    bool* inCells = nullptr, int* cells = nullptr);

// Reads a blank line `width` wide the way a capture's lines are read, on this thread: the
// buffers the thread keeps for its lines' tensors are then of that size before the first capture.
void primeLine(ModelRunner& recognizer, int height, int maxWidth, int width, bool directTensors);

// Reads the regions (the widest first, on the pass's line workers; with lineMargins each is cut
// with room around it, short of its neighbours) and appends the lines
// that pass the threshold in the regions' order. Throws what the recogniser throws.
void recognizeRegions(const cv::Mat& image, const std::vector<DetectedBox>& regions, const PassParameters& parameters,
                      ModelRunner& recognizer, const std::vector<std::string>& characters, OCREngineResult& result);

// A pass that fails half-way reports the failure: no lines, `failed` set, 0 ms.
OCREngineResult runRecognitionPass(const cv::Mat& image, const PassParameters& parameters, ModelRunner& detector,
                                   ModelRunner& recognizer, const std::vector<std::string>& characters);

} // namespace Velto::OCR
