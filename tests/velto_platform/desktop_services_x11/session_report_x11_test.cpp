/*
 * Matches the printed session report against a pattern on a private X server without a tray host.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "private_x_helpers.h"
#include "velto_platform/common/session_report.h"

namespace {

TEST(SessionReportOnX11, DisplaysAndServicesOfARunningDesktop) {
    VELTO_PRIVATE_X();
    // The report ends in an exit of a child process, whose error stream is matched. Parts that
    // depend on the machine are left open, and "(.|\n)*" skips services that are not checked here.
    EXPECT_EXIT(
        {
            Velto::Platform::printReport({"Veltoscope", true});
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "Veltoscope session report\n"
        "  session=x11 desktop=[^\n]* xwayland=no\n"
        "  portals: [^\n]*\n"
        "  app registered=no tray host=no\n"
        "  monitor [^\n]+ 1280x800 at 0,0 scale 1\\.00\n"
        "  speech=[a-z-]+ japanese voices=1\n"
        "  Hotkeys: x11-xgrabkey unavailable \\(not started\\)\n"
        "  ScreenCapture: x11-getimage ready\n"
        "(.|\n)*"
        "  Prompt: zenity ready\n"
        "  Locations: build-tree ready\n"
        "  Icon: glfw-generated ready\n");
}

} // namespace
