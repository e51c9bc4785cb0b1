#include "velto_core/script/script_runner.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/script/velto_module.h"

namespace {

std::atomic<bool> g_interrupted{false};

// Runs every few thousand instructions: a loop without end still sees an interruption.
void checkInterruption(lua_State* L, lua_Debug*) {
    if (g_interrupted.load(std::memory_order_relaxed)) luaL_error(L, "interrupted");
}

struct LuaClose {
    void operator()(lua_State* L) const { lua_close(L); }
};

// Message handler: the error's text (which names the script and line) and the Lua stack.
int withTraceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) message = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, message, 1);
    return 1;
}

void reportError(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    std::cerr << (message ? message : "script error (no message)") << std::endl;
}

} // namespace

void interruptScripts() { g_interrupted = true; }

bool runScriptFromTextFile(const char* path) {
    VELTO_TIMED_SCOPE();
    if (!path || !*path) {
        std::cerr << "No script file given." << std::endl;
        return false;
    }
    std::unique_ptr<lua_State, LuaClose> state(luaL_newstate());
    if (!state) {
        std::cerr << "Cannot start Lua for " << path << std::endl;
        return false;
    }
    lua_State* L = state.get();
    luaL_openlibs(L);
    luaL_requiref(L, "velto", Script::VeltoModule::open, 1);
    lua_pop(L, 1);

    lua_sethook(L, checkInterruption, LUA_MASKCOUNT, 10000);

    lua_pushcfunction(L, withTraceback);
    const int handler = lua_gettop(L);
    if (luaL_loadfilex(L, path, "t") != LUA_OK) {   // text only: no precompiled chunks
        reportError(L);
        return false;
    }
    const int status = lua_pcall(L, 0, 0, handler);
    std::fflush(stdout);   // what the script printed comes before what follows
    if (status != LUA_OK) {
        reportError(L);
        BT_DEBUG("Script: {} failed\n", path);
        return false;
    }
    return true;
}
