#pragma once
// The user-locale services the text service needs: the desktop's preferred display
// languages, and numbers, dates and times in the conventions of an interface language.
#include <string>
#include <string_view>
#include <vector>

namespace VeltoUI::Text::UserLocale {

std::vector<std::string> uiLanguages();
std::string formatNumber(std::string_view code, std::string_view digits, int decimals);
std::string shortDate(std::string_view code, long long t);
std::string shortTime(std::string_view code, long long t);

} // namespace VeltoUI::Text::UserLocale
