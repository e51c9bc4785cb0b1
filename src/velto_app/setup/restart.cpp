// Starting a new copy of the program so that it installs a staged corpus at its start. The new
// copy waits for this one's single-instance lock, which this one gives up as it shuts down.
#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/setup/update_window.h"
#include "velto_platform/common/process.h"

bool restartVeltoscope() {
    if (Velto::Platform::Process::relaunchSelf({"--restarted"})) {
        BT_INFO("Restart: started a new Veltoscope to install the staged corpus; exiting\n");
        isAppRunning.exchange(false);
        return true;
    }
    BT_INFO("Restart: could not start a new Veltoscope (error {})\n", Velto::Platform::Process::lastError());
    return false;
}
