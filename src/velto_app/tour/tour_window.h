#pragma once
// The guided tour's window as the shell sees it.
#include <string>

namespace Tour {

enum class ChapterId : int { Reading = 0, Card = 1, Watch = 2, Everything = 3 };

namespace Window {
bool open();
void draw();
void start(ChapterId chapter);
void startWhereLeft();
void maybeAutoStart();
void bringForward();
void onShortcut(int hotkeyId);
void leave(const std::string& reason);
} // namespace Window
} // namespace Tour
