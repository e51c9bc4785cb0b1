/*
 * Sets the telemetry switch in the process environment, overwriting any inherited value.
 */
#include "velto_app/ocr/engine/runtime_telemetry.h"

#include <cstdlib>

namespace Velto::OCR::RuntimeTelemetry {

void keepOff() { ::setenv("ORT_DISABLE_TELEMETRY", "1", 1); }

} // namespace Velto::OCR::RuntimeTelemetry
