#pragma once
// Refusal codes: how a desktop's "no" travels to the shell. A refusal text is the code alone,
// or the code, ": " and an English reason.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Velto::Platform::Refusal {

inline constexpr std::string_view kScreenDenied = "screen-denied";
inline constexpr std::string_view kScreenRevoked = "screen-revoked";
inline constexpr std::string_view kNoShortcutService = "no-shortcut-service";
inline constexpr std::string_view kShortcutRefused = "shortcut-refused";
inline constexpr std::string_view kShortcutTaken = "shortcut-taken";
inline constexpr std::string_view kNoTray = "no-tray";
inline constexpr std::string_view kNoSpeechService = "no-speech-service";
inline constexpr std::string_view kNoJapaneseVoice = "no-japanese-voice";
inline constexpr std::string_view kNoXWayland = "no-xwayland";

// The nine codes, in their fixed order.
const std::vector<std::string_view>& all();
// (code, reason) as views into `text`; (empty, text) when the text starts with no code.
std::pair<std::string_view, std::string_view> splitReason(std::string_view text);
std::string withCode(std::string_view code, std::string_view reason);

} // namespace Velto::Platform::Refusal
