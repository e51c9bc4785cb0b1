/*
 * Builds the list of interface languages from the POSIX locale variables and breaks Unix times
 * into calendar fields. uiLanguages reads the environment afresh at each call, passes each name
 * through localeName and keeps the first of any duplicates, so the order stays one of preference.
 */
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "velto_platform/common/locale.h"

namespace Velto::Platform::Locale {
namespace {

// "ru_RU.UTF-8@euro" -> "ru-RU"; empty for the C locale.
std::string localeName(std::string_view posix) {
    // With neither mark present the search gives npos, and substr keeps the whole text.
    posix = posix.substr(0, posix.find_first_of(".@"));
    if (posix.empty() || posix == "C" || posix == "POSIX") return {};
    std::string name(posix);
    for (char& c : name)
        if (c == '_') c = '-';
    return name;
}

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so an empty LC_ALL lets LC_MESSAGES or LANG
    // decide.
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

} // namespace

// The order gettext uses: LANGUAGE (a colon-separated list) unless the message locale is C,
// then the message locale itself (LC_ALL, LC_MESSAGES, LANG, the first one set).
std::vector<std::string> uiLanguages() {
    const char* messages = variable("LC_ALL");
    if (messages == nullptr) messages = variable("LC_MESSAGES");
    if (messages == nullptr) messages = variable("LANG");
    const std::string messageLocale = messages != nullptr ? localeName(messages) : std::string();
    if (messageLocale.empty()) return {};

    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        if (name.empty()) return;
        for (const auto& known : names)
            if (known == name) return;
        names.push_back(std::move(name));
    };
    if (const char* language = variable("LANGUAGE")) {
        std::string_view list(language);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            add(localeName(list.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    // Comes last, as the fallback: LANGUAGE "de:fr:de" with LANG "fr_FR.UTF-8" gives de, fr,
    // fr-FR.
    add(messageLocale);
    return names;
}

std::tm localTime(std::int64_t time) {
    std::tm fields{};
    const std::time_t t = static_cast<std::time_t>(time);
    // The _r form fills our own struct, not a static buffer shared between threads.
    localtime_r(&t, &fields);
    return fields;
}

std::tm utcTime(std::int64_t time) {
    std::tm fields{};
    const std::time_t t = static_cast<std::time_t>(time);
    gmtime_r(&t, &fields);
    return fields;
}

} // namespace Velto::Platform::Locale
