#pragma once
// Application updates, which the shell starts and stops.
void drawVelto_appUpdatePrompt();
bool appUpdateUiActive();
// True only where the program installs its own updates (Windows).
bool appUpdatesOffered();
void triggerManualUpdateCheck();
bool takeFailedInstallNote();
void startBackgroundUpdateCheck();
// Starts the staged installer and ends the main loop; false when there is none or it did not start.
bool launchUpdaterAndExit();
void shutdownAppUpdater();
