#include "velto_app/shell/refusals.h"

#include <mutex>
#include <set>

#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/refusal.h"

namespace VeltoUI::Refusals {
namespace {

std::mutex g_mutex;
std::set<std::string, std::less<>> g_shown;

constexpr Entry kEntries[] = {
    {"screen-denied", "", "capture.status.screen_refused", "capture.status.screen_refused", CaptureStatus},
    {"screen-revoked", "refusal.screen_revoked.title", "refusal.screen_revoked.body", "refusal.screen_revoked.do",
     CaptureStatus},
    {"no-shortcut-service", "refusal.no_shortcut_service.title", "refusal.no_shortcut_service.body",
     "refusal.no_shortcut_service.do", TrayBalloon},
    {"shortcut-refused", "tray.hotkey_portal.title", "tray.hotkey_portal.body", "tray.hotkey_portal.body",
     TrayBalloon},
    {"shortcut-taken", "tray.hotkey_unavailable.title", "tray.hotkey_unavailable.body", "tray.hotkey_unavailable.do",
     TrayBalloon},
    {"no-tray", "", "menu.no_tray", "menu.no_tray", InWindowMenu},
    {"no-speech-service", "", "card.voice.missing", "card.voice.missing", WordCard},
    {"no-japanese-voice", "", "card.voice.missing", "card.voice.missing", WordCard},
    {"no-xwayland", "refusal.no_xwayland.title", "refusal.no_xwayland.body", "refusal.no_xwayland.do", StartUp},
};

Message phrasesOf(const Entry& entry, std::string_view reason, std::string_view command) {
    Message m;
    if (!entry.titleKey.empty()) m.title = Text::tr(entry.titleKey);
    m.text = Text::fill(entry.bodyKey, {{"reason", reason}, {"command", command}});
    if (entry.doKey != entry.bodyKey) {
        m.text += '\n';
        m.text += Text::fill(entry.doKey, {{"reason", reason}, {"command", command}});
    }
    return m;
}

} // namespace

const std::vector<Entry>& catalogue() {
    static const std::vector<Entry> entries(std::begin(kEntries), std::end(kEntries));
    return entries;
}

const Entry* find(std::string_view code) {
    for (const Entry& e : catalogue())
        if (e.code == code) return &e;
    return nullptr;
}

int show(std::string_view code) {
    if (find(code) == nullptr) return 2;
    std::lock_guard lock(g_mutex);
    return g_shown.emplace(code).second ? 0 : 1;
}

std::optional<Message> startupMessage(std::string_view code) {
    const Entry* entry = find(code);
    if (entry == nullptr || entry->where != StartUp) return std::nullopt;
    return phrasesOf(*entry, {}, {});
}

std::optional<Message> messageFor(std::string_view service, std::string_view reason, std::string_view command) {
    auto [code, rest] = Velto::Platform::Refusal::splitReason(reason);
    if (code.empty() && service == "Hotkeys") code = Velto::Platform::Refusal::kShortcutRefused;
    const Entry* entry = find(code);
    if (entry == nullptr || entry->where != TrayBalloon) return std::nullopt;
    if (show(code) != 0) return std::nullopt;
    return phrasesOf(*entry, rest, command);
}

std::string captureCommand(const std::string& executable) {
    const bool plain = !executable.empty() && executable.find_first_not_of(
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%") ==
                                                  std::string::npos;
    if (plain) return executable + " --capture";
    // Single quotes keep everything as it stands; a quote of the path's own is closed, escaped
    // and opened again.
    std::string quoted = "'";
    for (const char c : executable) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "' --capture";
}

void resetShownForTests() {
    std::lock_guard lock(g_mutex);
    g_shown.clear();
}

} // namespace VeltoUI::Refusals
