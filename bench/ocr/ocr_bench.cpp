// Prints what one recognition pass costs on a 960 x 540 capture holding three lines of
// rendered Japanese: the whole pass, the time inside the two models, and the pipeline's own
// share. Given a PNG file, it recognises that instead and prints each line it read.
//   bench_ocr [--threads N] [--runs N] [image.png]
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/velto_app/ocr/engine/glyph_painter_helpers.h"
#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/ocr_engine_factory.h"
#include "velto_app/ocr/paddleocr_engine.h"
#include "velto_app/ocr/postprocess.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/paths.h"
#include "velto_core/velto_core.h"

namespace {

using namespace Velto::OCR;

struct Options {
    int threads = defaultCpuThreads(std::thread::hardware_concurrency());
    int runs = 20;
    std::string image;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) o.threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) o.runs = std::max(1, std::atoi(argv[++i]));
        else o.image = argv[i];
    }
    return o;
}

cv::Mat loadPng(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (rgb == nullptr) return {};
    cv::Mat bgr(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
        }
    }
    stbi_image_free(rgb);
    return bgr;
}

cv::Mat renderedCapture() {
    cv::Mat capture(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    VeltoTest::GlyphPainter painter;
    if (!painter.ok()) return {};
    const char* lines[] = {"日本語の文章を読みます。", "コンピューターとテレビを買いました", "今日は２０２５年１月８日です。"};
    int y = 27;
    for (const char* line : lines) {
        painter.drawLine(capture, line, 57, y, 30);
        y += 80;
    }
    return capture;
}

std::uint64_t modelNs() {
    std::uint64_t total = 0;
    for (const auto& site : Velto::Metrics::snapshot()) {
        if (site.name == "ocr.detection_model" || site.name == "ocr.recognition_model") total += site.totalNs;
    }
    return total;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    brisktrace::enable(brisktrace::Level::Warning);
    Settings::configurePaths(VeltoCoreConfig{});

    const cv::Mat capture = options.image.empty() ? renderedCapture() : loadPng(options.image);
    if (capture.empty()) {
        std::fprintf(stderr, "no image: %s\n", options.image.empty() ? "the Japanese font did not load" : options.image.c_str());
        return 1;
    }
    PaddleOCRConfig config;
    config.detModelPath = Settings::resolveShippedFile("models/ppocr/det.onnx");
    config.recModelPath = Settings::resolveShippedFile("models/ppocr/rec.onnx");
    config.recDictPath = Settings::resolveShippedFile("models/ppocr/japan_dict.txt");
    config.cpuThreads = options.threads;
    PaddleOCREngine engine(config);
    if (!engine.init()) {
        std::fprintf(stderr, "the models did not load from %s\n", config.detModelPath.c_str());
        return 1;
    }

    OCREngineResult result = engine.recognize(capture); // warm-up, not counted
    std::vector<double> totals, models;
    for (int i = 0; i < options.runs; ++i) {
        const std::uint64_t before = modelNs();
        const auto start = std::chrono::steady_clock::now();
        result = engine.recognize(capture);
        const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        totals.push_back(total);
        models.push_back(static_cast<double>(modelNs() - before) / 1e6);
    }
    std::vector<double> shares;
    for (std::size_t i = 0; i < totals.size(); ++i) shares.push_back((totals[i] - models[i]) / totals[i]);

    std::printf("capture %dx%d, %d intra-op thread(s), %d run(s)\n", capture.cols, capture.rows, options.threads,
                options.runs);
    std::printf("end-to-end recognition (median): %.1f ms\n", median(totals));
    std::printf("inside the two models (median):  %.1f ms\n", median(models));
    std::printf("models / total: %.1f %%, pipeline's own work: %.1f %% of the total\n",
                100.0 * median(models) / median(totals), 100.0 * median(shares));
    for (const OCRTextResult& line : result.results) {
        const BoxBounds b = boundsOf(DetectedBox{line.box, 0, 0});
        std::printf("%.3f  [%.0f,%.0f %.0fx%.0f]%s  %s\n", line.confidence, b.x, b.y, b.width, b.height,
                    line.vertical ? " vertical" : "", line.text.c_str());
    }
    return result.failed ? 1 : 0;
}
