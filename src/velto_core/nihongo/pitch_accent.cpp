/*
 * Splits kana into morae and works out the pitch pattern of an accent number over them. The mora
 * count from getKanaMorae is what the pattern functions expect, and getPitchCategory decides for
 * getMoraPitches whether a number fits. All functions are stateless.
 */
#include "velto_core/nihongo/pitch_accent.h"

#include "velto_core/text/kana_proc.h"
#include "velto_core/text/unicode_convert.h"

namespace Nihongo {

std::vector<std::string> getKanaMorae(std::string_view reading) {
    std::vector<std::string> morae;
    for (char32_t c : UnicodeConvert::detail::utf8ToUtf32(reading)) {
        // A small kana at the very start has no mora to join and begins its own: きょう gives きょ and
        // う.
        const std::string ch = UnicodeConvert::detail::utf32ToUtf8(c);
        if (KanaProc::isSmallKana(c) && !morae.empty()) morae.back() += ch;
        else morae.push_back(ch);
    }
    return morae;
}

std::optional<PitchCategory> getPitchCategory(int accent, std::size_t moraCount) {
    // The sign is tested before the cast, which would turn a negative accent into a huge count.
    if (moraCount == 0 || accent < 0 || static_cast<std::size_t>(accent) > moraCount) return std::nullopt;
    if (accent == 0) return PitchCategory::Heiban;
    // Comes before the odaka test, so accent 1 on a one-mora word is atamadaka.
    if (accent == 1) return PitchCategory::Atamadaka;
    if (static_cast<std::size_t>(accent) == moraCount) return PitchCategory::Odaka;
    return PitchCategory::Nakadaka;
}

std::vector<MoraPitch> getMoraPitches(int accent, std::size_t moraCount) {
    if (!getPitchCategory(accent, moraCount)) return {};
    std::vector<MoraPitch> pitches(moraCount, 0);
    for (std::size_t i = 0; i < moraCount; ++i) {
        const std::size_t mora = i + 1;
        if (accent == 0) pitches[i] = mora == 1 ? 0 : 1;
        else if (accent == 1) pitches[i] = mora == 1 ? 1 : 0;
        else pitches[i] = (mora >= 2 && mora <= static_cast<std::size_t>(accent)) ? 1 : 0;
    }
    return pitches;
}

// This is what tells odaka from heiban: over three morae, accents 3 and 0 both give 0 1 1, but
// only accent 0 stays high on the particle.
bool isFollowingParticleHigh(int accent, std::size_t moraCount) {
    return accent == 0 && moraCount > 0;
}

const char* pitchCategoryName(PitchCategory category) {
    switch (category) {
    case PitchCategory::Heiban: return "heiban";
    case PitchCategory::Atamadaka: return "atamadaka";
    case PitchCategory::Nakadaka: return "nakadaka";
    case PitchCategory::Odaka: return "odaka";
    }
    return "";
}

const char* pitchCategoryJapanese(PitchCategory category) {
    switch (category) {
    case PitchCategory::Heiban: return "平板型";
    case PitchCategory::Atamadaka: return "頭高型";
    case PitchCategory::Nakadaka: return "中高型";
    case PitchCategory::Odaka: return "尾高型";
    }
    return "";
}

// Any non-digit merely separates, so "1,2" gives 1 and 2; the limit on `value` keeps a long digit
// run from overflowing the int.
std::vector<int> parseAccentTypes(std::string_view text) {
    std::vector<int> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] >= '0' && text[i] <= '9') {
            int value = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000) value = value * 10 + (text[i++] - '0');
            out.push_back(value);
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace Nihongo
