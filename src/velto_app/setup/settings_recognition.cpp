/*
 * Draws the text recognition section and runs model updates on a thread of their own, so that
 * drawing goes on meanwhile. The two sides meet in one ModelUpdate: the worker stores its message
 * under the mutex and then clears the running flag, and the section polls both to choose what it
 * shows. A start joins the finished thread before it makes a new one, and shutdown joins the last.
 * Slider changes go both to the OCR manager and to the settings.
 */
#include <atomic>
#include <cfloat>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/engine/ocr_engine_factory.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/setup/settings_parts.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/models_update.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/crash_dump.h"

namespace VeltoSettings {
namespace {

namespace Text = VeltoUI::Text;

// Shared by the UI thread and the worker. The mutex guards the message, the flag admits one run at
// a time, and the thread object is touched only by the side that starts and joins, never by the
// worker.
struct ModelUpdate {
    std::mutex mutex;
    std::string status;            // under mutex
    std::atomic<bool> running{false};
    std::thread thread;            // joined before the next start and at exit
};

// Lives until the process ends: shutdownModelUpdate() joins the thread before statics go.
ModelUpdate& modelUpdate() {
    static ModelUpdate* m = new ModelUpdate();
    return *m;
}

// Body of the worker thread; std::thread has copied both strings, so the caller's may be gone. A
// std::exception from the update becomes a message and status 3, since one that left a thread
// function would end the process.
void runModelUpdate(const std::string& manifest, const std::string& folder) {
    Velto::Platform::CrashDump::armThread();
    ModelUpdate& m = modelUpdate();
    std::string message;
    int status = 0;
    try {
        status = Update::updateModels(manifest, folder, message);
    } catch (const std::exception& e) {
        message = Text::fill("settings.recognition.update_failed", {{"detail", e.what()}});
        status = 3;
    }
    BT_INFO("Settings: model update ended with status {}: {}\n", status, message);
    {
        std::lock_guard lock(m.mutex);
        m.status = message;
    }
    // Cleared only after the message is stored, so whoever sees the flag down finds this run's
    // message. A new start may begin from here on, but it joins this thread first and so waits for
    // the line below too.
    m.running = false;
    // Only status 1 asks for an engine reload; after any other, such as the 3 set above, no reload
    // is requested.
    if (status == 1) Velto::OCR::OCRManager::get().requestEngineReload();
}

void tip(const char* key) {
    if (ImGui::IsItemHovered()) veltoTooltip(Text::tr(key), "settings");
}

// A slider under its label, as wide as the window: a label beside a slider is cut at the
// window's edge once it is longer than the room the slider leaves (it is in Russian).
template <typename Slider>
bool labelled(const char* key, Slider&& slider) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(Text::tr(key));
    ImGui::PopTextWrapPos();
    // Must stand before the slider: noteItem() takes the last item drawn, which here is the label.
    noteItem(key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The callers all name their slider "##slider"; the key on the ID stack keeps them from
    // sharing one ImGui ID.
    ImGui::PushID(key);
    const bool changed = slider();
    ImGui::PopID();
    return changed;
}

} // namespace

bool startModelUpdate(const std::string& manifestUrl, const std::string& folder) {
    ModelUpdate& m = modelUpdate();
    // Tests and claims the flag in one step: of two callers at once, one gets false and goes on,
    // the other gets true and leaves.
    if (m.running.exchange(true)) return false;
    // Assigning to a std::thread that is still joinable ends the process, so even a finished
    // thread has to be joined.
    if (m.thread.joinable()) m.thread.join(); // the previous update has ended: its flag was clear
    m.thread = std::thread(runModelUpdate, manifestUrl, folder);
    return true;
}

void shutdownModelUpdate() {
    ModelUpdate& m = modelUpdate();
    // Not joinable when no update was started or the last was already joined, so a repeated call
    // does nothing.
    if (m.thread.joinable()) m.thread.join();
}

std::string modelUpdateStatus() {
    ModelUpdate& m = modelUpdate();
    // The worker may be replacing the string, so the caller gets a copy made under the lock.
    std::lock_guard lock(m.mutex);
    return m.status;
}

bool modelUpdateRunning() { return modelUpdate().running.load(); }

void drawRecognitionSection() {
    auto& settings = Settings::SettingsManager::get();
    auto& ocr = Velto::OCR::OCRManager::get();
    // Taken from the engine once per run; afterwards only the sliders change them.
    static float detThresh = ocr.detThreshold();
    static float recThresh = ocr.recThreshold();
    static int maxSide = ocr.maxSide();
    static int timeoutMs = ocr.timeoutMs.load();

    veltoSectionHeader(Text::tr("settings.recognition"), VeltoType::kBody);
    const std::string engine = ocr.engineName();
    const bool ready = ocr.isReady();
    if (veltoBeginLabelValueTable("##recognition")) {
        veltoLabelValue(Text::tr("settings.recognition.engine"), engine);
        veltoLabelValue(Text::tr("settings.recognition.status"),
                        Text::tr(ready ? "settings.recognition.ready" : "settings.recognition.unavailable"));
        ImGui::EndTable();
    }
    bool hide = settings.getBool("ocr.hide_printed_furigana", true);
    if (veltoWrappedCheckbox(Text::label("settings.recognition.hide_furigana"), &hide)) {
        settings.setBool("ocr.hide_printed_furigana", hide);
        settings.save();
    }
    veltoHint(Text::tr("settings.recognition.hide_furigana.hint"));

    // Stored, not saved: the values reach config.yml with the next save of any setting.
    ImGui::Spacing();
    ImGui::TextUnformatted(Text::tr("settings.recognition.tuning"));
    if (labelled("settings.recognition.det_threshold", [&] { return ImGui::SliderFloat("##slider", &detThresh, 0.05f, 0.95f, "%.2f"); })) {
        ocr.setDetThreshold(detThresh);
        settings.setFloat("ocr.det_threshold", detThresh);
    }
    // The slider is now the last item, so this name gets its rectangle, and the tooltip below asks
    // about the slider and not its label.
    noteItem("det_threshold");
    tip("settings.recognition.det_threshold.tip");
    if (labelled("settings.recognition.rec_threshold", [&] { return ImGui::SliderFloat("##slider", &recThresh, 0.05f, 0.95f, "%.2f"); })) {
        ocr.setRecThreshold(recThresh);
        settings.setFloat("ocr.rec_threshold", recThresh);
    }
    noteItem("rec_threshold");
    tip("settings.recognition.rec_threshold.tip");
    if (labelled("settings.recognition.max_side", [&] {
            // AlwaysClamp also holds a number typed with Ctrl+click to the range, which dragging
            // keeps to anyway.
            return ImGui::SliderInt("##slider", &maxSide, Velto::OCR::kMinMaxSide, Velto::OCR::kMaxMaxSide, "%d", ImGuiSliderFlags_AlwaysClamp);
        })) {
        ocr.setMaxSide(maxSide);
        settings.setInt("ocr.paddleocr.max_side", maxSide);
    }
    noteItem("max_side");
    tip("settings.recognition.max_side.tip");
    if (labelled("settings.recognition.timeout", [&] {
            return ImGui::SliderInt("##slider", &timeoutMs, Velto::OCR::OCRManager::kMinTimeoutMs, Velto::OCR::OCRManager::kMaxTimeoutMs, "%d", ImGuiSliderFlags_AlwaysClamp);
        })) {
        ocr.timeoutMs = timeoutMs;
        settings.setInt("ocr.timeout_ms", timeoutMs);
    }
    noteItem("timeout");
    tip("settings.recognition.timeout.tip");

    ImGui::Spacing();
    ImGui::TextUnformatted(Text::tr("settings.recognition.models"));
    // The paths take the width the labels leave, breaking after a slash only where they must.
    if (veltoBeginLabelValueTable("##models")) {
        veltoLabelValue(Text::tr("settings.recognition.det_model"),
                        settings.getString("ocr.paddleocr.det_model", "models/ppocr/det.onnx"));
        veltoLabelValue(Text::tr("settings.recognition.rec_model"),
                        settings.getString("ocr.paddleocr.rec_model", "models/ppocr/rec.onnx"));
        veltoLabelValue(Text::tr("settings.recognition.char_list"),
                        settings.getString("ocr.paddleocr.rec_dict", "models/ppocr/japan_dict.txt"));
        ImGui::EndTable();
    }

    ImGui::Spacing();
    const std::string folder = Settings::getModelsDir() + "/ppocr";
    std::string version = Update::installedModelVersion(folder);
    // The models folder, where updates go, is asked first; the resources folder counts only when
    // no version is found there.
    if (version.empty()) version = Update::installedModelVersion(Settings::getResourcesDir() + "/models/ppocr");
    if (version.empty()) version = Text::tr("settings.recognition.unversioned");
    // The version is one long word: where the line does not fit, it goes whole on a line of its
    // own (a wrap would break it after a dot).
    const std::string bundle = Text::fill("settings.recognition.bundle", {{"version", version}});
    const std::size_t at = bundle.rfind(version);
    // Also keeps the split below from running with a wording that lacks the version (npos) or
    // begins with it, where at - 1 would wrap round.
    if (ImGui::CalcTextSize(bundle.c_str()).x <= ImGui::GetContentRegionAvail().x || at == std::string::npos || at == 0) {
        ImGui::TextUnformatted(bundle.c_str());
    } else {
        // Drops the blanks before the version: in "Models 1.2.3" it starts at 7, the last
        // non-blank before it is at 5, and the first line becomes the 6 characters "Models".
        ImGui::TextUnformatted(bundle.substr(0, bundle.find_last_not_of(' ', at - 1) + 1).c_str());
        ImGui::TextUnformatted(bundle.substr(at).c_str());
    }
    noteItem("recognition.bundle");

    const std::string manifest = settings.getString("ocr.models.manifest_url", "");
    if (manifest.empty()) {
        veltoHint(Text::tr("settings.recognition.models_fixed"));
    } else if (modelUpdateRunning()) {
        ImGui::TextUnformatted(Text::tr("settings.recognition.checking_models"));
    } else {
        if (ImGui::Button(Text::label("settings.recognition.check_models"))) startModelUpdate(manifest, folder);
        noteItem("check_models");
    }
    // Kept after a run ends, so the message stays on screen until a later run replaces it.
    const std::string status = modelUpdateStatus();
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());
}

} // namespace VeltoSettings
