// The data-logger page's requests to the daemon (F3, F4) and its handling
// of the answers, against a link that records what the page sends.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include "link_path.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "panel/logging/log_test_support.h"
#include "panel/test_translator.h"
#include "shell/base/panel_globals.h"
#include "test_support/log_capture.h"

namespace {

// Builds the number from the highest byte down, so each shift makes room for the next lower one.
// The cast to uint8_t matters where char is signed: a byte of 0x80 would otherwise be
// sign-extended and set the bits above it. There is no bounds check; p must hold eight bytes from
// at on.
int64_t Le64(const std::string& p, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[at + i]);
  return static_cast<int64_t>(v);
}

// Packs n records back to back. The last two arguments of LogRec run on from first, so Block(1000,
// 10) begins with 1000 and 2000 and continues where Block(0, 1000) ended.
std::string Block(int first, int n) {
  std::string bytes(static_cast<size_t>(n) * LOG_RECORD_SIZE, '\0');
  for (int i = 0; i < n; ++i)
    LogRecordToBytes(LogRec(2, 0, 1, first + i, 1000 + first + i),
                     reinterpret_cast<uint8_t*>(&bytes[i * LOG_RECORD_SIZE]));
  return bytes;
}

class LogTransfer : public LogTest {
 protected:
  void Msg(int id, const std::string& payload = std::string()) {
    Page();  // built before the message reaches it
    m_link.dispatch(id, static_cast<uint32_t>(payload.size()), payload.data());
  }
  void Start(uint32_t count) {
    // The count goes out as four little-endian bytes: 2500 is 0x09C4 and becomes C4 09 00 00. The
    // brace list keeps the zero bytes, at which a C string would end.
    const std::string le{static_cast<char>(count), static_cast<char>(count >> 8),
                         static_cast<char>(count >> 16), static_cast<char>(count >> 24)};
    Msg(MSG_LOG_TRANSVER_START, le);
  }
  // Returns the texts of the entries and counts the separators apart from them. The counter is set
  // to zero first, so one variable can serve several menus in turn.
  static QStringList Items(QMenu* menu, int* separators) {
    QStringList out;
    *separators = 0;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) {
        ++*separators;
      } else {
        out << a->text();
      }
    }
    return out;
  }
};

// The pair 4.11 and 4.12 marks the boundary between the two requests. An empty version and one
// that is no number fall back to single records.
TEST_F(LogTransfer, TheDaemonVersionChoosesBlocksOrSingleRecords) {
  struct Case {
    const char* version;
    int id;
  } cases[] = {{"4.12", MSG_LOG_TRANSVER_BLOCKS},
               {"4.251", MSG_LOG_TRANSVER_BLOCKS},
               {"4.11", MSG_LOG_TRANSVER},
               {"", MSG_LOG_TRANSVER},
               {"neu", MSG_LOG_TRANSVER}};
  Page();
  for (const Case& c : cases) {
    g_server_version = c.version;
    // Emptied for each version, so that the size of 1 below counts this request alone.
    m_link.ids.clear();
    Page()->UpdateOnline(LOG_RANGE_TODAY);
    ASSERT_EQ(m_link.ids.size(), 1u) << c.version;
    EXPECT_EQ(m_link.ids[0], c.id) << c.version;
  }
}

// The request carries two 64-bit times: the start at offset 0 and the end at offset 8, 16 bytes
// together. The end is the last second of the day, 23:59:59, not the next midnight.
TEST_F(LogTransfer, TodayAsksFromMidnightToTheDaysLastSecond) {
  g_server_version = "4.251";
  Page()->UpdateOnline(LOG_RANGE_TODAY);
  ASSERT_EQ(m_link.payloads.back().size(), 16u);
  const int64_t from = Local(2026, 3, 15, 0, 0, 0);
  const int64_t to = Local(2026, 3, 15, 23, 59, 59);
  EXPECT_EQ(Le64(m_link.payloads.back(), 0), from);
  EXPECT_EQ(Le64(m_link.payloads.back(), 8), to);
  EXPECT_EQ(Page()->m_scope->m_time_from, from);
  EXPECT_EQ(Page()->m_scope->m_time_to, to);
  EXPECT_TRUE(g_dlg_progress->isVisible());
  EXPECT_EQ(g_dlg_progress->text1(), "Dateitransver...");

  Page()->UpdateOnline(LOG_RANGE_ALL);
  EXPECT_EQ(Le64(m_link.payloads.back(), 0), Local(1980, 1, 1, 0, 0, 0));
  // The fields are eight bytes wide, yet the end sent stops at 2^32 - 1, the largest value that
  // fits in 32 bits.
  EXPECT_EQ(Le64(m_link.payloads.back(), 8), 4294967295LL) << "3000-01-01 is beyond 32 bits";
  EXPECT_EQ(Page()->m_scope->m_time_from, Local(1980, 1, 1, 0, 0, 0));
}

TEST_F(LogTransfer, TheTransferWaitIsShownInThePanelsLanguage) {
  g_server_version = "4.251";
  TestTranslator english([](const QString& text) {
    if (text == "Dateitransver...") return QString("File transfer...");
    if (text == "Warte auf Daten...") return QString("Waiting for data...");
    return QString();
  });
  // The request for records and the one for whole log files take different messages but must show
  // the same two waiting texts.
  for (int id : {LOG_RANGE_TODAY, LOG_RANGE_SERVER_FILES}) {
    Page()->UpdateOnline(id);
    EXPECT_EQ(g_dlg_progress->text1(), "File transfer...") << id;
    EXPECT_EQ(g_dlg_progress->text2(), "Waiting for data...") << id;
  }
}

TEST_F(LogTransfer, BlocksFillTheRecordsWithProgressAndEndInCurves) {
  Page();
  test_support::LogCapture log;
  Start(2500);
  EXPECT_EQ(g_dlg_progress->total(), 2500);
  const int sizes[] = {1000, 1000, 500};
  int first = 0;
  // The progress shows the running total, not the size of the block just received: 1000, 2000,
  // then 2500.
  for (int n : sizes) {
    Msg(MSG_LOG_TRANSVER_BLOCK, Block(first, n));
    first += n;
    EXPECT_EQ(g_dlg_progress->value(), first);
    EXPECT_EQ(g_dlg_progress->text2(), QString("Empfange Datensatz: %1").arg(first));
  }
  // One whole record and four stray bytes: the record is stored, giving 2500 + 1 = 2501, and the
  // four bytes are not. The extra record is then removed again, so that the curves and the logged
  // count below come to 2500.
  Msg(MSG_LOG_TRANSVER_BLOCK, Block(0, 1) + "tail");
  EXPECT_EQ(Page()->m_records.size(), 2501u) << "an incomplete tail is dropped";
  Page()->m_records.pop_back();
  Msg(MSG_LOG_TRANSVER_STOP);
  EXPECT_FALSE(g_dlg_progress->isVisible());
  EXPECT_EQ(Page()->m_points[0][2].size(), 2500u);
  EXPECT_EQ(Page()->m_points[1][0].size(), 2500u);
  EXPECT_EQ(log.count_line("count: 2500\n"), 1);
}

TEST_F(LogTransfer, SingleRecordsUpdateTheProgressEvery502Messages) {
  Page();
  Start(1200);
  const std::string one = Block(0, 1);
  std::vector<int> updates;
  QString last = g_dlg_progress->text2();
  // Counts from 1, so that i is the number of the message. A change of the text marks an update:
  // after 502 and 1004 the next would be due at 1506, beyond the 1200 sent here.
  for (int i = 1; i <= 1200; ++i) {
    Msg(MSG_LOG_TRANSVER_RECORD, one);
    if (g_dlg_progress->text2() != last) {
      updates.push_back(i);
      last = g_dlg_progress->text2();
    }
  }
  EXPECT_EQ(updates, (std::vector<int>{502, 1004}));
  Msg(MSG_LOG_TRANSVER_RECORD, "short");
  EXPECT_EQ(Page()->m_records.size(), 1200u) << "a record of the wrong size is not stored";
}

TEST_F(LogTransfer, CancelSendsOneCancelAndKeepsWhatArrived) {
  Page();
  Start(3000);
  Msg(MSG_LOG_TRANSVER_BLOCK, Block(0, 1000));
  // The click alone hides the dialog and sends nothing. The cancel message goes out when the next
  // block arrives, and the block after that does not repeat it.
  g_dlg_progress->cancel_button()->click();
  EXPECT_FALSE(g_dlg_progress->isVisible());
  EXPECT_EQ(m_link.count(MSG_LOG_TRANSVER_CANCEL), 0);
  Msg(MSG_LOG_TRANSVER_BLOCK, Block(1000, 10));
  EXPECT_EQ(m_link.count(MSG_LOG_TRANSVER_CANCEL), 1);
  Msg(MSG_LOG_TRANSVER_BLOCK, Block(1010, 5));
  EXPECT_EQ(m_link.count(MSG_LOG_TRANSVER_CANCEL), 1);
  Msg(MSG_LOG_TRANSVER_STOP);
  // Blocks still on their way after the cancel are kept: 1000 + 10 + 5 = 1015 points.
  EXPECT_EQ(Page()->m_points[0][2].size(), 1015u);
}

TEST_F(LogTransfer, AnswersWhileHiddenAreDroppedButTheSetupStillRenamesTabs) {
  Page()->HideDlg();
  Start(2);
  Msg(MSG_LOG_TRANSVER_BLOCK, Block(0, 2));
  EXPECT_TRUE(Page()->m_records.empty());
  // The name holds a backslash and an n as two characters, not a line break; the tab shows them as
  // " - ". The name is put straight into the record, since the file message below has only an
  // empty [Global] section.
  std::strncpy(Cfg().NameView[1], "Keller\\nHeizung", LOG_TEXT_SIZE - 1);
  // A file message begins with a zero-filled header: the directory at offset 0, the file name at
  // FILE_FIELD_SIZE. The contents follow at FILE_HEADER_SIZE.
  std::string file(FILE_HEADER_SIZE, '\0');
  std::strcpy(&file[FILE_FIELD_SIZE], "quarzel_logging.ini");
  Msg(MSG_FILE, file + "[Global]\n");
  EXPECT_EQ(Page()->m_tab_widget->tabText(1), "Keller - Heizung");
  EXPECT_TRUE(Page()->m_server_seen);
}

TEST_F(LogTransfer, F3MenuOffersTheServerFilesOnlyOnARemotePanel) {
  int separators = 0;
  QMenu remote;
  Page()->FillUpdateMenu(&remote);
  EXPECT_EQ(Items(&remote, &separators).size(), 13);
  EXPECT_EQ(separators, 2);
  EXPECT_EQ(Items(&remote, &separators).last(), "Alle Log Dateien vom Server laden");
  // With a local daemon the entry for the server files goes, and one separator with it: 13 entries
  // and 2 separators become 12 and 1.
  g_server_is_local = true;
  QMenu local;
  Page()->FillUpdateMenu(&local);
  const QStringList items = Items(&local, &separators);
  EXPECT_EQ(items.size(), 12);
  EXPECT_EQ(separators, 1);
  EXPECT_EQ(items.first(), "Alles");
  EXPECT_EQ(items[2], "Heute");

  // g_server_is_local is still true here, and the request is sent all the same: the menu withholds
  // the entry, UpdateOnline does not check.
  Page()->UpdateOnline(LOG_RANGE_SERVER_FILES);
  EXPECT_EQ(m_link.ids.back(), MSG_LOG_FILES_GET);
  std::string file(FILE_HEADER_SIZE, '\0');
  std::strcpy(&file[FILE_FIELD_SIZE], "quarzel.log");
  Msg(MSG_FILE, file);
  EXPECT_EQ(g_dlg_progress->text2(), "quarzel.log");
  Msg(MSG_LOG_FILES_DONE);
  EXPECT_FALSE(g_dlg_progress->isVisible());
  EXPECT_EQ(Page()->m_fkey[3]->text(), "Update");
}

// The files the daemon names in its 64 answers to "Alle Log Dateien vom
// Server laden" are told the installer in one notice at the end, each with
// why; an empty log file is no failure and is not listed. A 64 of another
// request is not this page's to tell.
TEST_F(LogTransfer, LogFilesTheDaemonCouldNotSendAreNamedOnScreenWithWhy) {
  const auto named = [](const char* name) {
    std::string header(FILE_HEADER_SIZE, '\0');
    std::strcpy(&header[0], "config_default/");
    std::strcpy(&header[FILE_FIELD_SIZE], name);
    return header;
  };
  // Extends the plain header to FILE_UNAVAILABLE_SIZE and writes the reason as a 32-bit number
  // right behind it. A payload from named() alone therefore carries no reason, which the page
  // reports as "Grund unbekannt".
  const auto refused = [&named](const char* name, FileUnavailable reason) {
    std::string payload = named(name);
    payload.resize(FILE_UNAVAILABLE_SIZE);
    _msg_header::put32(reinterpret_cast<uint8_t*>(&payload[FILE_HEADER_SIZE]), reason);
    return payload;
  };
  // Other kinds of prompt are left out, so the counts below are of notices only.
  const auto notices = [this] {
    QStringList texts;
    for (const PromptRecord& r : m_prompt.asked())
      if (r.kind == PromptKind::Notice) texts << r.text;
    return texts;
  };
  // No request for the server files has been made yet, so neither this refusal nor the end message
  // may raise a notice.
  Msg(MSG_FILE_NOT_AVAILABLE, refused("quarzel_dlg_3.ini", FILE_UNAVAILABLE_MISSING));
  Msg(MSG_LOG_FILES_DONE);
  EXPECT_TRUE(notices().isEmpty()) << "not asked for by this page";

  Page()->UpdateOnline(LOG_RANGE_SERVER_FILES);
  Msg(MSG_FILE, named("quarzel.log"));
  Msg(MSG_FILE_NOT_AVAILABLE, refused("2026_03_01_00_00_00.cbuf.log", FILE_UNAVAILABLE_EMPTY));
  Msg(MSG_FILE_NOT_AVAILABLE, refused("2026_03_08_00_00_00.cbuf.log", FILE_UNAVAILABLE_MISSING));
  Msg(MSG_FILE_NOT_AVAILABLE, refused("2026_03_15_00_00_00.cbuf.log", FILE_UNAVAILABLE_TOO_BIG));
  Msg(MSG_FILE_NOT_AVAILABLE, named("2026_03_22_00_00_00.cbuf.log"));  // an older daemon
  Msg(MSG_FILE_NOT_AVAILABLE);  // unnamed (an older daemon): nothing to tell
  EXPECT_TRUE(notices().isEmpty()) << "one notice at the end, not one per file";
  Msg(MSG_LOG_FILES_DONE);
  ASSERT_EQ(notices().size(), 1);
  // Of the five refusals three are listed, in the order they arrived: the empty file and the one
  // without a name are left out.
  EXPECT_EQ(notices()[0], QString::fromUtf8("Diese Log Dateien konnten nicht vom Server geladen "
                                            "werden:\n"
                                            "2026_03_08_00_00_00.cbuf.log: nicht vorhanden oder "
                                            "nicht lesbar\n"
                                            "2026_03_15_00_00_00.cbuf.log: zu groß für eine "
                                            "Übertragung\n"
                                            "2026_03_22_00_00_00.cbuf.log: Grund unbekannt"));
  EXPECT_FALSE(g_dlg_progress->isVisible());

  // Only empty files: nothing failed, nothing to tell.
  m_prompt.clear();
  Page()->UpdateOnline(LOG_RANGE_SERVER_FILES);
  Msg(MSG_FILE_NOT_AVAILABLE, refused("2026_03_01_00_00_00.cbuf.log", FILE_UNAVAILABLE_EMPTY));
  Msg(MSG_LOG_FILES_DONE);
  EXPECT_TRUE(notices().isEmpty());
  EXPECT_FALSE(g_dlg_progress->isVisible());

  // The next transfer starts afresh; one that gets every file says nothing.
  m_prompt.clear();
  Page()->UpdateOnline(LOG_RANGE_SERVER_FILES);
  Msg(MSG_FILE, named("quarzel.log"));
  Msg(MSG_LOG_FILES_DONE);
  EXPECT_TRUE(notices().isEmpty());
}

TEST_F(LogTransfer, F3RunsItsMenuAndRequestsTheChosenRange) {
  g_server_version = "4.251";
  Page();
  // Must be queued before the click, because the menu runs its own event loop and the click
  // returns only once the menu has closed.
  QTimer::singleShot(50, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
      // The entry is found by its data, not by its text or position. Making it active lets the
      // Return key below choose it.
      if (a->data().toInt() == 1001) menu->setActiveAction(a);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Page()->m_fkey[2]->click();
  ASSERT_EQ(m_link.ids.back(), MSG_LOG_TRANSVER_BLOCKS);
  // The range starts at midnight two days before the test's today, 15 March, so it takes in the
  // 13th, 14th and 15th.
  EXPECT_EQ(Le64(m_link.payloads.back(), 0), Local(2026, 3, 13, 0, 0, 0));
}

TEST_F(LogTransfer, F4WithoutADaemonReadsTheLocalFileAndStillAsks) {
  WriteRecords(ConfigFile("quarzel.log"), {LogRec(2, 0, 1, 4, 100), LogRec(2, 0, 1, 5, 200)});
  // No daemon message has come in yet, so the local file is read at once, with a start time of 0,
  // and the request is sent as well.
  Page()->OnFKey(3);
  EXPECT_EQ(Page()->m_records.size(), 2u);
  EXPECT_EQ(Page()->m_points[0][2].size(), 2u);
  EXPECT_EQ(Page()->m_scope->m_time_from, 0);
  EXPECT_EQ(m_link.ids.back(), MSG_LOG_FILE_REQUEST);

  // The file now holds one record instead of two, so the size tells whether it has been read
  // again: 2 while the page waits, 1 after MSG_LOG_FILE_READY.
  WriteRecords(ConfigFile("quarzel.log"), {LogRec(2, 0, 1, 6, 300)});
  Msg(MSG_SERVICE_RUNNING_LOGD);
  Page()->OnFKey(3);
  EXPECT_EQ(Page()->m_records.size(), 2u) << "after a daemon message F4 waits for 31";
  EXPECT_TRUE(g_dlg_progress->isVisible());
  Msg(MSG_LOG_FILE_READY);
  EXPECT_EQ(Page()->m_records.size(), 1u);
  EXPECT_FALSE(g_dlg_progress->isVisible());
}

}  // namespace
