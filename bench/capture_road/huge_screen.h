#pragma once
// bench_capture_road --screen WxH: the capture on a screen of that size (7680x4320, say), where a
// screen's worth of pixels is grabbed, shown and let go at every hotkey.
#include <string>

#include "../support/app_session.h"

namespace HugeScreenBench {

// Runs the rounds on a private X server of `screen` ("7680x4320"); the process's exit code.
int run(const AppBench::Arguments& args, const std::string& screen);

} // namespace HugeScreenBench
