#pragma once
// The tray tooltip's status line (kept by key, so it follows the interface language) and the
// one way the shell shows a tray balloon.
#include <string>

void setTrayStatus(const char* key, const std::string& engine);
// The status line in the current language; empty before the first setTrayStatus.
std::string trayStatusLine();
// A desktop notification; without a tray host and a notification server, a notice in the menu
// window instead.
void showTrayBalloon(const std::string& title, const std::string& body);
