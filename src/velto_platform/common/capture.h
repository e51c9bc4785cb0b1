#pragma once
// Screen capture: a copy of a desktop rectangle. A failure is an empty image whose reason is
// kept for lastError.
#include <string>

#include "velto_platform/common/image.h"
#include "velto_platform/common/rect.h"
#include "velto_platform/common/session.h"

namespace Velto::Platform::ScreenCapture {

// Any thread.
Image grab(const Rect& rect);
// The reason of the most recent failed grab; a later success keeps it.
std::string lastError();
ServiceState state();
bool permitted();
void askPermission();

} // namespace Velto::Platform::ScreenCapture
