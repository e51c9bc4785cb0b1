#include "velto_app/ocr/recognition_pass.h"

#include <chrono>

#include "brisktrace/brisktrace.h"

namespace Velto::OCR {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::int64_t dimension(const std::vector<std::int64_t>& shape, std::size_t index, std::int64_t fallback) {
    return shape.size() > index ? shape[index] : fallback;
}

} // namespace

std::vector<DetectedBox> detectAtScale(ModelRunner& detector, const cv::Mat& image, int maxSide, float boxThreshold) {
    DetInput input = detPreprocess(image, maxSide);
    if (input.data.empty()) {
        BT_WARN("Detection preprocessing produced empty tensor\n");
        return {};
    }
    const ModelOutput map = detector.run(input.data, input.height, input.width);
    const int height = static_cast<int>(dimension(map.shape, 2, input.height));
    const int width = static_cast<int>(map.shape.size() >= 4 ? map.shape[3] : input.width);
    return detPostprocess(map.data, height, width, input.ratioH, input.ratioW, boxThreshold, kUnclipRatio);
}

std::vector<DetectedBox> detectText(ModelRunner& detector, const cv::Mat& image, int maxSide, float boxThreshold) {
    std::vector<DetectedBox> regions = detectAtScale(detector, image, maxSide, boxThreshold);
    int side = maxSide;
    for (int round = 0; round < 2; ++round) {
        const int fragments = countFragments(regions);
        if (fragments <= kMaxFragments || side < kMinRedetectSide) break;
        side /= 2;
        BT_DEBUG("PaddleOCR detection: {} fragments of {} boxes — re-detecting at max_side {}\n", fragments,
                 regions.size(), side);
        regions = mergeRescaledBoxes(regions, detectAtScale(detector, image, side, boxThreshold));
    }
    return regions;
}

void recognizeRegions(const cv::Mat& image, const std::vector<DetectedBox>& regions, const PassParameters& p,
                      ModelRunner& recognizer, const std::vector<std::string>& characters, OCREngineResult& result) {
    for (const DetectedBox& region : regions) {
        cv::Mat crop = cropTextRegion(image, region.quad);
        if (crop.empty()) continue;
        const bool vertical = static_cast<float>(crop.rows) > kVerticalAspect * static_cast<float>(crop.cols);
        if (vertical) {
            // The top of a vertical line becomes its left end.
            cv::Mat upright;
            cv::rotate(crop, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
            crop = upright;
        }
        RecInput input = recPreprocess(crop, p.recHeight, p.recMaxWidth);
        if (input.data.empty()) continue;
        const ModelOutput scores = recognizer.run(input.data, input.height, input.validWidth);
        const int steps = static_cast<int>(dimension(scores.shape, 1, 1));
        const int classes = static_cast<int>(dimension(scores.shape, 2, 1));
        const RecText line = recPostprocess(scores.data, steps, classes, characters);
        BT_DEBUG("PaddleOCR rec region: {}x{} (cropped) → text=\"{}\" conf={:.3f} thresh={:.3f}{}\n", crop.cols,
                 crop.rows, line.text, line.confidence, p.recThreshold, vertical ? " [vertical]" : "");
        if (line.text.empty() || line.confidence < p.recThreshold) continue;
        OCRTextResult kept;
        kept.text = line.text;
        kept.confidence = line.confidence;
        kept.box = region.quad;
        kept.vertical = vertical;
        result.results.push_back(std::move(kept));
    }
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
        const std::vector<DetectedBox> regions = detectText(detector, image, p.maxSide, p.boxThreshold);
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
