#include "lua_script.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <lua.hpp>

#include "atomic_file.h"
#include "clock.h"
#include "daemon_flags.h"
#include "descriptor.h"
#include "settings_gate.h"
#include "log.h"
#include "script_crash_mark.h"
#include "script_functions.h"
#include "system_command.h"
#include "thread.h"

namespace {

// Error objects that leave a running call without being reported.
char g_exit_sentinel;
char g_abort_sentinel;
constexpr int kHookCount = 10000;  // instructions between two abort checks

// The panic path of the library returns here instead of ending the process.
thread_local std::jmp_buf* t_panic_guard = nullptr;

int Panic(lua_State*) {
  if (t_panic_guard != nullptr) std::longjmp(*t_panic_guard, 1);
  return 0;
}

CLua_Script* ScriptOf(lua_State* L) {
  return static_cast<CLua_Script*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// os.exit of the script.
int ScriptExit(lua_State* L) {
  ScriptOf(L)->RequestExit(static_cast<int>(luaL_optinteger(L, 1, 0)));
  lua_pushlightuserdata(L, &g_exit_sentinel);
  return lua_error(L);
}

// Leaves a running call while a start or stop waits or once it has run
// longer than its budget.
void AbortHook(lua_State* L, lua_Debug*) {
  lua_getfield(L, LUA_REGISTRYINDEX, "qzl_script");
  CLua_Script* script = static_cast<CLua_Script*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (script == nullptr || (!script->AbortRequested() && !script->CallOverBudget())) return;
  // From now on at every instruction, in this coroutine and in the main
  // thread: a pcall of the script catches the error, the next instruction
  // outside it raises it again.
  lua_sethook(L, AbortHook, LUA_MASKCOUNT, 1);
  if (script->state() != nullptr) lua_sethook(script->state(), AbortHook, LUA_MASKCOUNT, 1);
  lua_pushlightuserdata(L, &g_abort_sentinel);
  lua_error(L);
}

// The message handler of the script's xpcall: the interruption of the
// call (and os.exit) passes untouched, so no handler can swallow it or run
// while the interruption has switched the hooks off; other errors go to the
// script's handler.
int XpcallHandler(lua_State* L) {
  const void* object = lua_touserdata(L, 1);
  if (object == &g_abort_sentinel || object == &g_exit_sentinel) return 1;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// xpcall(f, handler) as the library's, with the handler behind
// XpcallHandler.
int ScriptXpcall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  if (lua_isfunction(L, 2)) {
    lua_pushcclosure(L, XpcallHandler, 1);
  }
  lua_insert(L, 1);  // the handler below the function
  const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

// os.execute(command): the shell runs the command as a child of its own,
// started through the system-command layer (the library's system() would
// ignore SIGINT for the whole daemon while the command runs, and its
// output would bypass the log's bound). The status as system() gives it:
// the exit code times 256, -1 when not started.
int ScriptExecute(lua_State* L) {
  const char* command = luaL_optstring(L, 1, nullptr);
  if (command == nullptr) {
    lua_pushinteger(L, 1);  // a shell is there
    return 1;
  }
  const int code = GetSystemCommand().RunShell(command, CSystemCommand::Shell::Wait);
  lua_pushinteger(L, code < 0 ? -1 : code * 256);
  return 1;
}

// The close of a handle io.popen gave (the library finds it as __close in
// the handle's environment, which also holds the shell's pid): true once
// the shell was waited for, else nil and a message.
int ScriptPopenClose(lua_State* L) {
  FILE** file = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  lua_getfenv(L, 1);
  lua_getfield(L, -1, "pid");
  const pid_t pid = static_cast<pid_t>(lua_tointeger(L, -1));
  lua_pop(L, 2);
  const int status = GetSystemCommand().CloseShell(*file, pid);
  *file = nullptr;
  if (status != -1) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushnil(L);
  lua_pushstring(L, strerror(errno));
  lua_pushinteger(L, errno);
  return 3;
}

// io.popen(command, mode): the shell runs the command as a child started
// through the system-command layer, so what it writes besides the pipe
// goes to the log within its bound.
int ScriptPopen(lua_State* L) {
  const char* command = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  FILE** file = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
  *file = nullptr;
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_setmetatable(L, -2);
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, ScriptPopenClose);
  lua_setfield(L, -2, "__close");
  pid_t pid = 0;
  bool refused = false;
  *file = GetSystemCommand().OpenShell(command, mode[0] == 'w', &pid, &refused);
  const int error = errno;
  lua_pushinteger(L, pid);
  lua_setfield(L, -2, "pid");
  lua_setfenv(L, -2);
  if (*file != nullptr) return 1;
  lua_pushnil(L);
  if (refused) {
    // Not started for want of a place: the script may try again later.
    lua_pushfstring(L, "%s: not started, %d programs run already", command,
                    CSystemCommand::kMaxChildren);
    lua_pushinteger(L, EAGAIN);
    return 3;
  }
  lua_pushfstring(L, "%s: %s", command, strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

void SetField(lua_State* L, const char* table, const char* name, lua_CFunction fn, void* upvalue) {
  lua_getfield(L, LUA_GLOBALSINDEX, table);
  if (lua_istable(L, -1)) {
    if (upvalue != nullptr) {
      lua_pushlightuserdata(L, upvalue);
      lua_pushcclosure(L, fn, 1);
    } else {
      lua_pushcfunction(L, fn);
    }
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

// C code loaded into the state brings the libraries back whole (the debug
// library's sethook switches the interruption off): the script loads no
// shared object, neither by package.loadlib (not offered) nor by require.
// require keeps the modules already loaded and the search of Lua files
// along package.path; a name that is neither fails as a module not found.
void CloseWaysToCCode(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    // The loaders in their order: preload, Lua files, C libraries, C
    // libraries holding several modules. Only the first two stay.
    constexpr int kLuaLoaders = 2;
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
      for (int i = static_cast<int>(lua_objlen(L, -1)); i > kLuaLoaders; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// The pattern matcher of the library recurses once per repetition (?, *,
// +, -) and per capture on the script thread's stack: a pattern of a
// million "a?" overflows it. A pattern with more of these characters than
// this is refused with a Lua error (escaped ones and those in sets are
// counted too: the bound is above any depth the matcher can reach).
constexpr int kMaxPatternItems = 200;

// string.find, match, gmatch and gsub: the library's function (upvalue 1)
// after the pattern (argument 2) passed the bound; find with its plain flag
// matches no pattern.
int BoundedPattern(lua_State* L) {
  const bool plain = lua_toboolean(L, lua_upvalueindex(2)) && lua_toboolean(L, 4);
  size_t length = 0;
  const char* pattern = luaL_checklstring(L, 2, &length);
  if (!plain) {
    int items = 0;
    for (size_t i = 0; i < length; ++i) {
      if (pattern[i] != '\0' && strchr("?*+-()", pattern[i]) != nullptr) ++items;
    }
    if (items > kMaxPatternItems) {
      return luaL_error(L, "pattern too complex (more than %d repetitions and captures)",
                        kMaxPatternItems);
    }
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void BoundPatterns(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
  for (const char* name : {"find", "match", "gmatch", "gsub"}) {
    lua_getfield(L, -1, name);
    lua_pushboolean(L, strcmp(name, "find") == 0);
    lua_pushcclosure(L, BoundedPattern, 2);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

// What the script may reach: the standard libraries less what would let
// it take the call budget's interruption away, crash the daemon or change
// the daemon's own state (set or clear hooks, reach the registry where the
// hook finds its script, the upvalues of C functions or the metatables of
// library objects; write finalisers, which run with the hooks off; load C
// code; set the locale of the process). Every other field of these tables
// is removed. The script functions come after.
struct AllowedTable {
  const char* name;  // nullptr: the globals
  const char* fields;
};
const AllowedTable kAllowed[] = {
    {nullptr,
     " _G _VERSION assert collectgarbage dofile error gcinfo getfenv getmetatable ipairs load "
     "loadfile loadstring module next pairs pcall print rawequal rawget rawset require select "
     "setfenv setmetatable tonumber tostring type unpack xpcall coroutine debug io math os "
     "package string table "},
    {LUA_COLIBNAME, " create resume running status wrap yield "},
    {LUA_DBLIBNAME, " traceback "},
    {LUA_IOLIBNAME,
     " close flush input lines open output popen read stderr stdin stdout type write "},
    {LUA_MATHLIBNAME,
     " abs acos asin atan atan2 ceil cos cosh deg exp floor fmod frexp huge ldexp log log10 max "
     "min mod modf pi pow rad random randomseed sin sinh sqrt tan tanh "},
    {LUA_OSLIBNAME, " clock date difftime execute exit getenv remove rename time tmpname "},
    {LUA_LOADLIBNAME, " config cpath loaded loaders path preload seeall "},
    {LUA_STRLIBNAME, " byte char find format gmatch gsub len lower match rep reverse sub upper "},
    {LUA_TABLIBNAME, " concat getn insert maxn remove sort "},
};

// Removes every field of the table on top whose key is not a name in
// fields (" a b ").
void KeepOnly(lua_State* L, const char* fields) {
  std::vector<std::string> drop;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pop(L, 1);
    const bool named = lua_type(L, -1) == LUA_TSTRING;
    const std::string key = named ? lua_tostring(L, -1) : std::string();
    if (!named || strstr(fields, (" " + key + " ").c_str()) == nullptr) {
      if (named) {
        drop.push_back(key);
      } else {
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);
      }
    }
  }
  for (const std::string& key : drop) {
    lua_pushnil(L);
    lua_setfield(L, -2, key.c_str());
  }
}

void KeepAllowed(lua_State* L) {
  for (const AllowedTable& table : kAllowed) {
    if (table.name == nullptr) {
      lua_pushvalue(L, LUA_GLOBALSINDEX);
    } else {
      lua_getfield(L, LUA_GLOBALSINDEX, table.name);
    }
    if (lua_istable(L, -1)) KeepOnly(L, table.fields);
    lua_pop(L, 1);
  }
}

// No metatable of a library object is the script's: the string metatable
// is closed, and the file handles' methods are a table of their own (the
// handles' metatable was its own __index, so io.stdout.__index was the
// metatable and a __gc set there ran with the hooks off).
void CloseLibraryMetatables(lua_State* L) {
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1)) {
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  luaL_getmetatable(L, LUA_FILEHANDLE);
  if (lua_istable(L, -1)) {
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
      const bool method =
          lua_type(L, -2) == LUA_TSTRING && strncmp(lua_tostring(L, -2), "__", 2) != 0;
      if (method) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
      } else {
        lua_pop(L, 1);
      }
    }
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
  }
  lua_pop(L, 1);
}

// Byte code is not checked by the library: a crafted chunk reads and
// writes the daemon's memory. The script's loaders take Lua text only
// (load, loadstring, loadfile, dofile and require's search of Lua files).
// They answer as the library's do: the function, or nil and a message.
// byte_code, when given, tells whether the text was refused as byte code.
int LoadText(lua_State* L, const char* text, size_t size, const char* chunkname,
             bool* byte_code = nullptr) {
  int status = 0;
  const bool refused = size > 0 && text[0] == LUA_SIGNATURE[0];
  if (byte_code != nullptr) *byte_code = refused;
  if (refused) {
    // Named as the library names a file ("@path") or a chosen name ("=name").
    if (*chunkname == '@' || *chunkname == '=') {
      lua_pushfstring(L, "%s: byte code is not loaded", chunkname + 1);
    } else {
      lua_pushliteral(L, "byte code is not loaded");
    }
    status = LUA_ERRSYNTAX;
  } else {
    status = luaL_loadbuffer(L, text, size, chunkname);
  }
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Reads the file at path onto the stack as a string; false (and a message
// on the stack) when it cannot be read.
bool ReadWhole(lua_State* L, const char* path) {
  FILE* f = OpenStream(path, "rb");
  if (f == nullptr) {
    lua_pushfstring(L, "cannot open %s: %s", path, strerror(errno));
    return false;
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t n = 0;
  do {
    char* room = luaL_prepbuffer(&b);
    n = fread(room, 1, LUAL_BUFFERSIZE, f);
    luaL_addsize(&b, n);
  } while (n == LUAL_BUFFERSIZE);
  const bool failed = ferror(f) != 0;
  fclose(f);
  luaL_pushresult(&b);
  if (!failed) return true;
  lua_pop(L, 1);
  lua_pushfstring(L, "cannot read %s", path);
  return false;
}

// Loads the Lua file at path as luaL_loadfile does (a first line starting
// with "#" is skipped, its line feed kept); byte_code as for LoadText.
int LoadTextFile(lua_State* L, const char* path, bool* byte_code = nullptr) {
  if (!ReadWhole(L, path)) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  size_t skip = 0;
  if (size > 0 && text[0] == '#') {
    while (skip < size && text[skip] != '\n') ++skip;
  }
  // Byte code after that line is refused as byte code as well.
  if (skip > 0 && skip + 1 < size && text[skip + 1] == LUA_SIGNATURE[0]) ++skip;
  lua_pushfstring(L, "@%s", path);
  const int results = LoadText(L, text + skip, size - skip, lua_tostring(L, -1), byte_code);
  // Only the results stay: the text and the chunk name go.
  for (int i = 0; i < 2; ++i) lua_remove(L, -results - 1);
  return results;
}

int ScriptLoadstring(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  return LoadText(L, text, size, luaL_optstring(L, 2, text));
}

// load(reader, chunkname): the pieces the reader gives, joined.
int ScriptLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* chunkname = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  lua_pushliteral(L, "");
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    lua_concat(L, 2);
  }
  size_t size = 0;
  const char* text = lua_tolstring(L, 3, &size);
  return LoadText(L, text, size, chunkname);
}

int ScriptLoadfile(lua_State* L) { return LoadTextFile(L, luaL_checkstring(L, 1)); }

int ScriptDofile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (LoadTextFile(L, path) != 1) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// The next template of a search path pushed, or nullptr at its end; the
// rest of the path is returned.
const char* PushNextTemplate(lua_State* L, const char* path) {
  while (*path == *LUA_PATHSEP) ++path;
  if (*path == '\0') return nullptr;
  const char* end = strchr(path, *LUA_PATHSEP);
  if (end == nullptr) end = path + strlen(path);
  lua_pushlstring(L, path, static_cast<size_t>(end - path));
  return end;
}

// require's search of Lua files along package.path ("?" stands for the
// module's name with "." as "/"). Only the Lua stack holds what it builds:
// an error leaves no C++ object behind.
int ScriptLuaLoader(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getfield(L, LUA_ENVIRONINDEX, "path");
  const char* path = lua_tostring(L, 2);
  if (path == nullptr) return luaL_error(L, LUA_QL("package.path") " must be a string");
  name = luaL_gsub(L, name, ".", LUA_DIRSEP);  // 3
  lua_pushliteral(L, "");                      // 4: the files tried
  while ((path = PushNextTemplate(L, path)) != nullptr) {
    const char* file = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
    lua_remove(L, -2);
    FILE* f = OpenStream(file, "r");
    if (f == nullptr) {
      lua_pushfstring(L, "\n\tno file " LUA_QS, file);
      lua_remove(L, -2);
      lua_concat(L, 2);
      continue;
    }
    fclose(f);
    if (LoadTextFile(L, file) != 1) {
      return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s",
                        lua_tostring(L, 1), file, lua_tostring(L, -1));
    }
    return 1;
  }
  return 1;
}

void LoadTextOnly(lua_State* L) {
  const struct {
    const char* name;
    lua_CFunction fn;
  } loaders[] = {{"load", ScriptLoad},
                 {"loadstring", ScriptLoadstring},
                 {"loadfile", ScriptLoadfile},
                 {"dofile", ScriptDofile}};
  for (const auto& loader : loaders) {
    lua_pushcfunction(L, loader.fn);
    lua_setfield(L, LUA_GLOBALSINDEX, loader.name);
  }
  // The search of Lua files is the second of require's loaders; it finds
  // package.path in its environment, the package table.
  lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
  lua_getfield(L, -1, "loaders");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, ScriptLuaLoader);
    lua_pushvalue(L, -3);
    lua_setfenv(L, -2);
    lua_rawseti(L, -2, 2);
  }
  lua_pop(L, 2);
}

// The lines a piece the script prints or writes to the daemon's output
// ends (upvalue 1 of print and of the handles' write: the lines the two
// share, gathered from their pieces and cut at the bound of a log line).
std::string CutLines(lua_State* L, int piece) {
  CLogLinePieces* lines = *static_cast<CLogLinePieces**>(lua_touserdata(L, lua_upvalueindex(1)));
  size_t size = 0;
  const char* text = lua_tolstring(L, piece, &size);
  return lines->Take(text, size);
}

// The script's state closes: a line it left unfinished goes to the log.
int WriteLineLeft(lua_State* L) {
  CLogLinePieces*& lines = *static_cast<CLogLinePieces**>(lua_touserdata(L, 1));
  if (lines == nullptr) return 0;
  const std::string rest = lines->Rest();
  if (!rest.empty()) write_log("%s", rest.c_str());
  delete lines;
  lines = nullptr;
  return 0;
}

// The script's print: the arguments as the library's print gives them
// (each through tostring, separated by tabs, a line feed after the last),
// written as one piece to the daemon's log within the bound of its lines.
int ScriptPrint(lua_State* L) {
  const int n = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (lua_tostring(L, -1) == nullptr)
      return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    luaL_addvalue(&b);
  }
  luaL_addchar(&b, '\n');
  luaL_pushresult(&b);
  const std::string lines = CutLines(L, -1);
  if (!lines.empty()) write_log("%s", lines.c_str());
  return 0;
}

// The write method of the script's file handles: what goes to the daemon's
// own output (io.stdout, io.stderr) goes to its log in whole lines, within
// the bound of its lines: a line written over several calls is one line,
// cut as print's; other files are written by the library's method
// (upvalue 2).
int ScriptFileWrite(lua_State* L) {
  FILE** file = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  if (*file != stdout && *file != stderr) {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
  }
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 2; i <= n; ++i) {
    size_t size = 0;
    const char* piece = luaL_checklstring(L, i, &size);
    luaL_addlstring(&b, piece, size);
  }
  luaL_pushresult(&b);
  const std::string lines = CutLines(L, -1);
  if (!lines.empty()) write_log("%s", lines.c_str());
  lua_pushboolean(L, 1);
  return 1;
}

// io.write: the write method of the default output file (io.output(),
// upvalue 1).
int ScriptIoWrite(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "write");
  lua_insert(L, 1);
  lua_insert(L, 2);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// What the script prints or writes to the daemon's output reaches the log
// through write_log, bounded as every place that logs is, its lines cut at
// the bound of a log line.
void PrintThroughTheLog(lua_State* L) {
  // The lines print and write share, held outside the script's memory
  // (its limit is the script's own); the state writes the line left
  // unfinished and frees them when it closes.
  *static_cast<CLogLinePieces**>(lua_newuserdata(L, sizeof(CLogLinePieces*))) =
      new CLogLinePieces();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, WriteLineLeft);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, ScriptPrint, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, "print");
  // The handles' methods (their __index, see CloseLibraryMetatables).
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_getfield(L, -1, "__index");
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, -3);
    lua_getfield(L, -2, "write");
    lua_pushcclosure(L, ScriptFileWrite, 2);
    lua_setfield(L, -2, "write");
  }
  lua_pop(L, 3);
  lua_getfield(L, LUA_GLOBALSINDEX, LUA_IOLIBNAME);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "output");
    lua_pushcclosure(L, ScriptIoWrite, 1);
    lua_setfield(L, -2, "write");
  }
  lua_pop(L, 1);
}

// The environment of the script; see kAllowed.
void BuildEnvironment(lua_State* L) {
  KeepAllowed(L);
  CloseLibraryMetatables(L);
  BoundPatterns(L);
  LoadTextOnly(L);
  PrintThroughTheLog(L);
  lua_pushcfunction(L, ScriptXpcall);
  lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
  CloseWaysToCCode(L);
}

int OpenState(lua_State* L) {
  CLua_Script* script = static_cast<CLua_Script*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  luaL_openlibs(L);
  SetField(L, "os", "exit", ScriptExit, script);
  SetField(L, "os", "execute", ScriptExecute, nullptr);
  SetField(L, "io", "popen", ScriptPopen, nullptr);
  BuildEnvironment(L);
  lua_settop(L, 0);
  lua_pushlightuserdata(L, script);
  lua_setfield(L, LUA_REGISTRYINDEX, "qzl_script");
  RegisterScriptFunctions(L, script);
  lua_sethook(L, AbortHook, LUA_MASKCOUNT, kHookCount);
  return 0;
}

struct RunFileRequest {
  const char* path;
  bool byte_code;  // the file was refused as byte code
};

// Loads the script file as Lua text and runs it once; its errors are not
// reported.
int RunFile(lua_State* L) {
  RunFileRequest* r = static_cast<RunFileRequest*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  if (LoadTextFile(L, r->path, &r->byte_code) == 1) lua_pcall(L, 0, 0, 0);
  lua_settop(L, 0);
  return 0;
}

struct CallRequest {
  const char* function;
  const CLua_Script::Arg* args;
  int nargs;
};

int CallFunction(lua_State* L) {
  const CallRequest* r = static_cast<const CallRequest*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_getfield(L, LUA_GLOBALSINDEX, r->function);
  // A handler the script does not define is not called: a script may
  // leave out OnTimer or OnNetvar.
  if (lua_isnil(L, -1)) {
    lua_settop(L, 0);
    return 0;
  }
  for (int i = 0; i < r->nargs; ++i) {
    if (r->args[i].text != nullptr) {
      lua_pushstring(L, r->args[i].text);
    } else {
      lua_pushnumber(L, r->args[i].number);
    }
  }
  lua_call(L, r->nargs, 0);
  return 0;
}

}  // namespace

namespace {

// A number no earlier run of the daemon used for its session.
uint64_t NewSession() {
  static std::atomic<uint64_t> count{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
         (static_cast<uint64_t>(getpid()) << 40) ^ (++count << 52);
}

}  // namespace

CLua_Script::CLua_Script(CConfig& config, Links links)
    : m_config(config), m_links(std::move(links)), m_session(NewSession()) {}

CLua_Script::~CLua_Script() {
  m_quit.store(true);
  m_request.store(kClose);
  Wake();
  if (m_thread.joinable()) m_thread.join();
  CloseScript();
  if (m_marker_fd >= 0) ::close(m_marker_fd);
}

namespace {
uint32_t AddressKey(const uint8_t addr[3]) {
  return static_cast<uint32_t>(addr[0]) << 16 | static_cast<uint32_t>(addr[1]) << 8 | addr[2];
}
}  // namespace

bool CLua_Script::writes_nothing_new(const uint8_t addr[3], double table_value,
                                     double value) const {
  if (value != table_value) return false;
  const auto it = m_last_written.find(AddressKey(addr));
  return it == m_last_written.end() || it->second == value;
}

void CLua_Script::note_written(const uint8_t addr[3], double value) {
  m_last_written[AddressKey(addr)] = value;
}

bool CLua_Script::own_last_write(const uint8_t addr[3], double& value) const {
  const auto it = m_last_written.find(AddressKey(addr));
  if (it == m_last_written.end()) return false;
  value = it->second;
  return true;
}

int CLua_Script::start(bool with_thread) {
  stop();
  m_request.store(kReload);
  Wake();
  if (!m_thread_started.exchange(true) && with_thread) LaunchThread();
  return 1;
}

void CLua_Script::StartStopped() {
  // Loaded without a state, as after the watchdog stopped the script.
  m_loaded.store(true);
  if (!m_thread_started.exchange(true)) LaunchThread();
}

void CLua_Script::LaunchThread() {
  // The share keeps the object for a thread that Abandon leaves to itself.
  std::shared_ptr<CLua_Script> self = weak_from_this().lock();
  m_thread = StartThread([this, self] {
    m_tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    thread_lua();
    m_thread_ended.store(true);
  });
}

bool CLua_Script::EndThread(int64_t wait_ms) {
  m_quit.store(true);
  m_request.store(kClose);
  Wake();
  if (!m_thread.joinable()) return true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!m_thread_ended.load()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_thread.join();
  return true;
}

void CLua_Script::Background() {
  const pid_t tid = m_tid.load();
  if (tid == 0 || m_thread_ended.load()) return;
  // The last core the daemon may use: the same for every such thread.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (sched_setaffinity(tid, sizeof(one), &one) != 0)
        write_log("CLua_Script::Background: no core of its own: %s\n", strerror(errno));
      break;
    }
  }
  const sched_param param{};
  if (sched_setscheduler(tid, SCHED_IDLE, &param) != 0)
    write_log("CLua_Script::Background: SCHED_IDLE: %s\n", strerror(errno));
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19) != 0)
    write_log("CLua_Script::Background: nice 19: %s\n", strerror(errno));
  m_in_background.store(true);
}

void CLua_Script::Foreground() {
  const pid_t tid = m_tid.load();
  if (!m_in_background.exchange(false) || tid == 0 || m_thread_ended.load()) return;
  // The calling thread's cores and nice value are the daemon's.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 &&
      sched_setaffinity(tid, sizeof(allowed), &allowed) != 0)
    write_log("CLua_Script::Foreground: the daemon's cores: %s\n", strerror(errno));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  // Leaving the lowest priority is allowed only from a nice value the
  // thread may have: that one first.
  if (errno == 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
    write_log("CLua_Script::Foreground: nice %d: %s\n", nice, strerror(errno));
  const sched_param param{};
  if (sched_setscheduler(tid, SCHED_OTHER, &param) != 0)
    write_log("CLua_Script::Foreground: SCHED_OTHER: %s\n", strerror(errno));
}

void CLua_Script::Abandon() {
  // Detached before the thread can see that it is to end (and may then
  // destroy the object, reading m_thread).
  if (m_thread.joinable()) m_thread.detach();
  m_abandoned.store(true);
  m_script_ok.store(false);  // the script functions do nothing from now on
  m_quit.store(true);
  m_request.store(kClose);
  Wake();
}

int CLua_Script::stop() {
  m_script_ok.store(false);
  m_request.store(kClose);
  m_queue.Clear();
  Wake();
  return 1;
}

void CLua_Script::OnNetvar(_eib_telegram tel) {
  if (g_reinit.load() || !m_thread_started.load()) return;
  m_queue.Push(tel);
  // Only a loaded script hears data telegrams (CallOnNetvar); the others
  // wait for the next pass, which takes them in their order.
  if (m_script_ok.load() && (tel.cmd == CMD_WRITE || tel.cmd == CMD_RESPONSE)) Wake();
}

void CLua_Script::Wake() { m_wake.Wake(); }

int64_t CLua_Script::SleepBeforeNextPass() const {
  if (g_reinit.load()) return kReinitPassMs;
  if (m_step_time < 0) return kCatchUpPassMs;
  const int64_t left = m_step_time + kStepMs - get_time_ms();
  if (left <= 0) return kCatchUpPassMs;
  return left < kStepMs ? left : kStepMs;
}

bool CLua_Script::StepOnlyCounts(int32_t step, int count) const {
  // Tick10ms calls OnTimer(100) on the tenth step of a loaded script.
  if (m_script_ok.load() && step + 1 > 9 && m_L != nullptr && !m_path.empty()) return false;
  // The tenth step looks at the second.
  return count + 1 <= 9;
}

int64_t CLua_Script::PlanSleep() {
  m_slept_until = -1;
  const int64_t pace = SleepBeforeNextPass();
  if (g_reinit.load() || m_step_time < 0) return pace;
  const int64_t left = m_step_time + kStepMs - get_time_ms();
  // Overdue (catching up) or the clock set back: the pace of the passes.
  if (left <= 0 || left > kStepMs) return pace;
  int32_t step = m_step;
  int count = m_step_count;
  int slept = 0;
  while (StepOnlyCounts(step, count)) {
    if (m_script_ok.load()) ++step;
    ++count;
    ++slept;
    m_slept_until = m_step_time + slept * kStepMs;
  }
  return left + slept * kStepMs;
}

void CLua_Script::CountStep() {
  m_step_time += kStepMs;
  Tick10ms();
  if (m_links.tick_counter != nullptr) m_links.tick_counter->fetch_add(1);
  ++m_step_count;
}

size_t CLua_Script::queue_size() const { return m_queue.Size(); }

void CLua_Script::RequestExit(int code) {
  m_exit_code.store(code);
  m_exit_pending.store(true);
}

void* CLua_Script::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  Memory& memory = *static_cast<Memory*>(ud);
  if (nsize == 0) {
    free(ptr);
    memory.used -= osize;
    return nullptr;
  }
  // Frees and shrinks always succeed; growth beyond the limit is refused
  // (the library raises "not enough memory").
  if (nsize > osize && nsize - osize > memory.limit - memory.used) {
    memory.hit = true;
    return nullptr;
  }
  void* block = realloc(ptr, nsize);
  if (block == nullptr) return nullptr;
  memory.used = memory.used - osize + nsize;
  return block;
}

bool CLua_Script::CallOverBudget() {
  if (!m_overrun && GetClock().monotonic_ms() - m_call_start_ms > kCallBudgetMs) m_overrun = true;
  return m_overrun;
}

int CLua_Script::Protected(int (*fn)(lua_State*), void* ud) {
  m_call_start_ms = GetClock().monotonic_ms();
  m_overrun = false;
  m_inside_since.store(m_call_start_ms);
  std::jmp_buf guard;
  std::jmp_buf* previous = t_panic_guard;
  t_panic_guard = &guard;
  int status = 0;
  if (setjmp(guard) == 0) {
    status = lua_cpcall(m_L, fn, ud);
  } else {
    // An error outside any protected call: the library would end the
    // process here; the script is reloaded instead.
    status = LUA_ERRRUN;
    RequestExit(1);
  }
  t_panic_guard = previous;
  m_inside_since.store(-1);
  // Back to the usual pace of the checks after an interrupted call.
  if (m_L != nullptr) lua_sethook(m_L, AbortHook, LUA_MASKCOUNT, kHookCount);
  return status;
}

bool CLua_Script::AfterCall(const char* what) {
  if (m_memory.hit) {
    m_memory.hit = false;
    char line[512];
    snprintf(line, sizeof(line), "CLua_Script: %s: memory limit of %d MB reached\n", m_path.c_str(),
             static_cast<int>(m_memory.limit >> 20));
    LogOnce(line);
  }
  if (!m_overrun) return false;
  m_overrun = false;
  write_log("CLua_Script::Watchdog: %s: %s ran longer than %d ms and was interrupted\n",
            m_path.c_str(), what, static_cast<int>(kCallBudgetMs));
  // Calls that returned in between do not clear the count: a script
  // whose one call keeps overrunning stops as one whose every call does.
  const int64_t now = GetClock().monotonic_ms();
  m_overruns.push_back(now);
  while (now - m_overruns.front() > kOverrunWindowMs) m_overruns.pop_front();
  if (static_cast<int>(m_overruns.size()) < kOverrunsToStop) {
    write_log("CLua_Script::Watchdog: %s is loaded again\n", m_path.c_str());
    m_reload_pending = true;
    return true;
  }
  write_log(
      "CLua_Script::Watchdog: %s stopped after %d interrupted calls within %d minutes; it runs "
      "again when it is loaded anew\n",
      m_path.c_str(), static_cast<int>(m_overruns.size()),
      static_cast<int>(kOverrunWindowMs / 60000));
  m_overruns.clear();
  m_reload_pending = false;
  CloseScript();
  return true;
}

void CLua_Script::LogOnce(const std::string& line) {
  LogRepeats(false);
  const auto it = m_errors.find(line);
  if (it != m_errors.end()) {
    ++it->second;
    return;
  }
  if (m_errors.size() >= kMaxErrorTexts) {
    ++m_other_errors;
    return;
  }
  m_errors.emplace(line, 0);
  write_log("%s", line.c_str());
}

void CLua_Script::LogRepeats(bool all) {
  const int64_t now = GetClock().monotonic_ms();
  if (!all && now - m_errors_logged_at < kErrorPeriodMs) return;
  m_errors_logged_at = now;
  for (auto& error : m_errors) {
    if (error.second == 0) continue;
    std::string text = error.first;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    write_log("%s ... and %d more\n", text.c_str(), error.second);
    error.second = 0;
  }
  if (m_other_errors > 0) {
    write_log("CLua_Script: %s: ... and %d more errors\n", m_path.c_str(), m_other_errors);
    m_other_errors = 0;
  }
}

namespace {

int64_t FileStamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  const int64_t mtime_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return mtime_ns ^ (static_cast<int64_t>(st.st_size) << 32);
}

}  // namespace

bool CLua_Script::FileChangedSinceLoad(const std::string& path) const {
  const int64_t stamp = FileStamp(path);
  return stamp < 0 || stamp != m_loaded_stamp.load();
}

std::string CLua_Script::MarkerPath(const std::string& dir) const {
  return (dir.empty() ? m_config_dir : dir) + "." + LUA_SCRIPT_NAME + ".loading";
}

void CLua_Script::WriteMarker(int64_t stamp) {
  script_crash_mark::Install();
  const std::string text = std::to_string(stamp) + " " + std::to_string(m_session) + " " +
                           script_crash_mark::kOut + "\n";
  std::lock_guard<std::mutex> guard(m_marker_lock);
  if (m_marker_fd >= 0) ::close(m_marker_fd);
  m_marker_fd = -1;
  m_marker = MarkerPath();
  if (WriteFileAtomic(m_marker, text.data(), text.size()) == WriteResult::Ok)
    m_marker_fd = OpenFile(m_marker.c_str(), O_WRONLY | O_NOFOLLOW);
  if (m_marker_fd < 0)
    write_log("CLua_Script: cannot write %s: %s\n", m_marker.c_str(), strerror(errno));
  m_running_at = static_cast<off_t>(text.size() - 2);
  m_proving = true;
}

void CLua_Script::MarkRunning(bool running) {
  std::lock_guard<std::mutex> guard(m_marker_lock);
  if (!running) script_crash_mark::Leave();
  if (m_marker_fd < 0) return;
  const char mark = running ? script_crash_mark::kRunning : script_crash_mark::kOut;
  if (pwrite(m_marker_fd, &mark, 1, m_running_at) != 1)
    LogOnce("CLua_Script: cannot write " + m_marker + ": " + strerror(errno) + "\n");
  // A crash from now on turns the mark into the crash mark.
  if (running) script_crash_mark::Enter(m_marker_fd, m_running_at);
}

void CLua_Script::ClearRunningMark() {
  script_crash_mark::Disarm();
  std::lock_guard<std::mutex> guard(m_marker_lock);
  const char mark = script_crash_mark::kOut;
  if (m_marker_fd >= 0 && pwrite(m_marker_fd, &mark, 1, m_running_at) != 1)
    write_log("CLua_Script: cannot write %s: %s\n", m_marker.c_str(), strerror(errno));
}

void CLua_Script::RemoveMarker() {
  if (!m_proving || m_abandoned.load()) return;
  m_proving = false;
  unlink(m_marker.c_str());
  std::lock_guard<std::mutex> guard(m_marker_lock);
  if (m_marker_fd >= 0) ::close(m_marker_fd);
  m_marker_fd = -1;
}

bool CLua_Script::LeftByEarlierRun(int64_t stamp) const {
  FILE* f = OpenStream(MarkerPath().c_str(), "r");
  if (f == nullptr) return false;
  long long marked_stamp = 0;
  unsigned long long marked_session = 0;
  char mark = script_crash_mark::kOut;
  const bool read = fscanf(f, "%lld %llu %c", &marked_stamp, &marked_session, &mark) == 3;
  fclose(f);
  // Only a crash in the script's code counts: a daemon killed while the
  // script ran (kRunning) runs it again.
  return read && mark == script_crash_mark::kCrashed && marked_stamp == stamp &&
         marked_session != m_session;
}

int CLua_Script::LoadScript() {
  m_script_ok.store(false);
  m_reload_pending = false;
  m_step = m_ten_seconds = m_minute = 0;
  CloseScript();
  // Each load logs its errors anew.
  LogRepeats(true);
  m_errors.clear();
  // A thread that is to end (or was left) loads nothing more.
  if (m_quit.load()) return 0;
  m_path = m_config_dir + LUA_SCRIPT_NAME;
  FILE* f = OpenStream(m_path.c_str(), "r");
  if (f == nullptr) return 0;
  fclose(f);
  const int64_t stamp = FileStamp(m_path);
  m_loaded_stamp.store(stamp);
  if (LeftByEarlierRun(stamp)) {
    // Loaded without a state, as after the watchdog stopped the script.
    write_log(
        "CLua_Script: %s was running when the daemon ended last time; it stays stopped until "
        "it is uploaded again\n",
        m_path.c_str());
    return 1;
  }
  WriteMarker(stamp);

  m_memory = Memory{};
  m_memory.limit = static_cast<size_t>(std::max(m_memory_mb, 1)) << 20;
  m_L = lua_newstate(Allocate, &m_memory);
  if (m_L == nullptr) return 0;
  lua_atpanic(m_L, Panic);
  if (Protected(OpenState, this) != 0) {
    lua_settop(m_L, 0);
    CloseScript();
    return 0;
  }
  f = OpenStream(m_path.c_str(), "r");
  if (f == nullptr) {
    CloseScript();
    write_log("error open file: %s\n", m_path.c_str());
    return 0;
  }
  fclose(f);
  RunFileRequest run{m_path.c_str(), false};
  MarkRunning(true);
  Protected(RunFile, &run);
  MarkRunning(false);
  if (m_quit.load()) {
    CloseScript();
    return 0;
  }
  if (run.byte_code) {
    // Loaded without a state, as after the watchdog stopped the script.
    write_log(
        "CLua_Script: %s is Lua byte code, which is not run; the script stays stopped until it "
        "is uploaded again as Lua text\n",
        m_path.c_str());
    CloseScript();
    RemoveMarker();
    return 1;
  }
  if (m_L != nullptr) lua_settop(m_L, 0);
  // Stopped: it stays so (loaded, without a state) until it is started anew.
  if (AfterCall("the top level") && m_L == nullptr) return 1;
  m_script_ok.store(true);
  return 1;
}

void CLua_Script::CloseScript() {
  m_script_ok.store(false);
  if (m_L == nullptr) return;
  m_inside_since.store(GetClock().monotonic_ms());
  lua_close(m_L);
  m_inside_since.store(-1);
  m_L = nullptr;
}

void CLua_Script::SendPrint(const std::string& text) {
  char payload[SCRIPT_PRINT_SIZE] = {};
  memcpy(payload, text.data(), std::min<size_t>(text.size(), SCRIPT_PRINT_SIZE - 1));
  if (m_links.panels) m_links.panels(MSG_SCRIPT_PRINT, SCRIPT_PRINT_SIZE, payload, 0);
}

void CLua_Script::ReportError(int status, const char* message) {
  LogOnce("CLua_Script::Error:(ErrNum: " + std::to_string(status) + ") " + message + "\n");
  std::vector<std::string> pieces;
  std::string piece;
  for (const char* p = message;; ++p) {
    if (*p == ':' || *p == '\0') {
      if (!piece.empty() && pieces.size() < 3) pieces.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  char line[1024];
  if (pieces.size() >= 3) {
    snprintf(line, sizeof(line), "SOURCE\t%s\t%s\n", pieces[1].c_str(), pieces[2].c_str());
  } else {
    snprintf(line, sizeof(line), "Error: Num: %d,\t%s\n", status,
             pieces.empty() ? "" : pieces[0].c_str());
  }
  if (logic_debug()) SendPrint(line);
}

int CLua_Script::Call(const char* function, const Arg* args, int nargs) {
  if (g_reinit.load() || m_L == nullptr || !script_ok() || m_exit_pending.load() ||
      m_reload_pending) {
    return 0;
  }
  CallRequest request{function, args, nargs};
  MarkRunning(true);
  const int status = Protected(CallFunction, &request);
  MarkRunning(false);
  if (m_L == nullptr) return 0;
  int result = 1;
  if (status != 0) {
    const void* object = lua_touserdata(m_L, -1);
    if (object == &g_exit_sentinel || object == &g_abort_sentinel) {
      result = 0;
    } else if (lua_isstring(m_L, -1)) {
      ReportError(status, lua_tostring(m_L, -1));
      result = 0;
    }
  }
  lua_settop(m_L, 0);
  if (AfterCall(function)) return 0;
  return result;
}

void CLua_Script::Tick10ms() {
  if (!m_script_ok.load()) return;
  if (++m_step > 9 && m_L != nullptr && !g_reinit.load() && !m_path.empty()) {
    const Arg arg{nullptr, m_step * 10.0};
    Call("OnTimer", &arg, 1);
    m_step = 0;
  }
}

void CLua_Script::Tick1s() {
  LogRepeats(false);
  if (!m_script_ok.load()) return;
  const auto timer = [this](double ms) {
    if (m_L == nullptr || g_reinit.load() || m_path.empty()) return;
    const Arg arg{nullptr, ms};
    Call("OnTimer", &arg, 1);
  };
  timer(1000);
  if (++m_ten_seconds >= 10) {
    timer(10000);
    m_ten_seconds = 0;
  }
  if (++m_minute >= 60) {
    timer(60000);
    m_minute = 0;
  }
}

void CLua_Script::CallOnNetvar(const _eib_telegram& tel) {
  if (g_reinit.load() || m_L == nullptr || !script_ok()) return;
  if (tel.cmd != CMD_WRITE && tel.cmd != CMD_RESPONSE) return;
  bool found = false;
  _eib_unit unit;
  m_config.EibUnits().ForEach([&](const _eib_unit& u) {
    // Another source's value (the script is not called for its own): the
    // table holds it, not the script's last write.
    if (u.has_addr(tel.dest) && u.has_write_addr()) m_last_written.erase(AddressKey(u.Addr_Write));
    if (!found && u.is_write_addr(tel.dest)) {
      unit = u;
      found = true;
    }
  });
  if (!found) return;
  char src[16];
  char dest[16];
  snprintf(src, sizeof(src), "%d.%d.%d", tel.src[0], tel.src[1], tel.src[2]);
  snprintf(dest, sizeof(dest), "%d/%d/%d", tel.dest[0], tel.dest[1], tel.dest[2]);
  // The telegram's own value: the table may already hold a later one, which
  // the router stored while this telegram waited in the queue.
  uint8_t data[EIS_DATA_SIZE];
  memcpy(data, tel.data, EIS_DATA_SIZE);
  const Arg args[5] = {
      {unit.Name, 0},
      {nullptr, DecodeEisValue(unit.Eis_Typ, data)},
      {src, 0},
      {dest, 0},
      {tel.cmd == CMD_WRITE ? "CMD_WRITE" : "CMD_RESPONSE", 0},
  };
  Call("OnNetvar", args, 5);
}

void CLua_Script::ExitHook(int code) {
  write_log("g_exit: %d\n", code);
  m_exit_pending.store(false);
  CloseScript();
  if (!m_quit.load()) GetClock().sleep_ms(m_exit_delay_ms);
  m_loaded.store(LoadScript() == 1);
}

void CLua_Script::ServeRequest() {
  const int request = m_taken_request;
  m_taken_request = kNone;
  if (request == kClose) {
    CloseScript();
    RemoveMarker();
  }
  if (request == kReload) {
    m_serving_start.store(true);
    m_exit_pending.store(false);
    m_overruns.clear();
    m_loaded.store(LoadScript() == 1);
    m_serving_start.store(false);
  }
}

void CLua_Script::ReadSettings() {
  m_config_dir = m_config.GetConfigDir();
  memcpy(m_sender, m_config.m_eibd_config.Addr_Sender, sizeof(m_sender));
  m_memory_mb = m_config.m_daemon_config.ScriptMaxMemoryMB;
  // A request posted after this waits for the next pass and its settings.
  m_taken_request = m_request.exchange(kNone);
}

void CLua_Script::Pass() {
  ReadSettings();
  RunPass();
}

void CLua_Script::RunPass() {
  int64_t now = get_time_ms();
  // The steps the thread slept over were due before whatever woke it: they
  // come first, each as its own pass would have made it at its time.
  while (!g_reinit.load() && m_step_time >= 0 && m_step_time + kStepMs <= m_slept_until &&
         now - m_step_time >= kStepMs && now - m_step_time <= kMaxBacklogMs &&
         StepOnlyCounts(m_step, m_step_count)) {
    CountStep();
  }
  m_slept_until = -1;
  ServeRequest();
  now = get_time_ms();
  if (g_reinit.load() || m_step_time < 0) {
    m_step_time = now;
    return;
  }
  if (now - m_step_time >= kStepMs) {
    if (now - m_step_time > kMaxBacklogMs) m_step_time = now - 1000;
    m_step_time += kStepMs;
    Tick10ms();
    if (m_links.tick_counter != nullptr) m_links.tick_counter->fetch_add(1);
    ++m_step_count;
  }
  if (m_step_count > 9) {
    const int second = GetClock().local_now().tm_sec;
    if (second != m_last_second) {
      m_last_second = second;
      ++m_pending_seconds;
    }
    m_step_count = 0;
  }
  if (m_pending_seconds > 0) {
    if (m_loaded.load() && !m_path.empty() && FileStamp(m_path) < 0) {
      // The script file was removed: the script ends with it and is looked
      // for once a second, as when there was none.
      write_log("CLua_Script: %s was removed, the script ends\n", m_path.c_str());
      CloseScript();
      RemoveMarker();
      m_loaded.store(false);
    }
    if (m_loaded.load()) {
      Tick1s();
    } else {
      m_loaded.store(LoadScript() == 1);
    }
    m_pending_seconds = 0;
  }
  _eib_telegram tel;
  while (m_queue.Take(tel)) CallOnNetvar(tel);
  if (m_exit_pending.load()) {
    ExitHook(m_exit_code.load());
  } else if (m_reload_pending) {
    m_loaded.store(LoadScript() == 1);
  }
}

void CLua_Script::thread_lua() {
  while (!m_quit.load()) {
    bool read = false;
    {
      // Only the copy of the settings is made inside the turn: a reload of
      // the settings never waits for a call of the script.
      CSettingsTurn settings;
      if (settings) {
        ReadSettings();
        read = true;
      }
    }
    int64_t sleep = 0;
    if (read) {
      RunPass();
      sleep = PlanSleep();
    } else {
      m_step_time = get_time_ms();  // no catching up after the pause
      sleep = SleepBeforeNextPass();
    }
    m_wake.WaitFor(sleep);
  }
  // Ended in order (not left inside the script): the load is over.
  if (!m_abandoned.load()) {
    CloseScript();
    RemoveMarker();
  }
}
