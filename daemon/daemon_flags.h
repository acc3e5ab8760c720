// Process-wide flags of the daemon. They take no lock: every thread reads
// and writes them atomically.
#pragma once

#include <atomic>

// Set while InitAll or a time-program reload runs: the router drops
// telegrams and every part thread pauses.
extern std::atomic<bool> g_reinit;
// Set by Shutdown: part threads that watch it leave.
extern std::atomic<bool> g_stop;
// Messages 22/23: every log line is queued for the panels.
extern std::atomic<bool> g_server_trace;
// "-d": SIGINT and SIGTTIN end the daemon.
extern std::atomic<bool> g_debug;
// "-demosvr": configuration changes from panels are refused.
extern std::atomic<bool> g_demo_server;
