/*
 * Starts the program: process-wide settings come first, then the fatal-error callbacks, and only
 * then runVeltoscope, run inside Fatal::guard, whose result is the exit code.
 */
#include <string>

#include "velto_app/ocr/engine/runtime_telemetry.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/shell/heap_arenas.h"
#include "velto_app/shell/velto_app.h"
#include "velto_core/metrics/metrics.h"
#include "velto_platform/common/crash_dump.h"
#include "velto_platform/common/fatal.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/private_files.h"
#include "velto_platform/common/prompt.h"

int main(int argc, char** argv) {
    Velto::OCR::RuntimeTelemetry::keepOff();
    Velto::Platform::PrivateFiles::keep();
    HeapArenas::cap();
    HeapArenas::keepCaptureSizes();
    VELTO_TIMED_SCOPE();
    Velto::Platform::Fatal::install(
        [](const std::string& error) {
            // The folder is looked up when the error is reported, not when the callback is
            // installed, and is named in the message beside the error's detail.
            const std::string folder = Velto::Platform::Locations::get(Velto::Platform::LocationRole::State).string();
            Velto::Platform::Prompt::tell(VeltoUI::Text::tr("common.error"),
                                          VeltoUI::Text::fill("common.fatal", {{"detail", error}, {"folder", folder}}),
                                          Velto::Platform::Prompt::Kind::Error, nullptr);
        },
        [] { Velto::Platform::CrashDump::writeNow(); });
    return Velto::Platform::Fatal::guard([&] { return runVeltoscope(argc, argv); });
}
