// Figures for the way from a recognition result to word boxes on the screen, for a three-line
// capture: the presentation (filtering, reading order, models, window shown), the first frame
// (which fits the text to each box) and later frames (which only draw). Needs an X display.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "support/bench_help.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/word_boxes/word_popups.h"
#include "velto_platform/common/platform.h"

namespace {

double millis(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Line {
    const char* text;
    const char* display;
    VeltoUI::PopupHost::Rect rect;
};

const Line kLines[] = {
    {"日本人は箸で食べるかもしれない", "日本人 は 箸 で 食べる かも しれ ない", {300, 200, 1020, 252}},
    {"大きい橋を渡って行く", "大きい 橋 を 渡って 行く", {300, 270, 780, 322}},
    {"小さい本を読んでいる", "小さい 本 を 読んで いる", {300, 340, 780, 392}},
};

} // namespace

constexpr const char* kUsage =
    "usage: bench_word_boxes\n"
    "  From a three-line recognition result to word boxes on DISPLAY: the presentation, the first\n"
    "  frame and later frames. No options.\n";

int main(int argc, char** argv) {
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    if (!Velto::Platform::init(Velto::Platform::Options{"Veltoscope", true}).ok || !glfwInit()) {
        std::printf("no X display: nothing measured\n");
        return 0;
    }
    constexpr int kRounds = 20;
    double present = 0, firstFrame = 0, laterFrame = 0;
    Velto::OCR::OCREngineResult result;
    for (const Line& line : kLines) {
        Velto::OCR::OCRTextResult r;
        r.text = line.text;
        r.displayText = line.display;
        r.confidence = 0.95f;
        const auto& b = line.rect;
        r.box = {{float(b.left), float(b.top)}, {float(b.right), float(b.top)}, {float(b.right), float(b.bottom)},
                 {float(b.left), float(b.bottom)}};
        result.results.push_back(r);
    }
    const Velto::OCR::OCRManager::Region region{0, 0, 1200, 500};
    // The first capture of a run also creates the window, its context and its font atlas.
    const double creation = millis([] {
        VeltoUI::Popups::present({PopupModels::build(kLines[0].rect, kLines[0].text, kLines[0].display, false)});
        VeltoUI::Popups::frame();
        VeltoUI::Popups::clear();
    });
    for (int round = 0; round < kRounds; ++round) {
        present += millis([&] { presentRecognition(result, region, true); });
        firstFrame += millis([] { VeltoUI::Popups::frame(); });
        laterFrame += millis([] { VeltoUI::Popups::frame(); });
        destroyOcrPopups();
    }
    std::printf("first capture of a run (window, context, fonts): %8.2f ms\n", creation);
    std::printf("three-line capture, mean of %d later captures\n", kRounds);
    std::printf("presented (window shown):     %8.2f ms\n", present / kRounds);
    std::printf("first frame (fit and draw):   %8.2f ms\n", firstFrame / kRounds);
    std::printf("result to boxes on screen:    %8.2f ms (goal under 20 ms)\n", (present + firstFrame) / kRounds);
    std::printf("later frame (draw only):      %8.2f ms\n", laterFrame / kRounds);
    VeltoUI::PopupHost::shutdown();
    glfwTerminate();
    return 0;
}
