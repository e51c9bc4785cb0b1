// Figures for screen capture and the event queue: how long one grab of a typical capture area,
// a Watch zone and the whole screen takes, and what posting and draining events costs.
// Needs an X server (DISPLAY); prints what it measured and never fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/bench_help.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/events.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsPer(int rounds, Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / rounds;
}

void benchGrab(const char* what, Velto::Platform::Rect rect, int rounds) {
    Velto::Platform::ScreenCapture::grab(rect);   // the first grab opens the connection
    const auto start = Clock::now();
    int failed = 0;
    for (int i = 0; i < rounds; ++i) failed += Velto::Platform::ScreenCapture::grab(rect).empty() ? 1 : 0;
    std::printf("grab %-22s %5dx%-5d %8.3f ms per grab, %.1f MB per grab%s\n", what, rect.width, rect.height,
                millisecondsPer(rounds, Clock::now() - start), 4.0 * rect.width * rect.height / 1e6,
                failed ? " (some grabs failed)" : "");
}

// Pictures of one area, one after the other: Watch's looks at its zone (Looks::Again), and the
// same taken as a capture's pictures are (Looks::Once), each setting its memory up anew.
void benchLooks(const char* what, Velto::Platform::Rect rect, int rounds) {
    using namespace Velto::Platform::ScreenCapture;
    for (const Looks looks : {Looks::Again, Looks::Once}) {
        takePicture(rect, nullptr, looks);
        const auto start = Clock::now();
        int failed = 0;
        for (int i = 0; i < rounds; ++i) failed += takePicture(rect, nullptr, looks)->take().empty() ? 1 : 0;
        std::printf("%s %-22s %5dx%-5d %8.3f ms per picture%s\n", looks == Looks::Again ? "look   " : "picture", what,
                    rect.width, rect.height, millisecondsPer(rounds, Clock::now() - start),
                    failed ? " (some pictures failed)" : "");
        letGoOfLooks();
    }
}

void benchQueue(int events) {
    Velto::Platform::clearEvents();
    const auto start = Clock::now();
    for (int i = 0; i < events; ++i) Velto::Platform::post(Velto::Platform::HotkeyPressed{i, 0});
    Velto::Platform::Event event;
    while (Velto::Platform::nextEvent(event)) {
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / events;
    std::printf("event queue: %.0f ns per post and take (%d events)\n", ns, events);
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_screen_capture\n"
    "  One grab of a capture area, a Watch zone and the whole screen of DISPLAY, Watch's looks at\n"
    "  its zone, and posting and draining events. Without DISPLAY only the events are measured.\n"
    "  No options.\n";

int main(int argc, char** argv) {
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    benchQueue(1000000);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("grab: no DISPLAY, nothing measured\n");
        return 0;
    }
    benchGrab("capture area", {400, 300, 640, 240}, 200);
    benchGrab("Watch zone (subtitles)", {160, 880, 1600, 160}, 200);
    benchGrab("whole screen", {0, 0, 1920, 1080}, 30);
    benchLooks("Watch zone (subtitles)", {160, 880, 1600, 160}, 200);
    benchLooks("Watch zone (a page)", {89, 70, 1421, 264}, 200);
    const std::string error = Velto::Platform::ScreenCapture::lastError();
    if (!error.empty()) std::printf("last capture error: %s\n", error.c_str());
    return 0;
}
