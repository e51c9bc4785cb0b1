#include "velto_platform/common/tray.h"
#include "velto_platform/common/wide_text.h"

namespace Velto::Platform::Tray {

std::string cutToUtf16Units(std::string_view text, std::size_t units) {
    std::u16string wide = Win32::widen(text);
    if (wide.size() <= units) return std::string(text);
    wide.resize(units);
    // A pair cut in half would leave a lone surrogate: drop its first half as well.
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    return Win32::narrow(wide);
}

} // namespace Velto::Platform::Tray
