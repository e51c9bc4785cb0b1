#pragma once
// The sections of the settings screen, each drawn in its place by drawVelto_settingsWindow(),
// and the small helpers they share. UI thread only, except where a function says otherwise.
#include <string>

namespace VeltoSettings {

// Logs (debug level) the screen rectangle of the last item under `name` whenever it moves, so
// that a driving test can find and click it.
void noteItem(const char* name);

// Dictionaries: the upkeep that runs at the start of each frame, then the section.
void dictionaryUpkeep();
void drawDictionarySection();

// Text recognition: the engine, its four tuning sliders, the model files and the model update.
void drawRecognitionSection();
// Waits for a running model update; called once at exit.
void shutdownModelUpdate();
// The message of the last model update and whether one runs (tests).
std::string modelUpdateStatus();
bool modelUpdateRunning();
// Starts a model update from the manifest into the folder, as the section's button does; false
// when one already runs.
bool startModelUpdate(const std::string& manifestUrl, const std::string& folder);

} // namespace VeltoSettings
