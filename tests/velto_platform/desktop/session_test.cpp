/*
 * Checks how a session is described from environment variables and when that description rules out
 * running the program. The tests build a fake environment from a map and hand it over as a lookup
 * callable, so they set no real variables. The profile made from it then goes to the functions
 * that give a refusal code and its reason. The last tests pin printed names and the text form that
 * joins a refusal code to a reason and splits it again.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "velto_platform/common/refusal.h"
#include "velto_platform/common/session.h"

using namespace Velto::Platform;

namespace {

// The closure owns the map, so a returned pointer is valid only while that lookup object lives. A
// missing name gives nullptr, as getenv does, which keeps an unset variable apart from one set to
// an empty string.
EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> const char* {
        const auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

// Compared as a whole string, so a change of wording in the library has to be made here too.
const std::string kReason =
    "this Wayland session has no XWayland (DISPLAY is not set). Veltoscope places its windows over other "
    "applications through XWayland; turn it on in the desktop's settings or install the xwayland package, "
    "then log in again.";

} // namespace

// XDG_SESSION_TYPE decides only when it is exactly "wayland" (2) or "x11" (1). With other values,
// such as "Wayland" or "tty", a non-empty WAYLAND_DISPLAY gives 2 and an empty or unset one gives
// 1.
TEST(SessionType, FollowsSessionTypeThenWaylandDisplay) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        int expected;
    };
    const Case cases[] = {
        {"nothing set", {}, 1},
        {"wayland wins over an empty WAYLAND_DISPLAY", {{"XDG_SESSION_TYPE", "wayland"}}, 2},
        {"x11 wins over WAYLAND_DISPLAY", {{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, 1},
        {"letter case differs: falls through, set", {{"XDG_SESSION_TYPE", "Wayland"}, {"WAYLAND_DISPLAY", "w-0"}}, 2},
        {"letter case differs: falls through, unset", {{"XDG_SESSION_TYPE", "Wayland"}}, 1},
        {"tty falls through to WAYLAND_DISPLAY", {{"XDG_SESSION_TYPE", "tty"}, {"WAYLAND_DISPLAY", "w-0"}}, 2},
        {"empty type, empty WAYLAND_DISPLAY", {{"XDG_SESSION_TYPE", ""}, {"WAYLAND_DISPLAY", ""}}, 1},
        {"only WAYLAND_DISPLAY", {{"WAYLAND_DISPLAY", "wayland-1"}}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(sessionTypeFromEnvironment(envOf(c.env)), c.expected) << c.what;
    // A lookup that holds no function must count as an empty environment instead of being called.
    EXPECT_EQ(sessionTypeFromEnvironment(EnvLookup{}), 1);
}

// The xwayland flag needs both a Wayland session and a non-empty DISPLAY; an X11 session with
// DISPLAY=":0" still reports false.
TEST(SessionProfileRules, XWaylandOnlyInWaylandWithDisplaySet) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        int session;
        bool xwayland;
    };
    const Case cases[] = {
        {"wayland with DISPLAY", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, 2, true},
        {"wayland, DISPLAY empty", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ""}}, 2, false},
        {"wayland socket only, no DISPLAY", {{"WAYLAND_DISPLAY", "wayland-0"}}, 2, false},
        {"x11 with DISPLAY", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, 1, false},
        {"x11 without DISPLAY", {{"XDG_SESSION_TYPE", "x11"}}, 1, false},
    };
    for (const auto& c : cases) {
        // The row is const, so the desktop name goes into a copy that the lookup then takes over.
        auto env = c.env;
        env["XDG_CURRENT_DESKTOP"] = "KDE";
        const SessionProfile p = profileFromEnvironment(envOf(env));
        EXPECT_EQ(p.os, 1) << c.what;
        EXPECT_EQ(p.session, c.session) << c.what;
        EXPECT_EQ(p.xwayland, c.xwayland) << c.what;
        // A tray host, portals, monitors, speech and registration cannot be read from these
        // variables, so they stay at their empty values.
        EXPECT_FALSE(p.trayHost) << c.what;
        EXPECT_EQ(p.desktop, "KDE") << c.what;
        EXPECT_FALSE(p.appRegistered) << c.what;
        EXPECT_EQ(p.speech, 0) << c.what;
        EXPECT_TRUE(p.portals.empty() && p.monitors.empty() && p.note.empty()) << c.what;
    }
    const SessionProfile empty = profileFromEnvironment(EnvLookup{});
    EXPECT_EQ(empty.os, 1);
    EXPECT_EQ(empty.session, 1);
    EXPECT_TRUE(empty.desktop.empty());
    EXPECT_FALSE(empty.trayHost);
}

// Of the four profiles only Wayland without DISPLAY is refused, and only when the second argument
// is true.
TEST(SessionProfileRules, OnlyAWaylandSessionWithoutXWaylandCannotRun) {
    SessionProfile windows;   // the defaults are the Windows values
    SessionProfile x11 = profileFromEnvironment(envOf({{"XDG_SESSION_TYPE", "x11"}}));
    SessionProfile noXWayland = profileFromEnvironment(envOf({{"WAYLAND_DISPLAY", "wayland-0"}}));
    SessionProfile withXWayland = profileFromEnvironment(envOf({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}));

    EXPECT_EQ(cannotRunCode(windows, true), "");
    EXPECT_EQ(cannotRunCode(x11, true), "");
    EXPECT_EQ(cannotRunCode(withXWayland, true), "");
    // The same profile that is refused below passes here because the flag is false; code and
    // reason must both stay empty.
    EXPECT_EQ(cannotRunCode(noXWayland, false), "");
    EXPECT_EQ(cannotRunReason(noXWayland, false), "");
    EXPECT_EQ(cannotRunCode(noXWayland, true), "no-xwayland");
    EXPECT_EQ(cannotRunReason(noXWayland, true), kReason);
    EXPECT_EQ(cannotRunReason(x11, true), "");
}

TEST(ServiceStates, PrintNamesAndUnknownValuesAsUnavailable) {
    EXPECT_STREQ(serviceStateName(ServiceState::Ready), "ready");
    EXPECT_STREQ(serviceStateName(ServiceState::WaitingPermission), "waiting-permission");
    EXPECT_STREQ(serviceStateName(ServiceState::Refused), "refused");
    EXPECT_STREQ(serviceStateName(ServiceState::Unavailable), "unavailable");
    // Values outside the enumeration, above and below its range, must still give a printable name.
    EXPECT_STREQ(serviceStateName(static_cast<ServiceState>(7)), "unavailable");
    EXPECT_STREQ(serviceStateName(static_cast<ServiceState>(-1)), "unavailable");
    EXPECT_STREQ(sessionTypeName(1), "x11");
    EXPECT_STREQ(speechBackendName(2), "speech-dispatcher");
    EXPECT_STREQ(speechBackendName(kSpeechOpenJtalk), "open-jtalk");
    EXPECT_STREQ(speechBackendName(kSpeechEspeak), "espeak-ng");
}

// The vectors are compared element by element, so adding, dropping or moving a code fails here.
TEST(Refusals, NineCodesInTheirOrder) {
    const std::vector<std::string_view> expected{"screen-denied",    "screen-revoked", "no-shortcut-service",
                                                 "shortcut-refused", "shortcut-taken", "no-tray",
                                                 "no-speech-service", "no-japanese-voice", "no-xwayland"};
    EXPECT_EQ(Refusal::all(), expected);
}

// A code is split off only when the text is exactly a known code or goes on with a colon and a
// blank. Otherwise the code is empty and the whole text comes back as the reason, as with
// "no-trayx".
TEST(Refusals, SplitReasonTable) {
    struct Case {
        std::string text;
        std::string code;
        std::string reason;
    };
    const Case cases[] = {
        {"no-tray", "no-tray", ""},
        {"shortcut-taken: Ctrl+Alt+X is held by another client", "shortcut-taken",
         "Ctrl+Alt+X is held by another client"},
        {"no-xwayland: ", "no-xwayland", ""},
        {"no-tray:missing blank", "", "no-tray:missing blank"},
        {"no-trayx", "", "no-trayx"},
        {"screen-denied; no", "", "screen-denied; no"},
        {"unknown-code: reason", "", "unknown-code: reason"},
        {" no-tray", "", " no-tray"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto [code, reason] = Refusal::splitReason(c.text);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        // The halves are views into the text itself.
        if (!code.empty()) {
            // Equal characters would not prove this, since a view into a separate table of codes
            // has them too; so the addresses are compared.
            EXPECT_EQ(code.data(), c.text.data()) << c.text;
        }
    }
}

TEST(Refusals, WithCodeRoundTripsThroughSplitReason) {
    EXPECT_EQ(Refusal::withCode("no-speech-service", ""), "no-speech-service");
    for (std::string_view code : Refusal::all()) {
        // The reason holds ": " itself, so splitting must stop at the first separator: "no-tray:
        // the desktop said no: twice" gives "no-tray" and the rest unbroken.
        const std::string text = Refusal::withCode(code, "the desktop said no: twice");
        EXPECT_EQ(text, std::string(code) + ": the desktop said no: twice");
        const auto [c, r] = Refusal::splitReason(text);
        EXPECT_EQ(c, code);
        EXPECT_EQ(r, "the desktop said no: twice");
    }
}
