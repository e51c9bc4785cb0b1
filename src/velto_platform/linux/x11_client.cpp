// Kept apart: the client's id range is only visible through Xlib's internal header.
#include "velto_platform/linux/x11_client.h"

#include <X11/Xlibint.h>

namespace Velto::Platform::X11 {

bool madeBy(::Display* display, XID id) {
    if (display == nullptr || id == 0) return false;
    return (id & ~display->resource_mask) == display->resource_base;
}

} // namespace Velto::Platform::X11
