// The interface text service: loads the embedded languages, chooses and switches the current
// one, and keeps the caches behind the lookups. One mutex guards everything.
#include <algorithm>
#include <chrono>
#include <map>

#include "brisktrace/brisktrace.h"
#include "velto_app/ui_text/text_state.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/locale.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"

namespace VeltoUI::Text {

namespace detail {

// Built on the first call, and C++ makes that initialisation thread-safe, so a lookup may come
// before init().
State& state() {
    static State s;
    return s;
}

// Runs with the mutex held and replaces every parsed language, which ends the life of pointers
// into the old phrases. It leaves the caches and the generation alone; initFrom() follows it with
// select(), which handles both.
void load(State& s) {
    VELTO_TIMED_SCOPE();
    const auto start = std::chrono::steady_clock::now();
    s.languages.clear();
    s.statuses.clear();

    std::vector<Lang::EmbeddedLanguageFile> files;
    if (s.useTestFiles) {
        files = s.testFiles;
    } else {
        files.assign(Lang::kEmbeddedLanguageFiles, Lang::kEmbeddedLanguageFiles + Lang::kEmbeddedLanguageFileCount);
    }
    // Sorting by code and then area makes the parse order independent of the order in which the
    // files are listed; equal pairs keep their given order.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const std::string_view ca = a.code, cb = b.code;
        if (ca != cb) return ca < cb;
        return std::string_view(a.area) < std::string_view(b.area);
    });

    std::map<std::string, Lang::Language> byCode;
    for (const auto& file : files) {
        // All area files with the same code are parsed into one Language, created by the first of
        // them.
        Lang::Language& language = byCode[file.code];
        language.code = file.code;
        Lang::parseInto(language, file.area, std::string_view(file.data, static_cast<std::size_t>(file.size)));
    }
    auto en = byCode.find("en");
    if (en == byCode.end()) {
        Lang::Language english;
        english.code = "en";
        english.name = "English";
        en = byCode.emplace("en", std::move(english)).first;
        BT_ERROR("Interface text: no English files are built in; every phrase will show as its key\n");
    }
    s.languages.push_back(std::move(en->second));
    // English has been moved to the front and must leave the map, or the loop below would add its
    // emptied entry again. With de, en and ru the result is en, de, ru.
    byCode.erase(en);
    for (auto& [code, language] : byCode) s.languages.push_back(std::move(language));

    for (const auto& language : s.languages) {
        // Statuses are pushed in the order of the languages, so one index serves both vectors;
        // each language is measured against English.
        s.statuses.push_back(Lang::status(language, s.languages.front()));
        for (const auto& d : language.diagnostics) {
            BT_WARN("Interface text: {}.lang:{}: {}\n", d.file, d.line, d.message);
        }
    }
    // An index from before the reload could name another language or none, so the choice restarts
    // at English.
    s.current = 0;
    s.pseudo = false;
    s.loaded = true;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    BT_INFO("Interface text: {} language(s), {} English phrases, parsed in {:.2f} ms\n", s.languages.size(),
            s.languages.front().phrases.size(), ms);
}

void ensureLoaded(State& s) {
    if (!s.loaded) load(s);
}

// Needs loaded languages and the mutex held. A code that matches no language leaves English
// selected; setLanguage() therefore checks the code first. Pseudo mode also keeps index 0, as its
// texts are made from English.
void select(State& s, std::string_view code) {
    s.pseudo = code == "pseudo";
    s.current = 0;
    if (!s.pseudo) {
        for (std::size_t i = 0; i < s.languages.size(); ++i) {
            if (s.languages[i].code == code) {
                s.current = i;
                break;
            }
        }
    }
    // Cached labels and pseudo texts belong to the previous choice. Emptying the caches ends the
    // life of pointers into them, and the new generation tells callers to fetch again, even if the
    // same code was selected.
    s.textCache.clear();
    s.labelCache.clear();
    ++s.generation;
}

// Resolves a key in the current language with English as the fallback. `from`, when given, is set
// even if no phrase is found; plural() needs it to choose the right plural rule.
const Lang::Phrase* find(State& s, std::string_view key, const Lang::Language** from) {
    const Lang::Language& english = s.languages.front();
    const Lang::Phrase* phrase = nullptr;
    const Lang::Language* source = &english;
    if (s.pseudo || s.current == 0) {
        phrase = Lang::resolve(nullptr, english, key);
    } else {
        const Lang::Language& current = s.languages[s.current];
        phrase = Lang::resolve(&current, english, key);
        // The current language counts as the source only if it holds the key itself; otherwise the
        // source stays English.
        if (current.phrases.find(key) != current.phrases.end()) source = &current;
    }
    if (from) *from = source;
    // Each missing key is reported once, and a language change does not reset that. Searching by
    // view first avoids building a string on every repeated miss.
    if (!phrase && s.reported.find(key) == s.reported.end()) {
        s.reported.emplace(key);
        BT_WARN("Interface text: no phrase '{}' in English either; the key is shown\n", key);
    }
    return phrase;
}

} // namespace detail

namespace {

using detail::State;

// Unlike offeredCodes(), this leaves drafts out even while they are shown, so the choice of a
// language can tell the two groups apart.
std::vector<std::string> releasedCodes(const State& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.languages.size(); ++i) {
        if (s.statuses[i].released) out.push_back(s.languages[i].code);
    }
    return out;
}

std::vector<std::string> offeredCodes(const State& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.languages.size(); ++i) {
        if (s.statuses[i].released || s.showDrafts) out.push_back(s.languages[i].code);
    }
    // Pseudo has no entry in the languages vector and is added by hand. It needs drafts shown and
    // allowPseudo, which useFilesForTests() sets.
    if (s.showDrafts && s.allowPseudo) out.emplace_back("pseudo");
    return out;
}

// With offeredOnly the entries match offeredCodes(); without it, drafts and pseudo are listed
// regardless of the flags. A language without a name shows its code.
std::vector<LanguageInfo> describe(const State& s, bool offeredOnly) {
    std::vector<LanguageInfo> out;
    for (std::size_t i = 0; i < s.languages.size(); ++i) {
        const auto& status = s.statuses[i];
        if (offeredOnly && !status.released && !s.showDrafts) continue;
        const auto& language = s.languages[i];
        out.push_back({language.code, language.name.empty() ? language.code : language.name, !status.released,
                       status.summary()});
    }
    if (!offeredOnly || (s.showDrafts && s.allowPseudo)) {
        out.push_back({"pseudo", Lang::pseudo("Pseudo-language"), true, "generated from English"});
    }
    return out;
}

std::string currentCodeLocked(const State& s) {
    return s.pseudo ? std::string("pseudo") : s.languages[s.current].code;
}

std::string joinOrDash(const std::vector<std::string>& items) {
    if (items.empty()) return "-";
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

} // namespace

// Parses again even if the languages are already loaded. showDrafts has to be set before
// offeredCodes() reads it, and select() has to follow load(), which resets the choice.
void initFrom(std::string_view setting, const std::vector<std::string>& desktopLanguages, bool showDrafts) {
    VELTO_TIMED_SCOPE();
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::load(s);
    s.showDrafts = showDrafts;
    const Lang::Choice choice = Lang::choose(setting, desktopLanguages, offeredCodes(s), releasedCodes(s));
    detail::select(s, choice.code);
    const char* how = choice.how == 0 ? "chosen in Settings" : choice.how == 1 ? "the desktop's language" : "default";
    BT_INFO("Interface language: {} ({}; desktop: {}){}{}\n", choice.code, how, joinOrDash(desktopLanguages),
            choice.note.empty() ? "" : "; ", choice.note);
    // Starts at 1 because index 0 is English, the measure for the others.
    for (std::size_t i = 1; i < s.languages.size(); ++i) {
        const auto& status = s.statuses[i];
        const char* offered = status.released ? ""
                              : s.showDrafts  ? " (offered: drafts are shown)"
                                              : " (not offered)";
        BT_INFO("Interface language {}: {}{}\n", s.languages[i].code, status.summary(), offered);
    }
}

void init() {
    VELTO_TIMED_SCOPE();
    auto& settings = Settings::SettingsManager::get();
    const std::string setting = settings.getString("ui.language", "");
    const bool showDrafts = settings.getBool("ui.show_draft_languages", false);
    const std::vector<std::string> desktop = Velto::Platform::Locale::uiLanguages();
    initFrom(setting, desktop, showDrafts);
}

// Asks English only, so a key present just in another language counts as absent. Unlike find(), a
// miss is not logged.
bool has(std::string_view key) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    const auto& phrases = s.languages.front().phrases;
    return phrases.find(key) != phrases.end();
}

std::vector<LanguageInfo> available() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    return describe(s, true);
}

std::vector<LanguageInfo> allLanguages() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    return describe(s, false);
}

// Takes the mutex, so code already holding it uses currentCodeLocked(). The view refers to the
// stored code or a literal; a language change only moves the index and leaves that storage in
// place, while a reload replaces it.
std::string_view currentCode() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    if (s.pseudo) return "pseudo";
    return s.languages[s.current].code;
}

bool setLanguage(std::string_view code) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    const auto offered = offeredCodes(s);
    const std::string old = currentCodeLocked(s);
    // A refused code returns before select(), so the caches, the generation and pointers held by
    // callers are untouched.
    if (std::find(offered.begin(), offered.end(), code) == offered.end()) {
        BT_WARN("Interface language: '{}' is not offered in this build; staying with {}\n", code, old);
        return false;
    }
    detail::select(s, code);
    BT_INFO("Interface language changed: {} -> {}\n", old, code);
    return true;
}

// Chooses again from the desktop's list and returns the code picked. The generation rises even
// when the result equals the old language.
std::string followWindows(const std::vector<std::string>& desktopLanguages) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::ensureLoaded(s);
    const Lang::Choice choice = Lang::choose("", desktopLanguages, offeredCodes(s), releasedCodes(s));
    const std::string old = currentCodeLocked(s);
    detail::select(s, choice.code);
    BT_INFO("Interface language changed: {} -> {} (the desktop's language)\n", old, choice.code);
    return choice.code;
}

std::string followWindows() {
    const std::vector<std::string> desktop = Velto::Platform::Locale::uiLanguages();
    return followWindows(desktop);
}

// Does not load anything: loading leaves the counter alone, and only select() and resetForTests()
// raise it.
std::int32_t generation() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    return s.generation;
}

void useFilesForTests(const std::vector<Lang::EmbeddedLanguageFile>& files) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    s.testFiles = files;
    s.useTestFiles = true;
    // Only marks the state as unloaded; the next call that goes through ensureLoaded() parses the
    // given files.
    s.loaded = false;
    s.allowPseudo = true;
}

void resetForTests() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    s.testFiles.clear();
    s.useTestFiles = false;
    s.showDrafts = false;
    s.loaded = false;
    s.allowPseudo = false;
    // Labels and pseudo texts made from the test files must not outlive them, and the raised
    // generation makes callers drop kept pointers. The next lookup loads the embedded files again,
    // with English selected.
    s.textCache.clear();
    s.labelCache.clear();
    ++s.generation;
}

} // namespace VeltoUI::Text
