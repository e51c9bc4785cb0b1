#pragma once
// Modal message prompts: the start-up failures, the fatal-error hook and a few menu commands.
#include <cstdint>
#include <string>

struct GLFWwindow;

namespace Velto::Platform::Prompt {

// The prompt's icon; any other value shows the information icon.
enum class Kind : std::int32_t { Info = 0, Question = 1, Warning = 2, Error = 3 };

// Returns once the user closed the prompt. Any thread.
void tell(const std::string& title, const std::string& text, Kind kind, GLFWwindow* owner);
// True when the user chose Yes.
bool askYesNo(const std::string& title, const std::string& text, Kind kind, GLFWwindow* owner);
// A notice that waits for nobody: handed to the desktop's notification service and written to
// the error stream. Any thread, also before the platform starts.
void notice(const std::string& title, const std::string& text);

} // namespace Velto::Platform::Prompt
