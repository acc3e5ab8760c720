// The scene editor: reading and showing the scenes, the choice table of
// scene data points, storing entries in delay order, saving all 128
// scenes and transferring the file, the scene operations (rename, copy,
// delete), the entry operations, finding, the recall key and received
// files.
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "link_path.h"
#include "panel/arriving_file_question.h"
#include "panel/test_translator.h"
#include "eis_codec.h"
#include "msg_ids.h"
#include "panel/controls/controls_test_support.h"
#include "panel/shipped_language.h"
#include "settings/scene_page.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"
#include "test_support/units.h"

namespace {

const char kScenes[] =
    "[Scene_0]\nName=Wohnen\n"
    "UseIt_0=1\nEibUnitName_0=Licht\nTimer_0=5\nValue_0=1.000000\n"
    "UseIt_1=1\nEibUnitName_1=Rollo\nTimer_1=0\nValue_1=40.000000\n"
    "UseIt_2=0\nEibUnitName_2=Alt\n"
    "UseIt_3=1\nEibUnitName_3=Kueche\nTimer_3=5\nValue_3=0.000000\n"
    "UseIt_4=1\nEibUnitName_4=Dimmer\nTimer_4=2\nValue_4=0.500000\n\n"
    "[Scene_2]\nName=Kino\nUseIt_0=1\nEibUnitName_0=Licht\nTimer_0=0\nValue_0=0.000000\n\n";

class ScenePage : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    WriteScenes(kScenes);
    auto scene_unit = [](const char* name, uint8_t a, uint8_t b, uint8_t c, uint8_t eis,
                         double value) {
      _eib_unit u = test_support::Unit(name, a, b, c, eis);
      u.SceneSelection = 1;
      u.set_value(value);
      return u;
    };
    _eib_unit hidden = scene_unit("Keller", 1, 2, 11, 1, 0);
    hidden.SceneSelection = 0;
    g_config.EibUnits().Replace(
        {scene_unit("Licht", 1, 2, 10, 1, 1), scene_unit("Rollo", 1, 3, 1, 5, 21.5), hidden,
         scene_unit("Kueche", 2, 0, 100, 1, 0), scene_unit("Ohne", 0, 0, 0, 1, 0)});
    g_config.m_eibd_config.SceneAddress = test_support::Unit("Szene", 15, 7, 1, 14);
    m_page = new CQFrame_Scene(&m_canvas);
    m_page->setGeometry(0, 0, 800, 600);
    m_page->ShowDlg();
  }
  void TearDown() override {
    delete m_page;
    g_config.EibUnits().Clear();
    g_config.m_eibd_config.SceneAddress = _eib_unit();
    ControlTest::TearDown();
  }

  void WriteScenes(const char* text) {
    QFile file(base_path("config_default/quarzel_scene.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  std::string FileText() {
    QFile file(base_path("config_default/quarzel_scene.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }
  std::vector<std::string> Column(CQTable* table, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < table->numRows(); ++r) out.push_back(table->text(r, column).toStdString());
    return out;
  }
  std::vector<std::string> Entries(int column = CQFrame_Scene::COL_NAME) {
    return Column(m_page->m_tab_scene_eib, column);
  }
  QString LastAsked() const {
    return m_prompt.asked().empty() ? QString() : m_prompt.asked().back().text;
  }
  // Copies the current scene to the typed number.
  void CopyTo(const QString& typed) {
    m_prompt.push_text(typed);
    m_page->slot_scene_copy_clicked();
  }

  // Another panel's save of the scenes: the file changed by change and
  // sent by the daemon.
  void OtherPanelSaves(const std::function<void(std::vector<_scene>&)>& change) {
    std::vector<_scene> scenes(SCENE_COUNT);
    ReadScenes(g_config.BaseDir, g_config.PathConfig, 0, scenes.data(), SCENE_COUNT, nullptr);
    change(scenes);
    ASSERT_TRUE(
        ::WriteScenes(g_config.BaseDir, g_config.PathConfig, 0, scenes.data(), SCENE_COUNT));
    std::string payload(FILE_HEADER_SIZE + 4, '\0');
    std::memcpy(&payload[FILE_FIELD_SIZE], SCENE_FILE_NAME, std::strlen(SCENE_FILE_NAME));
    LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  }

  CQFrame_Scene* m_page = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(ScenePage, ShowsSceneOneInDelayOrderAndTheSceneDataPoints) {
  EXPECT_EQ(m_page->m_label_scene->text(), QString("Szene: 1, Wohnen"));
  EXPECT_EQ(m_page->m_tab_scene_name->text(2, 0), QString("Kino"));
  EXPECT_EQ(m_page->m_tab_scene_name->cellColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(m_page->m_tab_scene_name->cellColor(1, 0), QColor(Qt::lightGray));
  // The file holds the entries as stored; the table shows them as they are.
  EXPECT_EQ(Entries(), (Texts{"Licht", "Rollo", "Kueche", "Dimmer"}));
  EXPECT_EQ(Entries(CQFrame_Scene::COL_EIS), (Texts{"1", "5", "1", "0"}));

  CQTable* choice = m_page->m_tab_eib_unit;
  EXPECT_EQ(Column(choice, CQFrame_Scene::COL_NAME), (Texts{"Licht", "Rollo", "Kueche"}));
  EXPECT_EQ(Column(choice, CQFrame_Scene::COL_ADDR),
            (Texts{"  1/  2/ 10", "  1/  3/  1", "  2/  0/100"}));
  EXPECT_EQ(Column(choice, CQFrame_Scene::COL_VALUE), (Texts{"1.0", "21.5", "0.0"}));
  EXPECT_TRUE(choice->isColumnHidden(CQFrame_Scene::COL_EIS));

  // Sorting keeps equal delays in their order, also after another scene.
  m_page->OnFKey(CQFrame_Scene::KEY_SORT);
  EXPECT_EQ(Entries(), (Texts{"Rollo", "Dimmer", "Licht", "Kueche"}));
  m_page->slot_tab_scene_name_currentChanged(2, 0);
  EXPECT_EQ(Entries(), (Texts{"Licht"}));
  EXPECT_EQ(m_page->m_label_scene->text(), QString("Szene: 3, Kino"));
  m_page->slot_tab_scene_name_currentChanged(0, 0);
  EXPECT_EQ(Entries(CQFrame_Scene::COL_DELAY), (Texts{"0", "2", "5", "5"}));
}

// Buttons, headers and the scene label speak the panel's language.
TEST_F(ScenePage, ShowsItsTextsInThePanelsLanguage) {
  TestTranslator english([](const QString& text) {
    static const QMap<QString, QString> words = {
        {"Name", "Title"},   {"Kopieren", "Copy"}, {QString::fromUtf8("Löschen"), "Delete"},
        {"Wert", "Value"},   {"Adr.", "Addr."},    {"Verz.s", "Delay s"},
        {"Szene:", "Scene:"}};
    return words.value(text);
  });
  CQFrame_Scene page(&m_canvas);
  page.setGeometry(0, 0, 800, 600);
  page.ShowDlg();
  EXPECT_EQ(page.m_button_name->text(), QString("Title"));
  EXPECT_EQ(page.m_button_copy->text(), QString("Copy"));
  EXPECT_EQ(page.m_button_delete->text(), QString("Delete"));
  EXPECT_EQ(page.m_label_scene->text(), QString("Scene: 1, Wohnen"));
  const std::vector<std::pair<CQTable*, std::vector<std::string>>> headers = {
      {page.m_tab_eib_unit, {"Title", "Value", "Addr."}},
      {page.m_tab_scene_name, {"Title"}},
      {page.m_tab_scene_eib, {"Title", "Value", "Delay s"}}};
  for (const auto& [table, texts] : headers) {
    for (size_t c = 0; c < texts.size(); ++c)
      EXPECT_EQ(
          table->model()->headerData(static_cast<int>(c), Qt::Horizontal).toString().toStdString(),
          texts[c]);
  }
}

TEST_F(ScenePage, HidingSavesAll128ScenesOnce) {
  CQTable* entries = m_page->m_tab_scene_eib;
  entries->setText(0, CQFrame_Scene::COL_DELAY, "abc");
  entries->setText(1, CQFrame_Scene::COL_VALUE, "x");
  entries->setText(2, CQFrame_Scene::COL_VALUE, "0.1");
  entries->setText(3, CQFrame_Scene::COL_DELAY, "100000");
  m_page->OnFKey(CQFrame_Scene::KEY_BACK);
  EXPECT_FALSE(m_page->isVisible());
  EXPECT_EQ(m_page_main.files, std::vector<std::string>{"quarzel_scene.ini"});
  const std::string text = FileText();
  size_t sections = 0;
  for (size_t at = text.find("[Scene_"); at != std::string::npos;
       at = text.find("[Scene_", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, 128u);
  const _scene& scene = m_page->m_scenes[0];
  EXPECT_STREQ(scene.Entries[0].EibUnit.Name, "Licht");
  EXPECT_EQ(scene.Entries[0].Timer, 0);
  EXPECT_EQ(scene.Entries[1].Value, 0.0);
  EXPECT_EQ(scene.Entries[2].Value, static_cast<double>(0.1f));
  EXPECT_EQ(scene.Entries[3].Timer, 100000);
  EXPECT_EQ(scene.Entries[4].UseIt, 0);
  EXPECT_EQ(scene.Entries[4].EibUnit.Name[0], '\0');
  EXPECT_NE(text.find("EibUnitName_4=\nTimer_4=0\nValue_4=0.000000\n"), std::string::npos);

  m_page->HideDlg();
  EXPECT_EQ(m_page_main.files.size(), 1u) << "a hidden page saves nothing";
  m_page->ShowDlg();
  EXPECT_EQ(Entries(), (Texts{"Licht", "Rollo", "Kueche", "Dimmer"}));
}

TEST_F(ScenePage, CopyChecksTheNumber) {
  const std::vector<std::pair<QString, QString>> refused = {
      {"0", "Ungültige Szenennummer, nur 1-128"},
      {"abc", "Ungültige Szenennummer, nur 1-128"},
      {"129", "Ungültige Szenennummer, nur 1-128"},
      {"1",
       "Szene kann nicht auf sich selbst kopiert werden!\nBitte wählich Sie eine andere "
       "Szenennummer"}};
  for (const auto& [typed, notice] : refused) {
    CopyTo(typed);
    EXPECT_EQ(LastAsked(), notice) << typed.toStdString();
  }
  EXPECT_EQ(m_page->m_current, 0);

  m_prompt.push(0);  // cancelled
  m_page->slot_scene_copy_clicked();
  EXPECT_EQ(m_prompt.asked().back().kind, PromptKind::Keyboard);
  EXPECT_EQ(m_page->m_current, 0);

  CopyTo("12 Stück");
  EXPECT_EQ(m_page->m_current, 11);
  EXPECT_STREQ(m_page->m_scenes[11].Name, "Wohnen");
  EXPECT_EQ(m_page->m_tab_scene_name->text(11, 0), QString("Wohnen"));
  EXPECT_EQ(m_page->m_tab_scene_name->currentRow(), 11);
  EXPECT_EQ(m_page->m_label_scene->text(), QString("Szene: 12, Wohnen"));
  EXPECT_EQ(Entries().size(), 4u);
}

TEST_F(ScenePage, RenameAndDelete) {
  m_prompt.push_text("Abend");
  m_page->slot_scene_new_clicked();
  EXPECT_STREQ(m_page->m_scenes[0].Name, "Abend");
  EXPECT_EQ(m_page->m_label_scene->text(), QString("Szene: 1, Abend"));
  m_prompt.push_text("");
  m_page->slot_scene_new_clicked();
  EXPECT_STREQ(m_page->m_scenes[0].Name, "Abend");

  m_prompt.push(QMessageBox::No);
  m_page->slot_scene_delete_clicked();
  EXPECT_EQ(LastAsked(), QString("Szene wirklich löschen?"));
  EXPECT_EQ(Entries().size(), 4u);
  m_prompt.push(QMessageBox::Yes);
  m_page->slot_scene_delete_clicked();
  EXPECT_TRUE(Entries().empty());
  // A scene without a name is named by its number alone.
  EXPECT_EQ(m_page->m_label_scene->text(), QString("Szene: 1"));
  EXPECT_EQ(m_page->m_scenes[0].Name[0], '\0');
}

// A scene's name longer than its field is never cut unseen: the keyboard
// takes no key beyond the limit; the name shown is the one stored.
TEST_F(ScenePage, ANameLongerThanItsFieldIsRefusedByTheKeyboard) {
  const int limit = static_cast<int>(sizeof(_scene::Name)) - 1;
  QString typed;
  m_prompt.push_fn([&typed, limit](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    keyboard->m_edit->clear();
    QTest::keyClicks(keyboard->m_edit, QString(limit, QLatin1Char('a')));
    for (auto* key : dlg->findChildren<CDlg_Keyboard_Button*>()) {
      if (key->text() == "B") QTest::mouseClick(key, Qt::LeftButton);
    }
    typed = keyboard->m_edit->text();
    keyboard->accept();
    return 1;
  });
  QTest::mouseClick(m_page->m_button_name, Qt::LeftButton);
  const std::string stored(static_cast<size_t>(limit), 'a');
  EXPECT_EQ(typed.toStdString(), stored) << "the key beyond the limit is refused";
  EXPECT_EQ(m_page->m_scenes[0].Name, stored);
  EXPECT_EQ(m_page->m_tab_scene_name->text(0, 0).toStdString(), stored);
}

TEST_F(ScenePage, AddRemoveAndEditEntries) {
  m_page->slot_eib_move_right_clicked();
  EXPECT_EQ(LastAsked(), QString("Bitte wählen Sie ein Gerät aus"));
  m_page->m_tab_eib_unit->setCurrentCell(1, 0);
  m_page->slot_eib_move_right_clicked();
  m_page->slot_tab_eib_unit_doubleClicked(1, 2, 0, QPoint());
  EXPECT_EQ(Entries(), (Texts{"Licht", "Rollo", "Kueche", "Dimmer", "Rollo", "Rollo"}));
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE).back(), "21.5");
  EXPECT_EQ(Entries(CQFrame_Scene::COL_EIS).back(), "5");

  m_page->slot_tab_scene_eib_doubleClicked(5, CQFrame_Scene::COL_VALUE, 0, QPoint());
  EXPECT_EQ(Entries().size(), 6u) << "only the name column removes";
  m_page->m_tab_scene_eib->setCurrentCell(1, 0);
  m_page->slot_tab_scene_eib_doubleClicked(1, CQFrame_Scene::COL_NAME, 0, QPoint());
  EXPECT_EQ(Entries(), (Texts{"Licht", "Kueche", "Dimmer", "Rollo", "Rollo"}));
  EXPECT_EQ(m_page->m_tab_scene_eib->currentRow(), 1);

  // A switch toggles; other values and delays take the number pad.
  m_page->m_tab_scene_eib->setText(0, CQFrame_Scene::COL_VALUE, "0.5");
  m_page->slot_tab_scene_eib_clicked(0, CQFrame_Scene::COL_VALUE, 0, QPoint());
  EXPECT_EQ(m_page->m_tab_scene_eib->text(0, CQFrame_Scene::COL_VALUE), QString("1.0"));
  m_page->slot_tab_scene_eib_clicked(0, CQFrame_Scene::COL_VALUE, 0, QPoint());
  EXPECT_EQ(m_page->m_tab_scene_eib->text(0, CQFrame_Scene::COL_VALUE), QString("0.0"));
  m_prompt.push_text("12");
  m_page->slot_tab_scene_eib_clicked(3, CQFrame_Scene::COL_DELAY, 0, QPoint());
  EXPECT_EQ(m_page->m_tab_scene_eib->text(3, CQFrame_Scene::COL_DELAY), QString("12"));

  m_page->slot_scene_all_on();
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), Texts(5, "1.0"));
  m_page->m_tab_scene_eib->setText(1, CQFrame_Scene::COL_VALUE, "7");
  m_page->slot_scene_sync();
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"1.0", "0.0", "1.0", "21.5", "21.5"}))
      << "Dimmer is no scene data point and keeps its value";

  for (int i = 0; i < 64; ++i) m_page->slot_eib_move_right_clicked();
  EXPECT_EQ(m_page->m_tab_scene_eib->numRows(), 64);
  EXPECT_EQ(LastAsked(), QString("Maximale Anzahl der Geräte erreicht"));
}

// A typed value or delay the scene cannot hold is refused with a word and
// leaves the cell; a comma reads as the decimal point.
TEST_F(ScenePage, TypedValuesAndDelaysThatAreNoNumbersAreRefused) {
  CQTable* entries = m_page->m_tab_scene_eib;
  const int rollo = 1;  // EIS 5: values take the number pad
  struct Case {
    int column;
    QString typed;
    QString shown;   // the cell afterwards
    QString notice;  // empty: taken
  };
  const QString delay_range = QStringLiteral("\nErlaubt ist 0 - 2147483647");
  const Case cases[] = {
      {CQFrame_Scene::COL_VALUE, "21,5", "21.5", ""},
      {CQFrame_Scene::COL_VALUE, "-3", "-3", ""},
      {CQFrame_Scene::COL_VALUE, "abc", "-3", "Ungültiger Wert: abc"},
      {CQFrame_Scene::COL_VALUE, "", "-3", "Ungültiger Wert: "},
      {CQFrame_Scene::COL_DELAY, " 30 ", "30", ""},
      {CQFrame_Scene::COL_DELAY, "2,5", "30", "Ungültige Eingabe: 2,5" + delay_range},
      {CQFrame_Scene::COL_DELAY, "-1", "30", "Ungültige Eingabe: -1" + delay_range},
      {CQFrame_Scene::COL_DELAY, "3000000000", "30", "Ungültige Eingabe: 3000000000" + delay_range},
  };
  for (const Case& c : cases) {
    const size_t asked = m_prompt.asked().size();
    m_prompt.push_text(c.typed);
    m_page->slot_tab_scene_eib_clicked(rollo, c.column, 0, QPoint());
    EXPECT_EQ(entries->text(rollo, c.column), c.shown) << c.typed.toStdString();
    EXPECT_EQ(m_prompt.asked().size(), asked + (c.notice.isEmpty() ? 1u : 2u))
        << c.typed.toStdString();
    if (!c.notice.isEmpty()) {
      EXPECT_EQ(LastAsked(), c.notice);
    }
  }
  m_page->OnFKey(CQFrame_Scene::KEY_BACK);
  const _scene& scene = m_page->m_scenes[0];
  bool found = false;
  for (const _scene_unit& e : scene.Entries) {
    if (std::strcmp(e.EibUnit.Name, "Rollo") != 0) continue;
    found = true;
    EXPECT_EQ(e.Value, -3.0);
    EXPECT_EQ(e.Timer, 30);
  }
  EXPECT_TRUE(found);
}

// A blind's value beyond what its data point's type carries (percent: 0 to
// 100) would reach the bus as another value: a scene holding one is not
// saved, and one typed is refused, each said with what the type takes.
TEST_F(ScenePage, AValueBeyondItsDataPointsTypeIsRefused) {
  std::vector<_eib_unit> units = g_config.EibUnits().Snapshot();
  for (_eib_unit& u : units) {
    if (std::strcmp(u.Name, "Rollo") == 0) u.Eis_Typ = EIS_PERCENT;
  }
  g_config.EibUnits().Replace(units);
  OtherPanelSaves([](std::vector<_scene>& scenes) {
    _scene_unit& entry = scenes[2].Entries[1];
    entry.EibUnit.set_name("Rollo");
    entry.Value = 150;
    entry.UseIt = 1;
  });
  const size_t files = m_page_main.files.size();
  m_page->OnFKey(CQFrame_Scene::KEY_RECALL);
  EXPECT_EQ(LastAsked(), QString("Szene 3: der Wert 150.0 passt nicht zum Datenpunkt Rollo (EIS 6, "
                                 "erlaubt ist 0.00 - 100.00). Nicht gespeichert."));
  EXPECT_EQ(m_page->m_current, 2) << "the scene that holds it is shown";
  EXPECT_EQ(m_page_main.files.size(), files);
  EXPECT_TRUE(m_sent.empty());

  m_page->slot_tab_scene_name_currentChanged(0, 0);
  CQTable* entries = m_page->m_tab_scene_eib;
  const std::vector<std::string> names = Entries();
  const int rollo =
      static_cast<int>(std::find(names.begin(), names.end(), "Rollo") - names.begin());
  ASSERT_LT(rollo, entries->numRows());
  struct Case {
    QString typed;
    QString shown;
    QString notice;  // empty: taken
  };
  const Case cases[] = {
      {"150", "40.0", "Ungültige Eingabe: 150\nErlaubt ist 0.00 - 100.00"},
      {"-1", "40.0", "Ungültige Eingabe: -1\nErlaubt ist 0.00 - 100.00"},
      {"100", "100", ""},
  };
  for (const Case& c : cases) {
    const size_t asked = m_prompt.asked().size();
    m_prompt.push_text(c.typed);
    m_page->slot_tab_scene_eib_clicked(rollo, CQFrame_Scene::COL_VALUE, 0, QPoint());
    EXPECT_EQ(entries->text(rollo, CQFrame_Scene::COL_VALUE), c.shown) << c.typed.toStdString();
    if (c.notice.isEmpty()) {
      EXPECT_EQ(m_prompt.asked().size(), asked + 1) << c.typed.toStdString();
    } else {
      EXPECT_EQ(LastAsked(), c.notice);
    }
  }
}

TEST_F(ScenePage, FindStepsOnFromTheLastHit) {
  CQLineEdit* field = m_page->m_edit_find;
  field->setText("k");  // Kueche
  EXPECT_EQ(m_page->m_tab_eib_unit->currentRow(), 2);
  EXPECT_EQ(field->palette().color(field->backgroundRole()), QColor(Qt::green));
  field->setText("ku");
  EXPECT_EQ(field->palette().color(field->backgroundRole()), QColor(Qt::red))
      << "the search went on after the hit for k";
  m_page->slot_button_find();
  EXPECT_EQ(m_page->m_tab_eib_unit->currentRow(), 2);
  EXPECT_EQ(m_page->m_tab_eib_unit->currentColumn(), 0);
  EXPECT_EQ(m_page->m_tab_eib_unit->cellColor(2, 0), QColor(Qt::green));
  field->setText("/  3/");
  EXPECT_EQ(m_page->m_tab_eib_unit->currentRow(), 0) << "after the last row the search wraps";
  m_page->slot_find_returnPressed();
  EXPECT_EQ(m_page->m_tab_eib_unit->currentRow(), 1);
  EXPECT_EQ(m_page->m_tab_eib_unit->currentColumn(), 2);
}

TEST_F(ScenePage, RecallSavesAndSendsTheSceneNumber) {
  m_page->slot_tab_scene_name_currentChanged(2, 0);
  m_page->OnFKey(CQFrame_Scene::KEY_RECALL);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(m_page_main.files.size(), 1u);
  EXPECT_EQ(m_sent, std::vector<SentValue>{Sent(15, 7, 1, 14, 3)});

  g_config.m_eibd_config.SceneAddress = test_support::Unit("Szene", 0, 0, 0, 1);
  m_page->OnFKey(CQFrame_Scene::KEY_RECALL);
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[0].text, QString("Hinweis: Keine Szenenadresse eingetragen"));
  EXPECT_EQ(m_prompt.asked()[1].text, QString("Hinweis: Szenenadresse sollte EIS Typ 14 sein"));
  EXPECT_EQ(m_page_main.files.size(), 2u) << "the hints do not stop the recall";
  EXPECT_EQ(m_sent.size(), 2u);
}

TEST_F(ScenePage, ReceivedFiles) {
  m_page->slot_tab_scene_name_currentChanged(2, 0);
  WriteScenes("[Scene_0]\nName=Neu\nUseIt_0=1\nEibUnitName_0=Rollo\nTimer_0=0\nValue_0=3\n");
  std::string payload(FILE_HEADER_SIZE, '\0');
  std::memcpy(&payload[FILE_FIELD_SIZE], "quarzel_scene.ini", 17);
  LinkPort()->dispatch(MSG_FILE, 100, payload.data());
  EXPECT_EQ(m_page->m_current, 2) << "too short";
  std::string timers = payload;
  std::memcpy(&timers[FILE_FIELD_SIZE], "quarzel_timers.ini", 18);
  LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(timers.size()), timers.data());
  EXPECT_EQ(m_page->m_current, 2);
  LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
  EXPECT_EQ(m_page->m_current, 2) << "the scene on display stays";
  EXPECT_EQ(m_page->m_tab_scene_name->text(0, 0), QString("Neu"));
  EXPECT_EQ(m_page->m_tab_scene_name->text(2, 0), QString());
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), Texts{});
  m_page->slot_tab_scene_name_currentChanged(0, 0);
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"3.0"}));

  g_config.EibUnits().Replace({});
  std::string units = payload;
  std::memcpy(&units[FILE_FIELD_SIZE], "quarzel_eib_units.ini\0", 22);
  LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(units.size()), units.data());
  EXPECT_EQ(m_page->m_tab_eib_unit->numRows(), 0);
}

// The lower table's headers read whole, in German and in English: on a
// scene without rows, after another panel's save and at another size.
TEST_F(ScenePage, TheEntryHeadersReadWhole) {
  for (const char* table : {"deutsch.txt", "english.txt"}) {
    const ShippedLanguage language(table);
    ASSERT_TRUE(language.loaded());
    CQFrame_Scene page(&m_canvas);
    page.setGeometry(0, 0, 1024, 700);
    page.ShowDlg();
    const auto expect_whole = [&](const std::string& when) {
      QCoreApplication::processEvents();
      page.grab().save(
          QString("%1/scene_%2_%3.png").arg(m_dir.path(), table, QString::fromStdString(when)));
      CQTable* entries = page.m_tab_scene_eib;
      const QHeaderView* header = entries->horizontalHeader();
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      for (int column :
           {CQFrame_Scene::COL_NAME, CQFrame_Scene::COL_VALUE, CQFrame_Scene::COL_DELAY}) {
        const QString text = entries->horizontalHeaderItem(column)->text();
        EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + margin,
                  entries->columnWidth(column))
            << table << " " << when << " " << text.toStdString();
      }
      // The data points' table beside: values and addresses whole too.
      CQTable* units = page.m_tab_eib_unit;
      for (int column : {CQFrame_Scene::COL_VALUE, CQFrame_Scene::COL_ADDR}) {
        for (int row = 0; row < units->numRows(); ++row) {
          EXPECT_LE(units->fontMetrics().horizontalAdvance(units->text(row, column)) + margin,
                    units->columnWidth(column))
              << table << " " << when << " " << units->text(row, column).toStdString();
        }
      }
    };
    page.m_tab_scene_name->setCurrentCell(1, 0);  // a scene without rows
    expect_whole("empty");
    std::string payload(FILE_HEADER_SIZE + 4, '\0');
    std::memcpy(&payload[FILE_FIELD_SIZE], SCENE_FILE_NAME, std::strlen(SCENE_FILE_NAME));
    LinkPort()->dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
    expect_whole("saved_elsewhere");
    page.setGeometry(0, 0, 800, 600);
    expect_whole("800");
  }
}

// The scene file from the server (another panel saved it): shown unasked
// without edits; with an unsaved edit kept unasked, and leaving the page
// saves the edit over the file as it is then: the scene the other panel
// changed keeps its change. A value both changed asks, naming it; Return
// keeps both copies: the page stays with the edit, the file stays the
// other panel's, nothing is sent.
// The entry table's columns stay where the page laid them out when its
// rows are filled again (another scene chosen, another panel's save): a
// click aimed at a value does not land on the delay.
TEST_F(ScenePage, TheEntryColumnsStayWhereTheyWereWhenTheRowsAreFilledAgain) {
  CQFrame_Scene page(&m_canvas);
  page.setGeometry(0, 0, 1024, 700);
  page.ShowDlg();
  page.show();
  CQTable* entries = page.m_tab_scene_eib;
  const auto widths = [entries] {
    return std::vector<int>{entries->columnWidth(CQFrame_Scene::COL_NAME),
                            entries->columnWidth(CQFrame_Scene::COL_VALUE),
                            entries->columnWidth(CQFrame_Scene::COL_DELAY)};
  };
  const std::vector<int> laid_out = widths();
  ASSERT_GT(laid_out[0], 200);
  for (int row : {1, 0}) {
    const QRect cell = page.m_tab_scene_name->visualItemRect(page.m_tab_scene_name->item(row, 0));
    QTest::mouseClick(page.m_tab_scene_name->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cell.center());
    EXPECT_EQ(widths(), laid_out) << row;
  }
}

TEST_F(ScenePage, AnotherPanelsSaveOfTheScenesIsKeptUnderTheEditsHere) {
  m_page->OnFKey(CQFrame_Scene::KEY_BACK);  // the file in the form both panels write
  m_page->ShowDlg();
  const size_t sent = m_page_main.files.size();
  auto other_panel_saves = [this](const std::function<void(std::vector<_scene>&)>& change) {
    OtherPanelSaves(change);
  };
  auto stored = [this](int n) {
    std::vector<_scene> scenes(SCENE_COUNT);
    ReadScenes(g_config.BaseDir, g_config.PathConfig, 0, scenes.data(), SCENE_COUNT, nullptr);
    return scenes[n];
  };

  other_panel_saves([](std::vector<_scene>& s) { std::strcpy(s[1].Name, "Fremd"); });
  EXPECT_TRUE(m_prompt.asked().empty()) << "nothing edited";
  EXPECT_EQ(m_page->m_tab_scene_name->text(1, 0), QString("Fremd")) << "shown";

  QTest::mouseClick(m_page->m_button_all_on, Qt::LeftButton);
  ASSERT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"1.0", "1.0", "1.0", "1.0"}));
  other_panel_saves([](std::vector<_scene>& s) { std::strcpy(s[2].Name, "Drei"); });
  EXPECT_TRUE(m_prompt.asked().empty()) << "nothing asked";
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"1.0", "1.0", "1.0", "1.0"})) << "kept";
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  EXPECT_FALSE(m_page->isVisible());
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(stored(0).Entries[0].Value, 1.0);
  EXPECT_EQ(stored(0).Entries[3].Value, 1.0);
  EXPECT_STREQ(stored(2).Name, "Drei") << "the other panel's scene stays";
  EXPECT_STREQ(stored(1).Name, "Fremd");
  EXPECT_EQ(m_page_main.files.size(), sent + 1);

  m_page->ShowDlg();
  QTest::mouseClick(m_page->m_button_all_off, Qt::LeftButton);
  other_panel_saves([](std::vector<_scene>& s) { s[0].Entries[0].Value = 5; });
  m_prompt.push_fn(PressReturnOnTheBox);
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_TRUE(LastAsked().contains("[Scene_0]")) << LastAsked().toStdString();
  EXPECT_TRUE(m_page->isVisible()) << "the edits stay on the page";
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"0.0", "0.0", "0.0", "0.0"}));
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  EXPECT_EQ(stored(0).Entries[0].Value, 5.0) << "the other panel's copy stays";
  EXPECT_EQ(stored(0).Entries[1].Value, 0.0) << "an entry changed here only is saved";
  EXPECT_EQ(m_page_main.files.size(), sent + 2);
}

// The file as it lies is short (as shipped or written by hand: scenes and
// keys missing), both panels' saves write every scene. What counts as the
// installer's are his edits only: another panel's new scene name and this
// panel's edit of another scene both stay, nobody is asked.
TEST_F(ScenePage, AShortFileCountsOnlyTheEditsOfEachPanel) {
  QTest::mouseClick(m_page->m_button_all_on, Qt::LeftButton);
  OtherPanelSaves([](std::vector<_scene>& s) { std::strcpy(s[1].Name, "Fremd"); });
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty()) << LastAsked().toStdString();
  EXPECT_FALSE(m_page->isVisible());
  std::vector<_scene> scenes(SCENE_COUNT);
  ReadScenes(g_config.BaseDir, g_config.PathConfig, 0, scenes.data(), SCENE_COUNT, nullptr);
  EXPECT_STREQ(scenes[1].Name, "Fremd") << "the other panel's scene name stays";
  EXPECT_STREQ(scenes[2].Name, "Kino");
  EXPECT_EQ(scenes[0].Entries[3].Value, 1.0) << "the edit here is saved";
}

// Another panel's save arrives while scene 3 is open at its second entry,
// nothing edited here: the page shows the file at once and keeps scene 3
// on display, at that entry.
TEST_F(ScenePage, AnotherPanelsSaveKeepsTheSceneOnDisplayAndItsRow) {
  WriteScenes(
      "[Scene_0]\nName=Wohnen\nUseIt_0=1\nEibUnitName_0=Licht\nTimer_0=0\nValue_0=1.000000\n\n"
      "[Scene_2]\nName=Kino\nUseIt_0=1\nEibUnitName_0=Licht\nTimer_0=0\nValue_0=0.000000\n"
      "UseIt_1=1\nEibUnitName_1=Rollo\nTimer_1=1\nValue_1=40.000000\n\n");
  // The page's own font differs from the application's: the rows' height
  // follows the one the list shows, from its first filling on.
  const QFont app_font = QApplication::font();
  QApplication::setFont(QFont(app_font.family(), 20));
  delete m_page;
  m_page = new CQFrame_Scene(&m_canvas);
  m_page->setGeometry(0, 0, 800, 600);
  m_page->ShowDlg();
  QApplication::setFont(app_font);
  CQTable* scenes = m_page->m_tab_scene_name;
  CQTable* entries = m_page->m_tab_scene_eib;
  auto click_cell = [](CQTable* table, int row, int column) {
    const QRect cell(table->columnViewportPosition(column), table->rowViewportPosition(row),
                     table->columnWidth(column), table->rowHeight(row));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  };
  click_cell(scenes, 2, 0);
  ASSERT_EQ(m_page->m_label_scene->text(), QString("Szene: 3, Kino"));
  click_cell(entries, 1, CQFrame_Scene::COL_NAME);
  ASSERT_EQ(entries->currentRow(), 1);
  ASSERT_FALSE(m_page->HasUnsavedEdits());
  // The scene list's rows, as first shown: high enough for their text.
  const int row_height = scenes->rowHeight(0);
  EXPECT_GE(row_height, scenes->fontMetrics().height());

  OtherPanelSaves([](std::vector<_scene>& s) {
    std::strcpy(s[2].Name, "Kino neu");
    s[2].Entries[1].Value = 60;
  });
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(m_page->m_label_scene->text(), QString("Szene: 3, Kino neu"));
  EXPECT_EQ(scenes->currentRow(), 2);
  EXPECT_EQ(scenes->cellColor(2, 0), QColor(Qt::green));
  EXPECT_EQ(scenes->cellColor(0, 0), QColor(Qt::lightGray));
  for (int row : {0, 2, SCENE_COUNT - 1}) EXPECT_EQ(scenes->rowHeight(row), row_height) << row;
  EXPECT_EQ(Entries(), (Texts{"Licht", "Rollo"}));
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"0.0", "60.0"})) << "the file shown";
  EXPECT_EQ(entries->currentRow(), 1);
  EXPECT_FALSE(m_page->HasUnsavedEdits());
}

// A scene's entries are numbered by their place (packed and sorted at each
// save): another panel's removal renumbers them. The merge finds each entry
// by its data point: a change here to one entry and the other panel's
// change to another both stay, unasked; an entry both changed is asked
// about by name, Return keeps both copies, and Yes takes this panel's
// entry only, the other panel's change to another entry stays.
TEST_F(ScenePage, AValueSetHereStaysOnItsDataPointOverAnotherPanelsRemoval) {
  WriteScenes(
      "[Scene_0]\nName=Drei\n"
      "UseIt_0=1\nEibUnitName_0=Licht\nTimer_0=0\nValue_0=0.000000\n"
      "UseIt_1=1\nEibUnitName_1=Kueche\nTimer_1=0\nValue_1=0.000000\n"
      "UseIt_2=1\nEibUnitName_2=Rollo\nTimer_2=0\nValue_2=0.000000\n\n"
      "[Scene_2]\nName=Kino\nUseIt_0=1\nEibUnitName_0=Licht\nTimer_0=0\nValue_0=0.000000\n\n");
  m_page->ShowDlg();
  m_page->OnFKey(CQFrame_Scene::KEY_BACK);  // the file in the form both panels write
  m_page->ShowDlg();
  ASSERT_EQ(Entries(), (Texts{"Licht", "Kueche", "Rollo"}));
  auto other_panel_saves = [this](const std::function<void(std::vector<_scene>&)>& change) {
    OtherPanelSaves(change);
  };
  auto removes_the_first_entry = [](std::vector<_scene>& s) {
    std::copy(s[0].Entries + 1, s[0].Entries + SCENE_ENTRIES, s[0].Entries);
    s[0].Entries[SCENE_ENTRIES - 1] = _scene_unit();
  };
  // name -> value of scene 0 as the daemon's file holds it.
  auto stored = [this] {
    std::vector<_scene> scenes(SCENE_COUNT);
    ReadScenes(g_config.BaseDir, g_config.PathConfig, 0, scenes.data(), SCENE_COUNT, nullptr);
    std::map<std::string, double> out;
    for (const _scene_unit& e : scenes[0].Entries)
      if (e.UseIt) out[e.EibUnit.Name] = e.Value;
    return out;
  };
  auto click_value = [this](int row) {
    CQTable* table = m_page->m_tab_scene_eib;
    const QRect cell = table->visualItemRect(table->item(row, CQFrame_Scene::COL_VALUE));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  };
  using Values = std::map<std::string, double>;

  // Both panels change scene 0: Kueche here, the removal of Licht there.
  click_value(1);
  ASSERT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"0.0", "1.0", "0.0"}));
  other_panel_saves(removes_the_first_entry);
  ASSERT_EQ(stored(), (Values{{"Kueche", 0}, {"Rollo", 0}}));
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty()) << LastAsked().toStdString();
  EXPECT_EQ(stored(), (Values{{"Kueche", 1}, {"Rollo", 0}})) << "both changes";
  EXPECT_FALSE(m_page->isVisible());

  // Kueche here; Kueche and Rollo there.
  m_page->ShowDlg();
  ASSERT_EQ(Entries(), (Texts{"Kueche", "Rollo"}));
  click_value(0);
  ASSERT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"0.0", "0.0"}));
  other_panel_saves([](std::vector<_scene>& s) {
    s[0].Entries[0].Value = 7;
    s[0].Entries[1].Value = 5;
  });
  m_prompt.push_fn(PressReturnOnTheBox);
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  ASSERT_EQ(m_prompt.asked().size(), 1u) << "an entry both changed is asked about";
  EXPECT_TRUE(LastAsked().contains("[Scene_0] Value_0")) << LastAsked().toStdString();
  EXPECT_EQ(stored(), (Values{{"Kueche", 7}, {"Rollo", 5}})) << "Return keeps the other's copy";
  EXPECT_TRUE(m_page->isVisible());
  EXPECT_EQ(Entries(CQFrame_Scene::COL_VALUE), (Texts{"0.0", "0.0"})) << "and the edit";
  m_prompt.push(QMessageBox::Yes);
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  EXPECT_EQ(stored(), (Values{{"Kueche", 0}, {"Rollo", 5}})) << "Yes takes Kueche only";
  EXPECT_FALSE(m_page->isVisible());

  // Taken from the side that changed it: the other panel removes an entry
  // of scene 0, the panel here changes scene 2 only.
  other_panel_saves(removes_the_first_entry);
  m_page->ShowDlg();
  ASSERT_EQ(Entries(), (Texts{"Rollo"}));
  const size_t asked = m_prompt.asked().size();
  CQTable* names = m_page->m_tab_scene_name;
  QTest::mouseClick(names->viewport(), Qt::LeftButton, Qt::NoModifier,
                    names->visualItemRect(names->item(2, 0)).center());
  ASSERT_EQ(Entries(), (Texts{"Licht"}));
  click_value(0);
  other_panel_saves([](std::vector<_scene>& s) { s[0].Entries[0].Value = 5; });
  QTest::mouseClick(m_page->m_fkey[CQFrame_Scene::KEY_BACK], Qt::LeftButton);
  EXPECT_EQ(m_prompt.asked().size(), asked);
  EXPECT_EQ(stored(), (Values{{"Rollo", 5}})) << "the other panel's scene 0";
  std::vector<_scene> scenes(SCENE_COUNT);
  ReadScenes(g_config.BaseDir, g_config.PathConfig, 0, scenes.data(), SCENE_COUNT, nullptr);
  EXPECT_STREQ(scenes[2].Name, "Kino");
  EXPECT_EQ(scenes[2].Entries[0].Value, 1.0) << "scene 2 as changed here";
}

}  // namespace
