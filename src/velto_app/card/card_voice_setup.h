#pragma once
// The word card's "Set up a Japanese voice" button: opens a small popup about the system's
// Japanese voice. The voice set-up screen answers these; until it lands,
// card_voice_setup_standin.cpp shows what is missing and how to add it.
namespace VeltoUI::CardVoiceSetup {

void open();
// Called every frame right after the button; draws the popup while it is open.
void drawPopup();

} // namespace VeltoUI::CardVoiceSetup
