#include "velto_app/shell/tray.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/setup/app_updater.h"
#include "velto_app/setup/first_run_window.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/app/window.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/desktop_entry.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"
#include "velto_platform/common/prompt.h"

namespace VeltoTray {
namespace {

Velto::Platform::TrayItem entry(int id, const char* key) {
    Velto::Platform::TrayItem item;
    item.id = id;
    item.label = VeltoUI::Text::tr(key);
    return item;
}

void removeDesktopEntry() {
    const bool removed = Velto::Platform::Desktop::remove(Velto::kApplicationId);
    const std::string error = removed ? std::string() : Velto::Platform::Desktop::lastError();
    BT_INFO("Desktop entry removal: {}\n", removed ? std::string("done") : error);
    std::string message;
    if (removed) {
        auto& settings = Settings::SettingsManager::get();
        settings.setBool("linux.desktop_entry", false);
        settings.save();
        message = VeltoUI::Text::tr("tray.desktop_entry_removed");
    } else {
        message = VeltoUI::Text::fill("tray.desktop_entry_not_removed", {{"reason", error}});
    }
    Velto::Platform::Prompt::tell(VeltoUI::Text::tr("common.app_name"), message, Velto::Platform::Prompt::Kind::Info,
                                  nullptr);
}

} // namespace

Velto::Platform::TrayMenu buildMenu() {
    Velto::Platform::TrayMenu menu;
    auto& items = menu.items;
    if (dictionaryState() != 0) items.push_back(entry(kInstallDictionaries, "tray.install_dictionaries"));
    items.push_back(entry(kShowTour, "tray.show_tour"));
    items.push_back(entry(kSettings, "tray.settings"));
    items.push_back(entry(kAnkiDecks, "tray.anki"));
    if (appUpdatesOffered()) {
        items.push_back(entry(kCheckUpdates, "tray.check_updates"));
    } else {
        const bool linux = Velto::Platform::session().os == Velto::Platform::kOsLinux;
        items.push_back(entry(kCheckUpdates, linux ? "tray.updates_from_site" : "tray.updates_not_offered"));
        items.back().enabled = false;
    }
    if (Velto::Platform::Desktop::applies() && Settings::SettingsManager::get().getBool("linux.desktop_entry", true))
        items.push_back(entry(kRemoveDesktopEntry, "tray.remove_desktop_entry"));
    Velto::Platform::TrayItem separator;
    separator.separator = true;
    items.push_back(separator);
    items.push_back(entry(kExit, "tray.exit"));
    return menu;
}

std::string tooltip(const std::string& status) {
    std::string tip = VeltoUI::Text::fill("tray.tip.title", {{"version", Velto::kVersion}});
    if (!status.empty()) tip += "\n" + status;
    return tip;
}

void raiseOverlayWindow() {
    if (overlayWindow == nullptr) return;
    glfwSetWindowAttrib(overlayWindow, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
    glfwRestoreWindow(overlayWindow);
    if (!glfwGetWindowAttrib(overlayWindow, GLFW_VISIBLE)) {
        glfwShowWindow(overlayWindow);
        if (glfwGetWindowAttrib(overlayWindow, GLFW_MAXIMIZED)) glfwRestoreWindow(overlayWindow);
    }
    glfwFocusWindow(overlayWindow);
}

void onCommand(int id) {
    switch (id) {
    case kSettings:
        BT_DEBUG("Settings clicked\n");
        veltoCurrentMode = 5;
        raiseOverlayWindow();
        break;
    case kExit:
        BT_DEBUG("Exit clicked\n");
        isAppRunning.exchange(false);
        break;
    case kAnkiDecks:
        BT_DEBUG("Anki Deck Browser clicked\n");
        veltoCurrentMode = 7;
        raiseOverlayWindow();
        break;
    case kCheckUpdates:
        BT_DEBUG("Check for Updates clicked\n");
        triggerManualUpdateCheck();
        break;
    case kRemoveDesktopEntry: removeDesktopEntry(); break;
    case kInstallDictionaries:
        BT_DEBUG("Install the dictionaries clicked\n");
        reopenFirstRunSetup();
        veltoCurrentMode = 10;
        raiseOverlayWindow();
        break;
    case kShowTour:
        BT_DEBUG("Show me around clicked\n");
        Tour::Window::startWhereLeft();
        break;
    default: break;
    }
}

} // namespace VeltoTray
