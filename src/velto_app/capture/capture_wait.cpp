#include "velto_app/capture/capture_wait.h"

#include "brisktrace/brisktrace.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/capture_toast.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/capture/frozen_screen.h"

namespace CaptureWait {
namespace {

bool g_shown = false;
// The toast stood on the screen during this capture's wait; its picture was taken again.
bool g_showedToast = false;
bool g_retaken = false;

} // namespace

void show(int x, int y) {
    // Shown while the picture is taken again, it would stand in that picture too.
    if (g_retaken) return;
    g_shown = true;
    g_showedToast = true;
    showCaptureWaiting(x + 16, y + 16);
    requestDismissHotkey(true);
}

bool shown() { return g_shown; }

bool pictureHoldsTheToast() {
    if (!g_showedToast || g_retaken) return false;
    g_retaken = true;
    CaptureToast::hideConfirmed();
    end();
    BT_INFO("Capture: the desktop took its picture while the waiting notice stood on the screen; taken again "
            "without it\n");
    return true;
}

void reset() {
    g_showedToast = false;
    g_retaken = false;
}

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
