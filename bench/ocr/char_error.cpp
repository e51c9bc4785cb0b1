#include "char_error.h"

#include <algorithm>
#include <vector>

namespace BenchOcr {

namespace {

std::u32string normalised(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        i += length;
        if (cp == U' ' || cp == U'\n' || cp == U'\t' || cp == U'\r' || cp == 0x3000) continue;
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;
        out.push_back(cp);
    }
    return out;
}

} // namespace

ErrorCount countErrors(const std::string& read, const std::string& reference) {
    const std::u32string a = normalised(read), b = normalised(reference);
    std::vector<long> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<long>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<long>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const long substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
        }
        std::swap(previous, current);
    }
    return {previous[b.size()], static_cast<long>(b.size())};
}

} // namespace BenchOcr
