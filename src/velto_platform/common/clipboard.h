#pragma once
// Clipboard watch and text. A change posts ClipboardChanged from pump; the shell then reads text().
#include <string>

#include "velto_platform/common/session.h"

namespace Velto::Platform::Clipboard {

// Starts (true) or stops (false) the watch; nothing before init or when already so.
void watch(bool on);
// The clipboard's text as UTF-8, unchanged; empty when it holds no text or cannot be read.
std::string text();
// Ready while watching, else Unavailable.
ServiceState state();

} // namespace Velto::Platform::Clipboard
