// Alarm mails: every WRITE telegram the daemon routes is tested against the
// 32 rules of quarzel_mail.ini; a rule that fires sends one mail through the
// external ssmtp program on a thread of its own.
//
// The mail program runs without a shell, as an argument vector with the
// message on its standard input. Its configuration (it holds the relay
// password) and the message are written with mode 0600 into a private
// folder that is removed after the run. Addresses are checked and header
// and configuration values cannot start new lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "eib_telegram.h"
#include "thread.h"

// The addresses of an AddrTo text, separated by blanks, commas or
// semicolons (empty pieces dropped), in their order.
std::vector<std::string> SplitMailAddresses(const char* text);

// Runs a program (argv[0] looked up in PATH, no shell) with its standard
// input read from the file stdin_path and waits for it, or ends it once stop
// is set. Returns its exit status, -1 when it could not be started or was
// ended.
using MailRunner = std::function<int(const std::vector<std::string>& argv,
                                     const std::string& stdin_path, const std::atomic<bool>& stop)>;

// Mails fired but not yet sent (one thread each); a rule firing beyond
// this is not sent, so a data point written without pause cannot pile up
// threads behind a slow mail relay.
constexpr int MAIL_MAX_WAITING = 16;
// Longest time the mail program may take for one mail.
constexpr int MAIL_PROGRAM_LIMIT_MS = 120000;

// Rule kinds (Typ).
constexpr int32_t MAIL_TYP_ON = 0;      // v != 0 and previous == 0
constexpr int32_t MAIL_TYP_OFF = 1;     // v == 0 and previous != 0
constexpr int32_t MAIL_TYP_CHANGE = 2;  // v != previous
constexpr int32_t MAIL_TYP_EVERY = 3;   // every WRITE

// True for a mail address the mail program may be given: exactly one "@",
// no white space or control character, not starting with "-".
bool IsValidMailAddress(const char* address);
// The text without CR and LF.
std::string StripLineBreaks(const char* text);
// The message text of one mail (From, To, Subject, body, device and value).
std::string BuildMailText(const char* from, const char* to, const char* subject, const char* body,
                          const char* device, double value);
// The relay configuration of the mail program (eight "key=value" lines).
std::string BuildSsmtpConf(const _mail_config& relay);

class CMailTrigger {
 public:
  CMailTrigger(CConfig& config, MailRunner runner);
  // Mails not begun are dropped and a running mail program is ended; then
  // the mail threads are joined.
  ~CMailTrigger();
  CMailTrigger(const CMailTrigger&) = delete;
  CMailTrigger& operator=(const CMailTrigger&) = delete;

  // Tests every rule against one WRITE telegram (the callers test the
  // command) and starts a mail thread for each rule that fires. 1.
  int check_mail(_eib_telegram tel);

  // The system's alias file of the mail program, moved aside for the time of
  // a send; absolute, taken below the system root of the system-command layer.
  void SetAliasFile(const std::string& path) { m_alias_file = path; }
  // Folder in which the private folder of each mail is made (default: the
  // base directory).
  void SetWorkDir(const std::string& dir) { m_work_dir = dir; }

  // Waits until no mail thread runs; false after timeout_ms.
  bool WaitIdle(int timeout_ms);

 private:
  // Sends the mail of a rule that fired with value.
  void thread_mail(int rule, double value);
  void SendMail(const _mail_config& relay, int index, const _mail_entry& rule, double value);
  // The valid recipients of a rule's AddrTo; each refused address is
  // logged once with the rule's number.
  std::vector<std::string> Recipients(int index, const char* addr_to);

  CConfig& m_config;
  MailRunner m_runner;
  std::string m_alias_file = "/etc/ssmtp/revaliases";
  std::string m_work_dir;

  std::mutex m_rules_lock;          // previous values and data-point values of the rules
  CCriticalSection m_mail_lock;     // one mail at a time
  std::set<std::string> m_refused;  // "rule:address" already logged (under m_mail_lock)
  std::atomic<bool> m_stopping{false};
  bool m_overflow_logged = false;  // under m_rules_lock: one line per run of dropped mails

  CThreadGroup m_mails;  // last: joined before the members above go
};
