/*
 * Walks the segments from left to right, adding up slot widths, and takes every text width from
 * the caller's measure, so no font is touched here. Without segments or a measure the layout stays
 * empty, its height 0.
 */
#include "velto_app/text/furigana_layout.h"

#include <algorithm>

namespace VeltoUI {

FuriganaLayout layoutFurigana(const std::vector<Nihongo::FuriganaSegment>& segments,
                              const std::function<float(const std::string&, float)>& measure, float rubyScale,
                              float gap, float lineHeight)
{
    FuriganaLayout layout;
    if (segments.empty() || !measure)
        return layout;
    layout.height = (rubyScale + 1) * lineHeight + gap;
    float x = 0;
    for (const auto& segment : segments) {
        const float baseWidth = measure(segment.base, 1.0f);
        float rubyWidth = 0;
        float slot = 0;
        if (!segment.ruby.empty()) {
            rubyWidth = measure(segment.ruby, rubyScale);
            slot = std::max(rubyWidth, baseWidth);
        } else {
            slot = std::max(baseWidth, 0.0f);
        }
        // With x at 0, a base 20 wide and a ruby 30 wide, the slot is 30, the base starts at 5 and
        // the ruby at 0.
        const float baseX = x + (slot - baseWidth) * 0.5f;
        const float rubyX = segment.ruby.empty() ? baseX : x + (slot - rubyWidth) * 0.5f;
        layout.segments.push_back({segment.base, segment.ruby, baseX, rubyX, slot});
        x += slot;
    }
    layout.width = x;
    return layout;
}

} // namespace VeltoUI
