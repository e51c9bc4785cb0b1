/*
 * Checks the message prompts on Linux: the zenity command line, the choice of tool, the fallback
 * to the error stream, and real prompt windows driven by keys. In the window test the prompt
 * blocks on a second thread while the main thread finds its window on the private X server and
 * answers it. PATH and DISPLAY steer the tool choice, so the order in which they are changed
 * matters. The tests expect zenity and xmessage to be installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "private_x_helpers.h"
#include "velto_platform/linux/prompt_linux.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace Prompt = Velto::Platform::Prompt;
using Kind = Prompt::Kind;

struct ArgumentCase {
    Kind kind;
    bool yesNo;
    std::vector<std::string> expected;
};

// The text starts like an option and holds markup. It must stay in one piece behind "--text=", so
// it can be read neither as an option nor as formatting. A parent id of 0 adds no --attach, and an
// unknown kind gets the information icon.
TEST(MessagePrompt, ZenityArgumentsKeepTheTextsWhole) {
    const std::string text = "--help <b>not bold</b> & more";
    const ArgumentCase cases[] = {
        {Kind::Info, false,
         {"zenity", "--info", "--no-markup", "--title=T", "--text=" + text, "--icon-name=dialog-information"}},
        {Kind::Question, false,
         {"zenity", "--info", "--no-markup", "--title=T", "--text=" + text, "--icon-name=dialog-question"}},
        {Kind::Warning, false,
         {"zenity", "--info", "--no-markup", "--title=T", "--text=" + text, "--icon-name=dialog-warning"}},
        {Kind::Error, false,
         {"zenity", "--info", "--no-markup", "--title=T", "--text=" + text, "--icon-name=dialog-error"}},
        {static_cast<Kind>(7), false,
         {"zenity", "--info", "--no-markup", "--title=T", "--text=" + text, "--icon-name=dialog-information"}},
        {Kind::Warning, true,
         {"zenity", "--question", "--no-markup", "--title=T", "--text=" + text, "--icon-name=dialog-warning",
          "--ok-label=Yes", "--cancel-label=No"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Prompt::Linux::zenityArguments("T", text, c.kind, c.yesNo, 0), c.expected)
            << static_cast<int>(c.kind) << c.yesNo;
    EXPECT_EQ(Prompt::Linux::zenityArguments("T", "x", Kind::Info, false, 4242).back(), "--attach=4242");
}

// Zenity is preferred, then xmessage. Without a tool in the path, or with DISPLAY unset or empty,
// the error stream is used.
TEST(MessagePrompt, ToolChoice) {
    std::string pattern = TestSupport::tempTemplate("velto_prompt_XXXXXX");
    const fs::path bin = mkdtemp(pattern.data());
    const std::string onlyXmessage = bin.string();
    // A folder holding just this link makes a path on which xmessage is found and zenity is not.
    fs::create_symlink("/usr/bin/xmessage", bin / "xmessage");
    using Tool = Prompt::Linux::Tool;
    EXPECT_EQ(Prompt::Linux::chooseTool("/usr/bin", ":5"), Tool::Zenity);
    EXPECT_EQ(Prompt::Linux::chooseTool(onlyXmessage.c_str(), ":5"), Tool::Xmessage);
    EXPECT_EQ(Prompt::Linux::chooseTool("", ":5"), Tool::ErrorStream);
    EXPECT_EQ(Prompt::Linux::chooseTool("/usr/bin", nullptr), Tool::ErrorStream);
    EXPECT_EQ(Prompt::Linux::chooseTool("/usr/bin", ""), Tool::ErrorStream);
    fs::remove_all(bin);
}

TEST(MessagePrompt, WithoutADisplayThePromptGoesToTheErrorStream) {
    // Runs in a child process, so unsetting DISPLAY does not reach the other tests. Exit code 0
    // shows that a question nobody can answer counts as no.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            Prompt::tell("Veltoscope", "Something failed", Kind::Error, nullptr);
            const bool yes = Prompt::askYesNo("Veltoscope", "Go on?", Kind::Question, nullptr);
            std::_Exit(yes ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "Veltoscope: Something failed\nVeltoscope: Go on\\?");
}

struct ShownCase {
    // Not owned: it points into strings of the test that must live until the last row is done.
    const char* path;   // PATH while the prompt runs
    bool yesNo;
    unsigned long key;
    bool expected;
};

// The prompt shows as a window with its title; keys close it as a user would.
TEST(MessagePrompt, PromptWindowsAnswerTheKeyboard) {
    VELTO_PRIVATE_X();
    std::string pattern = TestSupport::tempTemplate("velto_prompt_XXXXXX");
    const fs::path bin = mkdtemp(pattern.data());
    fs::create_symlink("/usr/bin/xmessage", bin / "xmessage");
    const std::string xmessageOnly = bin.string();
    // Copied before the loop changes PATH, both for the rows that use it and for restoring it at
    // the end.
    const std::string full = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
    const ShownCase cases[] = {
        {full.c_str(), false, XK_Return, false},
        {full.c_str(), true, XK_Return, true},
        {full.c_str(), true, XK_Escape, false},
        {xmessageOnly.c_str(), false, XK_Return, false},
        {xmessageOnly.c_str(), true, XK_Return, true},
    };
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int index = 0;
    for (const auto& c : cases) {
        // A new title per row, so the search cannot pick up a window left from the row before.
        const std::string title = "Velto prompt " + std::to_string(index++);
        // Set before the thread starts, since changing the environment while another thread reads
        // it is a data race.
        setenv("PATH", c.path, 1);
        // Both prompt calls return only once the window is closed, so they need a thread of their
        // own.
        auto answer = std::async(std::launch::async, [&] {
            if (c.yesNo) return Prompt::askYesNo(title, "Go on?", Kind::Question, nullptr);
            // The text starts like xmessage's -file option, yet must come up as an ordinary
            // message.
            Prompt::tell(title, "-file /etc/passwd", Kind::Info, nullptr);
            return false;
        });
        Window window = None;
        ASSERT_TRUE(VeltoTestX::waitUntil([&] { return (window = VeltoTestX::findWindow(display, title)) != None; }))
            << title;
        XWindowAttributes attributes{};
        // The server refuses to give the focus to a window that is not viewable yet.
        ASSERT_TRUE(VeltoTestX::waitUntil([&] {
            XGetWindowAttributes(display, window, &attributes);
            return attributes.map_state == IsViewable;
        }));
        // Without a window manager nothing gives the prompt the focus: the user clicks into it.
        EXPECT_TRUE(VeltoTestX::waitUntil(
            [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
            [&] {
                // Focus and key are sent again on each round, because the program may not handle
                // keys yet when its window first appears.
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                VeltoTestX::pressKey(display, c.key);
            }))
            << title;
        // Telling always yields false; for a question Return means yes and Escape means no.
        EXPECT_EQ(answer.get(), c.expected) << title;
    }
    setenv("PATH", full.c_str(), 1);
    XCloseDisplay(display);
    fs::remove_all(bin);
}

} // namespace
