#pragma once
// A mock word as the program's real word card: the headline, pitch accent, one entry with its
// examples, the kanji page with stroke order, and the card's actions. UI thread only (the
// stroke cache takes no lock).
#include <string>
#include <string_view>

#include "velto_app/card/card_view.h"
#include "velto_app/tour/tour_mock.h"

namespace Tour {

// The card of the mock word `wordId`; an unknown id gives the default (empty) view.
// `language` picks the per-language mock texts; `inflectionLabel` names the word's inflection.
VeltoUI::Card::View cardViewOf(const MockSet& set, std::string_view wordId, std::string_view language,
                               const std::string& inflectionLabel);

} // namespace Tour
