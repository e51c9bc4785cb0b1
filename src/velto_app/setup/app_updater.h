#pragma once
// Application updates, which the shell starts and stops.
void drawVelto_appUpdatePrompt();
bool appUpdateUiActive();
// True only where the program installs its own updates (Windows).
bool appUpdatesOffered();
void triggerManualUpdateCheck();
bool takeFailedInstallNote();
void startBackgroundUpdateCheck();
void shutdownAppUpdater();
