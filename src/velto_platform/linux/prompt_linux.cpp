/*
 * Shows messages and yes/no questions by running an outside dialog program, and falls back to
 * standard error. tell() and askYesNo() both go through show(), which picks a tool, builds its
 * argument vector, runs it and turns the exit code into 1, 0 or -1. On -1 the callers write the
 * text to the error stream, so it isn't lost. notice() takes no part in this: it asks nothing and
 * opens no dialog.
 */
#include "velto_platform/linux/prompt_linux.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "velto_platform/common/product.h"
#include "velto_platform/linux/child_process_linux.h"
#include "velto_platform/linux/notification_linux.h"

namespace Velto::Platform::Prompt {
namespace Linux {

// Without a display name the result is ErrorStream even when both programs are installed, since
// neither could open a window.
Tool chooseTool(const char* path, const char* display) {
    if (display == nullptr || display[0] == '\0') return Tool::ErrorStream;
    if (!ChildProcess::findProgram("zenity", path).empty()) return Tool::Zenity;
    if (!ChildProcess::findProgram("xmessage", path).empty()) return Tool::Xmessage;
    return Tool::ErrorStream;
}

std::vector<std::string> zenityArguments(const std::string& title, const std::string& text, Kind kind, bool yesNo,
                                         unsigned long ownerWindow) {
    static const char* const kIcons[] = {"dialog-information", "dialog-question", "dialog-warning", "dialog-error"};
    const auto index = static_cast<std::int32_t>(kind);
    // The kind's number is the index into kIcons, so the table's order must follow the enum's.
    // Number 2 gives dialog-warning; a number outside 0 to 3, such as 7, falls back to
    // dialog-information.
    const char* icon = kIcons[(index >= 0 && index <= 3) ? index : 0];
    // --no-markup: the text is shown as it stands, never read as markup.
    std::vector<std::string> argv = {"zenity", yesNo ? "--question" : "--info", "--no-markup",
                                     "--title=" + title, "--text=" + text, std::string("--icon-name=") + icon};
    if (yesNo) {
        argv.push_back("--ok-label=Yes");
        argv.push_back("--cancel-label=No");
    }
    if (ownerWindow != 0) argv.push_back("--attach=" + std::to_string(ownerWindow));
    return argv;
}

std::vector<std::string> xmessageArguments(const std::string& title, bool yesNo) {
    // The text comes through standard input ("-file -"), so nothing in it can read as an option.
    std::vector<std::string> argv = {"xmessage", "-title", title, "-center", "-file", "-"};
    if (yesNo) {
        // Gives "Yes:101,No:102": each label carries the exit code that show() compares against
        // afterwards.
        argv.insert(argv.end(), {"-buttons", "Yes:" + std::to_string(kXmessageYes) + ",No:" +
                                                 std::to_string(kXmessageNo), "-default", "Yes"});
    } else {
        argv.insert(argv.end(), {"-buttons", "OK:" + std::to_string(kXmessageOk), "-default", "OK"});
    }
    return argv;
}

} // namespace Linux

namespace {

// 0 = No/OK/closed, 1 = Yes, -1 = the tool could not show the prompt.
int show(const std::string& title, const std::string& text, Kind kind, GLFWwindow* owner, bool yesNo) {
    const Linux::Tool tool = Linux::chooseTool(nullptr, std::getenv("DISPLAY"));
    if (tool == Linux::Tool::Zenity) {
        unsigned long ownerWindow = 0;
        // An X11 window id exists only when GLFW runs on X11; on another platform ownerWindow
        // stays 0 and zenityArguments() leaves out --attach.
        if (owner != nullptr && glfwGetPlatform() == GLFW_PLATFORM_X11) ownerWindow = glfwGetX11Window(owner);
        const auto result = ChildProcess::run(Linux::zenityArguments(title, text, kind, yesNo, ownerWindow));
        // zenity: 0 OK or Yes, 1 No or closed; anything else is its own failure.
        if (result.exited && (result.exitCode == 0 || result.exitCode == 1)) return result.exitCode == 0 && yesNo ? 1 : 0;
    } else if (tool == Linux::Tool::Xmessage) {
        ChildProcess::Options options;
        options.input = text;
        const auto result = ChildProcess::run(Linux::xmessageArguments(title, yesNo), options);
        if (result.exited && result.exitCode == Linux::kXmessageYes) return 1;
        if (result.exited && (result.exitCode == Linux::kXmessageOk || result.exitCode == Linux::kXmessageNo ||
                              result.exitCode == 0))
            return 0;
    }
    // Also reached when the chosen tool failed: a zenity that breaks isn't followed by a try of
    // xmessage.
    return -1;
}

void toErrorStream(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace

void tell(const std::string& title, const std::string& text, Kind kind, GLFWwindow* owner) {
    if (show(title, text, kind, owner, false) < 0) toErrorStream(title, text);
}

// Only a definite Yes gives true; No, a closed dialog and a prompt that couldn't be shown all give
// false.
bool askYesNo(const std::string& title, const std::string& text, Kind kind, GLFWwindow* owner) {
    const int answer = show(title, text, kind, owner, true);
    if (answer < 0) toErrorStream(title, text);
    return answer == 1;
}

void notice(const std::string& title, const std::string& text) {
    toErrorStream(title, text);
    Notification::send(kProductName, title, text);
}

} // namespace Velto::Platform::Prompt
