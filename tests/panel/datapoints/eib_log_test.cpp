// The bus monitor: value and byte texts, which telegrams make rows and how
// they look, the row limit, the address list, sorting, the send panel's
// telegram, taking a row into the send panel, and the CSV export.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "shell/base/link_port.h"
#include "datapoints/dlg_eib_log.h"
#include "panel/shipped_language.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "eis_codec.h"
#include "msg_header.h"
#include "panel/number_pad.h"
#include "panel/test_translator.h"
#include "panel/visu/visu_test_support.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"

namespace {

// Takes the place of the real link to the daemon. Both vectors grow in the same call, so ids[i]
// and payloads[i] belong to the same message.
class FakeLink : public CLinkPort {
 public:
  int send_file(const char*) override { return 0; }
  int send(int id, uint32_t size, const void* payload) override {
    ids.push_back(id);
    // Copied with its length, not as a C string: telegrams are full of zero bytes that would
    // otherwise cut the payload short.
    payloads.emplace_back(static_cast<const char*>(payload), size);
    return 1;
  }
  std::vector<int> ids;
  std::vector<std::string> payloads;
};

// Sets the write address and leaves the listen addresses as the constructor made them; SetUp adds
// one by hand where a test needs it.
_eib_unit Unit(const char* name, uint8_t eis, uint8_t a, uint8_t b, uint8_t c) {
  _eib_unit u;
  u.set_name(name);
  u.Eis_Typ = eis;
  u.Addr_Write[0] = a;
  u.Addr_Write[1] = b;
  u.Addr_Write[2] = c;
  return u;
}

// The telegram's own eis field is not set here. The type a row shows therefore comes from the data
// point that matches the destination, not from the telegram.
_eib_telegram Raw(uint8_t cmd, std::array<uint8_t, 3> src, std::array<uint8_t, 3> dest,
                  std::initializer_list<uint8_t> bytes) {
  _eib_telegram t(cmd);
  t.set_src_addr(src.data());
  t.set_dest_addr(dest.data());
  std::vector<uint8_t> data(bytes);
  // An empty vector's data() may be null, which set_data's memcpy must not get.
  if (!data.empty()) t.set_data(data.data(), static_cast<uint8_t>(data.size()));
  return t;
}

// Gives each test a fresh monitor over a fixed clock, a recording link and four data points.
// Telegrams go in through add_telegram and sent ones come back out of m_link, so no daemon or bus
// takes part.
class PanelEibLog : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    SetClock(&m_clock);
    m_clock.set_local(2026, 5, 3, 14, 5, 9);
    SetLinkPort(&m_link);
    // The panel's own bus address 1.1.200. It is the source of what the send panel sends (200 is
    // the 0xc8 in the expected bytes) and the one that the option against own telegrams hides.
    const uint8_t own[3] = {1, 1, 200};
    std::memcpy(g_config.m_eibd_config.Addr_Sender, own, 3);
    // "Licht Flur" writes to 1/0/9 and listens on 1/0/10, which is also the write address of
    // "Licht Bad". Two data points thus match 1/0/10, and their order in the Replace call below
    // decides which name a row gets.
    _eib_unit listened = Unit("Licht Flur", 1, 1, 0, 9);
    listened.Addr_Listen[0][0] = 1;
    listened.Addr_Listen[0][2] = 10;
    g_config.EibUnits().Replace({Unit("Temperatur", 9, 1, 2, 3), Unit("Dimmer", 6, 1, 2, 4),
                                 listened, Unit("Licht Bad", 1, 1, 0, 10)});
    m_log = new CDlg_Eib_Log(&m_canvas);
  }
  // The dialog goes first, while the clock, the link and the data points it works with still
  // stand. The global pointers are then reset because m_clock and m_link die with the fixture, and
  // the global configuration is emptied so that the next test starts from nothing.
  void TearDown() override {
    delete m_log;
    g_config.EibUnits().Clear();
    std::memset(g_config.m_eibd_config.Addr_Sender, 0, 3);
    SetLinkPort(nullptr);
    SetClock(nullptr);
    VisuTest::TearDown();
  }

  // The function keys by index: 0 clears the table, 1 starts and 2 stops the listing.
  void Start() { m_log->OnFKey(1); }
  QString Cell(int row, int col) const { return m_log->m_tab->text(row, col); }
  // Counts rows with a time in column 0. numRows() can't serve for this, since the table grows by
  // blocks of 50 empty rows.
  int Filled() const {
    int n = 0;
    for (int row = 0; row < m_log->m_tab->numRows(); ++row) n += Cell(row, 0).isEmpty() ? 0 : 1;
    return n;
  }
  // Needs at least one recorded send, as back() on an empty vector is undefined. The size check is
  // an EXPECT because an ASSERT returns without a value and so can't stand in a function that
  // returns one.
  _eib_telegram LastSent() const {
    _eib_telegram t;
    EXPECT_EQ(m_link.payloads.back().size(), sizeof(t));
    std::memcpy(&t, m_link.payloads.back().data(), sizeof(t));
    return t;
  }
  // Fills the send panel and sends. The indexes of the two boxes are the EIS number and the
  // command constant themselves. setCurrentIndex() does not emit activated(), so choosing the type
  // this way does not rework the value text as a user's choice would.
  void SendValue(int eis, int cmd, const QString& value, int a = 1, int b = 2, int c = 3) {
    m_log->m_eib_addr->m_spin_main->setValue(a);
    m_log->m_eib_addr->m_spin_middle->setValue(b);
    m_log->m_eib_addr->m_spin_sub->setValue(c);
    m_log->m_combo_eis_typ->setCurrentIndex(eis);
    m_log->m_combo_cmd->setCurrentIndex(cmd);
    m_log->m_edit_value->setText(value);
    m_log->slot_button_send();
  }

  CManualClock m_clock;
  FakeLink m_link;
  CDlg_Eib_Log* m_log = nullptr;
};

// Checks the text functions without a dialog: the decoded value by type, the raw bytes as hex, and
// the type names for the rows and for the address list.
TEST(PanelEibLogTexts, ValueAndByteTexts) {
  struct Case {
    int eis;
    std::vector<uint8_t> bytes;
    const char* value;
  };
  // Type 6 rounds up to whole percent: 128 * 100 / 255 is 50.2 and reads 51%, and 1 reads 1%, not
  // 0%. In type 5, 0x0C1A holds exponent 1 and mantissa 1050, so 1050 * 2 * 0.01 = 21.0. In type
  // 9, 0x41AC0000 is the IEEE float 1.34375 * 16 = 21.5. Type 15 ends at the first zero byte, so
  // the 'x' is not shown. Types without a decoder, such as 12 and 40, fall back to hex.
  const Case cases[] = {
      {1, {1}, "1"},
      {6, {255}, "100%"},
      {6, {128}, "51%"},
      {6, {1}, "1%"},
      {3, {12, 30, 5}, "12:30:05"},
      {4, {3, 5, 7}, "3.5.07"},
      {5, {0x0C, 0x1A}, "21.0"},
      {9, {0x41, 0xAC, 0, 0}, "21.5"},
      {10, {0xFF, 0xFF}, "65535"},
      {11, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {15, {'H', 'a', 'l', 'l', 'o', 0, 'x'}, "Hallo"},
      {0, {0x0A, 0x0B}, "0x0a"},  // a length of 2 shows one byte
      {12, {1, 2, 3, 4}, "0x01020304"},
      {40, {7}, "0x07"},
  };
  for (const Case& k : cases) {
    _eib_telegram t = Raw(CMD_WRITE, {1, 1, 1}, {1, 2, 3}, {});
    t.set_data(k.bytes.data(), static_cast<uint8_t>(k.bytes.size()));
    EXPECT_EQ(EibLogValueText(t, k.eis), QString::fromUtf8(k.value)) << "EIS " << k.eis;
  }
  _eib_telegram big = Raw(CMD_WRITE, {1, 1, 1}, {1, 2, 3}, {});
  // A length larger than the data array, as a broken telegram could carry. The text must stop at
  // 30 characters: "0x" and two digits for each of 14 bytes.
  big.len = 200;
  EXPECT_EQ(EibLogHexText(big).size(), 2 + 2 * 14) << "at most 14 data bytes";
  EXPECT_EQ(EibLogEisText(6), QString("Typ 06-1  Byte (Wert)"));
  EXPECT_EQ(EibLogEisText(15), QString("Typ 15-14 Byte (String)"));
  // 15 is the last type with a name; the number after it gives an empty text, not a wrong one.
  EXPECT_EQ(EibLogEisText(16), QString());
  EXPECT_EQ(EibLogFilterEisText(6), QString("Typ 06 - 1 Byte (0-100%)"));
}

// Follows single telegrams through the table while it is stopped, running, cleared and stopped
// again, and checks texts, colours and the next free row m_row.
TEST_F(PanelEibLog, RowsOfKnownAndUnknownTelegrams) {
  EXPECT_EQ(m_log->windowTitle(), QString("EIB Logger"));
  EXPECT_EQ(m_log->m_spin_max_tgm->value(), 1000);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 4}, {255}));
  EXPECT_EQ(m_log->m_tab->numRows(), 0) << "nothing before Start";

  Start();
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 4}, {255}));
  // The first telegram makes a whole block of 50 rows, of which one is filled.
  ASSERT_EQ(m_log->m_tab->numRows(), 50);
  // The name and the type come from the data point with write address 1/2/4; its type 6 turns the
  // byte 255 into "100%". The last column, the IP address, stays empty.
  const QStringList row0 = {
      "14.05.09.000", "Dimmer", "Typ 06-1  Byte (Wert)", "WRITE", "1.1.5", "1/2/4", "1", "100%",
      "0xff",         ""};
  for (int col = 0; col < 10; ++col) EXPECT_EQ(Cell(0, col), row0[col]) << col;
  EXPECT_EQ(m_log->m_tab->cellColor(0, 0), QColor(Qt::green));

  // Listen address of a later data point: the first in the table wins.
  m_log->add_telegram(Raw(CMD_RESPONSE, {1, 1, 5}, {1, 0, 10}, {1}));
  EXPECT_EQ(Cell(1, 1), QString("Licht Flur"));
  EXPECT_EQ(Cell(1, 3), QString("RESPONSE"));

  // Unknown, internal destination, odd command.
  m_log->add_telegram(Raw(7, {1, 1, 5}, {20, 0, 1}, {9}));
  // No data point has 20/0/1, so the name and type stay empty and the value falls back to hex. The
  // row is red instead of green, and the destination cell alone turns grey because main group 20
  // lies above 15.
  EXPECT_EQ(Cell(2, 1), QString());
  EXPECT_EQ(Cell(2, 2), QString());
  EXPECT_EQ(Cell(2, 3), QString("????"));
  EXPECT_EQ(Cell(2, 7), QString("0x09"));
  EXPECT_EQ(m_log->m_tab->cellColor(2, 0), QColor(Qt::red));
  EXPECT_EQ(m_log->m_tab->cellColor(2, CDlg_Eib_Log::COL_DEST), QColor(Qt::lightGray));
  EXPECT_EQ(m_log->m_tab->cellColor(2, CDlg_Eib_Log::COL_SRC), QColor(Qt::red));

  // A telegram marked FROM_LISTEN makes no row even though 1/2/3 is a known data point: m_row
  // stays at the 3 reached above.
  _eib_telegram listen = Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {0});
  listen.from = FROM_LISTEN;
  m_log->add_telegram(listen);
  EXPECT_EQ(m_log->m_row, 3);

  // Clearing must also put m_row back to 0, or the next telegram would be written below the rows
  // that exist.
  m_log->OnFKey(0);  // "Löschen"
  EXPECT_EQ(m_log->m_tab->numRows(), 0);
  EXPECT_EQ(m_log->m_row, 0);
  m_log->OnFKey(2);  // "Stopp"
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 4}, {255}));
  EXPECT_EQ(m_log->m_tab->numRows(), 0);
}

// Runs the hiding options and the address list one after the other on one table; m_row tells after
// each step whether the telegram made a row.
TEST_F(PanelEibLog, OptionsHideOwnInternalAndUnknown) {
  Start();
  m_log->m_check_own_addr->setChecked(true);
  m_log->m_check_intern_addr->setChecked(true);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 200}, {1, 2, 3}, {1}));  // own
  // An area or a line above 15 makes a source internal, so 16.1.1 and 1.16.1 are both hidden.
  m_log->add_telegram(Raw(CMD_WRITE, {16, 1, 1}, {1, 2, 3}, {1}));   // internal area
  m_log->add_telegram(Raw(CMD_WRITE, {1, 16, 1}, {1, 2, 3}, {1}));   // internal line
  EXPECT_EQ(m_log->m_row, 0);
  // The option looks at the source alone: 1.1.5 is a bus address, so the row appears in spite of
  // the internal target 20/0/1.
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {20, 0, 1}, {1}));  // only the target is internal
  EXPECT_EQ(m_log->m_row, 1);

  m_log->m_check_unknown_addr->setChecked(true);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {7, 7, 7}, {1}));
  EXPECT_EQ(m_log->m_row, 1);

  // A listed name lets only listed data points through; unknown ones pass
  // while the option is off.
  m_log->slot_eib_unit_selected("Dimmer");
  // Picking the same name twice must not list it twice, as the row count below shows.
  m_log->slot_eib_unit_selected("Dimmer");
  ASSERT_EQ(m_log->m_filter->numRows(), 1);
  EXPECT_EQ(m_log->m_filter->text(0, 1), QString("1/2/4"));
  EXPECT_EQ(m_log->m_filter->text(0, 2), QString("Typ 06 - 1 Byte (0-100%)"));
  // "Temperatur" is a data point but not on the list, so it is dropped; "Dimmer" is listed and
  // takes m_row from 1 to 2.
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {1}));  // Temperatur
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 4}, {1}));  // Dimmer
  EXPECT_EQ(m_log->m_row, 2);
  // With the option off, 7/7/7 passes although the list is not empty: the list sorts out data
  // points, not unknown addresses.
  m_log->m_check_unknown_addr->setChecked(false);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {7, 7, 7}, {1}));
  EXPECT_EQ(m_log->m_row, 3);

  // The button removes the current row of the list, so one has to be made current first.
  m_log->m_filter->setCurrentCell(0, 0);
  m_log->slot_button_move_filter_off();
  EXPECT_EQ(m_log->m_filter->numRows(), 0);
  m_log->slot_eib_unit_selected("nicht da");
  EXPECT_EQ(m_log->m_filter->numRows(), 1) << "an unknown name gives an empty row";
  m_log->slot_button_move_filter_off_all();
  EXPECT_EQ(m_log->m_filter->numRows(), 0);
}

// With the address list empty ("leer ist alle anzeigen"), ticking
// "Unbekannte Adressen ausblenden" hides the addresses that are no data
// point and nothing else: every data point's telegram still makes its row.
TEST_F(PanelEibLog, HidingUnknownAddressesWithAnEmptyListKeepsTheDataPoints) {
  m_log->show();
  QTest::mouseClick(m_log->m_fkey[1], Qt::LeftButton);  // "Start"
  QTest::mouseClick(m_log->m_check_unknown_addr, Qt::LeftButton);
  ASSERT_TRUE(m_log->m_check_unknown_addr->isChecked());
  ASSERT_EQ(m_log->m_filter->numRows(), 0);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {0x41, 0xAC, 0, 0}));  // Temperatur
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {7, 7, 7}, {1}));                 // no data point
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 0, 10}, {1}));  // listen address of Licht Flur
  // Three telegrams came in and two rows remain: 7/7/7 is dropped, while a match by listen address
  // counts as known.
  ASSERT_EQ(m_log->m_row, 2);
  EXPECT_EQ(Cell(0, 1), QString("Temperatur"));
  EXPECT_EQ(Cell(1, 1), QString("Licht Flur"));

  QTest::mouseClick(m_log->m_check_unknown_addr, Qt::LeftButton);
  ASSERT_FALSE(m_log->m_check_unknown_addr->isChecked());
  // The same telegram that was hidden before now becomes the third row, so it was the option that
  // held it back.
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {7, 7, 7}, {1}));
  EXPECT_EQ(m_log->m_row, 3);
  EXPECT_EQ(Cell(2, 5), QString("7/7/7"));
}

// "Geräte..." shows one chooser, made on the first press; its choice lands
// in the address list and the chooser stays open for the next pick.
TEST_F(PanelEibLog, DevicesKeyShowsTheChooserAndTakesItsChoice) {
  ASSERT_TRUE(m_log->m_button_sel_eib_unit->isEnabled());
  m_log->m_button_sel_eib_unit->click();
  CDlg_Select_Eib_Unit* chooser = m_log->m_dlg_select_eib_unit;
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_FALSE(chooser->isModal());
  CDlg_Select_Eib_Unit_Table* table = chooser->m_eib_unit_table;
  // The row is looked up by name, so the test does not depend on how the chooser orders the data
  // points.
  const int dimmer = table->find_unit_row("Dimmer");
  ASSERT_GE(dimmer, 0);
  // The OK slot takes the table's current row as the choice.
  table->m_table->setCurrentCell(dimmer, 0);
  chooser->slot_button_ok();
  ASSERT_EQ(m_log->m_filter->numRows(), 1);
  EXPECT_EQ(m_log->m_filter->text(0, 1), QString("1/2/4"));
  EXPECT_TRUE(chooser->isVisible());
  table->m_table->setCurrentCell(table->find_unit_row("Licht Flur"), 0);
  chooser->slot_button_ok();
  EXPECT_EQ(m_log->m_filter->numRows(), 2);
  EXPECT_TRUE(chooser->isVisible());
  chooser->slot_button_cancel();
  EXPECT_FALSE(chooser->isVisible());
  m_log->m_button_sel_eib_unit->click();
  // The same pointer and a single child show that the second press reuses the hidden chooser
  // instead of making another.
  EXPECT_EQ(m_log->m_dlg_select_eib_unit, chooser);
  EXPECT_EQ(m_log->findChildren<CDlg_Select_Eib_Unit*>().size(), 1);
  EXPECT_TRUE(chooser->isVisible());
  chooser->hide();
}

// At the limit the table gives up its oldest rows by blocks of 50, not one by one, so it does not
// have to move all rows for every telegram.
TEST_F(PanelEibLog, RowLimitDropsTheOldestFifty) {
  Start();
  for (int i = 0; i < 1001; ++i) m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {1}));
  EXPECT_EQ(m_log->m_tab->numRows(), 1000);
  // 1000 telegrams fill the table. The 1001st drops the oldest 50, leaving 950, and goes to index
  // 950, which makes m_row 951; 49 empty rows follow up to 1000.
  EXPECT_EQ(m_log->m_row, 951);
  EXPECT_EQ(Filled(), 951);

  // A lower limit takes hold with the next telegrams, and each of them cuts one block: 1000 rows
  // become 950, then 900.
  m_log->m_spin_max_tgm->setValue(900);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {1}));
  EXPECT_EQ(m_log->m_tab->numRows(), 950);
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {1}));
  EXPECT_EQ(m_log->m_tab->numRows(), 900);
}

TEST_F(PanelEibLog, ARowLimitOutOfRangeFromTheNumberPadIsRefused) {
  // Makes the spin box take its value from the number pad. The setting is global and TearDown
  // leaves it alone, so the test sets it back to 0 at its end.
  g_config.m_system_config.UseInputDialog = 1;
  TypeOnNumberPad(m_prompt, m_log->m_spin_max_tgm, "50000");
  EXPECT_EQ(m_log->m_spin_max_tgm->value(), 1000) << "not the largest limit instead";
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith(QString::fromUtf8("Ungültige Eingabe")));
  g_config.m_system_config.UseInputDialog = 0;
}

// Sorting moves whole rows in a table that is mostly empty. The 47 empty rows must stay below the
// telegrams, or m_row would point at a filled row.
TEST_F(PanelEibLog, SortingKeepsTheNextRowAfterTheTelegrams) {
  Start();
  for (uint8_t sub : {3, 4, 9}) m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, sub}, {1}));
  // Sorts downwards by destination, which brings 1/2/9, the last to arrive, to the top.
  m_log->m_tab->sortColumn(CDlg_Eib_Log::COL_DEST, false, true);
  EXPECT_EQ(Cell(0, CDlg_Eib_Log::COL_DEST), QString("1/2/9"));
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 10}, {1}));
  EXPECT_EQ(Filled(), 4) << "no telegram was written over";
  // Index 3 is the first row after the three sorted telegrams; the new one is appended there and
  // not sorted in.
  EXPECT_EQ(Cell(3, CDlg_Eib_Log::COL_DEST), QString("1/2/10"));
}

// Compares sent telegrams byte by byte, then checks that texts with no valid encoding send nothing
// at all.
TEST_F(PanelEibLog, SendBuildsTheTelegram) {
  Start();
  SendValue(9, CMD_READ, "21.5");
  ASSERT_EQ(m_link.ids, std::vector<int>{MSG_NETVAR});
  // The READ of the panel (1.1.200) to 1/2/3: type 0, length 1, byte 0.
  EXPECT_EQ(m_link.payloads[0],
            std::string("\x01\x01\xc8\x00\x01\x02\x03\x00\x00\x01", 10) + std::string(14, '\0'));
  // A READ carries no value, so the panel drops the chosen type 9 and the text 21.5 and shows the
  // empty byte telegram it really sent.
  EXPECT_EQ(m_log->m_combo_eis_typ->currentIndex(), 0);
  EXPECT_EQ(m_log->m_edit_value->text(), QString("0x00"));
  EXPECT_EQ(m_log->m_row, 1) << "listed by the send panel itself";

  // Main group 16 is internal. The telegram is sent but not listed here, because the daemon
  // returns it and it would otherwise appear twice.
  SendValue(1, CMD_WRITE, "1", 16, 0, 1);
  EXPECT_EQ(m_link.ids.size(), 2u);
  EXPECT_EQ(LastSent().dest[0], 16);
  EXPECT_EQ(m_log->m_row, 1) << "internal targets come back from the daemon";

  struct Case {
    int eis;
    const char* text;
    std::vector<uint8_t> bytes;
  };
  // "50" in type 6 gives 50 * 255 / 100 = 127.5, cut to 127, which reads as 50% again under the
  // rounding up of the display. Type 10 takes both signed and unsigned 16-bit numbers: -2 is
  // 0xFFFE and 65535 is 0xFFFF. Type 5 is at its lower end: -2048 * 2^15 * 0.01 = -671088.64, with
  // sign 1, exponent 15 and mantissa bits 0, hence 0xF800. In type 11, 16909060 is 0x01020304.
  const Case cases[] = {
      {1, "0", {0}},
      {1, "0.0", {0}},
      {1, "1", {1}},
      {6, "100", {255}},
      {6, "50", {127}},
      {13, "255", {255}},
      {10, "-2", {0xFF, 0xFE}},
      {10, "65535", {0xFF, 0xFF}},
      {5, "-671088.64", {0xF8, 0x00}},
      {11, "16909060", {1, 2, 3, 4}},
      {3, "12:30:05", {12, 30, 5}},
      {4, "24.12.26", {24, 12, 26}},
      {9, "21.5", {0x41, 0xAC, 0, 0}},
      {15, "Hi", {'H', 'i', 0}},
  };
  for (const Case& k : cases) {
    SendValue(k.eis, CMD_WRITE, k.text);
    const _eib_telegram t = LastSent();
    EXPECT_EQ(t.eis, k.eis);
    EXPECT_EQ(t.cmd, CMD_WRITE);
    // The length follows from the type and not from the text: "Hi" still goes out with the full
    // length of type 15.
    EXPECT_EQ(t.len, GetEisLength(static_cast<uint8_t>(k.eis)));
    // Compares the listed leading bytes; for "Hi" these include the zero that ends the string.
    for (size_t i = 0; i < k.bytes.size(); ++i)
      EXPECT_EQ(t.data[i], k.bytes[i]) << k.eis << " " << k.text;
  }

  // For type 0 the length comes from the spin box. Text with 0x is read as bytes in order, so the
  // third is 0x0c = 12; text without it is one decimal number for the first byte, and the next
  // byte is 0.
  m_log->m_spin_len->setValue(3);
  SendValue(0, CMD_RESPONSE, "0x0a0b0c");
  EXPECT_EQ(LastSent().len, 3);
  EXPECT_EQ(LastSent().data[2], 12);
  SendValue(0, CMD_RESPONSE, "12");
  EXPECT_EQ(LastSent().data[0], 12);
  EXPECT_EQ(LastSent().data[1], 0);

  // Values that are none, and numbers the type would wrap or clamp (an
  // honest slip of the installer), are refused: nothing leaves.
  const size_t sent = m_link.ids.size();
  // Many of these lie just past a limit: type 1 takes 0 or 1, type 6 ends at 100, the one-byte
  // types 13 and 14 at 255, type 10 at 65535, type 5 at 2047 * 2^15 * 0.01 = 670760.96, and type
  // 15 at 14 characters, one fewer than the text here. "nan" and "inf" parse as floats but are no
  // values to send.
  for (auto bad : {std::make_pair(9, "abc"), std::make_pair(6, ""), std::make_pair(3, "25:00"),
                   std::make_pair(4, "1.13.26"), std::make_pair(0, "0xzz"), std::make_pair(1, ""),
                   std::make_pair(1, "aus"), std::make_pair(1, "2"), std::make_pair(6, "150"),
                   std::make_pair(6, "999999"), std::make_pair(13, "300"),
                   std::make_pair(14, "256"), std::make_pair(10, "70000"), std::make_pair(5, "1e9"),
                   std::make_pair(9, "nan"), std::make_pair(9, "inf"),
                   std::make_pair(15, "fifteen chars!!"), std::make_pair(0, "300")}) {
    SendValue(bad.first, CMD_WRITE, bad.second);
  }
  EXPECT_EQ(m_link.ids.size(), sent);
}

// A value that the chosen EIS type cannot carry is refused on "Senden" with
// the reason on screen; nothing leaves.
TEST_F(PanelEibLog, SendingAValueTheTypeCannotCarryTellsTheInstaller) {
  m_log->m_combo_eis_typ->setCurrentIndex(5);
  m_log->m_combo_cmd->setCurrentIndex(CMD_WRITE);
  m_log->m_edit_value->clear();
  QTest::keyClicks(m_log->m_edit_value, QStringLiteral("abc"));
  // Forgets earlier prompts, so that the single notice counted below can come only from the click
  // on "Senden".
  m_prompt.clear();
  const size_t sent = m_link.ids.size();
  QTest::mouseClick(m_log->m_button_send, Qt::LeftButton);
  EXPECT_EQ(m_link.ids.size(), sent);
  std::vector<QString> notices;
  // Other kinds of prompt are recorded in the same list, so the notices are picked out before they
  // are counted.
  for (const PromptRecord& r : m_prompt.asked()) {
    if (r.kind == PromptKind::Notice) notices.push_back(r.text);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], QString::fromUtf8("Ungültiger Wert für %1: abc\nNichts gesendet.")
                            .arg(m_log->m_combo_eis_typ->itemText(5)));
}

// "Senden" to the group address 0/0/0, which names no group (the daemon
// drops it), sends nothing, shows no row and tells the installer why.
TEST_F(PanelEibLog, SendingToGroupAddressZeroTellsTheInstaller) {
  // The monitor must be running here, or the empty table checked below would prove nothing.
  Start();
  m_prompt.clear();
  const size_t sent = m_link.ids.size();
  // Type and value are valid, which leaves the address as the one reason to refuse.
  SendValue(1, CMD_WRITE, "1", 0, 0, 0);
  EXPECT_EQ(m_link.ids.size(), sent);
  EXPECT_EQ(Filled(), 0);
  std::vector<QString> notices;
  for (const PromptRecord& r : m_prompt.asked()) {
    if (r.kind == PromptKind::Notice) notices.push_back(r.text);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], QString::fromUtf8("Gruppenadresse 0/0/0 ist ungültig.\nNichts gesendet."));
}

// "Senden" to a group address whose middle group the bus cannot carry (8
// to 15 under a main group up to 15) sends it all the same, for panels and
// logic, and tells the installer that it does not reach the bus; bus and
// internal addresses are sent without a word.
TEST_F(PanelEibLog, SendingToAnAddressTheBusCannotCarryTellsTheInstaller) {
  m_log->show();
  // Ctrl+A selects the old number so that the typed digits replace it; without it they would be
  // added to what is there.
  const auto type_into = [](QSpinBox* box, int value) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(value));
  };
  struct Case {
    int main, middle, sub;
    bool told;
  };
  // The notice is due when main is at most 15 and middle is 8 to 15. The cases stand on both sides
  // of each edge: 1/7/255 is still a bus address, while 16/8/0 and 3/16/1 are already internal.
  const Case cases[] = {
      {1, 9, 5, true},    {15, 8, 0, true},  {0, 15, 255, true}, {1, 2, 3, false},
      {1, 7, 255, false}, {20, 1, 1, false}, {16, 8, 0, false},  {3, 16, 1, false},
  };
  for (const Case& c : cases) {
    m_prompt.clear();
    const QString addr = QStringLiteral("%1/%2/%3").arg(c.main).arg(c.middle).arg(c.sub);
    type_into(m_log->m_eib_addr->m_spin_main, c.main);
    type_into(m_log->m_eib_addr->m_spin_middle, c.middle);
    type_into(m_log->m_eib_addr->m_spin_sub, c.sub);
    const size_t sent = m_link.ids.size();
    QTest::mouseClick(m_log->m_button_send, Qt::LeftButton);
    // One more message is expected in every case, told or not: the notice goes with the telegram
    // and does not replace it.
    ASSERT_EQ(m_link.ids.size(), sent + 1) << addr.toStdString();
    const _eib_telegram t = LastSent();
    EXPECT_EQ(QStringLiteral("%1/%2/%3").arg(t.dest[0]).arg(t.dest[1]).arg(t.dest[2]), addr);
    std::vector<QString> notices;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice) notices.push_back(r.text);
    }
    if (!c.told) {
      EXPECT_TRUE(notices.empty()) << addr.toStdString();
      continue;
    }
    ASSERT_EQ(notices.size(), 1u) << addr.toStdString();
    EXPECT_EQ(
        notices[0],
        QString::fromUtf8("Nicht über den KNX-Bus erreichbar (Mittelgruppe über 7):\n") + addr);
  }
}

// Checks how the send panel is filled from three sides: a change of type, a double click on a
// table row and a click in the address list.
TEST_F(PanelEibLog, TypeBoxAndTakingRowsIntoTheSendPanel) {
  m_log->m_edit_value->setText("0x12");
  m_log->m_combo_eis_typ->setCurrentIndex(6);
  // setCurrentIndex() does not emit activated(), so the slot is called by hand to act as a user's
  // choice.
  m_log->slot_combo_eis_typ_activated(6);
  EXPECT_FALSE(m_log->m_spin_len->isEnabled());
  // Leaving type 0 takes the 0x off and coming back puts it on again. The digits are kept and not
  // converted, since 0x12 would otherwise become 18.
  EXPECT_EQ(m_log->m_edit_value->text(), QString("12"));
  m_log->m_combo_eis_typ->setCurrentIndex(0);
  m_log->slot_combo_eis_typ_activated(0);
  EXPECT_TRUE(m_log->m_spin_len->isEnabled());
  EXPECT_EQ(m_log->m_edit_value->text(), QString("0x12"));

  Start();
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 4}, {128}));
  // Puts an address of the two-level form into the cell: 515 = 2 * 256 + 3 has to be split into
  // middle group 2 and subgroup 3.
  m_log->m_tab->setCellText(0, CDlg_Eib_Log::COL_DEST, "1/515");
  m_log->slot_tab_doubleClicked(0, 0, 0, QPoint());
  EXPECT_EQ(m_log->m_eib_addr->m_spin_middle->value(), 2);
  EXPECT_EQ(m_log->m_eib_addr->m_spin_sub->value(), 3);
  EXPECT_EQ(m_log->m_combo_eis_typ->currentIndex(), 6);
  EXPECT_EQ(m_log->m_combo_cmd->currentIndex(), CMD_WRITE);
  // The cell reads "51%"; the percent sign must go, as the field takes the bare number.
  EXPECT_EQ(m_log->m_edit_value->text(), QString("51"));

  // A telegram shown as bytes (an unknown group address) goes back out as
  // the same bytes, not as a number read from the hex digits.
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {3, 4, 5}, {12}));
  m_log->slot_tab_doubleClicked(1, 0, 0, QPoint());
  EXPECT_EQ(m_log->m_combo_eis_typ->currentIndex(), 0);
  EXPECT_EQ(m_log->m_edit_value->text(), QString("0x0c"));
  m_log->m_spin_len->setValue(1);
  m_log->slot_button_send();
  // Stops the test before LastSent() reads from an empty list.
  ASSERT_FALSE(m_link.payloads.empty());
  EXPECT_EQ(LastSent().dest[0], 3);
  EXPECT_EQ(LastSent().data[0], 12);

  // A click in the address list fills in the data point's address and type as well, and the length
  // that belongs to the type.
  m_log->slot_eib_unit_selected("Temperatur");
  m_log->slot_filter_on_clicked(0, 0, 0, QPoint());
  EXPECT_EQ(m_log->m_eib_addr->m_spin_sub->value(), 3);
  EXPECT_EQ(m_log->m_combo_eis_typ->currentIndex(), 9);
  EXPECT_EQ(m_log->m_spin_len->value(), GetEisLength(9));
}

// A row shows its name and type text whole on its one line.
TEST_F(PanelEibLog, RowTextsShowWhole) {
  // Replaces the data points with one long name, before the telegram comes in and is matched
  // against them.
  g_config.EibUnits().Replace({Unit("Temperatur Wohnzimmer Decke", 9, 1, 2, 3)});
  Start();
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {0x41, 0xac, 0, 0}));
  const QFontMetrics metrics = m_log->m_tab->fontMetrics();
  for (int col : {CDlg_Eib_Log::COL_NAME, CDlg_Eib_Log::COL_EIS}) {
    EXPECT_GE(m_log->m_tab->columnWidth(col), metrics.horizontalAdvance(Cell(0, col)))
        << Cell(0, col).toStdString();
  }
}

// The send panel's value field keeps room for a value on the panel's
// screen next to the type box and its long texts, and the type box's list
// still shows every text whole.
TEST_F(PanelEibLog, SendPanelKeepsRoomForTheValue) {
  // The largest unsigned 32-bit number, ten digits long.
  const QString widest_value = QStringLiteral("4294967295");
  for (const QSize& screen : {QSize(1024, 768), QSize(800, 600)}) {
    m_log->setGeometry(QRect(QPoint(0, 0), screen));
    m_log->show();
    // Lets the layout run; before that the widths would still be those of the old size.
    QCoreApplication::processEvents();
    const QLineEdit* edit = m_log->m_edit_value;
    EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(widest_value) + 8)
        << screen.width() << " pixels wide";
    const QPushButton* send = m_log->m_button_send;
    // The button's right edge in the dialog's coordinates: a button can have its full width and
    // still stick out of the screen.
    EXPECT_LE(send->mapTo(m_log, QPoint(send->width(), 0)).x(), screen.width())
        << screen.width() << " pixels wide";
  }
  QComboBox* types = m_log->m_combo_eis_typ;
  // The list gets its width when it opens, so it is measured while open. It may be wider than the
  // closed box, which has to leave room for the value.
  types->showPopup();
  QCoreApplication::processEvents();
  int widest = 0;
  for (int i = 0; i < types->count(); ++i) {
    widest = std::max(widest, types->view()->fontMetrics().horizontalAdvance(types->itemText(i)));
  }
  EXPECT_GE(types->view()->viewport()->width(), widest);
  types->hidePopup();
}

// The option boxes under the address list and the send panel's texts
// (labels, the command box, "Senden") read whole at 1024 x 768 and
// 800 x 600, in German and in English.
TEST_F(PanelEibLog, OptionTextsShowWhole) {
  for (const char* table : {"deutsch.txt", "english.txt"}) {
    const ShippedLanguage language(table);
    ASSERT_TRUE(language.loaded());
    // A dialog made after the language was loaded; m_log was made in SetUp before that and would
    // not do here.
    CDlg_Eib_Log log(&m_canvas);
    for (const QSize& screen : {QSize(1024, 768), QSize(800, 600)}) {
      SCOPED_TRACE(std::string(table) + " " + std::to_string(screen.width()));
      log.setGeometry(QRect(QPoint(0, 0), screen));
      log.show();
      QCoreApplication::processEvents();
      // Keeps a picture of each size in the test's folder, for example
      // bus_monitor_deutsch.txt_1024.png; whether it could be saved is not checked.
      log.grab().save(
          QString("%1/bus_monitor_%2_%3.png").arg(m_dir.path(), table).arg(screen.width()));
      for (const QCheckBox* box : {log.m_check_own_addr, log.m_check_intern_addr,
                                   log.m_check_unknown_addr, log.m_check_auto_scroll}) {
        QStyleOptionButton option;
        option.initFrom(box);
        // The style tells how much room is left for the text once the box and its gap are taken
        // off; the widget's full width would let cut texts pass.
        const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), text.width())
            << box->text().toStdString();
      }
      // The labels are reached through the button's parent, so a label added to the send panel
      // later is checked as well.
      QWidget* send_panel = log.m_button_send->parentWidget();
      for (const QLabel* label : send_panel->findChildren<QLabel*>()) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << label->text().toStdString();
        EXPECT_LE(label->mapTo(&log, QPoint(label->width(), 0)).x(), screen.width())
            << label->text().toStdString();
      }
      // Frames, arrows and margins take room in these widgets, so they are held to their size hint
      // and not to the bare text width. The list names its type because the three pointers differ
      // in theirs.
      for (const QWidget* whole : std::initializer_list<const QWidget*>{
               log.m_combo_cmd, log.m_button_send, log.m_spin_len}) {
        EXPECT_GE(whole->width(), whole->sizeHint().width()) << whole->metaObject()->className();
        EXPECT_LE(whole->mapTo(&log, QPoint(whole->width(), 0)).x(), screen.width())
            << whole->metaObject()->className();
      }
    }
  }
}

// The type column and the address list speak the panel's language, and a
// row taken into the send panel keeps its type whatever its text reads.
TEST_F(PanelEibLog, TranslatedTypeTextsAndARowTakenBackKeepsItsType) {
  // A language whose type texts differ from the German ones.
  TestTranslator translator([](const QString& text) {
    // Turns "Typ 06-1 ..." into "Type 06-1 ...". Other texts get a null string, which in Qt means
    // no translation, and so stay German.
    return text.startsWith(QLatin1String("Typ")) ? QStringLiteral("Type") + text.mid(3) : QString();
  });
  Start();
  // 0x41A00000 is the float 1.25 * 16 = 20.0, the value expected for row 0.
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {0x41, 0xa0, 0, 0}));
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 4}, {128}));
  m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {3, 4, 5}, {12}));
  m_log->slot_eib_unit_selected("Dimmer");
  EXPECT_EQ(Cell(0, CDlg_Eib_Log::COL_EIS), QString("Type 09-4  Byte float"));
  EXPECT_EQ(Cell(1, CDlg_Eib_Log::COL_EIS), QString("Type 06-1  Byte (Wert)"));
  EXPECT_EQ(m_log->m_filter->text(0, 2), QString("Type 06 - 1 Byte (0-100%)"));
  struct Case {
    int row;
    int eis;
    const char* value;
  };
  // Row 0 is taken a second time after the byte row, to show that type 0 and its hex text do not
  // stick in the panel.
  const Case cases[] = {{0, 9, "20.0"}, {1, 6, "51"}, {2, 0, "0x0c"}, {0, 9, "20.0"}};
  for (const Case& c : cases) {
    m_log->slot_tab_doubleClicked(c.row, 0, 0, QPoint());
    EXPECT_EQ(m_log->m_combo_eis_typ->currentIndex(), c.eis) << "row " << c.row;
    EXPECT_EQ(m_log->m_edit_value->text(), QString(c.value)) << "row " << c.row;
  }
}

// Exports four times: to a name with the extension, to one without it, with the dialog cancelled,
// and to a place that can't be written.
TEST_F(PanelEibLog, CsvExportWritesEveryRowWithTenFields) {
  Start();
  for (int i = 0; i < 3; ++i) m_log->add_telegram(Raw(CMD_WRITE, {1, 1, 5}, {1, 2, 3}, {1}));
  const QString dir = m_dir.path() + "/Export";
  ASSERT_TRUE(QDir().mkpath(dir));
  // Queues the answer for the next dialog: it picks the file and returns 1, which accepts. It has
  // to be queued before export_csv() opens the dialog.
  m_prompt.push_fn([dir](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(dir + "/Log.CSV");
    return 1;
  });
  m_log->export_csv();
  QFile file(dir + "/Log.CSV");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the file has the name the dialog showed";
  // .CSV in capitals already counts as the extension, so the name is neither lowered nor extended.
  EXPECT_FALSE(QFile::exists(dir + "/log.csv"));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  // One heading, the whole block of 50 rows although three are filled, and the empty piece that
  // split() leaves after the last line break.
  ASSERT_EQ(lines.size(), 1 + 50 + 1);
  EXPECT_EQ(lines[0], QString::fromUtf8(
                          "Zeit;Name;EIS Typ;CMD;Quelle;Ziel;Länge;Daten;Daten Hex;IP Adresse;"));
  EXPECT_TRUE(lines[1].startsWith("14.05.09.000;Temperatur;"));
  // The last table row is empty and still writes its ten fields, each closed by a semicolon.
  EXPECT_EQ(lines[50], QString(10, ';'));
  EXPECT_TRUE(m_log->m_running) << "the run state comes back";

  m_prompt.push_fn([dir](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(dir + "/Data.txt");
    return 1;
  });
  m_log->export_csv();
  // Another extension is kept and .csv is added behind it, so Data.txt becomes Data.txt.csv.
  EXPECT_TRUE(QFile::exists(dir + "/Data.txt.csv"));

  m_prompt.push(0);  // cancelled
  m_log->export_csv();
  m_prompt.push_fn([](QDialog* dlg) {
    // The folder does not exist, so opening the file fails, and the error must be the last prompt
    // recorded.
    static_cast<QFileDialog*>(dlg)->selectFile("/nonexistent-dir/out.csv");
    return 1;
  });
  m_log->export_csv();
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text, QString::fromUtf8("Fehler beim Öffnen der Datei"));
}

}  // namespace
