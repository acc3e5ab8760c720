// Leaving a settings page that holds unsaved edits: every page of the
// container asks the one question of leaving an editor on "Zurück" and on
// another tab; Yes saves, No shows what is stored, a failed save keeps the
// installer on the page; a page left unasked keeps and marks its edits.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "panel/modal_driver.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_base.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "msg_ids.h"
#include "settings_files.h"
#include "settings/sys_settings_eib.h"
#include "settings/sys_settings_net_device.h"
#include "settings/sys_settings_upnp.h"
#include "settings/sys_settings_remote.h"
#include "shell/base/qtable.h"
#include "settings_test_support.h"
#include "shell/base/unsaved_edits.h"

namespace {

const QString kQuestion = QString::fromUtf8("Änderungen speichern?");
constexpr int KEY_BACK = 5;

// Clicks a check box on its indicator.
void ClickCheckBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Makes one edit on page as an installer would: ticks its first check box
// that can be ticked, or types into its first line edit, or steps its first
// spin box. False when the page has no input to edit.
bool EditAsInstaller(QWidget* page) {
  auto usable = [page](QWidget* w) {
    return w->isVisible() && w->isEnabled() && w->window() == page->window();
  };
  for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
    if (!usable(box)) continue;
    ClickCheckBox(box);
    return true;
  }
  for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
    if (!usable(edit) || edit->isReadOnly() ||
        qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
        qobject_cast<QComboBox*>(edit->parentWidget())) {
      continue;
    }
    QTest::keyClicks(edit, "7");
    return true;
  }
  for (QAbstractSpinBox* spin : page->findChildren<QAbstractSpinBox*>()) {
    if (!usable(spin)) continue;
    QTest::keyClick(spin, Qt::Key_Up);
    return true;
  }
  return false;
}

class SettingsLeave : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // CConfig holds what the configuration folder gives: the bus access
    // off, on TP-UART.
    WriteConfig(kSysSettingsEibFile, "[Global]\nUseEibd=0\nUartMode=0\n");
    g_config.ReadAll();
    m_canvas.setGeometry(0, 0, 1024, 700);
    m_canvas.show();
    m_settings = new CQFrame_Sys_Settings(&m_canvas);
    m_settings->setGeometry(0, 0, 1024, 700);
    m_settings->HideDlg();
  }
  void TearDown() override {
    delete m_settings;
    SettingsTest::TearDown();
  }
  void Open(int tab) {
    m_settings->ShowDlg();
    m_settings->SelectPage(tab);
    ASSERT_TRUE(m_settings->m_pages[tab]->isVisible());
  }
  void Back() { QTest::mouseClick(m_settings->m_fkey[KEY_BACK], Qt::LeftButton); }
  // Runs check on every page of the container, opened, its caption traced.
  template <class Check>
  void ForEveryPage(Check check) {
    for (int tab = 0; tab < m_settings->m_tab->count(); ++tab) {
      const QString caption = m_settings->m_tab->tabText(tab);
      SCOPED_TRACE(caption.toStdString());
      Open(tab);
      check(tab, caption, m_settings->m_pages[tab]);
    }
  }
  // A file comes as the main window hands it on: read into CConfig first
  // when the panel keeps it there and no editor holds edits in it.
  void Arrive(const SettingsFileRow& row) {
    if (row.panel_reload == PanelReload::Read) ReadArrivingSettingsFile(row.id);
    const QByteArray msg = FileMsg(row.name);
    m_main.dispatch(MSG_FILE, static_cast<uint32_t>(msg.size()), msg.constData());
  }
  void ArriveAll() {
    for (const SettingsFileRow& row : kSettingsFileRows) Arrive(row);
  }
  int Questions() const {
    int n = 0;
    for (const QString& text : Asked()) n += text == kQuestion;
    return n;
  }
  CQFrame_Sys_Settings_Eib* Eib() const { return m_settings->page<CQFrame_Sys_Settings_Eib>(); }
  int EibTab() const { return m_settings->m_tab->indexOf(Eib()); }
  // The steps of the reviewer: "Verwenden", then "2: KNXNet/IP".
  void EditEib() {
    CQFrame_Sys_Settings_Eib* page = Eib();
    ClickCheckBox(page->m_use_it);
    ASSERT_TRUE(page->m_use_it->isChecked());
    QTest::keyClick(page->m_mode, Qt::Key_Down);
    QTest::keyClick(page->m_mode, Qt::Key_Down);
    ASSERT_EQ(page->m_mode->currentIndex(), CQFrame_Sys_Settings_Eib::kModeKnxNetIp);
  }

  // The KNX/EIB page edited; the next box runs its real loop (no scripted
  // prompt) and is answered No; its text goes to asked.
  std::unique_ptr<ModalDriver> EditEibAndAnswerNoInTheRealBox(QString& asked) {
    Open(EibTab());
    EditEib();
    SetPrompt(nullptr);
    return std::make_unique<ModalDriver>(
        std::vector<ModalDriver::Step>{ModalDriver::On<QMessageBox>([&asked](QMessageBox* box) {
          asked = box->text();
          box->button(QMessageBox::No)->click();
        })});
  }

  QWidget m_canvas;
  CQFrame_Sys_Settings* m_settings = nullptr;
};

// Every page of the container: without edits "Zurück" asks nothing; with
// an edit made through its widgets it asks once, and No leaves the page
// showing what is stored, with nothing written or sent.
TEST_F(SettingsLeave, EveryPageAsksOnBackAndNoShowsWhatIsStored) {
  QStringList without_inputs;
  ForEveryPage([&](int tab, const QString& caption, CQFrame_Sys_Settings_Base* page) {
    const QStringList stored = page->FormState();
    Back();
    EXPECT_EQ(Questions(), 0) << "nothing edited";
    EXPECT_FALSE(m_settings->isVisible());

    Open(tab);
    if (!EditAsInstaller(page)) {
      without_inputs << caption;
      Back();
      return;
    }
    EXPECT_TRUE(page->HasUnsavedEdits());
    m_prompt.push(QMessageBox::No);
    Back();
    EXPECT_EQ(Questions(), 1);
    EXPECT_FALSE(m_settings->isVisible());
    Open(tab);
    EXPECT_FALSE(page->HasUnsavedEdits());
    EXPECT_EQ(page->FormState(), stored);
    EXPECT_EQ(m_settings->m_tab->tabText(tab), caption);
    Back();
    EXPECT_TRUE(m_main.sent_files.empty());
    m_prompt.clear();
  });
  // Only the Online page shows nothing an installer edits and saves.
  EXPECT_EQ(without_inputs, QStringList({"Online"}));
}

// The reviewer's steps on the KNX/EIB page: the question comes on
// "Zurück"; Yes writes the page's file and sends it.
TEST_F(SettingsLeave, KnxPageEditThenBackAsksAndYesSaves) {
  Open(EibTab());
  EditEib();
  m_prompt.push(QMessageBox::Yes);
  Back();
  ASSERT_EQ(Questions(), 1);
  EXPECT_FALSE(m_settings->isVisible());
  const QByteArray file = ReadConfig(kSysSettingsEibFile);
  EXPECT_TRUE(file.contains("UseEibd=1")) << file.constData();
  EXPECT_TRUE(file.contains("UartMode=2")) << file.constData();
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{kSysSettingsEibFile});
  Open(EibTab());
  EXPECT_TRUE(Eib()->m_use_it->isChecked());
  EXPECT_FALSE(Eib()->HasUnsavedEdits());
}

// The remote-control page after a data point was chosen for a key: the
// question comes on "Zurück".
TEST_F(SettingsLeave, RemotePageAsksAfterADataPointWasChosen) {
  auto* page = m_settings->page<CQFrame_Sys_Settings_Remote>();
  Open(m_settings->m_tab->indexOf(page));
  CQTable* table = page->CurrentTable();
  const int unit_column = CQFrame_Sys_Settings_Remote::COL_KEY + 1;
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    table->visualRect(table->model()->index(0, unit_column)).center());
  ASSERT_EQ(table->currentColumn(), unit_column);
  emit page->m_select->signal_selected("Licht");
  ASSERT_EQ(table->item(0, unit_column)->text(), "Licht");
  m_prompt.push(QMessageBox::No);
  Back();
  EXPECT_EQ(Questions(), 1);
  Open(m_settings->m_tab->indexOf(page));
  EXPECT_TRUE(table->item(0, unit_column) == nullptr ||
              table->item(0, unit_column)->text().isEmpty());
}

// Another tab leaves the page as well. A save that fails (a gateway in use
// without a port) keeps the installer on the page with the edits; a page
// hidden unasked (an automatic page change) keeps its edits and its tab
// says so.
TEST_F(SettingsLeave, AnotherTabAsksAndAFailedSaveStaysOnThePage) {
  const QByteArray stored = ReadConfig(kSysSettingsEibFile);
  Open(EibTab());
  EditEib();
  CQFrame_Sys_Settings_Eib* page = Eib();
  QTest::keyClicks(page->m_gateway_addr, "10.0.0.9");
  if (!page->m_gateway_use->isChecked()) ClickCheckBox(page->m_gateway_use);
  ASSERT_TRUE(page->m_gateway_use->isChecked());
  page->m_gateway_port->clear();
  QTest::keyClicks(page->m_gateway_port, "0");
  m_prompt.push(QMessageBox::Yes);
  m_settings->SelectPage(0);
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(m_settings->m_tab->currentIndex(), EibTab()) << "stays";
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->m_gateway_addr->text(), "10.0.0.9");
  EXPECT_EQ(ReadConfig(kSysSettingsEibFile), stored) << "nothing written";

  m_settings->HideDlg();
  m_settings->ShowDlg();
  EXPECT_EQ(page->m_gateway_addr->text(), "10.0.0.9") << "kept";
  EXPECT_EQ(m_settings->m_tab->tabText(EibTab()), "KNX/EIB *");

  m_prompt.push(QMessageBox::No);
  m_settings->SelectPage(0);
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(m_settings->m_tab->currentIndex(), 0);
  EXPECT_EQ(m_settings->m_tab->tabText(EibTab()), "KNX/EIB");
  EXPECT_FALSE(page->m_use_it->isChecked()) << "what is stored";
}

// The program's end leaves every editor: one question for the pages that
// hold edits, also when the container is hidden.
TEST_F(SettingsLeave, TheProgramsEndAsksOnceForEveryEditedPage) {
  Open(EibTab());
  EditEib();
  m_settings->HideDlg();
  EXPECT_TRUE(LeaveShownEditors()) << "a page change leaves only what is shown";
  EXPECT_EQ(Questions(), 0);
  m_prompt.push(QMessageBox::Yes);
  EXPECT_TRUE(LeaveAllEditors());
  EXPECT_EQ(Questions(), 1);
  EXPECT_TRUE(ReadConfig(kSysSettingsEibFile).contains("UseEibd=1"));
}

// Another panel saved a file of a page: without edits the page shows it
// unasked; with an edit every file the daemon sends passes unasked, and
// the page keeps the edit, still unsaved (its save takes the file).
TEST_F(SettingsLeave, EveryPageKeepsItsEditsUnaskedWhenAFileFromTheServerComes) {
  ForEveryPage([&](int, const QString&, CQFrame_Sys_Settings_Base* page) {
    const QStringList stored = page->FormState();
    ArriveAll();
    EXPECT_TRUE(Asked().empty()) << "nothing edited";
    EXPECT_EQ(page->FormState(), stored);
    if (!EditAsInstaller(page)) {
      Back();
      return;
    }
    const QStringList edited = page->FormState();
    ASSERT_NE(edited, stored);
    ArriveAll();
    EXPECT_TRUE(Asked().empty()) << "nothing asked";
    EXPECT_EQ(page->FormState(), edited) << "kept";
    EXPECT_TRUE(page->HasUnsavedEdits());
    m_prompt.push(QMessageBox::No);
    Back();
    EXPECT_EQ(Questions(), 1) << "leaving asks";
    EXPECT_TRUE(m_main.sent_files.empty());
    m_prompt.clear();
  });
}

// A page of several entries (a gateway, a device, a UPNP entry) keeps the
// edit of an entry the installer switched away from in CConfig. Keeping
// the edits over a file from the server keeps that one too, still unsaved,
// and a save writes it; a file that comes without edits shows the
// server's entry.
TEST_F(SettingsLeave, KeepingEditsOverAFileFromTheServerKeepsThoseOfEveryEntry) {
  auto select_all = [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); };
  struct Case {
    const char* caption;
    const char* file;
    std::function<CQFrame_Sys_Settings_Base*()> open;
    std::function<QLineEdit*()> field;
    // The next entry and back, as the installer goes there.
    std::function<void(bool next)> go;
    // Puts an entry that takes no address otherwise into use.
    std::function<void()> use = nullptr;
  };
  auto* upnp = m_settings->page<CQFrame_Sys_Settings_UPNP>();
  auto* kostal = m_settings->page<CQFrame_Sys_Settings_WR_Kostal>();
  const std::vector<Case> cases = {
      {"KNX/EIB gateway", SettingsFileName(SETTINGS_FILE_EIBD),
       [this] {
         Open(EibTab());
         EditEib();
         return Eib();
       },
       [this] { return Eib()->m_gateway_addr; },
       [this](bool next) { QTest::keyClick(Eib()->m_gateway, next ? Qt::Key_Down : Qt::Key_Up); }},
      {"UPNP entry", SettingsFileName(SETTINGS_FILE_UPNP),
       [this, upnp] {
         Open(m_settings->m_tab->indexOf(upnp));
         return upnp;
       },
       [upnp] { return upnp->m_ip_addr; },
       [upnp](bool next) {
         QTest::mouseClick(next ? upnp->m_button_next : upnp->m_button_prev, Qt::LeftButton);
       }},
      {"network device", SettingsFileName(SETTINGS_FILE_WR_KOSTAL),
       [this, kostal] {
         Open(m_settings->m_tab->indexOf(kostal));
         return kostal;
       },
       [kostal] { return kostal->m_ip_addr; },
       [kostal](bool next) { QTest::keyClick(kostal->m_device, next ? Qt::Key_Down : Qt::Key_Up); },
       [kostal] {
         ClickCheckBox(kostal->m_use_it);
         QTest::keyClick(kostal->m_port, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(kostal->m_port, "502");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    CQFrame_Sys_Settings_Base* page = c.open();
    c.go(true);
    QLineEdit* field = c.field();
    // An entry not in use takes no address: put into use first.
    if (!field->isEnabled() && c.use) c.use();
    ASSERT_TRUE(field->isVisible() && field->isEnabled());
    const QString server_entry = field->text();
    select_all(field);
    QTest::keyClicks(field, "10.9.8.7");
    c.go(false);
    ASSERT_NE(field->text(), "10.9.8.7") << "the first entry shown";

    ArriveAll();
    EXPECT_TRUE(Asked().empty());
    const SettingsFileRow* own = &kSettingsFileRows[FindSettingsFile(c.file)];
    EXPECT_TRUE(page->HasUnsavedEdits());
    c.go(true);
    EXPECT_EQ(field->text(), "10.9.8.7") << "kept";
    EXPECT_TRUE(page->HasUnsavedEdits());
    c.go(false);
    QPushButton* save = nullptr;
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
      if (button->text() == "Speichern" && button->isVisible()) save = button;
    }
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(page->HasUnsavedEdits()) << "saved";
    EXPECT_TRUE(ReadConfig(own->name).contains("10.9.8.7")) << ReadConfig(own->name).constData();

    // The server's file (what the save wrote, with server_entry put back)
    // taken without edits.
    QByteArray server = ReadConfig(own->name);
    server.replace("10.9.8.7", server_entry.toLatin1());
    WriteConfig(own->name, server.constData());
    Arrive(*own);
    EXPECT_TRUE(Asked().empty());
    EXPECT_FALSE(page->HasUnsavedEdits());
    c.go(true);
    EXPECT_EQ(field->text(), server_entry) << "taken";
    EXPECT_FALSE(page->HasUnsavedEdits());
    Back();
    EXPECT_EQ(Questions(), 0) << "nothing left to save";
    m_prompt.clear();
  }
}

// The question's own modal loop: No, clicked in the real box.
TEST_F(SettingsLeave, TheQuestionRunsItsRealLoop) {
  QString asked;
  const std::unique_ptr<ModalDriver> driver = EditEibAndAnswerNoInTheRealBox(asked);
  Back();
  EXPECT_TRUE(driver->finished());
  EXPECT_EQ(asked, kQuestion);
  EXPECT_FALSE(m_settings->isVisible());
  SetPrompt(&m_prompt);
  Open(EibTab());
  EXPECT_FALSE(Eib()->m_use_it->isChecked());
}

// Another panel saved the same key of the page's file differently: the
// save asks in its own modal loop, naming the key; No, clicked in the real
// box, keeps both copies of that key: the other panel's copy of it stays,
// the edit stays on the page, unsaved; the key changed here only is saved.
TEST_F(SettingsLeave, TheQuestionOfAKeyBothChangedRunsItsRealLoop) {
  QString asked;
  const std::unique_ptr<ModalDriver> driver = EditEibAndAnswerNoInTheRealBox(asked);
  WriteConfig(kSysSettingsEibFile, "[Global]\nUseEibd=0\nUartMode=1\n");
  Arrive(kSettingsFileRows[SETTINGS_FILE_EIBD]);
  EXPECT_TRUE(asked.isEmpty()) << "nothing asked when it comes";
  QPushButton* save = nullptr;
  for (QPushButton* button : Eib()->findChildren<QPushButton*>()) {
    if (button->text() == "Speichern" && button->isVisible()) save = button;
  }
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(driver->finished());
  EXPECT_TRUE(asked.contains("quarzel_eibd.ini")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("[Global] UartMode")) << asked.toStdString();
  EXPECT_FALSE(asked.contains("UseEibd")) << "changed here only";
  SetPrompt(&m_prompt);
  const QByteArray stored = ReadConfig(kSysSettingsEibFile);
  EXPECT_TRUE(stored.contains("UseEibd=1\n")) << stored.constData();
  EXPECT_TRUE(stored.contains("UartMode=1\n")) << stored.constData();
  EXPECT_EQ(m_main.sent_files.size(), 1u);
  EXPECT_TRUE(Eib()->m_use_it->isChecked());
  EXPECT_EQ(Eib()->m_mode->currentIndex(), CQFrame_Sys_Settings_Eib::kModeKnxNetIp);
  EXPECT_TRUE(Eib()->HasUnsavedEdits());
}

}  // namespace
