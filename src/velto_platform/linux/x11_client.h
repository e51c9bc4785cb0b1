#pragma once
#include <X11/Xlib.h>

namespace Velto::Platform::X11 {

// True when `id` was made by the client behind `display` (X ids carry their client's base).
bool madeBy(::Display* display, XID id);

} // namespace Velto::Platform::X11
