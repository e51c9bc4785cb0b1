/*
 * Tells the caller whether a Japanese voice is present and, when it is not, what to install or
 * read. platformVoiceSetup() turns the speech service's refusal code and the text of os-release
 * into a status, a log line and a detail, taking the distribution's names from distributionIds().
 * The functions for the Windows voice check, installer and language settings give fixed answers or
 * just log. Nothing is kept between calls.
 */
#include "velto_core/speech/voice_setup.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "brisktrace/brisktrace.h"

namespace Velto::Speech {

namespace {

// Open JTalk, its dictionary and a voice: what the setup script installs on Debian.
constexpr const char* kDebianPackages = "open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001";

// Families whose archives ship Open JTalk with a voice under these very names.
bool debianFamily(const std::string& id) { return id == "debian" || id == "ubuntu"; }

// A shell-style value of os-release: quoted with " or ', backslash escapes inside double quotes.
std::string unquote(const std::string& raw) {
    std::string value = raw;
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    // Only a matching pair of quotes comes off; a lone or mismatched quote stays in the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // The bound keeps an escape from swallowing the closing quote: a backslash right
            // before that quote is copied as itself, while \" further in gives a plain ".
            if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return value;
}

std::string lower(std::string text) {
    // Taking unsigned char matters: std::tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// ID=ubuntu with ID_LIKE=debian gives {"ubuntu", "debian"}, whichever line comes first. A repeated
// key keeps its last value, and a word already listed is not added again.
std::vector<std::string> distributionIds(const std::string& osRelease) {
    std::string id;
    std::string like;
    std::istringstream lines(osRelease);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (key == "ID") id = lower(unquote(line.substr(eq + 1)));
        else if (key == "ID_LIKE") like = lower(unquote(line.substr(eq + 1)));
    }
    std::vector<std::string> ids;
    if (!id.empty()) ids.push_back(id);
    std::istringstream words(like);
    for (std::string word; words >> word;)
        if (std::find(ids.begin(), ids.end(), word) == ids.end()) ids.push_back(word);
    return ids;
}

VoiceSetup japaneseVoiceSetup() {
    VoiceSetup setup;
    setup.status = "unknown";
    setup.summary = "the Windows voice check runs on Windows only";
    return setup;
}

VoiceSetup platformVoiceSetup(const std::string& system, const std::string& reason, const std::string& osRelease) {
    VoiceSetup setup;
    // An empty reason settles the answer before the system or osRelease is looked at.
    if (reason.empty()) {
        setup.status = "ready";
        setup.summary = "a Japanese voice is installed";
        return setup;
    }
    if (system == "macos") {
        setup.status = "missing_macos";
        setup.summary = "no Japanese voice; macOS adds voices in its settings";
        return setup;
    }
    const auto ids = distributionIds(osRelease);
    // Testing every id, not just the first, lets a derived distribution that names debian only in
    // ID_LIKE get the package list.
    if (std::any_of(ids.begin(), ids.end(), debianFamily)) {
        setup.status = "missing_linux";
        setup.detail = kDebianPackages;
        setup.summary = "no Japanese voice; packages: " + setup.detail;
    } else {
        setup.status = "missing_linux_manual";
        setup.detail = kManualVoiceGuide;
        setup.summary = "no Japanese voice and none packaged for '" + (ids.empty() ? std::string("?") : ids.front()) + "'";
    }
    return setup;
}

std::string runJapaneseVoiceSetup() {
    BT_INFO("Speech: voice installation is only available on Windows\n");
    return "unsupported";
}

void openLanguageSettings() { BT_DEBUG("Speech: no language settings to open on this system\n"); }

} // namespace Velto::Speech
