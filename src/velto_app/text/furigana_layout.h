#pragma once

#include "velto_core/nihongo/furigana.h"

#include <functional>
#include <string>
#include <vector>

namespace VeltoUI {

// One word with its reading above it, laid along a line: each segment gets a slot as wide as
// the wider of its base and its ruby, both centred in it.
struct FuriganaLayout {
    struct Placed {
        std::string base;
        std::string ruby;
        float baseX = 0;
        float rubyX = 0;
        float width = 0;
    };
    std::vector<Placed> segments;
    float width = 0;
    float height = 0; // (ruby scale + 1) x line height + gap
};

// measure(text, scale): width in pixels of text at that scale of the caller's font.
FuriganaLayout layoutFurigana(const std::vector<Nihongo::FuriganaSegment>& segments,
                              const std::function<float(const std::string&, float)>& measure, float rubyScale,
                              float gap, float lineHeight);

} // namespace VeltoUI
