/*
 * Resolves an interface language code to a region's conventions and leaves the writing to the
 * LocaleConventions rules. A code without a table row passes null on, which those rules answer
 * with fixed fallbacks. Times go through localTime first.
 */
#include "velto_platform/common/locale.h"

#include "velto_platform/common/locale_conventions.h"

namespace Velto::Platform::Locale {

namespace Conv = Velto::Platform::LocaleConventions;

std::string formatNumber(std::string_view code, std::string_view digits, int decimals) {
    return Conv::formatNumberWith(Conv::find(Conv::localeFor(code)), digits, decimals);
}

std::string shortDate(std::string_view code, std::int64_t time) {
    std::tm fields = localTime(time);
    fields.tm_sec = 0;
    return Conv::shortDateWith(Conv::find(Conv::localeFor(code)), fields);
}

std::string shortTime(std::string_view code, std::int64_t time) {
    std::tm fields = localTime(time);
    fields.tm_sec = 0;
    return Conv::shortTimeWith(Conv::find(Conv::localeFor(code)), fields);
}

} // namespace Velto::Platform::Locale
