// Where the text of write_log goes: one writer thread writes it to stdout in
// batches, so that a thread that logs (a bus reader, the router) never waits
// for the terminal, a pipe or a file. A line is out at most 100 ms after it
// was handed on, and every line is out when the program ends in order
// (exit or a return from main) or calls FlushLog.
#pragma once

#include <cstddef>

// Hands text on to the writer (started with the first text). The writer
// takes up to kLogPendingMax bytes at a time; a caller that finds that much
// waiting waits until it is written, so the text is never dropped.
void LogOutput(const char* text, size_t len);

// Returns once everything handed on before the call is written to stdout.
void FlushLog();

constexpr int kLogFlushMs = 100;
// Room each of the writer's two buffers has from the start; the text of a
// period that fits in it is taken without any allocation.
constexpr size_t kLogBufferRoom = size_t{64} << 10;
constexpr size_t kLogPendingMax = size_t{4} << 20;
