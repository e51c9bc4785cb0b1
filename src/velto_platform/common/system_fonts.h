#pragma once
// Fonts installed on the system, for the characters the program's own fonts do not cover (rare
// kanji, kanji components, signs). Any thread; the answer is looked up once per process.
#include <cstdint>
#include <span>
#include <string>

namespace Velto::Platform::SystemFonts {

struct FontFile {
    std::string path;
    int index = 0;                        // the face within a collection
    std::span<const std::uint8_t> bytes;  // mapped read-only for the rest of the process
    bool empty() const { return bytes.empty(); }
};

// The system's Japanese font (the CJK family the font configuration prefers for Japanese);
// empty when no installed font has kanji.
const FontFile& japanese();
// The installed font with the most ideographs of the supplementary plane (rare kanji and kanji
// components that the Japanese font leaves out); empty when none has any.
const FontFile& rareIdeographs();

} // namespace Velto::Platform::SystemFonts
