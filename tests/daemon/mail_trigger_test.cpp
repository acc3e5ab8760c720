// Alarm mails: rule conditions, the files handed to the mail program, the
// alias file and the checks of addresses and header values. The mail
// program is a recorder; no mail leaves the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "mail_trigger.h"
#include "service_test_util.h"
#include "system_command.h"
#include "test_support/command_recorder.h"
#include "test_support/log_capture.h"
#include "test_support/thread_end.h"

namespace {

using service_test::ServiceTest;
using test_support::Unit;

struct MailRun {
  std::vector<std::string> argv;
  std::string text;  // standard input
  std::string conf;  // the configuration given with -C
  mode_t conf_mode = 0;
  bool alias_moved = false;
};

class MailTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_root = m_base + "root";
    std::filesystem::create_directories(m_root + "/etc/ssmtp");
    std::ofstream(m_root + "/etc/ssmtp/revaliases") << "root:a@b\n";
    m_command.SetSystemRoot(m_root);
    SetSystemCommand(&m_command);
    _mail_config& relay = m_config.m_mail_config;
    CopyText(relay.mailhub, sizeof(relay.mailhub), "127.0.0.1:2525");
    CopyText(relay.AuthPass, sizeof(relay.AuthPass), "secret");
    CopyText(relay.hostname, sizeof(relay.hostname), "box\nAuthMethod=evil");
    SetRule(0, "Alarm", MAIL_TYP_ON);
  }
  void TearDown() override {
    SetSystemCommand(nullptr);
    ServiceTest::TearDown();
  }
  void SetRule(int i, const char* name, int typ) {
    _mail_entry& e = m_config.m_mail_entries[i];
    CopyText(e.EIBUnit, sizeof(e.EIBUnit), name);
    e.EibUnit = Unit(name, 2, 0, 1, EIS_SWITCH);
    e.EibUnit.Addr_Listen[0][0] = 2;
    e.EibUnit.Addr_Listen[0][2] = 9;
    e.Typ = typ;
    e.LastValue = 0;
    CopyText(e.AddrFrom, sizeof(e.AddrFrom), "house@example.org");
    CopyText(e.AddrTo, sizeof(e.AddrTo), "owner@example.org");
    CopyText(e.Subject, sizeof(e.Subject), "Alarm\r\nBcc: x@y");
    CopyText(e.Body, sizeof(e.Body), "B");
  }
  MailRunner Runner() {
    return [this](const std::vector<std::string>& argv, const std::string& stdin_path,
                  const std::atomic<bool>&) {
      const int now = ++m_in_flight;
      if (now > 1) m_overlap = true;
      MailRun run;
      run.argv = argv;
      run.text = Text(stdin_path);
      if (argv.size() > 2 && argv[2].compare(0, 2, "-C") == 0) {
        const std::string conf = argv[2].substr(2);
        run.conf = Text(conf);
        struct stat st;
        if (stat(conf.c_str(), &st) == 0) run.conf_mode = st.st_mode & 0777;
      }
      run.alias_moved = !std::filesystem::exists(m_root + "/etc/ssmtp/revaliases") &&
                        std::filesystem::exists(m_root + "/etc/ssmtp/_revaliases_");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a run takes time
      {
        std::lock_guard<std::mutex> lock(m_runs_lock);
        m_runs.push_back(run);
      }
      --m_in_flight;
      return 0;
    };
  }
  int Fire(CMailTrigger& mail, std::initializer_list<double> values, uint8_t sub = 1) {
    for (double v : values) mail.check_mail(Tel(2, 0, sub, CMD_WRITE, EIS_SWITCH, v));
    EXPECT_TRUE(mail.WaitIdle(test_support::kWaitMs));
    std::lock_guard<std::mutex> lock(m_runs_lock);
    const int n = static_cast<int>(m_runs.size());
    m_runs.clear();
    return n;
  }

  std::string m_root;
  CSystemCommand m_command;
  std::mutex m_runs_lock;
  std::vector<MailRun> m_runs;
  std::atomic<int> m_in_flight{0};
  std::atomic<bool> m_overlap{false};
};

TEST_F(MailTest, RuleConditions) {
  struct Case {
    int typ;
    std::initializer_list<double> values;
    int mails;
  };
  const Case cases[] = {
      {MAIL_TYP_ON, {0, 1, 1, 0, 1}, 2}, {MAIL_TYP_OFF, {0}, 0},      {MAIL_TYP_OFF, {1, 0, 0}, 1},
      {MAIL_TYP_CHANGE, {1, 1, 0}, 2},   {MAIL_TYP_EVERY, {1, 1}, 2}, {7, {1, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SetRule(0, "Alarm", c.typ);
    CMailTrigger mail(m_config, Runner());
    EXPECT_EQ(Fire(mail, c.values), c.mails) << "Typ " << c.typ;
  }
  SetRule(0, "Alarm", MAIL_TYP_EVERY);
  CMailTrigger mail(m_config, Runner());
  EXPECT_EQ(Fire(mail, {1}, 9), 1) << "listen address";
  EXPECT_EQ(Fire(mail, {1}, 5), 0) << "other address";
  m_config.m_mail_entries[0].EibUnit.Eis_Typ = 0;
  EXPECT_EQ(Fire(mail, {1}), 0) << "unresolved data point";
}

// Values written in a row, faster than the mails go out: each mail
// reports the value of the telegram that fired it.
TEST_F(MailTest, EachMailReportsTheValueThatFiredIt) {
  SetRule(0, "Level", MAIL_TYP_CHANGE);
  m_config.m_mail_entries[0].EibUnit.Eis_Typ = EIS_COUNTER8;
  CMailTrigger mail(m_config, Runner());
  std::multiset<std::string> expected;
  for (int v = 10; v <= 160; v += 10) {
    mail.check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_COUNTER8, v));
    expected.insert("Wert: " + std::to_string(v) + ".00");
  }
  ASSERT_TRUE(mail.WaitIdle(test_support::kWaitMs));
  std::multiset<std::string> reported;
  std::lock_guard<std::mutex> lock(m_runs_lock);
  for (const MailRun& run : m_runs) {
    const size_t at = run.text.find("Wert: ");
    ASSERT_NE(at, std::string::npos);
    reported.insert(run.text.substr(at, run.text.find('\n', at) - at));
  }
  EXPECT_EQ(reported, expected);
}

TEST_F(MailTest, MailFilesArgumentsAndAliasFile) {
  CMailTrigger mail(m_config, Runner());
  mail.SetWorkDir(m_base);
  ASSERT_EQ(Fire(mail, {}), 0);
  mail.check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(mail.WaitIdle(test_support::kWaitMs));
  ASSERT_EQ(m_runs.size(), 1u);
  const MailRun& run = m_runs[0];
  ASSERT_EQ(run.argv.size(), 4u);
  EXPECT_EQ(run.argv[0], "ssmtp");
  EXPECT_EQ(run.argv[1], "-v");
  EXPECT_EQ(run.argv[3], "owner@example.org");
  EXPECT_EQ(run.text,
            "From: house@example.org\nTo: owner@example.org\nSubject: AlarmBcc: x@y\n\n\n"
            "B\n\nGeraet: Alarm\nWert: 1.00\n");
  EXPECT_EQ(run.conf,
            "root=\nmailhub=127.0.0.1:2525\nhostname=boxAuthMethod=evil\nAuthUser=\n"
            "AuthPass=secret\nrewriteDomain=\nUseSTARTTLS=\nFromLineOverride=\n");
  EXPECT_EQ(run.conf_mode, 0600u);
  EXPECT_TRUE(run.alias_moved);
  EXPECT_EQ(Text(m_root + "/etc/ssmtp/revaliases"), "root:a@b\n");
  EXPECT_FALSE(std::filesystem::exists(run.argv[2].substr(2))) << "configuration removed";
  for (const auto& entry : std::filesystem::directory_iterator(m_base)) {
    EXPECT_EQ(entry.path().filename().string().find(".mail_"), std::string::npos);
  }
}

TEST_F(MailTest, TwoRulesOnOneDataPointSendOneAfterTheOther) {
  SetRule(1, "Alarm", MAIL_TYP_CHANGE);
  CMailTrigger mail(m_config, Runner());
  EXPECT_EQ(Fire(mail, {1}), 2);
  EXPECT_FALSE(m_overlap.load());
}

TEST_F(MailTest, GoingTriggerJoinsItsMailThreads) {
  // The trigger is destroyed while a mail is still being sent: the
  // destructor returns only after the mail's thread has ended.
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  auto mail = std::make_unique<CMailTrigger>(
      m_config, [&](const std::vector<std::string>&, const std::string&, const std::atomic<bool>&) {
        test_support::MarkThreadEnd(&ended);
        started.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
      });
  mail->check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(test_support::wait_until([&] { return started.load(); }));
  mail.reset();
  EXPECT_TRUE(ended.load());
}

// Texts of the settings are Latin-1. A mail holding umlauts says so in its
// headers, and its subject is carried in encoded words (a header is 7-bit);
// a mail without them keeps its plain form.
TEST(MailText, LatinOneTextsAreDeclaredAndTheSubjectEncoded) {
  EXPECT_EQ(BuildMailText("a@b.c", "d@e.f", "St\xf6rung K\xfchlraum",
                          "Temperatur \xfc"
                          "ber 8 \xb0"
                          "C",
                          "K\xfchlraum", 9.5),
            "From: a@b.c\nTo: d@e.f\nSubject: =?ISO-8859-1?Q?St=F6rung_K=FChlraum?=\n"
            "MIME-Version: 1.0\nContent-Type: text/plain; charset=ISO-8859-1\n"
            "Content-Transfer-Encoding: 8bit\n\n\n"
            "Temperatur \xfc"
            "ber 8 \xb0"
            "C\n\nGeraet: K\xfchlraum\nWert: 9.50\n");
  EXPECT_EQ(BuildMailText("a@b.c", "d@e.f", "Alarm", "B", "Lampe", 1),
            "From: a@b.c\nTo: d@e.f\nSubject: Alarm\n\n\nB\n\nGeraet: Lampe\nWert: 1.00\n");
  // A long subject of umlauts: encoded words of at most 75 characters on
  // continuation lines.
  const std::string text =
      BuildMailText("a@b.c", "d@e.f", std::string(63, '\xe4').c_str(), "B", "Lampe", 1);
  const std::string subject =
      text.substr(text.find("Subject: "), text.find("MIME") - text.find("Subject: "));
  size_t words = 0;
  size_t pos = 0;
  for (size_t end; (end = subject.find('\n', pos)) != std::string::npos; pos = end + 1) {
    const std::string line = subject.substr(pos, end - pos);
    const std::string word = line.substr(line.find("=?"));
    EXPECT_LE(word.size(), 75u) << line;
    EXPECT_EQ(word.substr(word.size() - 2), "?=") << line;
    ++words;
  }
  EXPECT_GE(words, 3u);
  EXPECT_EQ(std::count(subject.begin(), subject.end(), '\xe4'), 0);
}

// A mail relay that does not answer holds the mail program. A data point
// written without pause then fires a bounded number of mails (one log line
// for those dropped), and the daemon going away ends the mail program and
// drops the mails waiting behind it instead of waiting for the relay.
TEST_F(MailTest, StuckMailProgramBoundsWaitingMailsAndDoesNotHoldTheStop) {
  SetRule(0, "Alarm", MAIL_TYP_EVERY);
  test_support::LogCapture log;
  std::atomic<int> runs{0};
  auto mail = std::make_unique<CMailTrigger>(
      m_config,
      [&](const std::vector<std::string>&, const std::string&, const std::atomic<bool>& stop) {
        ++runs;
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return -1;
      });
  mail->SetWorkDir(m_base);
  for (int i = 0; i < 5 * MAIL_MAX_WAITING; ++i)
    mail->check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(test_support::wait_until([&] { return runs.load() == 1; }));
  EXPECT_EQ(log.count("mails waiting, mail 0 not sent"), 1) << log.text();
  const auto start = std::chrono::steady_clock::now();
  mail.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(log.count("daemon stops, mail 0 not sent"), MAIL_MAX_WAITING - 1) << log.text();
}

TEST_F(MailTest, AddressesAreChecked) {
  struct Case {
    const char* address;
    bool ok;
  };
  const Case cases[] = {
      {"owner@example.org", true},
      {"", false},
      {"owner.example.org", false},
      {"a@b@c", false},
      {"-oQ/tmp@x", false},
      {"a b@c", false},
      {"a@b\n", false},
      {"a\t@b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidMailAddress(c.address), c.ok) << c.address;

  // An option smuggled in as an address never reaches the mail program's
  // arguments; the valid address beside it still gets the mail.
  CopyText(m_config.m_mail_entries[0].AddrTo, MAIL_TEXT_SIZE, "-C/etc/passwd x@y");
  CMailTrigger mail(m_config, Runner());
  mail.check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(mail.WaitIdle(test_support::kWaitMs));
  ASSERT_EQ(m_runs.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(m_runs[0].argv.begin() + 3, m_runs[0].argv.end()),
            std::vector<std::string>{"x@y"});
  CopyText(m_config.m_mail_entries[0].AddrTo, MAIL_TEXT_SIZE, "-C/etc/passwd");
  m_runs.clear();
  EXPECT_EQ(Fire(mail, {0, 1}), 0);
}

// Several recipients, separated by blanks, commas or semicolons: each is
// checked on its own and the valid ones reach the mail program (started
// through the system-command layer, as the daemon does); a refused one is
// logged once with the rule's number.
TEST_F(MailTest, EveryValidRecipientGetsTheMail) {
  test_support::CommandRecorder recorder;
  recorder.SetSystemRoot(m_root);
  SetSystemCommand(&recorder);
  test_support::LogCapture log;
  struct Case {
    const char* addr_to;
    std::vector<std::string> sent_to;
  };
  const Case cases[] = {
      {"a@example.net b@example.net", {"a@example.net", "b@example.net"}},
      {"a@example.net,b@example.net", {"a@example.net", "b@example.net"}},
      {" a@example.net ; b@example.net;", {"a@example.net", "b@example.net"}},
      {"a@example.net, kaputt, b@example.net", {"a@example.net", "b@example.net"}},
      {"owner@example.org", {"owner@example.org"}},
  };
  CMailTrigger mail(m_config, [](const std::vector<std::string>& argv, const std::string& in,
                                 const std::atomic<bool>& stop) {
    return GetSystemCommand().RunWithInput(argv, in, &stop);
  });
  mail.SetWorkDir(m_base);
  size_t runs = 0;
  for (const Case& c : cases) {
    CopyText(m_config.m_mail_entries[0].AddrTo, MAIL_TEXT_SIZE, c.addr_to);
    mail.check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 0));
    mail.check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
    ASSERT_TRUE(mail.WaitIdle(test_support::kWaitMs));
    const auto all = recorder.Runs();
    ASSERT_EQ(all.size(), ++runs) << c.addr_to;
    const std::vector<std::string>& argv = all.back();
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[0], "ssmtp");
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 3, argv.end()), c.sent_to) << c.addr_to;
  }
  // The refused address: one line for all its firings.
  CopyText(m_config.m_mail_entries[0].AddrTo, MAIL_TEXT_SIZE, "a@example.net kaputt");
  EXPECT_EQ(Fire(mail, {0, 1, 0, 1}), 0);  // the recorder, not the runner of Fire
  EXPECT_EQ(recorder.Runs().size(), runs + 2);
  EXPECT_EQ(log.count("mail rule 0: invalid mail address kaputt"), 1) << log.text();
  SetSystemCommand(&m_command);
}

// The "To:" header names the valid recipients.
TEST_F(MailTest, ToHeaderListsTheValidRecipients) {
  CopyText(m_config.m_mail_entries[0].AddrTo, MAIL_TEXT_SIZE, "a@example.net;kaputt,b@example.net");
  CMailTrigger mail(m_config, Runner());
  mail.check_mail(Tel(2, 0, 1, CMD_WRITE, EIS_SWITCH, 1));
  ASSERT_TRUE(mail.WaitIdle(test_support::kWaitMs));
  ASSERT_EQ(m_runs.size(), 1u);
  EXPECT_EQ(m_runs[0].text.substr(0, m_runs[0].text.find("Subject")),
            "From: house@example.org\nTo: a@example.net, b@example.net\n");
  EXPECT_EQ(std::vector<std::string>(m_runs[0].argv.begin() + 3, m_runs[0].argv.end()),
            (std::vector<std::string>{"a@example.net", "b@example.net"}));
}

}  // namespace
