#include "velto_platform/common/refusal.h"

namespace Velto::Platform::Refusal {

const std::vector<std::string_view>& all() {
    static const std::vector<std::string_view> codes{kScreenDenied,   kScreenRevoked,   kNoShortcutService,
                                                     kShortcutRefused, kShortcutTaken,  kNoTray,
                                                     kNoSpeechService, kNoJapaneseVoice, kNoXWayland};
    return codes;
}

std::pair<std::string_view, std::string_view> splitReason(std::string_view text) {
    for (std::string_view code : all()) {
        if (!text.starts_with(code)) continue;
        const std::string_view rest = text.substr(code.size());
        if (rest.empty()) return {text.substr(0, code.size()), {}};
        if (rest.starts_with(": ")) return {text.substr(0, code.size()), rest.substr(2)};
    }
    return {{}, text};
}

std::string withCode(std::string_view code, std::string_view reason) {
    std::string text(code);
    if (!reason.empty()) {
        text += ": ";
        text += reason;
    }
    return text;
}

} // namespace Velto::Platform::Refusal
