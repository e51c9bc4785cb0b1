#include "velto_app/capture/capture_wait.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/capture/frozen_screen.h"

namespace CaptureWait {
namespace {

bool g_shown = false;

} // namespace

void show(int x, int y) {
    g_shown = true;
    showCaptureWaiting(x + 16, y + 16);
    requestDismissHotkey(true);
}

bool shown() { return g_shown; }

void end() {
    if (!g_shown) return;
    g_shown = false;
    hideCaptureStatus();
    requestDismissHotkey(false);
}

void leftSelection() {
    const FrozenScreen::State state = FrozenScreen::update();
    if (state == FrozenScreen::State::Waiting || state == FrozenScreen::State::Asking)
        BT_INFO("Capture: given up before the desktop shared the screen\n");
    if (state != FrozenScreen::State::None) FrozenScreen::release();
    end();
}

} // namespace CaptureWait
