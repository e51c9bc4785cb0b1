#include "velto_app/app/gl_library.h"

#include <mutex>

#include <dlfcn.h>

void keepOpenGlLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: each handle only holds a reference that outlives every renderer.
        for (const char* name : {"libOpenGL.so.0", "libGL.so.1", "libGLX.so.0", "libEGL.so.1"})
            (void)dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    });
}
