#pragma once
// Pitch accent in the Tokyo pattern: morae of a kana reading, the high/low pattern of an
// accent type, its category and names. Accent n > 0: the pitch falls after mora n; 0: flat.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Nihongo {

using MoraPitch = std::uint32_t;   // 1 high, 0 low

enum class PitchCategory { Heiban, Atamadaka, Nakadaka, Odaka };

// Small ya/yu/yo and small vowels join the mora before them; っ, ん and ー are morae.
std::vector<std::string> getKanaMorae(std::string_view reading);
// One pitch per mora; empty when the accent does not fit the count.
std::vector<MoraPitch> getMoraPitches(int accent, std::size_t moraCount);
std::optional<PitchCategory> getPitchCategory(int accent, std::size_t moraCount);
// Whether a particle after the word is high (only flat words keep the pitch up).
bool isFollowingParticleHigh(int accent, std::size_t moraCount);
const char* pitchCategoryName(PitchCategory category);       // "heiban" ...
const char* pitchCategoryJapanese(PitchCategory category);   // "平板型" ...
// Every accent number in a text such as "0" or "1,2"; unparsable parts are skipped.
std::vector<int> parseAccentTypes(std::string_view text);

} // namespace Nihongo
