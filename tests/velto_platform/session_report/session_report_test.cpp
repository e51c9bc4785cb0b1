/*
 * Pins down the exact text of the session report: the lines for a session profile, the row for
 * each service, and the whole printed report. The first tests feed hand-made values to describe
 * and countJapaneseVoices, so they do not depend on the machine. The later ones read the real
 * service table and run printReport in a child process without a display.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "velto_platform/common/session_report.h"

namespace {

using namespace Velto::Platform;

TEST(SessionReport, ProfileLines) {
    SessionProfile profile;
    profile.os = kOsLinux;
    profile.session = kSessionX11;
    profile.note = "no portal";
    // The portals go in unsorted and are expected back in alphabetical order, each with its
    // version.
    profile.portals = {{"Settings", 2}, {"GlobalShortcuts", 1}, {"ScreenCast", 5}};
    profile.trayHost = false;
    profile.appRegistered = true;
    profile.speech = kSpeechDispatcher;
    profile.japaneseVoices = 2;
    // No position is set for this monitor, so the expected "at 0,0" comes from the defaults. The
    // second one leaves its scale alone and prints 1.00, always with two decimals.
    MonitorInfo unnamed;
    unnamed.name = "?";
    unnamed.width = 1920;
    unnamed.height = 1080;
    unnamed.scale = 1.25f;
    MonitorInfo second;
    second.name = "HDMI-1";
    second.x = 1920;
    second.width = 1280;
    second.height = 1024;
    profile.monitors = {unnamed, second};
    EXPECT_EQ(describe(profile), (std::vector<std::string>{
                                     "session=x11 desktop=- xwayland=no (no portal)",
                                     "portals: GlobalShortcuts=v1 ScreenCast=v5 Settings=v2",
                                     "app registered=yes tray host=no",
                                     "monitor ? 1920x1080 at 0,0 scale 1.25",
                                     "monitor HDMI-1 1280x1024 at 1920,0 scale 1.00",
                                     "speech=speech-dispatcher japanese voices=2",
                                 }));

    // A profile left mostly at its defaults: no portals prints "none", no monitors prints no line,
    // and the tray host counts as present while the app counts as not registered.
    SessionProfile plain;
    plain.session = kSessionWayland;
    plain.desktop = "GNOME";
    plain.xwayland = true;
    EXPECT_EQ(describe(plain), (std::vector<std::string>{"session=wayland desktop=GNOME xwayland=yes", "portals: none",
                                                         "app registered=no tray host=yes",
                                                         "speech=none japanese voices=0"}));
}

TEST(SessionReport, ServiceRows) {
    const std::pair<ServiceChoice, std::string> cases[] = {
        {{"Tray", "xembed-systray", ServiceState::Unavailable, "not started"}, "Tray: xembed-systray unavailable (not started)"},
        {{"Hotkeys", "x11-xgrabkey", ServiceState::Refused, ""}, "Hotkeys: x11-xgrabkey refused"},
        {{"ScreenCapture", "x", ServiceState::WaitingPermission, ""}, "ScreenCapture: x waiting-permission"},
        {{"Locale", "builtin-tables", ServiceState::Ready, ""}, "Locale: builtin-tables ready"},
        {{"Odd", "b", static_cast<ServiceState>(9), ""}, "Odd: b unavailable"},
    };
    // The last case casts 9, which is none of the named states used here, and still expects a
    // readable "unavailable".
    for (const auto& [row, line] : cases) EXPECT_EQ(describe(row), line);
}

TEST(SessionReport, JapaneseVoicesAreCountedByTheirLanguage) {
    EXPECT_EQ(countJapaneseVoices({{"A", "ja-JP"}, {"B", "en-US"}}), 1);
    EXPECT_EQ(countJapaneseVoices({{"A", "j"}, {"B", ""}}), 0);
    EXPECT_EQ(countJapaneseVoices({{"A", "ja"}, {"B", "jav"}}), 2);   // the rule looks at two letters only
}

TEST(SessionReport, ServiceTableBeforeTheShellStartedAnything) {
    // Expects that nothing in this test process has started the shell's services yet; the four
    // rows checked for "not started" depend on it.
    const auto rows = services();
    // A fatal check, because the loop below uses the row index to read the array of 14 names.
    ASSERT_EQ(rows.size(), 14u);
    const char* names[] = {"Hotkeys", "ScreenCapture", "Overlay", "Display", "Tray", "Clipboard", "SessionLock",
                           "Speech", "Locale", "Instance", "Process", "Prompt", "Locations", "Icon"};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].service, names[i]);
    // These are Hotkeys, Tray, Clipboard and SessionLock.
    for (size_t i : {0u, 4u, 5u, 6u}) {
        EXPECT_EQ(rows[i].state, ServiceState::Unavailable) << rows[i].service;
        EXPECT_EQ(rows[i].note, "not started") << rows[i].service;
    }
    EXPECT_EQ(rows[7].state, ServiceState::Ready);
    EXPECT_EQ(rows[7].note, "");   // Open JTalk reads Japanese here
    EXPECT_EQ(rows[12].backend, "build-tree");   // tests run in the build tree
}

TEST(SessionReport, PrintedWithoutADisplay) {
    // The statement runs in a child process, so removing the display variables does not reach
    // other tests. EXPECT_EXIT matches the pattern against the child's stderr; each "(.|\n)*"
    // passes over lines that depend on the machine or are not checked, while the order of the
    // named lines still counts.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            printReport({"Veltoscope", true});
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "Veltoscope session report \\(it cannot run here\\)\n"
        "  session=x11 desktop=- xwayland=no\n"
        "  portals: none\n"
        "(.|\n)*"
        "  monitors: none \\(GLFW sees no display\\)\n"
        "  Hotkeys: x11-xgrabkey unavailable \\(not started\\)\n"
        "(.|\n)*"
        "  Tray: xembed-systray unavailable \\(not started\\)\n"
        "(.|\n)*"
        "  Speech: open-jtalk\\+espeak-ng ready\n"
        "(.|\n)*"
        "  Icon: glfw-generated ready\n");
}

} // namespace
