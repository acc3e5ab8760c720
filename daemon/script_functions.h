// The functions the Lua script can call (qzl_get_var, qzl_write_var and the
// others). They run on the script thread.
#pragma once

struct lua_State;
class CLua_Script;

// Registers the 15 script functions as globals of L; each carries script
// as its upvalue.
void RegisterScriptFunctions(lua_State* L, CLua_Script* script);
