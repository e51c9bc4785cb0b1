#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Text and geometry helpers for recognised lines: character tests, UTF conversions,
// reading order of boxes and the printed-furigana filter. Pure; any thread.
namespace PopupText {

// One recognised box, axis-aligned, in the coordinates of the points it was made from.
struct TextBox {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool vertical = false;
};

int utf8CharCount(const char* utf8);
std::wstring utf8ToWide(const std::string& utf8);
std::string wideToUtf8(const std::wstring& wide);
TextBox boxAround(const std::vector<std::pair<float, float>>& points);

// Units are UTF-16; a high surrogate of the ideograph planes counts on its own.
bool isJapaneseChar(wchar_t unit);
bool hasJapanese(const std::string& utf8);

// Indices of the boxes in the order a reader takes them (columns right to left when
// most boxes are vertical, else lines top to bottom).
std::vector<std::size_t> readingOrder(const std::vector<TextBox>& boxes);

// One flag per box: true for a kana-only box set small beside a box holding kanji.
std::vector<bool> printedFurigana(const std::vector<TextBox>& boxes, const std::vector<std::string>& texts);

} // namespace PopupText
