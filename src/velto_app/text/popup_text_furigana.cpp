/*
 * Flags boxes whose text is all kana and that sit small beside a box holding kanji. A first pass
 * widens the texts and notes which boxes hold kanji, and a second measures the kana boxes against
 * those until one fits. The base box's direction, not the candidate's, decides whether to look
 * right or above.
 */
#include "velto_app/text/popup_text.h"

#include "velto_app/text/velto_text.h"

#include <algorithm>
#include <cstdint>

namespace PopupText {
namespace {

// Narrower than isJapaneseChar: marks and iteration signs never make a run furigana.
bool isFuriganaKana(wchar_t unit)
{
    const uint32_t c = static_cast<uint32_t>(unit);
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC;
}

bool isKanji(wchar_t unit)
{
    const uint32_t c = static_cast<uint32_t>(unit);
    // High surrogates 0xD840 to 0xD8BF start the pairs for U+20000 to U+3FFFF, so half a pair is
    // enough to find a kanji there.
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || c == 0x3005 || (c >= 0xD840 && c <= 0xD8BF);
}

bool sitsBeside(const TextBox& candidate, const TextBox& base)
{
    if (base.vertical) {
        // Furigana of a column stands to its right.
        const float right = base.x + base.width;
        const float cy = candidate.y + 0.5f * candidate.height;
        // For a column at x 100 and 40 wide, the right edge is 140: the candidate may be up to 30
        // wide, with its x from 128 to 164.
        return candidate.width <= 0.75f * base.width && base.y <= cy && cy <= base.y + base.height
            && candidate.x - right <= 0.6f * base.width && candidate.x >= right - 0.3f * base.width;
    }
    // Furigana of a line stands above it.
    const float bottom = candidate.y + candidate.height;
    const float cx = candidate.x + 0.5f * candidate.width;
    return candidate.height <= 0.75f * base.height && base.x <= cx && cx <= base.x + base.width
        && base.y - bottom <= 0.6f * base.height && bottom <= base.y + 0.3f * base.height;
}

} // namespace

std::vector<bool> printedFurigana(const std::vector<TextBox>& boxes, const std::vector<std::string>& texts)
{
    std::vector<bool> flags(boxes.size(), false);
    // Boxes and texts pair by index, so unequal counts flag nothing.
    if (texts.size() != boxes.size())
        return flags;

    std::vector<std::wstring> wide;
    wide.reserve(texts.size());
    for (const auto& t : texts)
        wide.push_back(VeltoText::widen(t));

    std::vector<bool> holdsKanji(wide.size());
    for (std::size_t j = 0; j < wide.size(); ++j)
        holdsKanji[j] = std::any_of(wide[j].begin(), wide[j].end(), isKanji);

    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::wstring& text = wide[i];
        // all_of is true for an empty string, hence the separate test.
        if (text.empty() || !std::all_of(text.begin(), text.end(), isFuriganaKana))
            continue;
        for (std::size_t j = 0; j < boxes.size() && !flags[i]; ++j) {
            if (j == i || !holdsKanji[j])
                continue;
            if (sitsBeside(boxes[i], boxes[j]))
                flags[i] = true;
        }
    }
    return flags;
}

} // namespace PopupText
