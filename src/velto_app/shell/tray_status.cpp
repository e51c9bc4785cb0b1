#include "velto_app/shell/tray_status.h"

#include "velto_app/shell/menu_window.h"
#include "velto_app/shell/tray.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/metrics/metrics.h"

namespace {
std::string g_trayStatusKey;
std::string g_trayStatusEngine;
} // namespace

std::string trayStatusLine() {
    if (g_trayStatusKey.empty()) return {};
    return VeltoUI::Text::fill(g_trayStatusKey, {{"engine", g_trayStatusEngine}});
}

void setTrayStatus(const char* key, const std::string& engine) {
    g_trayStatusKey = key;
    g_trayStatusEngine = engine;
    Velto::Platform::Tray::setTooltip(VeltoTray::tooltip(trayStatusLine()));
}

void showTrayBalloon(const std::string& title, const std::string& body) {
    VELTO_TIMED_SCOPE();
    if (Velto::Platform::Tray::notify(title, body)) return;
    // Without a tray host and without a notification server the notice would reach nobody: the
    // window the program shows at start on such a desktop carries it.
    if (Velto::Platform::Tray::state() == Velto::Platform::ServiceState::Ready) return;
    VeltoMenu::addNotice(title, body);
}
