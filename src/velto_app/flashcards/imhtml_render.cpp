// Drawing ImHtml segments: flowing words with wrapping, underlines, line breaks and ruby.
#include <cfloat>
#include <string_view>

#include "velto_app/flashcards/imhtml.h"

namespace ImHtml {

void render(const std::vector<Segment>& segments, const ImVec4& defaultColor, float scale) {
    if (segments.empty()) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize() * scale;
    const float lineHeight = 1.2f * size;
    const float rubySize = 0.55f * size;
    const float availWidth = ImGui::GetContentRegionAvail().x;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // penX is where the next word starts and lineY is the top of the current line, both in screen
    // coordinates.
    float penX = origin.x;
    float lineY = origin.y;

    // The annotation's soft lavender reads on a dark ground; on a light one (dark text) it is
    // drawn deeper so that it stays readable.
    const float ink = 0.299f * defaultColor.x + 0.587f * defaultColor.y + 0.114f * defaultColor.z;
    const ImVec4 annotation = ink >= 0.5f ? ImVec4(0.7f, 0.7f, 0.9f, 0.9f) : ImVec4(0.35f, 0.35f, 0.6f, 0.95f);

    auto width = [&](std::string_view s, float at) {
        return font->CalcTextSizeA(at, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    };
    // The first item on a line never wraps, even when it is wider than the space available; moving
    // it down would gain no room and leave an empty line.
    auto wraps = [&](float w) { return penX > origin.x && penX - origin.x + w > availWidth; };
    auto text = [&](float x, float y, float at, ImU32 colour, std::string_view s) {
        draw->AddText(font, at, ImVec2(x, y), colour, s.data(), s.data() + s.size(), 0.0f, nullptr);
    };

    for (const Segment& seg : segments) {
        const ImU32 colour = ImGui::ColorConvertFloat4ToU32(detail::segmentColour(seg, defaultColor));
        if (seg.kind == 1) {
            penX = origin.x;
            lineY += lineHeight;
        } else if (seg.kind == 0) {
            if (seg.text.empty()) continue;
            std::string_view rest(seg.text.c_str()); // up to the first NUL
            const float space = width(" ", size);
            // Takes one word and its delimiter per round. Two delimiters in a row give an empty
            // word of width 0, so nothing is drawn but the pen still moves on by a space or starts
            // a new line.
            while (true) {
                const size_t cut = rest.find_first_of(" \t\n");
                const std::string_view word = rest.substr(0, cut);
                const float w = width(word, size);
                if (wraps(w)) {
                    lineY += lineHeight;
                    penX = origin.x;
                }
                if (!word.empty()) text(penX, lineY, size, colour, word);
                if (seg.underline && !word.empty())
                    draw->AddLine(ImVec2(penX, lineY + size + 1), ImVec2(penX + w, lineY + size + 1), colour, 1.0f);
                penX += w;
                if (cut == std::string_view::npos) break;
                if (rest[cut] == '\n') {
                    penX = origin.x;
                    lineY += lineHeight;
                } else {
                    penX += space;
                }
                rest.remove_prefix(cut + 1);
            }
        } else if (seg.kind == 2) {
            // The base is measured and placed as one unit, so a ruby is not split across lines.
            const float w = width(seg.text, size);
            if (wraps(w)) {
                // The extra height leaves room for the annotation, which is drawn above lineY.
                lineY += lineHeight + 1.1f * rubySize;
                penX = origin.x;
            }
            if (!seg.ruby.empty()) {
                const float rw = width(seg.ruby, rubySize);
                // Centres the annotation over its base; when it is wider, it sticks out equally on
                // both sides.
                const float rubyX = penX + (w - rw) * 0.5f;
                float rubyY = lineY - rubySize - 2;
                if (rubyY < origin.y) {
                    // On the first line the annotation would rise above the drawing area. With
                    // size 20 and an origin at 0, rubySize is 11 and rubyY is -13, so the shift is
                    // 15 and the annotation lands at 2 with the base at 15.
                    const float shift = origin.y - rubyY + 2;
                    lineY += shift;
                    rubyY += shift;
                }
                text(rubyX, rubyY, rubySize, ImGui::ColorConvertFloat4ToU32(annotation), seg.ruby);
            }
            if (!seg.text.empty()) text(penX, lineY, size, colour, seg.text);
            if (seg.underline)
                draw->AddLine(ImVec2(penX, lineY + size + 1), ImVec2(penX + w, lineY + size + 1), colour, 1.0f);
            penX += w;
        }
    }
    // Drawing through the draw list does not move ImGui's cursor, so this reserves the area, last
    // line included, for the layout that follows.
    ImGui::Dummy(ImVec2(availWidth, lineY - origin.y + lineHeight));
}

} // namespace ImHtml
