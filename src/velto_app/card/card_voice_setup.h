#pragma once
// The word card's "Set up a Japanese voice" button opens a small popup that says what this
// system has for a Japanese voice and what to install (or where to read how); where the core
// library can install the voice itself it offers that and reports the outcome. The check and
// any installation run on a thread of their own, so the card keeps drawing meanwhile.
#include <functional>
#include <string>

#include "velto_core/speech/voice_setup.h"

namespace VeltoUI::CardVoiceSetup {

// The card's slot for the button: opens the popup with a fresh check.
void open();
// Called every frame right after the button; draws the popup while it is open.
void drawPopup();

// What the core library says of this system's Japanese voice, with the release file read from
// `osReleasePath` on Linux (empty text when it cannot be read).
Velto::Speech::VoiceSetup voiceSetupForThisSystem(const std::string& osReleasePath = "/etc/os-release");
// The interface-text keys of a status word and of an outcome word.
const char* statusKey(const std::string& status);
const char* outcomeKey(const std::string& outcome);
// The popup's status text for a record.
std::string statusText(const Velto::Speech::VoiceSetup& setup);

// For tests: what the popup's check asks in place of voiceSetupForThisSystem (empty: the real one).
void setSystemCheckForTests(std::function<Velto::Speech::VoiceSetup()> check);

// What the popup shows now: false while the check or an installation still runs.
bool settled();
Velto::Speech::VoiceSetup shownSetup();
std::string shownOutcome();

} // namespace VeltoUI::CardVoiceSetup
