#pragma once
// A size in bytes as the learner reads it ("54 MB", "820 KB", "1.2 GB").
#include <cstdint>
#include <string>

namespace VeltoUI {

std::string sizeText(std::uint64_t bytes);

} // namespace VeltoUI
