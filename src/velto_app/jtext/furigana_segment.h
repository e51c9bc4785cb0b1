#pragma once

// Interim declaration of the core library's furigana unit, until its nihongo module lands.
#include <string>
#include <string_view>
#include <vector>

namespace Nihongo {

struct FuriganaSegment {
    std::string base; // the written text of this part
    std::string ruby; // its reading; empty where the base needs none
};

std::vector<FuriganaSegment> distributeFurigana(std::string_view text, std::string_view reading);

} // namespace Nihongo
