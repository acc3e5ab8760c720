// The Lua script page and its highlighter: template, save and load in
// Latin-1, the messages sent, output and watch lines, key actions.
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

#include "panel/arriving_file_question.h"
#include "shell/base/link_text.h"
#include "link_path.h"
#include "msg_header.h"
#include "logic/logic_script.h"
#include "logic/logic_script_highlight.h"
#include "logic_gui_test_support.h"
#include "shell/base/qtable.h"
#include "panel/test_translator.h"

namespace {

class LogicScriptTest : public LogicGuiTest {
 protected:
  CQFrame_Logic_Script* MakePage() {
    m_page = std::make_unique<CQFrame_Logic_Script>(nullptr);
    m_page->show_page();
    m_main_logic.sent.clear();
    return m_page.get();
  }
  void Print(const QByteArray& line) {
    QByteArray payload(256, '\0');
    std::memcpy(payload.data(), line.constData(), std::min<int>(line.size(), 255));
    m_main_logic.dispatch(MSG_SCRIPT_PRINT, payload.size(), payload.constData());
  }
  void TearDown() override {
    m_page.reset();
    LogicGuiTest::TearDown();
  }
  std::unique_ptr<CQFrame_Logic_Script> m_page;
};

TEST_F(LogicScriptTest, TemplateWithoutFileThenSaveWritesLatin1AndAnnounces) {
  CQFrame_Logic_Script* page = MakePage();
  const QString text = page->m_edit->toPlainText();
  EXPECT_EQ(text, lua_script_template());
  EXPECT_EQ(text.count('\n'), 51);
  EXPECT_TRUE(text.contains("function OnNetvar (name,value,adr_scr,adr_dst,cmd)\n"));
  EXPECT_EQ(page->m_fkey[0]->text(), "KNX Adressen");
  EXPECT_EQ(page->m_fkey[3]->text(), "Befehle");

  page->m_edit->setPlainText(QString::fromUtf8("-- Küche\nqzl_print(\"ä\")\n"));
  Print("alt");
  ASSERT_TRUE(page->save_script());
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), QByteArray("-- K\xfc"
                                                             "che\nqzl_print(\"\xe4\")\n"));
  EXPECT_EQ(m_main_logic.sent,
            std::vector<int>({MSG_FILE_PUT, MSG_SCRIPT_SAVED, MSG_LOGIC_DEBUG_ENABLE}));
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LUA_SCRIPT_FILE_NAME}));
  EXPECT_EQ(page->m_table_output->numRows(), 0);
  // The page's own write is no change for the timer.
  EXPECT_FALSE(g_config.FileChanged(LUA_SCRIPT_FILE_NAME, false));
  // Loading reads it back, a missing line end gained.
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "a = 1\nb = \"\xe4\"");
  page->load_script();
  EXPECT_EQ(page->m_edit->toPlainText(), QString::fromUtf8("a = 1\nb = \"ä\"\n"));
}

TEST_F(LogicScriptTest, AnUnwritableFileIsReportedAndNothingSent) {
  CQFrame_Logic_Script* page = MakePage();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config_path(LUA_SCRIPT_FILE_NAME))));
  EXPECT_FALSE(page->save_script());
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith("Error opening file:\n"));
  EXPECT_TRUE(m_main_logic.sent.empty());
}

// A write the disk cannot take is no save: the old script stays whole, the
// installer is told, the edit stays unsaved and the daemon gets nothing.
TEST_F(LogicScriptTest, AWriteTheDiskCannotTakeKeepsTheOldScript) {
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "a = 1\n");
  CQFrame_Logic_Script* page = MakePage();
  page->m_edit->textCursor().insertText(QString("-- ") + QString(200, 'x') + "\nb = 2\n");
  // Files of this process may grow to 16 bytes only while saving.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = page->save_script();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), QByteArray("a = 1\n"));
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith("Error opening file:\n"));
  EXPECT_TRUE(m_main_logic.sent.empty());
  EXPECT_TRUE(page->has_unsaved_changes());
}

// "Zurück" answered with a save that fails stays on the page with the edit.
TEST_F(LogicScriptTest, BackWithASaveThatFailsKeepsThePageAndTheEdit) {
  CQFrame_Logic_Script* page = MakePage();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config_path(LUA_SCRIPT_FILE_NAME))));
  page->m_edit->textCursor().insertText("b = 2\n");
  m_prompt.push(QMessageBox::Yes);
  page->OnFKey(SCRIPT_KEY_BACK);
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith("Error opening file:\n"));
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(m_main_logic.sent.empty()) << "nothing sent, the page not left";
  EXPECT_TRUE(page->m_edit->toPlainText().startsWith("b = 2\n"));
  EXPECT_TRUE(page->has_unsaved_changes());
}

// The file holds Latin-1 only: a character beyond it (a pasted euro sign or
// typographic quote) is named with its place instead of becoming "?".
TEST_F(LogicScriptTest, ACharacterBeyondLatin1IsNamedAndNothingSaved) {
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "a = 1\n");
  CQFrame_Logic_Script* page = MakePage();
  page->m_edit->setPlainText(QString::fromUtf8("a = 1\nqzl_print(\"Preis 5 \u20ac\")\n"));
  page->m_edit->document()->setModified(true);
  EXPECT_FALSE(page->save_script());
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text,
            QString::fromUtf8("Zeile 2, Spalte 20: das Zeichen \"\u20ac\" lässt sich im Script "
                              "nicht speichern; nichts gespeichert"));
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), QByteArray("a = 1\n"));
  EXPECT_TRUE(m_main_logic.sent.empty());
  EXPECT_TRUE(page->has_unsaved_changes());
  EXPECT_EQ(page->m_edit->textCursor().position(), 25) << "the cursor at the character";
}

// A script Lua cannot load is still saved, but the editor says so: the
// notice with Lua's line, the cursor on that line, the line in the output.
TEST_F(LogicScriptTest, AScriptThatDoesNotLoadIsSavedAndItsErrorShown) {
  CQFrame_Logic_Script* page = MakePage();
  page->m_edit->setPlainText("a = 1\nfunction f(\n  b = = 2\nend\n");
  QPushButton* save = nullptr;
  for (QPushButton* key : page->m_fkey) {
    if (key != nullptr && key->text() == "Speichern") save = key;
  }
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME),
            QByteArray("a = 1\nfunction f(\n  b = = 2\nend\n"));
  ASSERT_FALSE(m_prompt.asked().empty());
  const QString notice = m_prompt.asked().back().text;
  EXPECT_TRUE(
      notice.startsWith(QString::fromUtf8("Das Script hat einen Fehler und läuft so nicht:\n"
                                          "quarzel_lua.lua:3:")))
      << notice.toStdString();
  EXPECT_EQ(page->m_edit->textCursor().blockNumber(), 2) << "the cursor on line 3";
  ASSERT_EQ(page->m_table_output->numRows(), 1);
  EXPECT_TRUE(page->m_table_output->text(0, 0).startsWith("quarzel_lua.lua:3:"));

  // A script that loads says nothing.
  m_prompt.clear();
  page->m_edit->setPlainText("a = 1\n");
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(page->m_table_output->numRows(), 0);
}

// "Zurück" asks only when the script was edited since it was loaded or
// saved; "Speichern" of an unchanged script leaves the file alone but
// sends and announces it each time (the daemon may not have it).
TEST_F(LogicScriptTest, BackAsksOnlyAfterAnEditAndAnUnchangedSaveIsSentEachTime) {
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "a = 1\n");
  CQFrame_Logic_Script* page = MakePage();
  QTest::mouseClick(page->m_fkey[SCRIPT_KEY_BACK], Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty()) << "only looked at";

  page->show_page();
  struct stat first {};
  const std::string path = config_path(LUA_SCRIPT_FILE_NAME);
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  for (int round = 0; round < 2; ++round) {
    m_main_logic.sent.clear();
    m_main_logic.files.clear();
    QTest::mouseClick(page->m_fkey[SCRIPT_KEY_SAVE], Qt::LeftButton);
    EXPECT_EQ(m_main_logic.sent,
              std::vector<int>({MSG_FILE_PUT, MSG_SCRIPT_SAVED, MSG_LOGIC_DEBUG_ENABLE}))
        << round;
    EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LUA_SCRIPT_FILE_NAME})) << round;
  }
  struct stat again {};
  ASSERT_EQ(stat(path.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino) << "the file holding the script is not rewritten";
  EXPECT_EQ(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  m_main_logic.files.clear();

  page->m_edit->textCursor().insertText("b = 2\n");
  m_prompt.push(QMessageBox::No);
  page->OnFKey(SCRIPT_KEY_BACK);
  EXPECT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), QByteArray("a = 1\n"));

  page->m_edit->textCursor().insertText("c = 3\n");
  ASSERT_TRUE(page->save_script());
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LUA_SCRIPT_FILE_NAME}));
  page->OnFKey(SCRIPT_KEY_BACK);
  EXPECT_EQ(m_prompt.asked().size(), 1u) << "saved: no question";
}

TEST_F(LogicScriptTest, OutputAndWatchLines) {
  CQFrame_Logic_Script* page = MakePage();
  Print("Wert:\t3");
  EXPECT_EQ(page->m_table_output->text(0, 0), "Wert:    3");
  Print("WATCH\tTemp\t21.5");
  Print("WATCH\tTemp\t22.0");
  Print("\tWATCH\t\tLicht\t1\textra");
  ASSERT_EQ(page->m_table_watch->numRows(), 2);
  EXPECT_EQ(page->m_table_watch->text(0, 0), "Temp");
  EXPECT_EQ(page->m_table_watch->text(0, 1), "22.0");
  EXPECT_EQ(page->m_table_watch->text(1, 0), "Licht");
  EXPECT_EQ(page->m_table_watch->text(1, 1), "1");
  // Neither table: "WATCH" not first, or no value.
  Print("x WATCH\tA\t1");
  Print("WATCH\tB");
  EXPECT_EQ(page->m_table_watch->numRows(), 2);
  EXPECT_EQ(page->m_table_output->numRows(), 1);
  m_main_logic.dispatch(MSG_SCRIPT_PRINT, 0, "x");
  EXPECT_EQ(page->m_table_output->numRows(), 1);
  // The 501st line sheds the ten oldest.
  for (int n = 2; n <= 501; ++n) Print("Zeile " + QByteArray::number(n));
  EXPECT_EQ(page->m_table_output->numRows(), 491);
  EXPECT_EQ(page->m_table_output->text(0, 0), "Zeile 11");
  EXPECT_EQ(page->m_table_output->text(490, 0), "Zeile 501");
}

TEST_F(LogicScriptTest, WatchTableHeadersAreInThePanelsLanguage) {
  TestTranslator english([](const QString& source) {
    return source == QStringLiteral("Wert") ? QStringLiteral("Value") : QString();
  });
  CQFrame_Logic_Script* page = MakePage();
  EXPECT_EQ(page->m_table_watch->horizontalHeaderItem(0)->text(), "Name");
  EXPECT_EQ(page->m_table_watch->horizontalHeaderItem(1)->text(), "Value");
}

TEST_F(LogicScriptTest, LongPrintsAreCutAndTheWatchTableStopsGrowing) {
  CQFrame_Logic_Script* page = MakePage();
  const std::string huge(1 << 20, 'a');
  m_main_logic.dispatch(MSG_SCRIPT_PRINT, static_cast<uint32_t>(huge.size()), huge.data());
  EXPECT_EQ(page->m_table_output->text(0, 0), QString(static_cast<int>(LINK_LINE_MAX), 'a'));
  for (int n = 0; n < SCRIPT_WATCH_MAX_ROWS + 5; ++n)
    Print("WATCH\tW" + QByteArray::number(n) + "\t1");
  EXPECT_EQ(page->m_table_watch->numRows(), SCRIPT_WATCH_MAX_ROWS);
  Print("WATCH\tW0\t2");
  EXPECT_EQ(page->m_table_watch->text(0, 1), "2") << "known names still change";
}

TEST_F(LogicScriptTest, ReceivedScriptFileReloadsTheEditor) {
  CQFrame_Logic_Script* page = MakePage();
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "neu = 1\n");
  QByteArray msg(FILE_HEADER_SIZE, '\0');
  std::strcpy(msg.data() + FILE_FIELD_SIZE, "quarzel_dlg_0.ini");
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  EXPECT_EQ(page->m_edit->toPlainText(), lua_script_template());
  std::strcpy(msg.data() + FILE_FIELD_SIZE, LUA_SCRIPT_FILE_NAME);
  m_main_logic.dispatch(MSG_FILE, msg.size() - 1, msg.constData());
  EXPECT_EQ(page->m_edit->toPlainText(), lua_script_template());
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  EXPECT_EQ(page->m_edit->toPlainText(), "neu = 1\n");
}

// A script file that arrives or changes on disk while the installer edits
// the script asks before it replaces the edit; kept once, it is not asked
// for again.
TEST_F(LogicScriptTest, AChangedFileAsksBeforeDroppingAnEdit) {
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "a = 1\n");
  CQFrame_Logic_Script* page = MakePage();
  page->m_edit->textCursor().insertText("meins = 2\n");
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "neu = 1\n");
  QByteArray msg(FILE_HEADER_SIZE, '\0');
  std::strcpy(msg.data() + FILE_FIELD_SIZE, LUA_SCRIPT_FILE_NAME);
  // The file comes again, and the timer sees it, while the question is
  // open (its loop reads on): one question.
  QTimerEvent tick(0);
  m_prompt.push_fn([&](QDialog* dlg) {
    for (int i = 0; i < 20; ++i) m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
    QCoreApplication::sendEvent(page, &tick);
    // Return, meant for the script, answers No: the edit is kept.
    return PressReturnOnTheBox(dlg);
  });
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked().back().text, ArrivingFileQuestion(LUA_SCRIPT_FILE_NAME));
  EXPECT_EQ(page->m_edit->toPlainText(), "meins = 2\na = 1\n");
  QCoreApplication::sendEvent(page, &tick);
  EXPECT_EQ(m_prompt.asked().size(), 1u) << "the same file is not asked for again";
  EXPECT_EQ(page->m_edit->toPlainText(), "meins = 2\na = 1\n");

  // Changed on disk once more: the timer asks; Yes takes the file.
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "neuer = 3\n");
  m_prompt.push(QMessageBox::Yes);
  QCoreApplication::sendEvent(page, &tick);
  EXPECT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(page->m_edit->toPlainText(), "neuer = 3\n");
  EXPECT_FALSE(page->has_unsaved_changes());
}

// A save over a script another panel saved since the page read it is put
// to the installer, naming the file; Return keeps both (the edit on the
// page unsaved, the other panel's file as it is), Yes writes over it.
TEST_F(LogicScriptTest, ASaveOverAnotherPanelsScriptAsksAndReturnKeepsBoth) {
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, "g_var_1 = 0;\ng_var_2 = 0;\n");
  CQFrame_Logic_Script* page = MakePage();
  page->m_edit->setFocus();
  QTest::keyClick(page->m_edit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(page->m_edit, "g_var_3 = 7;");
  ASSERT_TRUE(page->has_unsaved_changes());
  // Another panel's save; the edit is kept over it.
  const QByteArray theirs("g_var_1 = 6;\ng_var_2 = 0;\n");
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, theirs);
  QByteArray msg(FILE_HEADER_SIZE, '\0');
  std::strcpy(msg.data() + FILE_FIELD_SIZE, LUA_SCRIPT_FILE_NAME);
  m_prompt.push(QMessageBox::No);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  const QString mine = page->m_edit->toPlainText();
  ASSERT_EQ(mine, "g_var_1 = 0;\ng_var_2 = 0;\ng_var_3 = 7;");

  m_prompt.push_fn(PressReturnOnTheBox);
  QTest::mouseClick(page->m_fkey[SCRIPT_KEY_SAVE], Qt::LeftButton);
  ASSERT_EQ(m_prompt.asked().size(), 2u) << "the save asks";
  EXPECT_TRUE(m_prompt.asked().back().text.contains(LUA_SCRIPT_FILE_NAME))
      << m_prompt.asked().back().text.toStdString();
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), theirs) << "the other panel's script stays";
  EXPECT_TRUE(m_main_logic.files.empty()) << "nothing sent";
  EXPECT_EQ(page->m_edit->toPlainText(), mine);
  EXPECT_TRUE(page->has_unsaved_changes());
  QTimerEvent tick(0);
  QCoreApplication::sendEvent(page, &tick);
  EXPECT_EQ(m_prompt.asked().size(), 2u) << "the file put back is no new arrival";

  m_prompt.push(QMessageBox::Yes);
  QTest::mouseClick(page->m_fkey[SCRIPT_KEY_SAVE], Qt::LeftButton);
  ASSERT_EQ(m_prompt.asked().size(), 3u);
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), mine.toLatin1());
  EXPECT_EQ(m_main_logic.files, std::vector<std::string>({LUA_SCRIPT_FILE_NAME}));
  EXPECT_FALSE(page->has_unsaved_changes());
}

// A panel without the script (another panel saved it on the daemon) asks
// the daemon for it; its save of the untouched template sends nothing, and
// an edit of the template goes over the daemon's script only when the
// installer says so: Return keeps both.
TEST_F(LogicScriptTest, AScriptThisPanelNeverHadIsNotReplacedByTheTemplate) {
  m_page = std::make_unique<CQFrame_Logic_Script>(nullptr);
  m_page->show_page();
  CQFrame_Logic_Script* page = m_page.get();
  EXPECT_NE(std::find(m_main_logic.asked.begin(), m_main_logic.asked.end(),
                      std::string(LUA_SCRIPT_FILE_NAME)),
            m_main_logic.asked.end())
      << "the daemon's script is asked for";
  ASSERT_EQ(page->m_edit->toPlainText(), lua_script_template());

  QTest::mouseClick(page->m_fkey[SCRIPT_KEY_SAVE], Qt::LeftButton);
  EXPECT_TRUE(m_main_logic.files.empty()) << "the template goes nowhere";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(config_path(LUA_SCRIPT_FILE_NAME))));

  page->m_edit->setFocus();
  QTest::keyClick(page->m_edit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(page->m_edit, "mein = 1");
  const QString mine = page->m_edit->toPlainText();
  // The daemon's script comes while the template is edited: Return keeps
  // the edit.
  const QByteArray theirs("daemon = 1\n");
  WriteConfigFile(LUA_SCRIPT_FILE_NAME, theirs);
  QByteArray msg(FILE_HEADER_SIZE, '\0');
  std::strcpy(msg.data() + FILE_FIELD_SIZE, LUA_SCRIPT_FILE_NAME);
  m_prompt.push_fn(PressReturnOnTheBox);
  m_main_logic.dispatch(MSG_FILE, msg.size(), msg.constData());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  ASSERT_EQ(page->m_edit->toPlainText(), mine);

  m_prompt.push_fn(PressReturnOnTheBox);
  QTest::mouseClick(page->m_fkey[SCRIPT_KEY_SAVE], Qt::LeftButton);
  ASSERT_EQ(m_prompt.asked().size(), 2u) << "the save over the daemon's script asks";
  EXPECT_EQ(ReadConfigFile(LUA_SCRIPT_FILE_NAME), theirs);
  EXPECT_TRUE(m_main_logic.files.empty()) << "nothing sent";
  EXPECT_TRUE(page->has_unsaved_changes());
}

TEST_F(LogicScriptTest, ResetCommandsAndSearch) {
  CQFrame_Logic_Script* page = MakePage();
  page->m_edit->setPlainText("x = 1\nWert = Y\n");
  m_prompt.push(QMessageBox::No);
  page->OnFKey(SCRIPT_KEY_RESET);
  EXPECT_EQ(page->m_edit->toPlainText(), "x = 1\nWert = Y\n");
  // A command replaces the selection.
  QTextCursor cursor = page->m_edit->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(1, QTextCursor::KeepAnchor);
  page->m_edit->setTextCursor(cursor);
  page->insert_command(0);
  EXPECT_TRUE(page->m_edit->toPlainText().startsWith("qzl_get_var(\"Name\") = 1\n"));
  EXPECT_EQ(lua_command_text(14), "qzl_write_var_ex(addr_hg,addr_mg,addr_ug,eis_typ,value)");
  EXPECT_TRUE(lua_command_text(6).isEmpty());
  // Search: case ignored, forward from the cursor, no wrap.
  cursor.setPosition(0);
  page->m_edit->setTextCursor(cursor);
  EXPECT_TRUE(page->find_text("wert"));
  EXPECT_EQ(page->m_edit->textCursor().selectedText(), "Wert");
  EXPECT_FALSE(page->find_text("wert"));
  EXPECT_FALSE(page->find_text(QString()));
  m_prompt.push(QMessageBox::Yes);
  page->OnFKey(SCRIPT_KEY_RESET);
  EXPECT_EQ(page->m_edit->toPlainText(), lua_script_template());
  EXPECT_TRUE(ReadConfigFile(LUA_SCRIPT_FILE_NAME).isEmpty()) << "nothing saved";
}

// --- highlighter ------------------------------------------------------------------------

// The foreground of every character of the line, as a letter: k keyword
// (blue), f function (red), s string (green), c comment (dark green),
// "." none.
QString Colours(QTextDocument& doc, int line) {
  const QTextBlock block = doc.findBlockByNumber(line);
  QString out(block.text().size(), '.');
  for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
    const QColor c = r.format.foreground().color();
    const QChar mark = c == QColor(Qt::blue)        ? 'k'
                       : c == QColor(Qt::red)       ? 'f'
                       : c == QColor(Qt::green)     ? 's'
                       : c == QColor(Qt::darkGreen) ? 'c'
                                                    : '?';
    for (int i = r.start; i < r.start + r.length && i < out.size(); ++i) out[i] = mark;
  }
  return out;
}

TEST(LuaHighlight, RulesAndBlockComments) {
  QTextDocument doc;
  CQFrame_Logic_Script_Highlight highlight(&doc);
  EXPECT_EQ(highlight.rules().size(), 32u);
  doc.setPlainText(
      "if endless then end\n"
      "qzl_write_var_ex(1) qzl_get_param(2)\n"
      "a=\"x\" or \"y\" -- c\n"
      "--[[ start\n"
      "inside end\n"
      "done ]] if x --[[ again\n"
      "--[==[ long\n"
      "end");
  highlight.rehighlight();
  EXPECT_EQ(Colours(doc, 0), "kk.........kkkk.kkk");
  EXPECT_EQ(Colours(doc, 1), "....................fffffffffffff...");
  EXPECT_EQ(Colours(doc, 2), "..ssssssssss.cccc");
  EXPECT_EQ(Colours(doc, 3), "cccccccccc");
  EXPECT_EQ(Colours(doc, 4), "cccccccccc");
  EXPECT_EQ(Colours(doc, 5), "ccccccc.kk...cccccccccc");
  EXPECT_EQ(doc.findBlockByNumber(5).userState(), LUA_STATE_IN_COMMENT);
  // The open comment of line 6 runs on; --[==[ opens none of its own.
  EXPECT_EQ(Colours(doc, 6), "ccccccccccc");
  EXPECT_EQ(Colours(doc, 7), "ccc");
}

}  // namespace
