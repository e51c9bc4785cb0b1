/*
 * Runs a second recognition model over a window cut from a text line and gives back its
 * characters, or the one symbol worth taking from a cell. symbolIn and charactersIn both go
 * through load, which builds the session on the first call, and then readWindow, which prepares
 * the image, runs the model and places each character by column. symbolIn narrows that reading to
 * the cell with readAt, and reads the cell on its own when the first pass finds no character there
 * or several. Workers share one model, filled in once under m_once.
 */
#include "velto_app/ocr/rules/symbols/symbol_reader.h"

#include <algorithm>
#include <chrono>

#include <opencv2/core.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/engine/paddleocr_engine_ort.h"
#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR {

namespace {

// A symbol read with less than this is not trusted over the first recogniser.
constexpr float kSure = 0.6f;
static_assert(kSure < SymbolCheck::kSureStep, "peaks over kSureStep are bounds, not exact figures");
constexpr int kMaxWindowWidth = 480;

Velto::Metrics::Site& symbolTiming() {
    static Velto::Metrics::Site site{"ocr.symbol_model"};
    return site;
}

} // namespace

// The two lists are indexed differently: class k is characters[k - 1] but take[k], because class 0
// is the blank.
struct SymbolReader::Model {
    Ort::Session session{nullptr};
    std::vector<std::string> characters;
    std::vector<std::string> take; // per class: the symbol it gives, or empty
};

SymbolReader::SymbolReader(Ort::Env& env, std::string modelPath, std::string listPath, std::vector<std::string> known,
                           int recHeight)
    : m_env(env), m_modelPath(std::move(modelPath)), m_listPath(std::move(listPath)), m_known(std::move(known)),
      m_recHeight(recHeight) {}

SymbolReader::~SymbolReader() = default;

// Never starts a load. It reads the atomic rather than m_model, which another thread may be
// setting inside call_once.
bool SymbolReader::loaded() const { return m_loaded.load(); }

bool SymbolReader::load() const {
    // A return or a caught exception still completes the once flag, so a failed load is not tried
    // again and later calls get false at once.
    std::call_once(m_once, [this] {
        const auto start = std::chrono::steady_clock::now();
        try {
            auto model = std::make_unique<Model>();
            model->characters = loadDictionary(m_listPath);
            if (model->characters.empty()) {
                BT_WARN("Symbol check: no character list at {}; symbols are not read\n", m_listPath);
                return;
            }
            Ort::SessionOptions options;
            options.DisableMemPattern();
            options.SetIntraOpNumThreads(1);
            options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
            options.AddConfigEntry("session.intra_op.allow_spinning", "0");
            options.AddConfigEntry("session.use_env_allocators", "1");
            model->session = Ort::Session(m_env, pathFromUtf8(m_modelPath).c_str(), options);
            const std::vector<std::int64_t> out =
                model->session.GetOutputTypeInfo(0).GetTensorTypeAndShapeInfo().GetShape();
            const auto entries = static_cast<std::int64_t>(model->characters.size());
            // Besides the listed characters the model has a blank, and may have a space as its
            // last class. With 100 entries, 101 classes fit as they are, 102 add the space as
            // class 101, and 110 are refused. A dynamic size (-1) cannot be compared and passes.
            if (!out.empty() && out.back() == entries + 2) model->characters.emplace_back(" ");
            else if (!out.empty() && out.back() > 0 && out.back() != entries + 1) {
                BT_WARN("Symbol check: {} has {} classes for {} characters; symbols are not read\n", m_modelPath,
                        out.back(), entries);
                return;
            }
            model->take = SymbolCheck::symbolsToTake(model->characters, m_known);
            // Handed over only once complete, so each early exit above leaves m_model null, which
            // load reports as false.
            m_model = std::move(model);
            m_loaded.store(true);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            BT_INFO("Symbol check: second recogniser loaded in {:.0f}ms ({})\n", ms, m_modelPath);
        } catch (const std::exception& e) {
            BT_WARN("Symbol check: the second recogniser did not load ({}); symbols are not read\n", e.what());
        }
    });
    return m_model != nullptr;
}

// Needs a load that returned true, as m_model is used unchecked. A failed run or an output without
// steps gives an empty list.
std::vector<SymbolCheck::WindowChar> SymbolReader::readWindow(const cv::Mat& window) const {
    std::vector<SymbolCheck::WindowChar> out;
    RecInput input = recPreprocess(window, m_recHeight, kMaxWindowWidth);
    if (input.data.empty()) return out;
    OrtBinding::SessionRunner runner(m_model->session, symbolTiming());
    ModelOutput scores;
    try {
        scores = runner.run(input.data, input.height, input.validWidth);
    } catch (const ModelRunError& e) {
        BT_WARN("Symbol check: the second recogniser failed: {}\n", e.what());
        return out;
    }
    const int steps = scores.shape.size() > 1 ? static_cast<int>(scores.shape[1]) : 0;
    const int classes = scores.shape.size() > 2 ? static_cast<int>(scores.shape[2]) : 0;
    if (steps <= 0) return out;
    const double perStep = static_cast<double>(window.cols) / steps;
    for (const SymbolCheck::Run& run : SymbolCheck::runsOf(scores.data, steps, classes)) {
        const auto k = static_cast<std::size_t>(run.classIndex);
        SymbolCheck::WindowChar c;
        c.text = k >= 1 && k <= m_model->characters.size() ? m_model->characters[k - 1] : std::string();
        // The last step is inclusive, hence the + 1. A window 480 columns wide read in 60 steps
        // has 8 columns to a step, so a run over steps 10 and 11 centres at 22 * 0.5 * 8 = column
        // 88.
        c.centre = (run.first + run.last + 1) * 0.5 * perStep;
        c.peak = run.peak;
        c.classIndex = run.classIndex;
        out.push_back(std::move(c));
    }
    return out;
}

std::string SymbolReader::readAt(const cv::Mat& window, int begin, int end, bool& found) const {
    found = false;
    // The characters whose steps centre inside the cell.
    std::vector<SymbolCheck::WindowChar> inside;
    for (SymbolCheck::WindowChar& c : readWindow(window)) {
        if (c.centre >= begin && c.centre < end) inside.push_back(std::move(c));
    }
    if (inside.size() != 1) return {};
    // Says that exactly one character was there, not that it is a symbol: a lone ordinary letter
    // returns an empty string with found set, and symbolIn then makes no second read.
    found = true;
    const auto k = static_cast<std::size_t>(inside[0].classIndex);
    const std::string take = k < m_model->take.size() ? m_model->take[k] : std::string();
    BT_DEBUG("Symbol check: the cell reads as {} (p {:.2f}){}\n", inside[0].text, inside[0].peak,
             take.empty() ? "" : ", a symbol to take");
    return inside[0].peak >= kSure ? take : std::string();
}

std::vector<SymbolCheck::WindowChar> SymbolReader::charactersIn(const cv::Mat& window) const {
    if (window.empty() || !load()) return {};
    return readWindow(window);
}

std::string SymbolReader::symbolIn(const cv::Mat& window, int begin, int end) const {
    // load comes last, so an empty window or a bad range does not cost loading the model.
    if (window.empty() || begin < 0 || end <= begin || end > window.cols || !load()) return {};
    bool found = false;
    const std::string symbol = readAt(window, begin, end, found);
    if (found) return symbol;
    // Read in its line the character fell between two (a faint ※ beside a kanji): the
    // cell alone, on a background twice as wide as it is high.
    const cv::Mat cell = window.colRange(begin, end);
    // A cell 20 wide and 40 high gets 60 columns, 30 on each side, and lies at [30, 50) of an
    // image 80 wide. A cell already twice as wide as high gets none.
    const int pad = std::max(0, 2 * cell.rows - cell.cols);
    cv::Mat alone;
    // The cell is a view into the window; without BORDER_ISOLATED OpenCV would fill the border
    // with the neighbouring characters' pixels instead of the colour.
    cv::copyMakeBorder(cell, alone, 0, 0, pad / 2, pad - pad / 2, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
                       cv::mean(window.row(0)));
    return readAt(alone, pad / 2, pad / 2 + cell.cols, found);
}

} // namespace Velto::OCR
