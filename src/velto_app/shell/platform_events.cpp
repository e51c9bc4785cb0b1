#include "velto_app/shell/platform_events.h"

#include <type_traits>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/shell/hotkeys.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_app/shell/menu_window.h"
#include "velto_app/text/popup_text.h"
#include "velto_app/shell/refusals.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/shell/tray.h"
#include "velto_app/shell/tray_status.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/app/watch_lock.h"
#include "velto_platform/common/clipboard.h"
#include "velto_platform/common/process.h"

namespace {

// The clipboard may hold anything the user copied, passwords too: only its size and whether it
// holds Japanese reach the log, and only Japanese text goes on to the word lookup.
void onClipboardChanged() {
    const std::string text = Velto::Platform::Clipboard::text();
    if (text.empty()) return;
    const bool japanese = PopupText::hasJapanese(text);
    BT_DEBUG("Clipboard: changed ({} bytes{})\n", text.size(), japanese ? ", Japanese" : ", no Japanese");
    if (japanese) SnippetProcessor::get()->addSnippet(text, std::string());
}

void onInstanceCommand(const Velto::Platform::InstanceCommand& c) {
    BT_INFO("Command channel: {}\n", c.command);
    if (c.command == "capture") {
        onHotkeyPressed(kHotkeyCapture);
    } else if (c.command == "watch") {
        // The desktop's own shortcut where the hotkeys are not heard: it starts Watch, or stops it.
        onHotkeyPressed(kHotkeyWatch);
    } else if (c.command == "menu") {
        VeltoMenu::open(false);
    } else if (c.command == "quit") {
        isAppRunning.exchange(false);
    } else if (c.command == "activate") {
        if (Tour::Window::open()) {
            Tour::Window::bringForward();
        } else if (Velto::Platform::Tray::state() != Velto::Platform::ServiceState::Ready) {
            // A screen the learner is in (the setup, a card) is only brought forward.
            if (veltoCurrentMode.load() == 0 || veltoCurrentMode.load() == 12) VeltoMenu::open(true);
            else VeltoTray::raiseOverlayWindow();
        }
    }
}

void onServiceStateChanged(const Velto::Platform::ServiceStateChanged& c) {
    BT_INFO("Platform: {} changed state: {}\n", c.service, c.detail);
    if (c.state == Velto::Platform::ServiceState::Ready) return;
    // The program's own path, as the desktop entry's Exec has it: a command a shortcut can run.
    static const std::string command = VeltoUI::Refusals::captureCommand(Velto::Platform::Process::selfPath());
    if (const auto message = VeltoUI::Refusals::messageFor(c.service, c.detail, command))
        showTrayBalloon(message->title, message->text);
}

} // namespace

void handlePlatformEvent(const Velto::Platform::Event& event) {
    using namespace Velto::Platform;
    std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, HotkeyPressed>) {
                onHotkeyPressed(e.id);
                // A shortcut that opened no overlay gives back the keys held since its press.
                const int mode = veltoCurrentMode.load();
                if (mode != 1 && mode != 8) Velto::Platform::Hotkeys::letGoOfKeys();
            } else if constexpr (std::is_same_v<T, TrayCommand>) {
                VeltoTray::onCommand(e.id);
            } else if constexpr (std::is_same_v<T, ClipboardChanged>) {
                onClipboardChanged();
            } else if constexpr (std::is_same_v<T, SessionLocked>) {
                onSessionLock(true);
            } else if constexpr (std::is_same_v<T, SessionUnlocked>) {
                onSessionLock(false);
            } else if constexpr (std::is_same_v<T, InstanceCommand>) {
                onInstanceCommand(e);
            } else if constexpr (std::is_same_v<T, ServiceStateChanged>) {
                onServiceStateChanged(e);
            } else if constexpr (std::is_same_v<T, QuitRequested>) {
                isAppRunning.exchange(false);
            }
        },
        event);
}
