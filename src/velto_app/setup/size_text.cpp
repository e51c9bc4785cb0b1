#include "velto_app/setup/size_text.h"

#include <cmath>

#include "velto_app/ui_text/ui_text.h"

namespace VeltoUI {

std::string sizeText(std::uint64_t bytes) {
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = kKiB * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    const double b = static_cast<double>(bytes);
    // Small sizes round up: a file of a few bytes is never "0 KB".
    if (b < kMiB) return Text::fill("common.size.kb", {{"value", Text::number(static_cast<long long>(std::ceil(b / kKiB)))}});
    if (b < kGiB) return Text::fill("common.size.mb", {{"value", Text::number(static_cast<long long>(std::lround(b / kMiB)))}});
    return Text::fill("common.size.gb", {{"value", Text::number(b / kGiB, 1)}});
}

} // namespace VeltoUI
