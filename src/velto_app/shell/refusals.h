#pragma once
// What the user reads when the desktop refuses or lacks something: a title and a message per
// refusal code, and the rule that a tray message about a refusal comes once per code and run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VeltoUI::Refusals {

// Where a refusal's message is meant to appear.
enum Where : int { CaptureStatus = 0, TrayBalloon = 1, InWindowMenu = 2, WordCard = 3, StartUp = 4 };

struct Entry {
    std::string_view code;
    std::string_view titleKey;   // empty: no title
    std::string_view bodyKey;
    std::string_view doKey;      // equal to bodyKey: no separate sentence
    int where = 0;
};

struct Message {
    std::string title;
    std::string text;
};

const std::vector<Entry>& catalogue();
const Entry* find(std::string_view code);
// 0 show it now (first time), 1 shown already, 2 not a catalogued code.
int show(std::string_view code);
std::optional<Message> startupMessage(std::string_view code);
std::optional<Message> messageFor(std::string_view service, std::string_view reason, std::string_view command);

// The command a desktop shortcut runs to start a capture: the program at `executable` (the path
// the desktop entry's Exec holds) with --capture, quoted for a shell where it needs to be.
std::string captureCommand(const std::string& executable);

// Forgets which codes were shown (tests only).
void resetShownForTests();

} // namespace VeltoUI::Refusals
