// From a finished recognition result to word boxes on the screen, and the small operations the
// other screens use on the boxes.
#include "velto_app/word_boxes/ocr_popups.h"

#include <algorithm>
#include <array>
#include <chrono>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_road.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/setup/dictionary_state.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/word_boxes/popup_models.h"
#include "velto_app/text/popup_text.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/app/window.h"
#include "velto_app/word_boxes/word_popups.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

namespace {

constexpr float kMinConfidence = 0.3f;

std::string g_lastResultSignature;
Velto::OCR::OCRManager::Region cachedOcrRegion;
Velto::OCR::OCREngineResult cachedOcrResult;
std::vector<VeltoUI::Popups::Model> g_pendingModels;

void createPopupFromBox(const std::array<float, 8>& corners, float originX, float originY, const std::string& text,
                        const std::string& displayText, const std::vector<WordChoice>& choices, bool vertical) {
    const auto rect = PopupModels::screenRect(corners, originX, originY);
    if (!rect) return;
    g_pendingModels.push_back(PopupModels::build(*rect, text, displayText, vertical, choices));
}

// Moves the main window, at its size, to where no screen shows it: above and left of them all.
void moveOutsideScreens(GLFWwindow* w) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    int left = 0, top = 0;
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        left = std::min(left, mx);
        top = std::min(top, my);
    }
    int width = 0, height = 0;
    glfwGetWindowSize(w, &width, &height);
    const int x = left - width - 16, y = top - height - 16;
    int wx = 0, wy = 0;
    glfwGetWindowPos(w, &wx, &wy);
    if (wx != x || wy != y) glfwSetWindowPos(w, x, y);
}

// On a Wayland desktop keys reach the program only while the desktop gives one of its windows
// the keyboard: the main window, which had it for the capture or the card, stays mapped with it
// (see Overlay::placeItself), so that Escape reaches the boxes, but outside every screen. On
// them it would stand black over the desktop: sway shows neither a window's opacity nor its
// shape.
void keepKeysForWayland() {
    GLFWwindow* w = overlayWindow;
    if (w == nullptr) return;
    glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
    setOverlayOpacity(w, 0.0f);
    glfwRestoreWindow(w);
    moveOutsideScreens(w);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
        glfwShowWindow(w);
        if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
    }
    glfwFocusWindow(w);
}

} // namespace

std::string ocrResultSignature(const Velto::OCR::OCREngineResult& result) {
    std::string signature;
    for (const auto& line : result.results) {
        signature += line.text;
        signature += '\x1F';
    }
    return signature;
}

void presentRecognition(Velto::OCR::OCREngineResult result, const Velto::OCR::OCRManager::Region& region,
                        bool force) {
    VELTO_TIMED_SCOPE();
    std::string signature = ocrResultSignature(result);
    if (!result.results.empty() && !force && signature == g_lastResultSignature) return;
    const auto started = std::chrono::steady_clock::now();
    destroyOcrPopups();
    g_lastResultSignature = std::move(signature);
    cachedOcrRegion = region;
    cachedOcrResult = std::move(result);
    BT_INFO("[OCR] Region origin: ({:.0f}, {:.0f})  size: {:.0f}x{:.0f}\n", region.x, region.y, region.width,
            region.height);

    const auto& lines = cachedOcrResult.results;
    std::vector<PopupText::TextBox> boxes;
    std::vector<std::string> texts;
    boxes.reserve(lines.size());
    texts.reserve(lines.size());
    for (const auto& line : lines) {
        std::vector<std::pair<float, float>> points;
        for (const auto& p : line.box) points.emplace_back(p.x, p.y);
        PopupText::TextBox box = PopupText::boxAround(points);
        box.vertical = line.vertical;
        boxes.push_back(box);
        texts.push_back(line.text);
    }
    g_pendingModels.clear();
    std::vector<bool> drop(lines.size(), false);
    if (Settings::SettingsManager::get().getBool("ocr.hide_printed_furigana", true))
        drop = PopupText::printedFurigana(boxes, texts);

    const float originX = static_cast<float>(region.x);
    const float originY = static_cast<float>(region.y);
    for (const std::size_t i : PopupText::readingOrder(boxes)) {
        const auto& line = lines[i];
        if (line.confidence < kMinConfidence) continue;
        if (drop[i]) {
            BT_DEBUG("[OCR] Box[{}] skipped, printed furigana: {}\n", i, line.text);
            continue;
        }
        if (line.box.size() < 4) continue;
        if (!PopupText::hasJapanese(line.text)) {
            BT_DEBUG("[OCR] Box[{}] skipped, no Japanese: {}\n", i, line.text);
            continue;
        }
        // What the screen said is the learner's own: only a debug log carries it.
        BT_INFO("[OCR] Box[{}]: {} bytes of text\n", i, line.text.size());
        BT_DEBUG("[OCR] Box[{}] text: {}\n", i, line.text);
        std::array<float, 8> corners{};
        for (std::size_t c = 0; c < 4; ++c) {
            corners[2 * c] = line.box[c].x;
            corners[2 * c + 1] = line.box[c].y;
        }
        // A single character is never a vertical box.
        const bool vertical = line.vertical && PopupText::utf8CharCount(line.text.c_str()) > 1;
        createPopupFromBox(corners, originX, originY, line.text, line.displayText, line.displayChoices, vertical);
    }

    PopupModels::keepLinesApart(g_pendingModels);
    const std::size_t handedOver = g_pendingModels.size();
    VeltoUI::Popups::present(std::move(g_pendingModels));
    g_pendingModels.clear();
    // The models' buffer was moved out; one that grew for a long capture is not kept.
    g_pendingModels.shrink_to_fit();
    CaptureRoad::add(CaptureRoad::Stage::Boxes,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (VeltoUI::Popups::any()) {
        BT_INFO("Capture: {} popup(s) on screen {:.0f} ms after the capture was submitted\n", handedOver,
                1000.0 * (glfwGetTime() - captureSubmittedAt()));
        const int state = dictionaryState();
        if (state != 0) {
            showCaptureOutcome(VeltoUI::Text::tr(installWayKey(state == 2 ? "capture.status.no_dictionary"
                                                                          : "capture.status.dictionaries_incomplete")),
                               6.0);
        } else {
            hideCaptureStatus();
        }
        requestDismissHotkey(true);
        if (force && Velto::Platform::session().session == Velto::Platform::kSessionWayland) keepKeysForWayland();
        // The boxes' first frame (new glyphs to draw) goes before the lookups: on a busy
        // machine their work took the processors from it, and the boxes showed later.
        VeltoUI::Popups::afterNextFrame(
            [] { SnippetProcessor::get()->prefetchChosen(VeltoUI::Popups::prefetchItems()); });
        return;
    }
    if (cachedOcrResult.failed) {
        // Recognition did not run to its end: that is not a capture without text.
        const bool loaded = Velto::OCR::OCRManager::get().isReady();
        showCaptureOutcome(VeltoUI::Text::tr(loaded ? "capture.status.failed" : "capture.status.models_failed"), 4.0);
        return;
    }
    bool anyText = false;
    for (const auto& line : lines) anyText = anyText || (line.confidence >= kMinConfidence && !line.text.empty());
    showCaptureOutcome(VeltoUI::Text::tr(anyText ? "capture.status.no_japanese" : "capture.status.no_text"), 2.5);
}

void presentOcrResult(bool force) {
    auto& manager = Velto::OCR::OCRManager::get();
    if (!manager.hasResult.load()) return;
    const Velto::OCR::OCRManager::Region region = manager.lastCaptureRegion();
    presentRecognition(manager.popResult(), region, force);
}

void drawOCR_Results() {
    GLFWwindow* w = overlayWindow;
    if (w != nullptr) {
        glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
        // The boxes live in their own window; the main one stays invisible over them. On X11 it
        // is taken down as well (coming back from the card): without a compositing manager an
        // invisible window would stand there black. On Wayland it keeps the keys, off the screens.
        if (glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            setOverlayOpacity(w, 0.0f);
            if (Velto::Platform::session().session == Velto::Platform::kSessionX11) Velto::Platform::Overlay::hide(w);
            else if (Velto::Platform::session().session == Velto::Platform::kSessionWayland) moveOutsideScreens(w);
        }
    }
    presentOcrResult(true);
}

void destroyOcrPopups() {
    const bool shown = VeltoUI::Popups::any();
    VeltoUI::Popups::clear();
    g_lastResultSignature.clear();
    if (shown) requestDismissHotkey(false);
}

bool hasOcrPopups() { return VeltoUI::Popups::any(); }

bool stepOcrWord(int direction) { return VeltoUI::Popups::step(direction); }
