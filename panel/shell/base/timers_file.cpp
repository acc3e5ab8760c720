/*
 * Reads the time programs as text in the form WriteTimers gives them, and saves them by writing
 * the file, sending it and, where needed, reading it back.
 */
#include "timers_file.h"

#include "ini_file.h"
#include "link_port.h"
#include "log.h"
#include "panel_globals.h"
#include "shell_globals.h"
#include "timer_program.h"

CTimersFile::CTimersFile() : CEditorFile(TIMERS_FILE_NAME) {
  set_reader([](std::string& text) {
    CIniFile ini;
    if (ReadTimersFile(ini, g_config.GetConfigDir()) == 0) return false;
    TimerTable timers;
    ReadTimers(ini, timers, nullptr);
    WriteTimers(ini, timers);
    text = ini.Text();
    // Only read: the object forgets the file, so that it never writes it.
    ini.Open("", "", "");
    return true;
  });
}

CTimersFile::Saved CTimersFile::save(bool asks) {
  Saved saved;
  CEditorSave save(*this, asks);
  saved.written = g_config.TimerIni().Write() != 0;
  if (!saved.written) {
    write_log("cannot write %s\n", g_config.TimerIni().GetPath().c_str());
    return saved;
  }
  LinkSendFile(name().c_str());
  saved.outcome = save.outcome();
  // The file now differs from what memory holds, so the ini is read first and every program is
  // then filled from it.
  if (saved.reread()) {
    g_config.ReadTimersFile();
    for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);
  }
  return saved;
}
