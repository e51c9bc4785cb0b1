// F10 and Escape in the main window.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/app/window.h"
#include "velto_app/capture/capture_wait.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

void captureOverlayKeystrokeCb(GLFWwindow*, int key, int /*scancode*/, int action, int /*mods*/) {
    if (action != GLFW_PRESS) return;
    switch (key) {
    case GLFW_KEY_LEFT_SHIFT: BT_DEBUG("Shift pressed\n"); break;
    case GLFW_KEY_F10:
        BT_DEBUG("Exiting application\n");
        isAppRunning.exchange(false);
        glfwSetWindowShouldClose(overlayWindow, GLFW_TRUE);
        break;
    case GLFW_KEY_ESCAPE:
        if (veltoCurrentMode.load() == 3) {
            SnippetProcessor::get()->clearSnippet();
            // A card opened from Watch goes back to Watch, which keeps its zone and strip line.
            if (hasOcrPopups() || veltoLookupReturnMode.load() == 9) {
                veltoCurrentMode = veltoLookupReturnMode.load();
                break;
            }
        }
        veltoCurrentMode = 0;
        // A picture still on its way is given up (and said so), one held is let go.
        CaptureWait::leftSelection();
        if (Velto::Platform::session().session == Velto::Platform::kSessionWayland)
            Velto::Platform::Overlay::hide(overlayWindow);
        break;
    default: break;
    }
}
