#pragma once
// Prompts on Linux: zenity when installed, else xmessage, else the error stream.
#include <string>
#include <vector>

#include "velto_platform/common/prompt.h"

namespace Velto::Platform::Prompt::Linux {

enum class Tool { Zenity, Xmessage, ErrorStream };

// The tool for this session: a graphical one only when there is a display to show it on.
Tool chooseTool(const char* path, const char* display);

// Argument vectors; the texts stay single arguments (or standard input), never parsed as options.
std::vector<std::string> zenityArguments(const std::string& title, const std::string& text, Kind kind, bool yesNo,
                                         unsigned long ownerWindow);
std::vector<std::string> xmessageArguments(const std::string& title, bool yesNo);

// Exit codes of xmessage's buttons, apart from its own failure code 1.
inline constexpr int kXmessageOk = 100;
inline constexpr int kXmessageYes = 101;
inline constexpr int kXmessageNo = 102;

} // namespace Velto::Platform::Prompt::Linux
