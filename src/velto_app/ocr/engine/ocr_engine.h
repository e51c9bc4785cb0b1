#pragma once
// The recognition engine seen by the OCR manager, and what one recognition pass returns.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/text/word_choice.h"

namespace Velto::OCR {

// One recognised line.
struct OCRTextResult {
    std::string text;                 // UTF-8
    float confidence = 0.0f;
    std::vector<cv::Point2f> box;     // top-left, top-right, bottom-right, bottom-left, image pixels
    std::string displayText;          // filled by the manager's postProcess hook
    std::vector<WordChoice> displayChoices; // per word of displayText, filled with it
    bool vertical = false;            // the region was turned upright before it was read
};

// The outcome of one capture. `failed` tells an outcome that is empty because recognition
// did not complete (engine not ready, a runtime error half-way, a deadline, a skip) from
// one that simply found no text; a failed outcome never carries lines.
struct OCREngineResult {
    std::vector<OCRTextResult> results;
    double inferenceMs = 0.0;
    bool failed = false;
};

class IOCREngine {
public:
    virtual ~IOCREngine() = default;
    // One full pass over an 8-bit, 3-channel B, G, R image.
    virtual OCREngineResult recognize(const cv::Mat& image) = 0;
    // The same over a caller's buffer of 3 bytes a pixel; stride 0 means tightly packed.
    virtual OCREngineResult recognizeRaw(const std::uint8_t* data, int width, int height, int stride) = 0;
    virtual std::string name() const = 0;
    virtual bool isReady() const = 0;
    // Loads what the engine needs; engines that need nothing keep this one.
    virtual bool init() { return true; }
    // Runs the models once at the sizes real captures bring, so that the first capture does
    // not pay for what a model's first run at a size costs; engines without models keep this.
    virtual void prime() {}
    // Once a capture's result is on its way: lets go of what that capture alone made the engine
    // hold. Engines that keep nothing per capture keep this.
    virtual void settle() {}
    // Whether the engine holds, for the next capture, far more than a capture of a page needs
    // (after a whole screen of text), which settleWhenIdle would let go.
    virtual bool holdsForLargeCaptures() const { return false; }
    // Once no capture came for a while: lets go of what holdsForLargeCaptures says is held. A
    // large capture right after another keeps its speed; memory comes back when the reading stops.
    virtual void settleWhenIdle() {}
};

// How the engine runs its models and reads what they return. The defaults are the tuned
// pipeline; the benchmark sets the older choices to compare against them.
struct PipelineChoices {
    bool fullGraphOptimisation = true; // the runtime's highest level, not only the extended one
    bool spinning = false;             // runtime threads busy-wait between operators, in every session
    bool detectionSpinning = true;     // ... in the detection session alone
    bool textSizedDetection = true;    // detection size from the capture's text height
    bool columnCells = true;           // vertical columns read as a line of character cells, their pieces joined
    bool languageModel = true;         // beam decoding with the character model, when loaded
    bool lookAlikeTable = true;        // look-alikes corrected by their neighbours' script
    bool weighedLookAlikes = true;     // ... with the recogniser's own scores choosing between two twins
    bool markTwins = true;             // ビ/ピ settled by the character model when the recogniser considered both
    bool lineMargins = true;           // lines cropped with room around them, short of their neighbours
    bool directTensors = true;         // model inputs made with fewer copies in reused buffers
    bool symbolCheck = true;           // unsure characters read again for symbols the list lacks
    bool secondOpinion = true;         // spans the recogniser hesitated over read again at another scale
    bool voicedMarks = true;           // plain kana whose picture shows a voicing mark given it
    bool risingStroke = true;          // 人 whose top stroke falls to the right read as 入
    bool touchingMarks = true;         // す weighed as ず whose dots touch its bar given them
    bool partedKana = true;            // ま weighed as き whose lower curve stands apart read as き
    bool markPlaces = true;            // 、 and ・ told apart by where the mark stands in the line
    bool columnBars = true;            // a column's standing bar read as a Latin stroke given ー
    bool uprightLetters = true;        // a lone lower-case letter amid a column's Japanese read as the kana weighed there
    bool cellsHeld = true;             // a column's cells each hold a character: the decoder keeps those it let go
    bool smallKanaPlaces = true;       // a small kana where writing never sets one read full-size
    bool kanjiTwinsByText = true;      // a katakana beside one kanji read as its kanji twin where the character model says so
    bool touchingMarksByText = true;   // す whose right part rises as ず's dots do read ず where the character model says so
    bool plainEdgesAsPage = true;      // a small capture's plain bands around its text (a desktop, a frame) detected as its page
    bool smallKanaByText = true;       // a kana whose picture leaves its size open (つ/っ) read as the character model says
    bool droppedCommas = true;         // a 、 the recogniser let go put back where the picture and the character model say so
    bool boxBars = true;               // 口, 日 and 目 weighed as one another read as the box their bars draw
    bool marksByText = true;           // a kana weighed with and without its voicing mark read as the character model says
    int lineWorkers = 0;               // lines read at once; 0: the CPU thread count
};

struct PaddleOCRConfig {
    std::string detModelPath;
    std::string recModelPath;
    std::string recDictPath;
    bool useGpu = false;
    int cpuThreads = 4;
    std::string precision = "fp32";
    float detThreshold = 0.3f;
    float recThreshold = 0.3f;
    int maxSide = 960;
    int recInputHeight = 48;
    int recMaxWidth = 1280;
    PipelineChoices pipeline;
    std::string languageModelPath; // the character model; empty or missing: plain decoding
    // The second recogniser and its list, for symbols the first list lacks; empty or missing: none.
    std::string symbolModelPath;
    std::string symbolListPath;
};

} // namespace Velto::OCR
