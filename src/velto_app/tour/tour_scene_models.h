#pragma once
// Mock lines as the program's real view models: a pretend page line becomes a word box, a
// pretend subtitle a reading-strip line, and a word pointed at in a box is traced back to its
// mock word. Pure functions; every string of a result is a copy.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velto_app/tour/tour_mock.h"
#include "velto_app/watch/reading_strip.h"
#include "velto_app/word_boxes/word_popups.h"

namespace Tour {

// The line's text cut into its tokens' surfaces (words) and the text between them (not words).
std::vector<PopupInteraction::Word> popupWordsOf(const MockLine& line);
// One word box over the line, without lookup keys: clicks reach the tour through callbacks.
VeltoUI::Popups::Model popupOf(const MockLine& line, VeltoUI::PopupHost::Rect rect);
// The mock word id of the first token whose surface is exactly `text`; empty when none.
std::string wordIdAt(const MockLine& line, std::string_view text);
// One strip line with a token per mock token, every word shown as new.
VeltoUI::Strip::Line stripLineOf(const MockSet& set, const MockLine& line);
// The text for the language when present and not empty, else English (even empty), else the
// first by key, else empty.
std::string inLanguage(const std::map<std::string, std::string>& texts, std::string_view language);

} // namespace Tour
