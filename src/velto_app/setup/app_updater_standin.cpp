/*
 * Stands in for the updater with functions that do nothing: no prompt, check or thread;
 * appUpdatesOffered alone asks the platform.
 */
#include "velto_app/setup/app_updater.h"

#include "velto_platform/common/platform.h"

void drawVelto_appUpdatePrompt() {}
bool appUpdateUiActive() { return false; }
bool appUpdatesOffered() { return Velto::Platform::session().os == Velto::Platform::kOsWindows; }
void triggerManualUpdateCheck() {}
bool takeFailedInstallNote() { return false; }
void startBackgroundUpdateCheck() {}
void shutdownAppUpdater() {}
