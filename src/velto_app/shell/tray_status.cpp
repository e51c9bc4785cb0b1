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
    // Without a notification server the notice would reach nobody, tray or not (a tray icon
    // shows no balloons of its own here): the in-window menu carries it.
    VeltoMenu::addNotice(title, body);
}
