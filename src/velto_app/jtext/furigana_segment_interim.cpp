#include "velto_app/jtext/furigana_segment.h"

#include "velto_app/jtext/jtext_layout.h"

#include <algorithm>

// Interim splitter until the core library's own lands: kana that the writing and the reading
// share at the start and at the end need no ruby; the rest of the writing reads as the rest
// of the reading. Weak, so the core library's definition takes over as soon as it links in.
namespace Nihongo {
namespace {

uint32_t foldKana(uint32_t c)
{
    return c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c; // katakana to hiragana
}

bool isKana(uint32_t c)
{
    return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF);
}

std::string bytesOf(std::string_view text, std::size_t fromChar, std::size_t toChar)
{
    std::size_t i = 0, index = 0, begin = text.size(), end = text.size();
    while (i < text.size()) {
        if (index == fromChar)
            begin = i;
        if (index == toChar) {
            end = i;
            break;
        }
        i += JText::utf8CharLength(static_cast<unsigned char>(text[i]));
        ++index;
    }
    if (begin > text.size())
        begin = text.size();
    return std::string(text.substr(begin, std::min(end, text.size()) - begin));
}

} // namespace

__attribute__((weak)) std::vector<FuriganaSegment> distributeFurigana(std::string_view text, std::string_view reading)
{
    const auto w = JText::codepoints(text);
    const auto r = JText::codepoints(reading);
    if (w.empty())
        return {};
    std::size_t head = 0;
    while (head < w.size() && head < r.size() && isKana(w[head]) && foldKana(w[head]) == foldKana(r[head]))
        ++head;
    std::size_t tail = 0;
    while (tail < w.size() - head && tail < r.size() - head && isKana(w[w.size() - 1 - tail])
           && foldKana(w[w.size() - 1 - tail]) == foldKana(r[r.size() - 1 - tail]))
        ++tail;
    std::vector<FuriganaSegment> out;
    if (head > 0)
        out.push_back({bytesOf(text, 0, head), ""});
    if (head + tail < w.size())
        out.push_back({bytesOf(text, head, w.size() - tail), bytesOf(reading, head, r.size() - tail)});
    if (tail > 0)
        out.push_back({bytesOf(text, w.size() - tail, w.size()), ""});
    return out;
}

} // namespace Nihongo
