#pragma once
// The `velto` Lua module: the core's text and dictionary functions for scripts.
struct lua_State;

namespace Script::VeltoModule {

// Opens the module (the lua_CFunction of luaL_requiref): leaves its table on the stack. The
// dictionaries are opened on the first call that needs them and held until the state closes.
int open(lua_State* L);

} // namespace Script::VeltoModule
