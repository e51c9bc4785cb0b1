/*
 * Opens libcurl at run time and hands out a table of its function pointers. The first calls() runs
 * load(), which opens the library, looks up each symbol and initialises it. The outcome, good or
 * bad, stays in a static, so a failed load is not tried again.
 */
#include "velto_core/maintenance/curl_library.h"

#include <mutex>

#include <dlfcn.h>

namespace CurlLibrary {
namespace {

// The soname of libcurl 7 and 8 alike.
constexpr const char* kLibrary = "libcurl.so.4";

// The cast takes its type from the field, so the signatures declared in Calls must match libcurl's
// own.
template <typename F>
bool resolve(void* library, const char* name, F& into) {
    into = reinterpret_cast<F>(dlsym(library, name));
    return into != nullptr;
}

// When ok is false, calls may be partly filled, so calls() then returns null instead of the table.
struct Loaded {
    Calls calls;
    bool ok = false;
    std::string why;
};

Loaded load() {
    Loaded out;
    // Never closed: handles and callbacks may live until the process ends.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        out.why = std::string("libcurl could not be loaded: ") + (error ? error : kLibrary);
        return out;
    }
    Calls& c = out.calls;
    // Stops at the first missing symbol and leaves the later fields null.
    const bool all = resolve(library, "curl_global_init", c.globalInit) &&
                     resolve(library, "curl_easy_init", c.easyInit) &&
                     resolve(library, "curl_easy_setopt", c.easySetopt) &&
                     resolve(library, "curl_easy_perform", c.easyPerform) &&
                     resolve(library, "curl_easy_getinfo", c.easyGetinfo) &&
                     resolve(library, "curl_easy_cleanup", c.easyCleanup) &&
                     resolve(library, "curl_easy_strerror", c.easyStrerror) &&
                     resolve(library, "curl_slist_append", c.slistAppend) &&
                     resolve(library, "curl_slist_free_all", c.slistFreeAll);
    if (!all) {
        out.why = std::string("libcurl lacks a call this program needs: ") + kLibrary;
        return out;
    }
    if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        out.why = "libcurl could not be initialised";
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace

const Calls* calls(std::string* why) {
    static std::once_flag once;
    static Loaded loaded;
    // Threads that arrive during the load wait for it; afterwards loaded is only read and needs no
    // lock.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && why != nullptr) *why = loaded.why;
    return loaded.ok ? &loaded.calls : nullptr;
}

} // namespace CurlLibrary
