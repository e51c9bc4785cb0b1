// Figures for Watch mode:
// 1. The frame-difference test on a 1920x1080 zone while nothing changes: time per frame
//    (median) and the share of one core at the default interval (400 ms), beside OpenCV's
//    own L1 norm as a yardstick, and with an X display also grab + conversion + test.
// 2. From a changed frame to the strip showing the new line (recognition at 4 threads, the
//    joined text, the strip words from the dictionary, the strip line laid out and drawn):
//    median over three alternating subtitle lines.
//   bench_watch [--rounds N] [--threads N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <imgui.h>
#include <opencv2/core.hpp>

#include "../support/bench_help.h"
#include "../../tests/velto_app/ocr/engine/glyph_painter_helpers.h"
#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/ocr/engine/image_utils.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"
#include "velto_app/ocr/engine/runtime_telemetry.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/watch/frame_difference.h"
#include "velto_app/watch/reading_strip.h"
#include "velto_app/watch/translation_worker.h"
#include "velto_app/watch/watch_line_text.h"
#include "velto_core/settings/paths.h"
#include "velto_core/velto_core.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
// Used only to turn a time per frame into a share of one core: 4 ms of work every 400 ms is 1 %.
// Nothing here waits for this interval.
constexpr double kIntervalMs = 400.0;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The byte loop the test started as, kept as the yardstick for the norm it uses now.
double byteLoopDifference(const cv::Mat& a, const cv::Mat& b) {
    // Counts one byte per channel, so both pictures must be 8-bit, not empty, and equal in size
    // and type; only the dimensions of `a` are read. A 1920 pixel row of three channels has 5760
    // bytes.
    const std::size_t bytesPerRow = static_cast<std::size_t>(a.cols) * static_cast<std::size_t>(a.channels());
    double sum = 0.0;
    for (int y = 0; y < a.rows; ++y) {
        const std::uint8_t* p = a.ptr<std::uint8_t>(y);
        const std::uint8_t* q = b.ptr<std::uint8_t>(y);
        std::uint64_t row = 0;
        // The smaller byte is taken from the larger, so 3 and 5 give 2 whichever comes first. A
        // row of 5760 bytes adds up to at most 1468800, which the conversion to double keeps
        // exact.
        for (std::size_t i = 0; i < bytesPerRow; ++i) row += static_cast<std::uint64_t>(p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]);
        sum += static_cast<double>(row);
    }
    return sum / (static_cast<double>(a.rows) * static_cast<double>(bytesPerRow));
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 1, 2, 3,
// 10 yields 2.5. An empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// A video frame: a noisy picture, and the same with a little sensor noise.
void stillFrames(cv::Mat& a, cv::Mat& b) {
    a.create(1080, 1920, CV_8UC3);
    b.create(1080, 1920, CV_8UC3);
    // The fixed seed makes the same pair of frames in every run, so figures from different runs
    // compare like with like.
    std::mt19937 rng(7);
    for (int y = 0; y < a.rows; ++y) {
        auto* p = a.ptr<std::uint8_t>(y);
        auto* q = b.ptr<std::uint8_t>(y);
        for (int i = 0; i < a.cols * 3; ++i) {
            p[i] = static_cast<std::uint8_t>(rng() & 0xFF);
            // The remainder 0, 1 or 2 becomes a step of -1, 0 or +1, after a cast to int so that
            // the subtraction is signed. The clamp stops 0 and 255 from wrapping round to the
            // other end, which would turn tiny noise into a huge difference. On average two bytes
            // in three move by one, so the mean difference is a little under 0.67.
            q[i] = static_cast<std::uint8_t>(std::clamp<int>(p[i] + static_cast<int>(rng() % 3) - 1, 0, 255));
        }
    }
}

void frameDifference(int rounds) {
    cv::Mat a, b;
    stillFrames(a, b);
    std::vector<double> ours, loop;
    double sink = 0;
    for (int i = 0; i < rounds; ++i) {
        // Alternated, so both see the same machine load.
        auto t0 = Clock::now();
        // Each round adds two differences to the sink, one from either method, hence the division
        // by 2 * rounds in the printed mean. Printing it also keeps both calculations from being
        // optimised away.
        sink += WatchFrames::meanDifference(b, a);
        auto t1 = Clock::now();
        sink += byteLoopDifference(b, a);
        auto t2 = Clock::now();
        ours.push_back(ms(t0, t1));
        loop.push_back(ms(t1, t2));
    }
    std::printf("frame difference, 1920x1080, nothing changing (mean %.2f), %d rounds\n", sink / (2.0 * rounds), rounds);
    std::printf("  the test (L1 norm): %7.2f ms per frame (median), %.2f %% of one core at %.0f ms\n", median(ours),
                100.0 * median(ours) / kIntervalMs, kIntervalMs);
    std::printf("  byte loop:          %7.2f ms per frame (median), ratio norm/loop %.2f\n", median(loop),
                median(ours) / median(loop));

    // The variable is tested first, so the platform is not initialised at all without a display.
    // The figures printed above need none and stand by themselves.
    if (std::getenv("DISPLAY") == nullptr || !Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true}).ok) {
        std::printf("  no X display: grab not measured\n");
        return;
    }
    std::vector<double> whole;
    cv::Mat previous;
    // A quarter of the rounds, but at least five: 40 rounds give 10 grabs, 8 rounds still give 5.
    for (int i = 0; i < std::max(5, rounds / 4); ++i) {
        const auto t0 = Clock::now();
        const auto image = Velto::Platform::ScreenCapture::grab({0, 0, 1920, 1080});
        const cv::Mat frame = Velto::OCR::imageToMat(image);
        // One failed grab ends this part without a median, since the frames already timed would
        // not make a full series.
        if (frame.empty()) {
            std::printf("  the screen could not be grabbed: %s\n", Velto::Platform::ScreenCapture::lastError().c_str());
            return;
        }
        // The reference moves on only when a change is reported, so later frames are compared with
        // the last changed one, not with their direct neighbour. The clone is needed because
        // assigning a cv::Mat shares its pixels, while `previous` has to outlive this round's
        // image. When a clone is made, its cost is part of the time.
        if (WatchFrames::changed(previous, frame, 2.0)) previous = frame.clone();
        whole.push_back(ms(t0, Clock::now()));
    }
    std::printf("  grab + convert + test: %7.2f ms per frame (median), %.2f %% of one core at %.0f ms\n", median(whole),
                100.0 * median(whole) / kIntervalMs, kIntervalMs);
}

// A subtitle band of a video: white text on a dark picture.
cv::Mat subtitle(VeltoTest::GlyphPainter& painter, const char* text) {
    // The same 1280x160 that changedFrameToStrip passes to submitCapture as the zone; change both
    // together.
    cv::Mat band(160, 1280, CV_8UC3, cv::Scalar(255, 255, 255));
    painter.drawLine(band, text, 80, 50, 48);
    return band;
}

// An ImGui context with no window and no graphics device behind it. frame() lays a strip out and
// builds its draw data, which nobody rasterises, so the times contain the processor's work but no
// GPU work.
struct HeadlessImGui {
    HeadlessImGui() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither reads nor writes its layout file, so no saved state
        // from the working directory gets in.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1728, 220);
        io.DeltaTime = 1.0f / 60.0f;
        // Tells ImGui that textures can be created and updated while running, so glyphs can be
        // added as they are first needed. In return frame() has to answer the texture requests.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        VeltoUI::Fonts::addBundled(io.Fonts, 42.0f, VeltoUI::Fonts::FontSetup());
    }
    ~HeadlessImGui() { ImGui::DestroyContext(ctx); }
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##strip", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
            if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates) {
                // Plays the renderer's part: a non-zero dummy id and the OK status mark the
                // request as served, though no pixels are uploaded. Otherwise the textures would
                // stay waiting for a backend that does not exist.
                tex->SetTexID(static_cast<ImTextureID>(1));
                tex->SetStatus(ImTextureStatus_OK);
            }
        }
    }
    ImGuiContext* ctx = nullptr;
};

// Loads the engine and waits for the dictionary first, then times each line in two legs: t0 to t1
// is recognition, t1 to t2 is text, words and drawing. Loading, painting the bands and setting up
// ImGui all lie outside the timed part.
void changedFrameToStrip(int rounds, int threads) {
    VeltoTest::GlyphPainter painter;
    if (!painter.ok()) {
        std::printf("changed frame to strip: the Japanese font did not load\n");
        return;
    }
    Velto::OCR::PaddleOCRConfig config;
    config.detModelPath = Settings::resolveShippedFile("models/ppocr/det.onnx");
    config.recModelPath = Settings::resolveShippedFile("models/ppocr/rec.onnx");
    config.recDictPath = Settings::resolveShippedFile("models/ppocr/japan_dict.txt");
    config.cpuThreads = threads;
    auto engine = std::make_unique<Velto::OCR::PaddleOCREngine>(config);
    auto& manager = Velto::OCR::OCRManager::get();
    manager.startWith(std::move(engine), 5000);
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!manager.isReady() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The warm-up recognition runs once the engine is loaded; let it pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (!manager.isReady()) {
        std::printf("changed frame to strip: the models did not load\n");
        return;
    }
    bool dictionary = false;
    // Up to 500 tries with 10 ms between them, so about five seconds. A missing dictionary does
    // not stop the benchmark; the headline then says that the lines have no words.
    for (int i = 0; i < 500 && !dictionary; ++i) {
        dictionary = SnippetProcessor::get()->lockSearch().search != nullptr;
        if (!dictionary) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    HeadlessImGui imgui;
    const char* lines[] = {"日本人は箸で食べるかもしれない", "大きい橋を渡って行く", "小さい本を読んでいる"};
    cv::Mat frames[3];
    for (int i = 0; i < 3; ++i) frames[i] = subtitle(painter, lines[i]);
    std::vector<double> total, recognise, words;
    int wordCount = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            // The clone gives each submission pixels of its own, so the painted band stays intact
            // for the next round. Its cost counts as recognition, as does the delay of the polling
            // below.
            manager.submitCapture(frames[i].clone(), 0, 0, 1280, 160);
            while (!manager.hasResult.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
            const Velto::OCR::OCREngineResult result = manager.popResult();
            const auto t1 = Clock::now();
            const std::string text = WatchText::joinRecognised(result);
            auto tokens = WatchText::tokenizeForStrip(text);
            // Counted before the tokens are moved into buildLine. Each line overwrites the count,
            // so the printed number belongs to the last line alone.
            wordCount = static_cast<int>(tokens.size());
            VeltoUI::TranslationLine pending;
            // The line is built with its translation still pending, so the figure contains no
            // translation time.
            pending.pending = true;
            VeltoUI::Strip::setLine(VeltoUI::Strip::buildLine(text, std::move(tokens), {2, 5}, WatchText::distinctDaysOf,
                                                              {}, pending));
            imgui.frame([] {
                // The returned size is not used; the call is there so that its cost is counted.
                // The width equals the one set in HeadlessImGui.
                VeltoUI::Strip::desiredSize(1728.0f);
                VeltoUI::Strip::draw();
            });
            const auto t2 = Clock::now();
            recognise.push_back(ms(t0, t1));
            words.push_back(ms(t1, t2));
            total.push_back(ms(t0, t2));
        }
    }
    std::printf("changed frame to strip line, 1280x160 zone, %d thread(s), 3 lines x %d rounds%s\n", threads, rounds,
                dictionary ? "" : " (no dictionary: lines without words)");
    std::printf("  recognition (submit to result): %7.1f ms (median)\n", median(recognise));
    std::printf("  text, %d words, line drawn:     %7.1f ms (median)\n", wordCount, median(words));
    std::printf("  changed frame to strip:         %7.1f ms (median; goal under 300 ms)\n", median(total));
    // The manager comes from get() and is not owned here, so leaving the function would not stop
    // it.
    manager.stop();
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_watch [--rounds N] [--threads N]\n"
    "  Watch mode: the frame-difference test on a 1920x1080 zone while nothing changes (time per\n"
    "  frame, share of one core at the 400 ms interval; with DISPLAY also grab and conversion),\n"
    "  and from a changed frame to the strip showing the new line.\n"
    "  --rounds N   frames measured (40; the strip takes N/8 lines)\n"
    "  --threads N  recognition threads (4)\n";

int main(int argc, char** argv) {
    Velto::OCR::RuntimeTelemetry::keepOff();
    int rounds = 40;
    int threads = 4;
    // Looks through all arguments before any is parsed, so --help works even behind an unknown
    // option.
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, falls through to the refusal. Text that is no
        // number reads as 0 and is raised to 1, so the medians have at least one sample.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::max(1, std::atoi(argv[++i]));
        else return BenchHelp::refuse(argv[0], argv[i], kUsage);
    }
    brisktrace::enable(brisktrace::Level::Warning);
    Settings::configurePaths(VeltoCoreConfig{});
    VeltoUI::Text::initFrom("en", {}, false);
    frameDifference(rounds);
    // Each strip round covers three lines: the default 40 becomes 5 rounds and 15 samples, and
    // anything below 16 becomes one round.
    changedFrameToStrip(std::max(1, rounds / 8), threads);
    // Asks exists() first because changedFrameToStrip can return before it ever calls get(), and
    // then there may be nothing to join.
    if (SnippetProcessor::exists()) SnippetProcessor::get()->stopAndJoin();
    return 0;
}
