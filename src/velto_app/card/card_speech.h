#pragma once
// Reading words aloud: whether a Japanese voice is installed, asked once and kept.
namespace VeltoUI::Speech {
bool primeJapaneseVoiceAvailability();
} // namespace VeltoUI::Speech
