#pragma once
// The interface text service: every screen text by key, in the current interface language.
//
// Lifetimes of a `const char*` from tr() or label(): a text stored in a parsed phrase stays
// valid until the languages are loaded again (after start-up: for the rest of the run); a
// pseudo text, the key shown for a missing phrase and every label live in a cache that is
// emptied by each language change. Callers that keep such pointers between frames fetch them
// again when generation() changes. fill(), plural() and the other std::string results are
// the caller's own copies and may be used from any thread.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto_app/ui_text/lang.h"

namespace VeltoUI::Text {

struct LanguageInfo {
    std::string code;
    std::string name;
    bool draft = false;
    std::string summary;
};

using Pairs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// --- the service ---
// Start-up: reads "ui.language", "ui.show_draft_languages" and the desktop's display
// languages, then initFrom().
void init();
void initFrom(std::string_view setting, const std::vector<std::string>& desktopLanguages, bool showDrafts);
bool has(std::string_view key);
std::vector<LanguageInfo> available();
std::vector<LanguageInfo> allLanguages();
std::string_view currentCode();
bool setLanguage(std::string_view code);
std::string followWindows(const std::vector<std::string>& desktopLanguages);
std::string followWindows();
std::int32_t generation();
void useFilesForTests(const std::vector<Lang::EmbeddedLanguageFile>& files);
void resetForTests();

// --- lookups ---
const char* tr(std::string_view key);
const char* label(std::string_view key, std::string_view id);
const char* label(std::string_view key);
std::string fill(std::string_view key, Pairs pairs);
std::string plural(std::string_view key, long long n, Pairs pairs = {});
std::string term(std::string_view prefix, std::string_view text);
std::string list(const std::vector<std::string>& items);
std::string number(long long n);
std::string number(double value, int decimals);
std::string shortDate(long long t);
std::string shortTime(long long t);
std::string slug(std::string_view text);
std::string keyFor(std::string_view prefix, std::string_view text);
std::wstring wide(std::string_view text);

} // namespace VeltoUI::Text
