/*
 * Copies text while replacing each byte that does not start a well-formed UTF-8 sequence.
 * repairUtf8 walks the input and lets sequenceLength decide how far to step, so valid sequences
 * pass unchanged.
 */
#include "velto_platform/linux/utf8_repair.h"

#include <cstdint>

namespace Velto::Platform::X11 {
namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 when it is ill-formed (overlong forms,
// surrogates and values above U+10FFFF included).
std::size_t sequenceLength(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte has a range that depends on the lead: after E0 it starts at A0, so the
    // overlong E0 80 80 is refused.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    if (at + length > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}
} // namespace

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    // Only a first guess, since each replaced byte grows to three.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at);
        if (length == 0) {
            out += kReplacement;
            // Skipping a single byte keeps what follows a broken sequence: E2 82 41 becomes two
            // replacements and then "A".
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

} // namespace Velto::Platform::X11
