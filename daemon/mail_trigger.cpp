/*
 * Tests each routed telegram against the mail rules and turns a firing into one mail handed to an
 * external program. check_mail decodes the value and updates the rules under m_rules_lock, then
 * starts a thread per firing. That thread copies its rule under the same lock and sends under
 * m_mail_lock, so mails go out one after another. SendMail writes the built configuration and
 * message into a fresh folder, calls m_runner and removes the folder again. The destructor sets
 * m_stopping before it joins, so waiting threads drop their mail.
 */
#include "mail_trigger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "atomic_file.h"
#include "descriptor.h"
#include "ini_file.h"
#include "log.h"
#include "system_command.h"

namespace {

constexpr const char* kConfName = "ssmtp.conf";
constexpr const char* kTextName = "mailtext.txt";

// Writes text into a new file of mode PRIVATE_FILE_MODE; false (logged) on failure.
bool WritePrivateFile(const std::string& path, const std::string& text) {
  // O_EXCL makes the open fail when the path already exists, so the text never lands in a file or
  // behind a link that someone else created.
  const int fd = OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, PRIVATE_FILE_MODE);
  bool ok = fd >= 0;
  if (ok) {
    // A short write counts as a failure, since a cut configuration or message must not reach the
    // mail program.
    ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    ok = close(fd) == 0 && ok;
  }
  if (!ok) write_log("error open file: %s\n", path.c_str());
  return ok;
}

// "/etc/ssmtp/revaliases" gives "/etc/ssmtp", and a bare file name gives ".". For "/x" the result
// is empty, which still works for a caller that appends "/" and a name.
std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool HasEightBit(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

// A header value with 8-bit (Latin-1) bytes as encoded words, which mail
// headers need to stay 7-bit; each word at most 75 characters, folded onto
// continuation lines.
std::string EncodeHeaderWords(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string open = "=?ISO-8859-1?Q?";
  const std::string close = "?=";
  std::string out;
  std::string word;
  // Closes the current word and starts an empty one. The line feed plus blank folds the header:
  // without the blank the next word would be read as a new header line.
  const auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += "\n ";
    out += open + word + close;
    word.clear();
  };
  for (const unsigned char c : text) {
    std::string piece;
    if (c == ' ') {
      // In Q encoding "_" stands for a blank, so a real underscore takes the last branch and
      // becomes "=5F".
      piece = "_";
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
      piece = std::string(1, static_cast<char>(c));
    } else {
      piece = std::string("=") + kHex[c >> 4] + kHex[c & 15];
    }
    // The markers take 15 + 2 characters, which leaves 58 for the word. Pieces are tested whole,
    // so an escape such as "=E4" is never split: 19 of them (57 characters) fit and the 20th opens
    // a new word.
    if (open.size() + word.size() + piece.size() + close.size() > 75) flush();
    word += piece;
  }
  flush();
  return out;
}

}  // namespace

bool IsValidMailAddress(const char* address) {
  // The address becomes an argument of the mail program, where a leading "-" would be read as an
  // option.
  if (address == nullptr || address[0] == '\0' || address[0] == '-') return false;
  int at = 0;
  // Read as unsigned, bytes from 0x80 up compare greater than a blank; as signed chars they would
  // be negative and refused.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p) {
    if (*p <= ' ' || *p == 0x7f) return false;
    if (*p == '@') ++at;
  }
  return at == 1;
}

std::vector<std::string> SplitMailAddresses(const char* text) {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = text; p != nullptr; ++p) {
    const char c = *p;
    // The terminator counts as a separator too, so the last address is stored before the loop
    // ends. "a@x, b@y" gives two entries; the blank after the comma finds current empty and adds
    // none.
    if (c == '\0' || c == ' ' || c == '\t' || c == ',' || c == ';') {
      if (!current.empty()) out.push_back(current);
      current.clear();
      if (c == '\0') break;
    } else {
      current += c;
    }
  }
  return out;
}

std::string StripLineBreaks(const char* text) {
  std::string out;
  for (const char* p = text; p != nullptr && *p; ++p) {
    if (*p != '\r' && *p != '\n') out += *p;
  }
  return out;
}

// The content is built before the headers because its bytes decide whether the charset lines are
// needed. The body keeps its line breaks, unlike the header values. body and device must not be
// null, as they go straight into std::string.
std::string BuildMailText(const char* from, const char* to, const char* subject, const char* body,
                          const char* device, double value) {
  char number[64];
  snprintf_c(number, sizeof(number), "%.2f", value);
  const std::string subject_line = StripLineBreaks(subject);
  std::string content;
  content += std::string(body) + "\n";
  content += "\n";
  content += "Geraet: " + std::string(device) + "\n";
  content += "Wert: " + std::string(number) + "\n";
  std::string text;
  text += "From: " + StripLineBreaks(from) + "\n";
  text += "To: " + StripLineBreaks(to) + "\n";
  // Umlauts of the settings (Latin-1) are declared as such; a subject
  // holding them is encoded, as mail headers are 7-bit.
  const bool eight_bit = HasEightBit(subject_line) || HasEightBit(content);
  text +=
      "Subject: " + (HasEightBit(subject_line) ? EncodeHeaderWords(subject_line) : subject_line);
  if (eight_bit) {
    text +=
        "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=ISO-8859-1\n"
        "Content-Transfer-Encoding: 8bit";
  }
  // The first line feed ends the last header line, which was left open above; the second is the
  // empty line that separates headers from content.
  text += "\n\n\n" + content;
  return text;
}

std::string BuildSsmtpConf(const _mail_config& relay) {
  const struct {
    const char* key;
    const char* value;
  } lines[] = {
      {"root", relay.root},
      {"mailhub", relay.mailhub},
      {"hostname", relay.hostname},
      {"AuthUser", relay.AuthUser},
      {"AuthPass", relay.AuthPass},
      {"rewriteDomain", relay.rewriteDomain},
      {"UseSTARTTLS", relay.UseSTARTTLS},
      {"FromLineOverride", relay.FromLineOverride},
  };
  std::string text;
  // Stripping keeps each value on the line of its key: a mailhub of "a", line feed, "b" is written
  // as "mailhub=ab" and cannot add a setting.
  for (const auto& line : lines)
    text += std::string(line.key) + "=" + StripLineBreaks(line.value) + "\n";
  return text;
}

CMailTrigger::CMailTrigger(CConfig& config, MailRunner runner)
    : m_config(config), m_runner(std::move(runner)) {}

CMailTrigger::~CMailTrigger() {
  // Must come before JoinAll, which would otherwise wait until each queued mail had been sent in
  // full.
  m_stopping.store(true);
  m_mails.JoinAll();
}

bool CMailTrigger::WaitIdle(int timeout_ms) { return m_mails.WaitIdle(timeout_ms); }

int CMailTrigger::check_mail(_eib_telegram tel) {
  // Each rule that fires with the value that fired it: the mail reports it,
  // whatever later telegrams write before its thread runs.
  std::vector<std::pair<int, double>> fired;
  {
    std::lock_guard<std::mutex> lock(m_rules_lock);
    for (int i = 0; i < MAIL_ENTRY_COUNT; ++i) {
      _mail_entry& rule = m_config.m_mail_entries[i];
      _eib_unit& unit = rule.EibUnit;
      if (unit.Eis_Typ == EIS_NONE || !unit.has_addr(tel.dest)) continue;
      uint8_t data[EIS_DATA_SIZE];
      memcpy(data, tel.data, sizeof(data));
      const double v = DecodeEisValue(unit.Eis_Typ, data);
      memcpy(unit.Value, tel.data, EIS_DATA_SIZE);
      const double p = rule.LastValue;
      bool fire = false;
      // p is the value before this telegram. With a last value of 0, the telegrams 1, 1, 0, 1 fire
      // an ON rule at the first and fourth, and an OFF rule at the third.
      switch (rule.Typ) {
        case MAIL_TYP_ON:
          fire = v != 0 && p == 0;
          break;
        case MAIL_TYP_OFF:
          fire = v == 0 && p != 0;
          break;
        case MAIL_TYP_CHANGE:
          fire = v != p;
          break;
        case MAIL_TYP_EVERY:
          fire = true;
          break;
        default:
          break;
      }
      // Stored whether or not the rule fired; otherwise the next telegram would be compared with
      // an outdated value.
      rule.LastValue = v;
      if (fire) fired.emplace_back(i, v);
    }
  }
  // Threads are started after the rules lock is released, from the list gathered above.
  for (const auto& [i, value] : fired) {
    if (m_mails.Running() >= MAIL_MAX_WAITING) {
      std::lock_guard<std::mutex> lock(m_rules_lock);
      if (!m_overflow_logged)
        write_log("CMailTrigger::check_mail - %d mails waiting, mail %d not sent\n",
                  MAIL_MAX_WAITING, i);
      m_overflow_logged = true;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(m_rules_lock);
      // A firing that finds room ends the run of dropped mails, so the next overflow is logged
      // again.
      m_overflow_logged = false;
    }
    // The lambda owns copies of both values, because fired is gone once check_mail returns.
    if (!m_mails.Start([this, i = i, value = value] { thread_mail(i, value); }))
      write_log("CMailTrigger::check_mail - no thread, mail %d not sent\n", i);
  }
  return 1;
}

void CMailTrigger::thread_mail(int i, double value) {
  _mail_entry rule;
  {
    std::lock_guard<std::mutex> lock(m_rules_lock);
    // Working on a copy frees the rules lock before the slow send, so check_mail can go on testing
    // telegrams.
    rule = m_config.m_mail_entries[i];
  }
  {
    std::lock_guard<std::mutex> lock(m_mail_lock);
    // Tested only once the mail lock is held, since the thread may have waited there while the
    // daemon began to stop.
    if (m_stopping.load()) {
      write_log("CMailTrigger::thread_mail - daemon stops, mail %d not sent\n", i);
      return;
    }
    SendMail(m_config.m_mail_config, i, rule, value);
  }
}

std::vector<std::string> CMailTrigger::Recipients(int index, const char* addr_to) {
  std::vector<std::string> valid;
  for (const std::string& a : SplitMailAddresses(addr_to)) {
    if (IsValidMailAddress(a.c_str())) {
      valid.push_back(a);
    } else if (m_refused.insert(std::to_string(index) + ":" + a).second) {
      write_log(
          "CMailTrigger::thread_mail - mail rule %d: invalid mail address %s, not sent to it\n",
          index, StripLineBreaks(a.c_str()).c_str());
    }
  }
  return valid;
}

void CMailTrigger::SendMail(const _mail_config& relay, int index, const _mail_entry& rule,
                            double value) {
  const std::vector<std::string> to = Recipients(index, rule.AddrTo);
  // One valid recipient is enough to send; a bad sender stops the mail for everyone.
  if (to.empty() || !IsValidMailAddress(rule.AddrFrom)) {
    write_log("CMailTrigger::thread_mail - invalid mail address, mail %s not sent\n", rule.EIBUnit);
    return;
  }
  if (!m_runner) {
    write_log("CMailTrigger::thread_mail - no mail program runner\n");
    return;
  }
  std::string work = m_work_dir.empty() ? std::string(m_config.BaseDir) : m_work_dir;
  if (!work.empty() && work.back() != '/') work += '/';
  std::string folder = work + ".mail_XXXXXX";
  // mkdtemp replaces the six X in the string itself and creates the folder for its owner only.
  if (mkdtemp(&folder[0]) == nullptr) {
    write_log("error open file: %s\n", folder.c_str());
    return;
  }
  const std::string conf = folder + "/" + kConfName;
  const std::string text = folder + "/" + kTextName;
  std::string to_header;
  for (const std::string& a : to) to_header += (to_header.empty() ? "" : ", ") + a;
  const bool files_ok =
      WritePrivateFile(conf, BuildSsmtpConf(relay)) &&
      WritePrivateFile(text, BuildMailText(rule.AddrFrom, to_header.c_str(), rule.Subject,
                                           rule.Body, rule.EIBUnit, value));

  if (files_ok) {
    CSystemCommand& sys = GetSystemCommand();
    const std::string alias = sys.SystemPath(m_alias_file);
    // Kept in the same directory, so that rename stays within one file system.
    const std::string aside = DirOf(alias) + "/_revaliases_";
    if (FileExists(alias) && rename(alias.c_str(), aside.c_str()) != 0) {
      write_log("CMailTrigger::thread_mail - cannot move %s aside\n", alias.c_str());
    }
    std::vector<std::string> argv = {"ssmtp", "-v", "-C" + conf};
    argv.insert(argv.end(), to.begin(), to.end());
    std::string shown;
    for (const std::string& a : argv) shown += (shown.empty() ? "" : " ") + a;
    shown += "  < " + text;
    write_log("execute \"%s\"\n", shown.c_str());
    const int rc = m_runner(argv, text, m_stopping);
    write_log("sendmail->returns %d\n", rc);
    // Looks for the file itself instead of remembering the move, so one left aside by an
    // interrupted run is put back as well.
    if (FileExists(aside) && rename(aside.c_str(), alias.c_str()) != 0) {
      write_log("CMailTrigger::thread_mail - cannot restore %s\n", alias.c_str());
    }
  }
  // Also reached when writing failed; a missing file only makes its unlink fail. The files go
  // first because rmdir needs an empty folder.
  unlink(conf.c_str());
  unlink(text.c_str());
  rmdir(folder.c_str());
}
