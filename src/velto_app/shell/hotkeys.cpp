/*
 * Binds the global shortcuts from the settings and turns a press into a change of the shared
 * screen mode, which the main loop reads to choose what to draw. Capture and Watch first pass the
 * screen-permission check, and the mode stays as it was when that fails. An open tour receives
 * these two shortcuts instead.
 */
#include "velto_app/shell/hotkeys.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/keys.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/prompt.h"

namespace {

using Velto::Platform::ServiceState;

} // namespace

int startHotkeys() {
    VELTO_TIMED_SCOPE();
    // The listener has to run before the binds below.
    Velto::Platform::Hotkeys::start();
    auto& settings = Settings::SettingsManager::get();
    int bound = 0;
    for (const HotkeyRow& row : kHotkeys) {
        const std::string text = settings.getString(row.settingsKey, row.defaultCombo);
        const auto combo = Velto::Platform::parseCombo(text);
        // An unreadable combination is only logged and the loop goes on, so one bad setting does
        // not cost the other shortcuts.
        if (!combo) {
            BT_WARN("Hotkey setting {} = '{}' is not a valid combination — skipped\n", row.settingsKey, text);
            continue;
        }
        const bool held = Velto::Platform::Hotkeys::bind(row.id, *combo);
        recordHotkeyBound(row.id, held);
        if (held) {
            ++bound;
            BT_INFO("  {:<14} {}\n", text, row.descriptionKey);
        } else {
            BT_WARN("Hotkey {} ({}) unavailable — already registered by another application\n", text,
                    row.descriptionKey);
            // The main loop collects these failures and shows them together in one tray message.
            recordHotkeyFailure(shownShortcut(text), row.descriptionKey);
        }
    }
    if (dismissHotkeyWanted()) Velto::Platform::Hotkeys::setDismissActive(true, kHotkeyDismiss);
    // The overlay these open takes the keys only once it shows: an Escape typed before is kept.
    Velto::Platform::Hotkeys::holdKeysAfter({kHotkeyCapture, kHotkeyWatch}, kHotkeyDismiss);
    return bound;
}

void stopHotkeyListener() {
    VELTO_TIMED_SCOPE();
    Velto::Platform::Hotkeys::stop();
}

// Also called by the main loop for a capture or Watch asked for on the command line.
void onHotkeyPressed(int id) {
    VELTO_TIMED_SCOPE();
    if (Tour::Window::open() && (id == kHotkeyCapture || id == kHotkeyWatch)) {
        Tour::Window::onShortcut(id);
        return;
    }
    switch (id) {
    case kHotkeyCapture:
        BT_DEBUG("OCR requested\n");
        if (ensureScreenPermission()) veltoCurrentMode = 1;
        break;
    case kHotkeyDictionary:
        BT_DEBUG("Dictionary lookup requested\n");
        veltoCurrentMode = 4;
        break;
    case kHotkeyGrammar:
        BT_DEBUG("Grammar analysis requested\n");
        veltoCurrentMode = 6;
        break;
    case kHotkeyWatch: {
        // One shortcut both starts and stops Watch, so the current mode decides which is meant.
        const int mode = veltoCurrentMode.load();
        // A card opened from Watch goes back to Watch: Watch is still on.
        const bool watching = mode == 8 || mode == 9 || (mode == 3 && veltoLookupReturnMode.load() == 9);
        BT_DEBUG("Watch mode {}\n", watching ? "stopped" : "requested");
        if (watching) {
            veltoCurrentMode = 0;
        } else if (ensureScreenPermission()) {
            veltoCurrentMode = 8;
        }
        break;
    }
    case kHotkeyDismiss:
        // From a card this goes one step back: a card opened from Watch returns to mode 9, and a
        // second press there leads to 0.
        veltoCurrentMode = veltoCurrentMode.load() == 3 ? veltoLookupReturnMode.load() : 0;
        break;
    default: break;
    }
}

// Returns true only when capturing is permitted now. The saved flag separates the first refusal,
// which explains and then asks the system, from later ones, which only warn. Asking does not make
// the call succeed: the learner has to press the shortcut again.
bool ensureScreenPermission() {
    using namespace Velto::Platform;
    if (ScreenCapture::state() == ServiceState::Refused) ScreenCapture::askPermission();
    auto& settings = Settings::SettingsManager::get();
    if (ScreenCapture::permitted()) {
        // Clearing the flag once permission is there means that a later withdrawal is explained
        // afresh.
        if (settings.getBool("capture.screen_recording_explained", false)) {
            settings.setBool("capture.screen_recording_explained", false);
            settings.save();
        }
        return true;
    }
    if (!settings.getBool("capture.screen_recording_explained", false)) {
        BT_INFO("Capture: Screen Recording is not allowed; explaining, then asking macOS\n");
        Prompt::tell(VeltoUI::Text::tr("capture.permission.title"), VeltoUI::Text::tr("capture.permission.explain"),
                     Prompt::Kind::Info, nullptr);
        // Saved before the system is asked, so the next try, even after a restart, shows the
        // shorter warning.
        settings.setBool("capture.screen_recording_explained", true);
        settings.save();
        ScreenCapture::askPermission();
        return false;
    }
    BT_INFO("Capture: Screen Recording is still not allowed\n");
    Prompt::tell(VeltoUI::Text::tr("capture.permission.title"), VeltoUI::Text::tr("capture.permission.missing"),
                 Prompt::Kind::Warning, nullptr);
    return false;
}
