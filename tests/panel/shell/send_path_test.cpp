// Telegram paths of the panel: sending as message 1, storing received
// values in the data-point table, stored values to the pages.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <functional>

#include "controls/control_classes.h"
#include "controls/control_common.h"
#include "eib_unit.h"
#include "link_path.h"
#include "msg_ids.h"
#include "main_test_support.h"
#include "shell/base/editor_file.h"
#include "shell/base/link_port.h"
#include "shell/base/msgbox.h"
#include "shell/panel_messages.h"
#include "shell/send_path.h"
#include "shell/top_bar.h"
#include "visu/qframe_eib_control_container.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

_eib_unit Unit(const char* name, std::array<uint8_t, 3> write,
               std::array<uint8_t, 3> listen2 = {0, 0, 0}, uint8_t eis = 1) {
  _eib_unit unit;
  unit.set_name(name);
  memcpy(unit.Addr_Write, write.data(), 3);
  memcpy(unit.Addr_Listen[2], listen2.data(), 3);
  unit.Eis_Typ = eis;
  return unit;
}

_eib_telegram Telegram(uint8_t cmd, uint8_t a, uint8_t b, uint8_t c, uint8_t first_byte) {
  _eib_telegram t(cmd);
  t.set_dest_addr(a, b, c);
  t.eis = 1;
  t.len = 1;
  t.data[0] = first_byte;
  return t;
}

// Message 1 as the panel (1.1.200) sends value 1 under EIS 1 to 1/2/3.
std::string WriteOneTo123() {
  return std::string("\x01\x01\xc8\x01\x01\x02\x03\x04\x02\x01\x01", 11) + std::string(13, '\0');
}

class PanelSendPath : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LoadConfig();
    const uint8_t own[3] = {1, 1, 200};
    memcpy(g_config.m_eibd_config.Addr_Sender, own, 3);
  }
  // The shown panel gets the daemon's copy (by default "x=1") of name in
  // config_test (its own was "x=0"); then the link is gone.
  void GetTheDaemonsCopyThenLoseTheLink(const char* name, const char* copy = "[Global]\nx=1\n");
  // The same with copy base, then mine saved here while the link is down.
  void KeepASaveOffline(const char* name, const char* base, const char* mine) {
    ASSERT_NO_FATAL_FAILURE(GetTheDaemonsCopyThenLoseTheLink(name, base));
    WriteFile(QString("config_test/") + name, mine);
    EXPECT_EQ(LinkSendFile(name), 0);
  }
  // The panel ends and starts again, logs on to daemon and gets copy as
  // the daemon's copy of the one file it asks for; the questions, answered
  // as Return does, go to asked.
  void LogOnAgain(FakeDaemon& daemon, std::vector<std::string>& asked, const char* copy);
  // The shown panel logs on to daemon.
  void LogOn(FakeDaemon& daemon) {
    Connect(daemon);
    daemon.send(MSG_PASSWORD_OK);
    ASSERT_TRUE(daemon.wait_msg(MSG_PAGE_COUNT));
  }
  // The panel ends; the next starts with no unsent files nor their bases.
  void EndWithoutUnsentFiles() {
    m_window.reset();
    NewLink();
    QFile::remove(m_dir.path() + "/" + UNSENT_FILES_LIST);
    for (const QString& f : QDir(m_dir.path()).entryList({QString(UNSENT_BASE_PREFIX) + "*"}))
      QFile::remove(m_dir.path() + "/" + f);
  }
  // Answers the next question as Return does (its default button), noting
  // its text in asked when No is that default.
  void PushReturn(std::vector<std::string>& asked) {
    m_prompt.push_fn([&asked](QDialog* dlg) {
      auto* box = qobject_cast<QMessageBox*>(dlg);
      if (box == nullptr) return 0;
      if (box->defaultButton() == box->button(QMessageBox::No))
        asked.push_back(box->text().toStdString());
      return static_cast<int>(box->standardButton(box->defaultButton()));
    });
  }
};

TEST_F(PanelSendPath, SendEibWriteSendsTheExactTelegram) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  const uint8_t group[3] = {1, 2, 3};
  EXPECT_EQ(SendEibWrite(group, 1, 1.0), 1);
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload));
  EXPECT_EQ(payload, WriteOneTo123());
}

TEST_F(PanelSendPath, TransferFileSendsTheHeadAndContentOrRefuses) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  WriteFile("config_test/quarzel_herz.ini", "[Global]\nx=1\n");
  WriteFile("config_test/empty.ini", "");
  EXPECT_EQ(TransferFile("quarzel_herz.ini"), 1);
  EXPECT_EQ(TransferFile("empty.ini"), 1);
  std::vector<ReceivedMsg> got;
  ASSERT_TRUE(WaitFor([&] {
    got.clear();
    for (const ReceivedMsg& m : daemon.got()) {
      if (m.id == MSG_FILE_PUT) got.push_back(m);
    }
    return got.size() >= 2;
  }));
  std::string head(FILE_HEADER_SIZE, '\0');
  head.replace(0, 12, "config_test/");
  head.replace(FILE_FIELD_SIZE, 16, "quarzel_herz.ini");
  EXPECT_EQ(got[0].id, MSG_FILE_PUT);
  EXPECT_EQ(got[0].payload, head + "[Global]\nx=1\n");
  EXPECT_EQ(got[1].payload.size(), FILE_HEADER_SIZE) << "an empty file is the head alone";

  daemon.clear();
  const std::string long_name = std::string(60, 'n') + ".ini";
  WriteFile(QString("config_test/") + long_name.c_str(), "x");
  EXPECT_EQ(TransferFile(long_name.c_str()), 0);
  EXPECT_EQ(TransferFile("missing.ini"), 0);
  const std::vector<QString> notices = Asked(PromptKind::Notice);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[0].startsWith("Dateiname zu lang:\n"));
  EXPECT_EQ(notices[1], "Fehler beim Öffnen der Datei:\n" + ConfigPath("missing.ini"));
  ASSERT_TRUE(Delivered(daemon));
  for (int id : daemon.ids()) EXPECT_NE(id, MSG_FILE_PUT);
}

TEST_F(PanelSendPath, TransferFileWithoutALinkIsNotReportedSent) {
  Show();  // never connected
  WriteFile("config_test/quarzel_herz.ini", "[Global]\nx=1\n");
  LogCapture log;
  EXPECT_EQ(TransferFile("quarzel_herz.ini"), 0);
  EXPECT_TRUE(log.contains("transver failed: quarzel_herz.ini\n"));
}

// The daemon's side of the check that comes first at a logon: the
// panel's request (message 62) for each file it kept, in order; each is
// answered by answer(name) (message 62 with content, or 64 with the head
// when it returns nothing).
std::string FileHead(const std::string& name, const std::string& dir = "config_test/") {
  std::string head(FILE_HEADER_SIZE, '\0');
  head.replace(0, dir.size(), dir);
  head.replace(FILE_FIELD_SIZE, name.size(), name);
  return head;
}
std::vector<std::string> AnswerRequests(
    FakeDaemon& daemon, size_t count, const std::function<const char*(const std::string&)>& answer,
    const std::string& dir = "config_test/") {
  std::vector<std::string> asked;
  WaitFor([&] {
    std::vector<std::string> now;
    for (const ReceivedMsg& m : daemon.got()) {
      if (m.id == MSG_FILE) now.push_back(m.payload.substr(FILE_FIELD_SIZE).c_str());
    }
    for (size_t i = asked.size(); i < now.size(); ++i) {
      const char* content = answer(now[i]);
      if (content) {
        daemon.send(MSG_FILE, FileHead(now[i], dir) + content);
      } else {
        daemon.send(MSG_FILE_NOT_AVAILABLE, FileHead(now[i], dir));
      }
    }
    asked = now;
    return asked.size() >= count;
  });
  return asked;
}

std::vector<ReceivedMsg> Sent(FakeDaemon& daemon, int id) {
  std::vector<ReceivedMsg> files;
  for (const ReceivedMsg& m : daemon.got()) {
    if (m.id == id) files.push_back(m);
  }
  return files;
}
std::vector<ReceivedMsg> Puts(FakeDaemon& daemon) { return Sent(daemon, MSG_FILE_PUT); }
std::vector<ReceivedMsg> Removals(FakeDaemon& daemon) { return Sent(daemon, MSG_FILE_REMOVE); }

void PanelSendPath::LogOnAgain(FakeDaemon& daemon, std::vector<std::string>& asked,
                               const char* copy) {
  m_window.reset();
  NewLink();
  Show();
  PushReturn(asked);
  Connect(daemon);
  daemon.send(MSG_PASSWORD_OK);
  AnswerRequests(daemon, 1, [copy](const std::string&) { return copy; });
}

void PanelSendPath::GetTheDaemonsCopyThenLoseTheLink(const char* name, const char* copy) {
  WriteFile(QString("config_test/") + name, "[Global]\nx=0\n");
  Show();
  {
    FakeDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(LogOn(daemon));
    daemon.send(MSG_FILE, FileHead(name) + copy);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(ConfigPath(name)) == copy; }));
  }
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
}

// Files saved while the link is down: said once per period without the
// link, by a note that takes no click and names the files of the save
// that kept the first; each file kept once, on disk, and sent with what it
// holds when the daemon takes the panel's logon again, also by a panel
// started anew; the next period without the link is said again.
TEST_F(PanelSendPath, FilesSavedWithoutALinkAreSaidOncePerPeriodAndSentWhenItIsBack) {
  Show();  // the link is down
  WriteFile("config_test/quarzel_eib_units.ini", "[A]\nEis_Typ=1\n");
  WriteFile("config_test/quarzel_eib_names.ini", "[Global]\n");
  LogCapture log;
  // One save that writes two files (the data-point book), one of them twice.
  EXPECT_EQ(LinkSendFile("quarzel_eib_units.ini"), 0);
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 0);
  EXPECT_EQ(LinkSendFile("quarzel_eib_units.ini"), 0);
  EXPECT_TRUE(log.contains("transver failed: quarzel_eib_names.ini\n"));
  ASSERT_TRUE(WaitFor([&] { return ShownNote() != nullptr; }));
  QLabel* note = qobject_cast<QLabel*>(ShownNote());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(),
            QString::fromUtf8("Die Dateien quarzel_eib_units.ini, quarzel_eib_names.ini sind "
                              "hier gespeichert, aber nicht auf dem Server (keine "
                              "Verbindung).\nSie werden gesendet, sobald die Verbindung "
                              "wieder steht, oder wenn Sie erneut speichern."));
  // A second save of one of them, in the same period: nothing more said.
  WriteFile("config_test/quarzel_eib_units.ini", "[B]\nEis_Typ=1\n");
  EXPECT_EQ(LinkSendFile("quarzel_eib_units.ini"), 0);
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(ShownNote(), note);
  EXPECT_TRUE(m_prompt.asked().empty()) << "no box";
  EXPECT_EQ(m_window->m_unsent_files.names(),
            QStringList({"quarzel_eib_units.ini", "quarzel_eib_names.ini"}));

  // The panel ends and starts again: it still has them.
  m_window.reset();
  Show();
  auto link = std::make_unique<FakeDaemon>();
  FakeDaemon& daemon = *link;
  Connect(daemon);
  // Connected, but the daemon has not taken the logon yet: nothing goes.
  ASSERT_TRUE(Delivered(daemon));
  for (int id : daemon.ids()) EXPECT_NE(id, MSG_FILE_PUT);
  daemon.send(MSG_PASSWORD_OK);
  // The daemon has neither (nor a users file, which every logon asks for).
  EXPECT_EQ(AnswerRequests(daemon, 3, [](const std::string&) { return nullptr; }),
            std::vector<std::string>(
                {"quarzel_eib_units.ini", "quarzel_eib_names.ini", "quarzel_users.ini"}));
  ASSERT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); }));
  ASSERT_TRUE(Delivered(daemon));
  const std::vector<ReceivedMsg> files = Puts(daemon);
  ASSERT_EQ(files.size(), 2u) << "each file once";
  EXPECT_EQ(files[0].payload, FileHead("quarzel_eib_units.ini") + "[B]\nEis_Typ=1\n")
      << "what it holds now";
  EXPECT_EQ(files[1].payload, FileHead("quarzel_eib_names.ini") + "[Global]\n");
  const std::vector<int> ids = daemon.ids();
  const auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at(MSG_FILE), at(MSG_VERSION_GET)) << "asked ahead of the logon's requests";
  EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
  EXPECT_FALSE(QFile::exists(m_dir.path() + "/" + UNSENT_FILES_LIST));

  // Sent: a later logon asks for none of them again (only for the users
  // file, as every logon does), a save says nothing.
  daemon.clear();
  daemon.send(MSG_PASSWORD_OK);
  ASSERT_TRUE(daemon.wait_msg(MSG_PAGE_COUNT));
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 1);
  ASSERT_TRUE(Delivered(daemon));
  EXPECT_EQ(Puts(daemon).size(), 1u);
  for (const ReceivedMsg& m : Sent(daemon, MSG_FILE))
    EXPECT_STREQ(m.payload.c_str() + FILE_FIELD_SIZE, "quarzel_users.ini");
  EXPECT_TRUE(m_prompt.asked().empty());

  // The next period without the link is said again.
  link.reset();
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  delete ShownNote();
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 0);
  ASSERT_TRUE(WaitFor([&] { return ShownNote() != nullptr; }));
}

// A program that took the panel's connection but never answers its logon
// (another program on the server's port) is no daemon: a save is kept
// unsent and said as without a link, the panel shows itself offline, and
// the file goes once a daemon takes the logon.
TEST_F(PanelSendPath, ASaveToAPeerThatNeverAnswersTheLogonIsKeptAndThePanelIsOffline) {
  WriteFile("config_test/quarzel_eib_names.ini", "[Global]\n");
  Show();
  FakeDaemon holder;
  ConnectWithoutLogon(holder);
  ASSERT_TRUE(holder.wait_msg(MSG_PASSWORD));
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 0);
  EXPECT_EQ(m_window->m_unsent_files.names(), QStringList({"quarzel_eib_names.ini"}));
  ASSERT_TRUE(WaitFor([&] { return ShownNote() != nullptr; }));
  const QString offline =
      QString("Quarzel\n(offline %1, verbinde...)").arg(g_config.IpAdressServer);
  EXPECT_TRUE(WaitFor([&] { return m_window->top_bar()->m_title->text() == offline; }))
      << m_window->top_bar()->m_title->text().toStdString();
  WaitFor([] { return false; }, 100);
  for (int id : holder.ids()) EXPECT_NE(id, MSG_FILE_PUT) << "nothing but the logon went";

  // The daemon takes the logon: the kept file goes, the panel is online.
  holder.send(MSG_PASSWORD_OK);
  AnswerRequests(holder, 1, [](const std::string&) { return nullptr; });
  ASSERT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); }));
  ASSERT_TRUE(Delivered(holder));
  ASSERT_EQ(Puts(holder).size(), 1u);
  EXPECT_EQ(Puts(holder)[0].payload, FileHead("quarzel_eib_names.ini") + "[Global]\n");
  EXPECT_TRUE(WaitFor([&] { return m_window->top_bar()->m_title->text() != offline; }));
}

// The note that a save went nowhere goes once the kept files were sent when
// the link came back: it no longer stands over a panel whose saves arrived.
TEST_F(PanelSendPath, TheOfflineNoteGoesOnceTheKeptFilesAreSent) {
  Show();  // the link is down
  WriteFile("config_test/quarzel_eib_names.ini", "[Global]\n");
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 0);
  ASSERT_TRUE(WaitFor([&] { return ShownNote() != nullptr; }));
  QPointer<QWidget> note = ShownNote();

  FakeDaemon daemon;
  Connect(daemon);
  daemon.send(MSG_PASSWORD_OK);
  EXPECT_EQ(AnswerRequests(daemon, 2, [](const std::string&) { return nullptr; }),
            std::vector<std::string>({"quarzel_eib_names.ini", "quarzel_users.ini"}));
  ASSERT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); }));
  // Closed, and gone with the next turn of the event loop.
  EXPECT_TRUE(WaitFor([&] { return note.isNull() && ShownNote() == nullptr; }));
}

// A file kept unsent, and the panel started anew before the logon: at the
// logon the daemon's copy is looked at before it is overwritten. The save
// started from the daemon's copy as the panel last got it, or else (edit
// mode runs without the link) from the file as it lay in the folder; that
// is kept with the list. The copy the save started from is overwritten
// without a word, one equal to the saved file ends the wait, one that
// changed the same record meanwhile, or any copy of a file that was not
// there before the save, is put to the installer: Yes sends the file saved
// here, No keeps both (the file saved here stays, unsent, in the list).
// A file the daemon does not have goes. A file removed here is kept the
// same way and its removal follows the same rule; the last of a save and
// a removal of the same file is what goes.
TEST_F(PanelSendPath, AKeptFileOverwritesUnaskedOnlyTheDaemonsCopyItsSaveStartedFrom) {
  const char* const kName = "quarzel_herz.ini";
  const auto question = [](const std::string& named) {
    return QString::fromStdString(
        "Auf dem Server geändert, seit hier ohne Verbindung gespeichert: " + named +
        "\n\nIhre hier gespeicherte Fassung auf den Server senden?\n(Nein: beide bleiben, Ihre "
        "Fassung hier noch nicht gesendet, die Datei des Servers unverändert)");
  };
  // What the panel had of the file before the save: the daemon's copy
  // "x=1" got in this run, the file "x=1" in the folder only, or nothing.
  enum class Before { DaemonsCopy, Folder, None };
  // What this panel did to the file without the link.
  enum class Change { Save, Remove, RemoveThenSave, SaveThenRemove };
  struct Case {
    Change change;
    Before before;
    const char* daemon_now;  // the daemon's copy at the logon; null: none
    int answer;              // to the question, when asked
    bool asked;
    bool sent;
    const char* local_after;  // null: none
    bool kept = false;        // both copies kept: the file stays in the list
  };
  const char* const x1 = "[Global]\nx=1\n";
  const char* const x2 = "[Global]\nx=2\n";
  const char* const x3 = "[Global]\nx=3\n";
  const Case cases[] = {
      {Change::Save, Before::DaemonsCopy, x1, QMessageBox::Yes, false, true, x2},   // unchanged
      {Change::Save, Before::DaemonsCopy, x2, QMessageBox::Yes, false, false, x2},  // there
      {Change::Save, Before::DaemonsCopy, x3, QMessageBox::Yes, true, true, x2},
      {Change::Save, Before::DaemonsCopy, x3, QMessageBox::No, true, false, x2, true},
      {Change::Save, Before::Folder, x1, QMessageBox::Yes, false, true, x2},
      {Change::Save, Before::Folder, x3, QMessageBox::No, true, false, x2, true},
      {Change::Save, Before::None, x3, QMessageBox::No, true, false, x2, true},
      {Change::Save, Before::None, nullptr, QMessageBox::Yes, false, true, x2},
      {Change::Remove, Before::DaemonsCopy, x1, QMessageBox::Yes, false, true, nullptr},
      {Change::Remove, Before::DaemonsCopy, x3, QMessageBox::Yes, true, true, nullptr},
      {Change::Remove, Before::DaemonsCopy, x3, QMessageBox::No, true, false, nullptr, true},
      {Change::Remove, Before::DaemonsCopy, nullptr, QMessageBox::Yes, false, false, nullptr},
      {Change::Remove, Before::Folder, x1, QMessageBox::Yes, false, true, nullptr},
      {Change::RemoveThenSave, Before::DaemonsCopy, x1, QMessageBox::Yes, false, true, x2},
      {Change::SaveThenRemove, Before::DaemonsCopy, x1, QMessageBox::Yes, false, true, nullptr},
  };
  const auto save = [&] {
    WriteFile(QString("config_test/") + kName, x2);
    EXPECT_EQ(LinkSendFile(kName), 0);
  };
  const auto remove = [&] {
    ASSERT_TRUE(QFile::remove(ConfigPath(kName)));
    EXPECT_EQ(LinkRemoveConfigFile(ConfigPath(kName)), 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.change)) + " " +
                 std::to_string(static_cast<int>(c.before)) + " " +
                 (c.daemon_now ? c.daemon_now : "none") +
                 (c.answer == QMessageBox::Yes ? " yes" : " no"));
    m_prompt.clear();
    QFile::remove(ConfigPath(kName));
    if (c.before == Before::DaemonsCopy) {
      ASSERT_NO_FATAL_FAILURE(GetTheDaemonsCopyThenLoseTheLink(kName));
    } else {
      if (c.before == Before::Folder) WriteFile(QString("config_test/") + kName, x1);
      Show();  // the link is down
    }
    if (c.change != Change::Remove) save();
    if (c.change != Change::Save) remove();
    if (c.change == Change::RemoveThenSave) save();

    // The panel ends and starts again; the daemon's copy is now daemon_now.
    m_window.reset();
    NewLink();
    Show();
    FakeDaemon daemon;
    LogCapture log;
    if (c.asked) m_prompt.push(c.answer);
    Connect(daemon);
    daemon.send(MSG_PASSWORD_OK);
    AnswerRequests(daemon, 1, [&](const std::string&) { return c.daemon_now; });
    if (c.kept) {
      ASSERT_TRUE(WaitFor([&] { return log.contains("kept both copies of quarzel_herz.ini"); }));
      EXPECT_EQ(m_window->m_unsent_files.names(), QStringList({kName}));
    } else {
      ASSERT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); }));
    }
    ASSERT_TRUE(Delivered(daemon));
    const std::vector<ReceivedMsg> puts = Puts(daemon);
    const std::vector<ReceivedMsg> removals = Removals(daemon);
    const bool removed = c.local_after == nullptr;
    if (c.sent && !removed) {
      ASSERT_EQ(puts.size(), 1u);
      EXPECT_EQ(puts[0].payload, FileHead(kName) + x2);
    } else {
      EXPECT_TRUE(puts.empty());
    }
    if (c.sent && removed) {
      ASSERT_EQ(removals.size(), 1u);
      EXPECT_EQ(removals[0].payload, FileHead(kName)) << "named in its configuration";
    } else {
      EXPECT_TRUE(removals.empty());
    }
    // A save over a base the panel had names the record both changed.
    // So does one over no base: both added the record.
    const bool merged = c.change != Change::Remove;
    EXPECT_EQ(Asked(PromptKind::Question),
              c.asked ? std::vector<QString>{question(merged ? "quarzel_herz.ini ([Global] x)"
                                                             : "quarzel_herz.ini")}
                      : std::vector<QString>{});
    if (removed) {
      EXPECT_FALSE(QFile::exists(ConfigPath(kName)));
    } else {
      EXPECT_EQ(ReadAll(ConfigPath(kName)), c.local_after);
    }
    m_window.reset();
    NewLink();
    QFile::remove(m_dir.path() + "/" + UNSENT_FILES_LIST);
  }
}

// A save kept offline while another panel saved the same file: at the
// logon the records changed here go over the daemon's copy, from the base
// kept beside the list (the panel started anew meanwhile). Another record
// changed there: both changes end on the daemon with no question, and the
// panel has the merged file. The same record changed there: the installer
// is asked, the record named, and Return keeps both copies (the file saved
// here stays here and in the list, nothing is sent). A file whose records
// refer to each other by number is asked about as a whole.
TEST_F(PanelSendPath, AKeptSaveGoesOverAnotherPanelsSaveRecordByRecord) {
  const char* const base = "[A]\nx=1\n\n[B]\ny=1\n";
  const char* const mine = "[A]\nx=2\n\n[B]\ny=1\n";
  struct Case {
    const char* name;
    const char* theirs;
    const char* named;  // in the question; null: not asked
    const char* sent;   // null: nothing sent
  };
  const Case cases[] = {
      {"quarzel_herz.ini", "[A]\nx=1\n\n[B]\ny=2\n", nullptr, "[A]\nx=2\n\n[B]\ny=2\n"},
      {"quarzel_herz.ini", "[A]\nx=3\n\n[B]\ny=2\n", "quarzel_herz.ini ([A] x)", nullptr},
      {"quarzel_dlg_1.ini", "[A]\nx=1\n\n[B]\ny=2\n", "quarzel_dlg_1.ini", nullptr},
      // A scene's keys other than its entries' are records of their own.
      {"quarzel_scene.ini", "[A]\nx=1\nz=5\n\n[B]\ny=1\n", nullptr, "[A]\nx=2\nz=5\n\n[B]\ny=1\n"},
      {"quarzel_scene.ini", "[A]\nx=1\n\n[B]\ny=2\n", nullptr, "[A]\nx=2\n\n[B]\ny=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.theirs);
    m_prompt.clear();
    ASSERT_NO_FATAL_FAILURE(GetTheDaemonsCopyThenLoseTheLink(c.name, base));
    WriteFile(QString("config_test/") + c.name, mine);
    EXPECT_EQ(LinkSendFile(c.name), 0);
    FakeDaemon daemon;
    LogCapture log;
    std::vector<std::string> asked;
    ASSERT_NO_FATAL_FAILURE(LogOnAgain(daemon, asked, c.theirs));
    if (c.sent) {
      ASSERT_TRUE(WaitFor([&] { return !Puts(daemon).empty(); }));
      EXPECT_EQ(Puts(daemon)[0].payload, FileHead(c.name) + c.sent);
      EXPECT_EQ(ReadAll(ConfigPath(c.name)), c.sent) << "the panel has the merged file";
      EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
      EXPECT_TRUE(asked.empty());
      EXPECT_TRUE(QDir(m_dir.path()).entryList({QString(UNSENT_BASE_PREFIX) + "*"}).isEmpty())
          << "no base kept for a file sent";
    } else {
      ASSERT_TRUE(
          WaitFor([&] { return log.contains(std::string("kept both copies of ") + c.name); }));
      ASSERT_TRUE(Delivered(daemon));
      EXPECT_TRUE(Puts(daemon).empty());
      EXPECT_EQ(asked, std::vector<std::string>{
                           "Auf dem Server geändert, seit hier ohne Verbindung gespeichert: " +
                           std::string(c.named) +
                           "\n\nIhre hier gespeicherte Fassung auf den Server senden?\n(Nein: "
                           "beide bleiben, Ihre Fassung hier noch nicht gesendet, die Datei des "
                           "Servers unverändert)"});
      EXPECT_EQ(ReadAll(ConfigPath(c.name)), mine);
      EXPECT_EQ(m_window->m_unsent_files.names(), QStringList({c.name}));
    }
    EndWithoutUnsentFiles();
  }
}

// Saves kept by two panels while the daemon was away: this panel's copy
// goes whole over the daemon's copy it started from, and the other
// panel's save, of another record, is stored just before it (the daemon
// hands it on before it answers this one). Once its own is stored, this
// panel sends its changes over the other's once more; a merge that adds
// nothing sends nothing, and a record both changed is asked about.
TEST_F(PanelSendPath, AKeptSaveThatCrossesAnotherPanelsSaveGoesOverItAgain) {
  const char* const kName = "quarzel_herz.ini";
  const char* const base = "[A]\nx=1\n\n[B]\ny=1\n";
  const char* const mine = "[A]\nx=2\n\n[B]\ny=1\n";
  struct Case {
    const char* theirs;  // handed on while this panel's save is on its way
    const char* sent;    // sent after the answer; null: nothing
    bool asked;
  };
  const Case cases[] = {
      {"[A]\nx=1\n\n[B]\ny=2\n", "[A]\nx=2\n\n[B]\ny=2\n", false},
      {base, nullptr, false},
      {"[A]\nx=3\n\n[B]\ny=2\n", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theirs);
    m_prompt.clear();
    ASSERT_NO_FATAL_FAILURE(KeepASaveOffline(kName, base, mine));
    FakeDaemon daemon;
    LogCapture log;
    std::vector<std::string> asked;
    ASSERT_NO_FATAL_FAILURE(LogOnAgain(daemon, asked, base));
    ASSERT_TRUE(WaitFor([&] { return Puts(daemon).size() == 1; }));
    EXPECT_EQ(Puts(daemon)[0].payload, FileHead(kName) + mine);
    daemon.send(MSG_FILE, FileHead(kName) + c.theirs);
    daemon.send(MSG_FILE_PUT_ACK);
    if (c.sent) {
      ASSERT_TRUE(WaitFor([&] { return Puts(daemon).size() == 2; }));
      EXPECT_EQ(Puts(daemon)[1].payload, FileHead(kName) + c.sent);
      EXPECT_EQ(ReadAll(ConfigPath(kName)), c.sent) << "the panel has the file sent";
      daemon.send(MSG_FILE_PUT_ACK);
    }
    if (c.asked) {
      ASSERT_TRUE(
          WaitFor([&] { return log.contains(std::string("kept both copies of ") + kName); }));
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find("[A] x"), std::string::npos) << asked[0];
      EXPECT_EQ(m_window->m_unsent_files.names(), QStringList({kName}));
    } else {
      EXPECT_TRUE(asked.empty());
    }
    ASSERT_TRUE(Delivered(daemon));
    EXPECT_EQ(Puts(daemon).size(), c.sent ? 2u : 1u) << "nothing more goes";
    if (!c.sent) {
      EXPECT_EQ(ReadAll(ConfigPath(kName)), mine);
    }
    EndWithoutUnsentFiles();
  }
}

// A save kept offline that changed a record another panel changed too,
// and another record only it changed: Return keeps both copies of the
// record named only. The other record goes to the daemon over its copy;
// the panel keeps its copy of the record named, unsent, with every other
// record as the daemon has it. At the next logon only that record is
// asked about again, and Yes sends it.
TEST_F(PanelSendPath, AKeptSaveAnsweredNoHoldsBackOnlyTheRecordsBothChanged) {
  const char* const kName = "quarzel_herz.ini";
  const char* const base = "[A]\nx=1\n\n[B]\ny=1\n\n[C]\nz=1\n";
  const char* const mine = "[A]\nx=2\n\n[B]\ny=2\n\n[C]\nz=1\n";
  const char* const theirs = "[A]\nx=3\n\n[B]\ny=1\n\n[C]\nz=3\n";
  const char* const to_daemon = "[A]\nx=3\n\n[B]\ny=2\n\n[C]\nz=3\n";
  const char* const kept_here = "[A]\nx=2\n\n[B]\ny=2\n\n[C]\nz=3\n";
  ASSERT_NO_FATAL_FAILURE(KeepASaveOffline(kName, base, mine));
  {
    FakeDaemon daemon;
    LogCapture log;
    std::vector<std::string> asked;
    ASSERT_NO_FATAL_FAILURE(LogOnAgain(daemon, asked, theirs));
    ASSERT_TRUE(WaitFor([&] { return !Puts(daemon).empty(); }));
    EXPECT_EQ(Puts(daemon)[0].payload, FileHead(kName) + to_daemon);
    ASSERT_TRUE(WaitFor([&] { return log.contains("kept both copies of quarzel_herz.ini"); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("quarzel_herz.ini ([A] x)"), std::string::npos) << asked[0];
    EXPECT_EQ(ReadAll(ConfigPath(kName)), kept_here);
    EXPECT_EQ(m_window->m_unsent_files.names(), QStringList({kName}));
    ASSERT_TRUE(Delivered(daemon));
    EXPECT_EQ(Puts(daemon).size(), 1u);
  }
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  FakeDaemon daemon;
  std::vector<std::string> asked;
  m_window.reset();
  NewLink();
  Show();
  m_prompt.push_fn([&asked](QDialog* dlg) {
    if (auto* box = qobject_cast<QMessageBox*>(dlg)) asked.push_back(box->text().toStdString());
    return static_cast<int>(QMessageBox::Yes);
  });
  Connect(daemon);
  daemon.send(MSG_PASSWORD_OK);
  AnswerRequests(daemon, 1, [to_daemon](const std::string&) { return to_daemon; });
  ASSERT_TRUE(WaitFor([&] { return !Puts(daemon).empty(); }));
  EXPECT_EQ(Puts(daemon)[0].payload, FileHead(kName) + kept_here);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("quarzel_herz.ini ([A] x)"), std::string::npos) << asked[0];
  EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
  EndWithoutUnsentFiles();
}

// A file neither this panel nor the daemon had when it was saved here
// offline, while another panel saved it too: at the logon the records
// changed here go over the other panel's, from what the editor showed of
// the file (its defaults), or, saved without an editor, from nothing
// (both added their records). Each panel's record stays, nobody is asked.
TEST_F(PanelSendPath, AKeptSaveOfAFileNewHereKeepsTheOtherPanelsRecords) {
  const char* const kName = "quarzel_herz.ini";
  const char* const defaults = "[A]\nx=0\n\n[B]\ny=0\n";
  struct Case {
    bool editor;  // saved by an editor showing the defaults
    const char* mine;
    const char* theirs;
    const char* sent;
  };
  const Case cases[] = {
      {true, "[A]\nx=2\n\n[B]\ny=0\n", "[A]\nx=0\n\n[B]\ny=5\n", "[A]\nx=2\n\n[B]\ny=5\n"},
      {false, "[A]\nx=2\n", "[B]\ny=5\n", "[A]\nx=2\n[B]\ny=5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor ? "editor" : "no editor");
    m_prompt.clear();
    QFile::remove(ConfigPath(kName));
    Show();  // the link is down
    CEditorFile file(kName);
    file.set_writer([&](const std::string& base_dir, const std::string& config_dir) {
      QFile shown(QString::fromStdString(base_dir + config_dir + kName));
      return shown.open(QIODevice::WriteOnly) && shown.write(defaults) > 0;
    });
    if (c.editor) {
      file.take();
      CEditorSave save(file);
      WriteFile(QString("config_test/") + kName, c.mine);
      EXPECT_EQ(LinkSendFile(kName), 0);
    } else {
      WriteFile(QString("config_test/") + kName, c.mine);
      EXPECT_EQ(LinkSendFile(kName), 0);
    }
    FakeDaemon daemon;
    std::vector<std::string> asked;
    ASSERT_NO_FATAL_FAILURE(LogOnAgain(daemon, asked, c.theirs));
    ASSERT_TRUE(WaitFor([&] { return !Puts(daemon).empty(); }));
    EXPECT_EQ(Puts(daemon)[0].payload, FileHead(kName) + c.sent);
    EXPECT_EQ(ReadAll(ConfigPath(kName)), c.sent) << "the panel has the merged file";
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
    EndWithoutUnsentFiles();
  }
}

// An editor without its file asks the daemon for it; a save made before
// the answer comes waits for it: once the daemon's copy comes, the records
// changed here go over the other panel's (a file saved whole is put to
// the installer, and Return keeps both copies); a daemon without the file
// gets the save as it is. Every editor's file saves through this one send.
TEST_F(PanelSendPath, ASaveWhileTheDaemonsCopyIsAskedForWaitsForItAndGoesOverIt) {
  const char* const defaults = "[A]\nx=0\n\n[B]\ny=0\n";
  const char* const mine = "[A]\nx=2\n\n[B]\ny=0\n";
  const char* const theirs = "[A]\nx=0\n\n[B]\ny=5\n";
  const char* const both = "[A]\nx=2\n\n[B]\ny=5\n";
  struct Case {
    const char* name;
    bool daemon_has_it;
    const char* sent;  // null: nothing sent, the installer is asked
  };
  const Case cases[] = {
      {"quarzel_mbus.ini", true, both},            // a settings page
      {"quarzel_timers.ini", true, both},          // time programs, timer control
      {"quarzel_logging.ini", true, both},         // the logger dialog
      {"quarzel_scene.ini", true, both},           // the scene page
      {"quarzel_eib_units.ini", true, both},       // the book
      {"quarzel_eib_units_name.ini", true, both},  // the book's group names
      {"quarzel_logic_gui.ini", true, nullptr},    // the logic sheet
      {"quarzel_lua.lua", true, nullptr},          // the script page
      {"quarzel_timers.ini", false, mine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.daemon_has_it ? "" : ", not on the daemon"));
    m_prompt.clear();
    QFile::remove(ConfigPath(c.name));
    Show();
    FakeDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(LogOn(daemon));
    std::vector<std::string> asked;
    PushReturn(asked);
    LogCapture log;
    CEditorFile file(c.name);
    file.set_writer([&](const std::string& base_dir, const std::string& config_dir) {
      QFile shown(QString::fromStdString(base_dir + config_dir + c.name));
      return shown.open(QIODevice::WriteOnly) && shown.write(defaults) > 0;
    });
    file.take();
    ASSERT_TRUE(WaitFor([&] {
      for (const ReceivedMsg& m : Sent(daemon, MSG_FILE)) {
        if (m.payload == FileHead(c.name)) return true;
      }
      return false;
    })) << "the editor asks the daemon for the file";
    {
      CEditorSave save(file);
      WriteFile(QString("config_test/") + c.name, mine);
      EXPECT_EQ(LinkSendFile(c.name), 0);
    }
    ASSERT_TRUE(Delivered(daemon));
    EXPECT_TRUE(Puts(daemon).empty()) << "nothing goes before the daemon's copy";
    if (c.daemon_has_it) {
      daemon.send(MSG_FILE, FileHead(c.name) + theirs);
    } else {
      daemon.send(MSG_FILE_NOT_AVAILABLE, FileHead(c.name));
    }
    if (c.sent) {
      ASSERT_TRUE(WaitFor([&] { return !Puts(daemon).empty(); }));
      EXPECT_EQ(Puts(daemon)[0].payload, FileHead(c.name) + c.sent);
      EXPECT_EQ(ReadAll(ConfigPath(c.name)), c.sent) << "the panel has the file sent";
      EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
      EXPECT_TRUE(asked.empty()) << asked.front();
    } else {
      ASSERT_TRUE(
          WaitFor([&] { return log.contains(std::string("kept both copies of ") + c.name); }));
      ASSERT_TRUE(Delivered(daemon));
      EXPECT_TRUE(Puts(daemon).empty());
      EXPECT_EQ(asked.size(), 1u);
      EXPECT_EQ(ReadAll(ConfigPath(c.name)), mine) << "the edit stays here, unsent";
      EXPECT_EQ(m_window->m_unsent_files.names(), QStringList({c.name}));
    }
    EndWithoutUnsentFiles();
  }
}

// A save over another panel's save of the file with one record both
// changed: Return keeps both copies of that record only; the records only
// this panel changed go to the daemon at once. The edit kept is asked
// about again at the next save; Yes sends it.
TEST_F(PanelSendPath, ARecordBothChangedHoldsBackOnlyItself) {
  const char* const kName = "quarzel_herz.ini";
  WriteFile(QString("config_test/") + kName, "[A]\nx=1\n\n[B]\ny=1\n");
  Show();
  FakeDaemon daemon;
  ASSERT_NO_FATAL_FAILURE(LogOn(daemon));
  // The daemon's copy came on this link: a save goes over it at once.
  LogCapture log;
  daemon.send(MSG_FILE, FileHead(kName) + "[A]\nx=1\n\n[B]\ny=1\n");
  ASSERT_TRUE(WaitFor([&] { return log.contains(std::string("got remote file: ") + kName); }));
  CEditorFile file(kName);
  file.take();
  // Another panel's save: [A] x changed, as this panel changes it too.
  WriteFile(QString("config_test/") + kName, "[A]\nx=3\n\n[B]\ny=1\n");
  const char* const mine = "[A]\nx=2\n\n[B]\ny=2\n";
  std::vector<std::string> asked;
  PushReturn(asked);
  {
    CEditorSave save(file);
    WriteFile(QString("config_test/") + kName, mine);
    EXPECT_EQ(LinkSendFile(kName), 1);
    EXPECT_EQ(save.outcome(), CEditorSave::Outcome::Kept) << "the edit of [A] x stays unsaved";
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("[A] x"), std::string::npos) << asked[0];
  ASSERT_TRUE(WaitFor([&] { return !Puts(daemon).empty(); }));
  EXPECT_EQ(Puts(daemon)[0].payload, FileHead(kName) + "[A]\nx=3\n\n[B]\ny=2\n");
  EXPECT_EQ(ReadAll(ConfigPath(kName)), "[A]\nx=3\n\n[B]\ny=2\n");

  m_prompt.push(QMessageBox::Yes);
  {
    CEditorSave save(file);
    WriteFile(QString("config_test/") + kName, mine);
    EXPECT_EQ(LinkSendFile(kName), 1);
  }
  EXPECT_EQ(m_prompt.asked().size(), 2u) << "asked again about [A] x";
  ASSERT_TRUE(WaitFor([&] { return Puts(daemon).size() == 2; }));
  EXPECT_EQ(Puts(daemon)[1].payload, FileHead(kName) + mine);
}

// The list as an earlier panel kept it names no kind: its files are saved
// ones, and go as such; the list kept now names each file's kind.
TEST_F(PanelSendPath, AListWithoutKindsHoldsSavedFiles) {
  WriteFile("config_test/quarzel_herz.ini", "[Global]\nx=2\n");
  WriteFile(UNSENT_FILES_LIST, "config_test/\tquarzel_herz.ini\t\n");
  Show();
  WriteFile("config_test/quarzel_eib_names.ini", "[Global]\n");
  EXPECT_EQ(LinkSendFile("quarzel_eib_names.ini"), 0);
  EXPECT_EQ(
      ReadAll(m_dir.path() + "/" + UNSENT_FILES_LIST),
      "config_test/\tquarzel_herz.ini\t\tsaved\nconfig_test/\tquarzel_eib_names.ini\t\tsaved\n");
  FakeDaemon daemon;
  Connect(daemon);
  daemon.send(MSG_PASSWORD_OK);
  AnswerRequests(daemon, 2, [](const std::string&) { return nullptr; });
  ASSERT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); }));
  ASSERT_TRUE(Delivered(daemon));
  const std::vector<ReceivedMsg> puts = Puts(daemon);
  ASSERT_FALSE(puts.empty());
  EXPECT_EQ(puts[0].payload, FileHead("quarzel_herz.ini") + "[Global]\nx=2\n");
  EXPECT_TRUE(Removals(daemon).empty());
}

// What the panel knows of the daemon's copy of a file belongs to its
// configuration: after another configuration is opened, a file of the same
// name saved there without the link, where it was not before, was not
// saved from the daemon's copy of the first configuration's file, even
// where the other configuration's copy equals it: the installer is asked.
TEST_F(PanelSendPath, TheDaemonsCopyOfAnotherConfigurationsFileIsNoBaseForASave) {
  const char* const kName = "quarzel_herz.ini";
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_other"));
  ASSERT_NO_FATAL_FAILURE(GetTheDaemonsCopyThenLoseTheLink(kName));
  ASSERT_TRUE(g_config.SetPathConfig("config_other/"));
  WriteFile(QString("config_other/") + kName, "[Global]\nx=2\n");
  EXPECT_EQ(LinkSendFile(kName), 0);

  FakeDaemon daemon;
  Connect(daemon);
  m_prompt.push(QMessageBox::Yes);
  daemon.send(MSG_PASSWORD_OK);
  AnswerRequests(
      daemon, 1, [&](const std::string&) { return "[Global]\nx=1\n"; }, "config_other/");
  ASSERT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); }));
  // What the list sent is on its way: the daemon has it once all before
  // a marker arrived.
  ASSERT_TRUE(Delivered(daemon));
  const std::vector<ReceivedMsg> puts = Puts(daemon);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].payload, FileHead(kName, "config_other/") + "[Global]\nx=2\n");
  EXPECT_EQ(Asked(PromptKind::Question).size(), 1u);
  m_window.reset();
  NewLink();
}

// The main window registers itself as every service of the layers below and
// leaves none behind; a control's value goes out through it unchanged.
TEST_F(PanelSendPath, ControlsWriteThroughTheServicesOfTheMainWindow) {
  FakeDaemon daemon;
  CDlg_Quarzel_Main* window = Show();
  EXPECT_EQ(MainServices(), window);
  EXPECT_EQ(VisuMainServices(), window);
  EXPECT_EQ(PageMainServices(), window);
  EXPECT_EQ(ControlMainServices(), window);
  EXPECT_EQ(LinkPort(), window);
  EXPECT_EQ(ControlFactory(), &PanelControlClasses());
  Connect(daemon);
  const _eib_unit unit = Unit("Licht", {1, 2, 3});
  EXPECT_EQ(ControlWrite(unit, 1.0), 1);
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload));
  EXPECT_EQ(payload, WriteOneTo123());

  m_window.reset();
  EXPECT_EQ(MainServices(), nullptr);
  EXPECT_EQ(VisuMainServices(), nullptr);
  EXPECT_EQ(PageMainServices(), nullptr);
  EXPECT_EQ(ControlMainServices(), nullptr);
  EXPECT_EQ(LinkPort(), nullptr);
  EXPECT_EQ(ControlWrite(unit, 1.0), 0) << "no main window, nothing leaves";
}

TEST_F(PanelSendPath, RefusedBeforeShowAndInEditMode) {
  FakeDaemon daemon;
  const uint8_t group[3] = {1, 2, 3};
  EXPECT_EQ(SendEibWrite(group, 1, 1.0), 0) << "no main window";
  Show();
  Connect(daemon);
  g_config.EditMode = 1;
  EXPECT_EQ(SendEibMsg(CMD_WRITE, group, 1, 1.0), 0);
  g_config.EditMode = 0;
  EXPECT_EQ(SendEibMsg(CMD_READ, group, 1, 0.0), 1);
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload));
  EXPECT_EQ(payload[8], CMD_READ) << "the edit-mode write never left the panel";
}

TEST(PanelSendStore, ValuesGoToWriteOrSetListenAddressesOnly) {
  CEibUnitTable table;
  table.Replace({Unit("listen", {0, 0, 0}, {1, 2, 3}), Unit("write", {1, 2, 3}),
                 Unit("unset only", {0, 0, 0}), Unit("other", {1, 2, 4})});
  EXPECT_EQ(StoreTelegramValues(table, Telegram(CMD_READ, 1, 2, 3, 1)), 0u);
  EXPECT_EQ(StoreTelegramValues(table, Telegram(CMD_RESPONSE, 1, 2, 3, 1)), 2u);
  EXPECT_EQ(StoreTelegramValues(table, Telegram(CMD_WRITE, 0, 0, 0, 1)), 0u)
      << "0/0/0 never matches an unset address";
  const std::vector<_eib_unit> units = table.Snapshot();
  EXPECT_EQ(units[0].Value[0], 1);
  EXPECT_EQ(units[1].Value[0], 1);
  EXPECT_EQ(units[2].Value[0], 0);
  EXPECT_EQ(units[3].Value[0], 0);
}

namespace {

// How the panel stored a telegram before its table was indexed: a walk of
// every entry, each whose write address or a set listen address is the
// destination takes the data bytes.
size_t StoreByWalk(std::vector<_eib_unit>& units, const _eib_telegram& telegram) {
  if (telegram.cmd == CMD_READ) return 0;
  size_t changed = 0;
  for (_eib_unit& unit : units) {
    if (!unit.has_addr(telegram.dest)) continue;
    memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
    ++changed;
  }
  return changed;
}

// Sends a telegram with its own first data byte to every address of 1/2/0
// .. 1/2/5 and 0/0/0 through StoreTelegramValues and through the walk of a
// copy; both must change the same entries in the same way.
void ExpectStoreAsWalk(CEibUnitTable& table, uint8_t first_byte) {
  std::vector<_eib_unit> walked = table.Snapshot();
  for (uint8_t sub = 0; sub <= 5; ++sub) {
    const uint8_t b = sub == 0 ? 0 : 2;
    const uint8_t a = sub == 0 ? 0 : 1;
    for (uint8_t cmd : {CMD_WRITE, CMD_RESPONSE, CMD_READ}) {
      const _eib_telegram t = Telegram(cmd, a, b, sub, static_cast<uint8_t>(first_byte + sub));
      EXPECT_EQ(StoreTelegramValues(table, t), StoreByWalk(walked, t))
          << int(a) << "/" << int(b) << "/" << int(sub) << " cmd " << int(cmd);
    }
  }
  const std::vector<_eib_unit> stored = table.Snapshot();
  ASSERT_EQ(stored.size(), walked.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_STREQ(stored[i].Name, walked[i].Name);
    EXPECT_EQ(memcmp(stored[i].Value, walked[i].Value, EIS_DATA_SIZE), 0) << stored[i].Name;
  }
}

}  // namespace

// Several entries share addresses (as write, as listen address, one entry
// with the same address twice); the index finds what the walk found, also
// after the table was loaded again, grew, or an entry's addresses changed.
TEST(PanelSendStore, IndexedStoreChangesWhatAWalkOfTheTableChanged) {
  CEibUnitTable table;
  table.Replace({Unit("w1", {1, 2, 1}), Unit("l1", {0, 0, 0}, {1, 2, 1}),
                 Unit("both1", {1, 2, 1}, {1, 2, 1}), Unit("w1 again", {1, 2, 1}),
                 Unit("w2 l3", {1, 2, 2}, {1, 2, 3}), Unit("none", {0, 0, 0})});
  ExpectStoreAsWalk(table, 10);

  // Loaded again: addresses moved, a shared address is now 1/2/4.
  table.Replace({Unit("l4", {0, 0, 0}, {1, 2, 4}), Unit("w4", {1, 2, 4}), Unit("w1", {1, 2, 1}),
                 Unit("w4 l1", {1, 2, 4}, {1, 2, 1})});
  ExpectStoreAsWalk(table, 30);

  // New entries at the end share old addresses.
  std::vector<_eib_unit> grown = table.Snapshot();
  grown.push_back(Unit("new w1", {1, 2, 1}));
  grown.push_back(Unit("new l4", {0, 0, 0}, {1, 2, 4}));
  grown.push_back(Unit("new w5", {1, 2, 5}, {1, 2, 5}));
  table.Replace(grown);
  ExpectStoreAsWalk(table, 50);

  // One entry's addresses changed in place.
  ASSERT_TRUE(table.SetAt(1, Unit("w4 now w5", {1, 2, 5}, {1, 2, 1})));
  table.UpdateByName(
      "l4", [](_eib_unit& unit) { memset(unit.Addr_Listen, 0, sizeof(unit.Addr_Listen)); });
  ExpectStoreAsWalk(table, 70);
}

TEST(PanelSendStore, ConstantDataPointTravelsAsItsNumber) {
  const _eib_telegram t = UnitValueTelegram(Unit("#21.5", {4, 5, 6}, {0, 0, 0}, 5));
  EXPECT_EQ(t.cmd, CMD_RESPONSE);
  EXPECT_EQ(t.from, 0);
  EXPECT_EQ(t.eis, 5);
  EXPECT_EQ(t.dest[0], 4);
  EXPECT_EQ(t.len, GetEisLength(5));
  uint8_t data[EIS_DATA_SIZE];
  memcpy(data, t.data, sizeof(data));
  EXPECT_DOUBLE_EQ(DecodeEisValue(5, data), 21.5);
}

TEST_F(PanelSendPath, ReceivedTelegramUpdatesTableAlsoInEditMode) {
  std::vector<_eib_unit> units = {Unit("licht", {1, 2, 3})};
  g_config.EibUnits().Replace(units);
  Show();
  const _eib_telegram t = Telegram(CMD_WRITE, 1, 2, 3, 1);
  g_config.EditMode = 1;
  m_window->OnLinkMsg(MSG_NETVAR, sizeof(t), reinterpret_cast<const char*>(&t));
  g_config.EditMode = 0;
  _eib_unit stored;
  ASSERT_TRUE(g_config.EibUnits().Find("licht", stored));
  EXPECT_EQ(stored.Value[0], 1);

  // A payload of the wrong size changes nothing.
  const std::string longer(25, '\0');
  m_window->OnLinkMsg(MSG_NETVAR, 25, longer.data());
  ASSERT_TRUE(g_config.EibUnits().Find("licht", stored));
  EXPECT_EQ(stored.Value[0], 1);
}

}  // namespace
