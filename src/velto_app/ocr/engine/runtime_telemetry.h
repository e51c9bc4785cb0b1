#pragma once
// The ONNX Runtime library we ship was built with its vendor's usage telemetry: left on, every
// process that loads a model keeps an event database under ~/.cache/Microsoft, writes a log file
// into the temporary folder and would send the events out. A reading aid has no business
// reporting on its user, so the runtime is told to keep it off.

namespace Velto::OCR::RuntimeTelemetry {

// Sets ORT_DISABLE_TELEMETRY for this process. Call first thing in main, before any thread
// starts: the runtime reads it when its first environment is made, and setting the environment
// while other threads read it is not safe.
void keepOff();

} // namespace Velto::OCR::RuntimeTelemetry
