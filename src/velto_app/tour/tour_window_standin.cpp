#include "velto_app/tour/tour_window.h"

#include "brisktrace/brisktrace.h"

namespace Tour::Window {

// No mock set is built in yet, so the tour never opens.
bool open() { return false; }
void draw() {}
void start(ChapterId) { BT_INFO("Tour: cannot start without its mock set\n"); }
void startWhereLeft() { BT_INFO("Tour: cannot start without its mock set\n"); }
void maybeAutoStart() {}
void bringForward() {}
void onShortcut(int) {}
void leave(const std::string&) {}

} // namespace Tour::Window
