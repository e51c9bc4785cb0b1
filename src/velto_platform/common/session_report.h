#pragma once
// The session report of "--log-session": what the platform layer found on this desktop, as
// plain text lines on the error stream.
#include <string>
#include <vector>

#include "velto_platform/common/platform.h"
#include "velto_platform/common/session.h"
#include "velto_platform/common/speech.h"

namespace Velto::Platform {

// Starts the platform and GLFW, prints the title, the report and the folders, stops both again.
void printReport(const Options& options);
// The profile (with displays and Japanese voices counted now) and the service table.
std::vector<std::string> report();
// The 14 rows of the service table, each read at the moment of the call.
std::vector<ServiceChoice> services();

std::vector<std::string> describe(const SessionProfile& profile);
std::string describe(const ServiceChoice& row);
// Voices whose language has at least two characters and begins with "ja".
int countJapaneseVoices(const std::vector<Speech::VoiceInfo>& voices);

} // namespace Velto::Platform
