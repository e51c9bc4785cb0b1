#pragma once
// The tour's fixed content: four chapters, each step with its caption, what completes it,
// its pointer demo and its pretend-screen scene.
#include "velto_app/tour/tour_model.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tour {

// A fresh copy of the script on every call; the last chapter teaches the tray's menu, or on a
// desktop without a tray the menu's own window.
std::vector<Chapter> pretendScript(bool trayShown = true);

// The shortcut settings that captions may name, with their default chords.
const std::vector<std::pair<std::string_view, std::string_view>>& knownKeys();

// Replaces each "{key:<settings key>}" with keyText(key); an empty answer keeps the
// placeholder as written. Replacements are never scanned again.
template <typename F>
std::string substituteKeys(std::string_view text, F&& keyText) {
    constexpr std::string_view kOpen = "{key:";
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find(kOpen, pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        const std::string key(text.substr(open + kOpen.size(), close - open - kOpen.size()));
        const std::string replacement = keyText(key);
        if (replacement.empty())
            out.append(text.substr(open, close - open + 1));
        else
            out.append(replacement);
        pos = close + 1;
    }
    if (pos < text.size()) out.append(text.substr(pos));
    return out;
}

} // namespace Tour
