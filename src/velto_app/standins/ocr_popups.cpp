// Until the word boxes land, a recognition result is taken, counted in the log and dropped.
#include "velto_app/ocr_popups.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/app_state.h"
#include "velto_app/capture_status.h"
#include "velto_app/ocr/ocr_manager.h"

void drawOCR_Results() {
    auto& manager = Velto::OCR::OCRManager::get();
    if (manager.hasResult.load()) {
        const Velto::OCR::OCREngineResult result = manager.popResult();
        BT_INFO("OCR result: {} line(s)\n", result.results.size());
        hideCaptureStatus();
    }
    veltoCurrentMode = 0;
}
void destroyOcrPopups() {}
bool hasOcrPopups() { return false; }
std::string tokenizeForDisplay(const std::string& text) { return text; }

namespace VeltoUI::Popups {
void frame() {}
} // namespace VeltoUI::Popups
namespace VeltoUI::PopupHost {
void shutdown() {}
} // namespace VeltoUI::PopupHost
