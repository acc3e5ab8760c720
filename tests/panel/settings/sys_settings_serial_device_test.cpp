// The weather-station, VBus and boiler pages: line settings stored as list
// indexes, row names, the value table (menu, chooser, read-only names) and
// files read back with the daemon's readers. Also what every device page of
// this kind keeps when it is left unsaved.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "datapoints/dlg_select_eib_unit.h"
#include "device_settings_support.h"
#include "msg_ids.h"
#include "panel/cell_typing.h"
#include "panel/right_click.h"
#include "panel/test_translator.h"
#include "settings/sys_settings_abi.h"
#include "settings/sys_settings_bacnet.h"
#include "settings/sys_settings_csys.h"
#include "settings/sys_settings_fieldbus.h"
#include "settings/sys_settings_net_device.h"
#include "settings/sys_settings_serial_device.h"
#include "test_support/wait.h"

namespace {

using Page = CQFrame_Sys_Settings_Serial_Device;

// Adds only a cell reader to the shared base. The tests build a page, show it as a tab and then
// check its widgets, the written file and what the daemon's readers make of that file.
class SerialDevicePages : public DeviceSettingsTest {
 protected:
  static QString Cell(Page* page, int row, int column) {
    const QTableWidgetItem* item = page->m_table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }
};

TEST_F(SerialDevicePages, ElsnerWithoutFileShowsTheCaptionsRateAndSavesIndexes) {
  auto* page = new CQFrame_Sys_Settings_Elsner(nullptr);
  Show(page);
  EXPECT_FALSE(page->m_use_it->isChecked());
  // isVisible() is also false for a child of a hidden page, so this check says something only
  // because Show() ran first.
  EXPECT_FALSE(page->m_protokoll->isVisible());
  EXPECT_FALSE(page->m_reset->isVisible());
  EXPECT_EQ(page->m_baudrate->currentText(), QStringLiteral("19200"));
  EXPECT_EQ(page->m_databit->currentText(), QStringLiteral("8"));
  EXPECT_EQ(page->m_stopbit->currentText(), QStringLiteral("1"));
  EXPECT_EQ(page->m_parity->currentText(), QStringLiteral("none"));
  ASSERT_EQ(page->m_table->rowCount(), 16);
  EXPECT_EQ(Cell(page, 0, 0), QStringLiteral("Aussentemperatur"));
  EXPECT_EQ(Cell(page, 15, 0), QStringLiteral("Sommerzeit"));
  EXPECT_EQ(page->m_table->verticalHeaderItem(15)->text(), QStringLiteral(" 16 "));
  EXPECT_FALSE(page->m_table->item(3, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(page->m_table->item(3, 1)->flags() & Qt::ItemIsEditable);

  // The file holds the position in the list, not the rate: 14400 is the entry at position 7, and 7
  // is what the save and the daemon's reader must give back.
  page->m_baudrate->setCurrentText("14400");
  page->m_comm_port->setText("/dev/ttyUSB3");
  page->m_table->item(15, 1)->setText("Sommer");  // typed in place
  QTest::mouseClick(page->m_save, Qt::LeftButton);
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_serial.ini"});
  const QByteArray text = ReadConfig("quarzel_serial.ini");
  // The closing line break is part of the search, so a value that merely starts with 7, such as
  // 70, does not match.
  EXPECT_TRUE(text.contains("m_baudrate=7\n")) << text.constData();
  // One search text over three lines also pins the order of the keys. The default 8 data bits are
  // stored as position 1, parity "none" as 0 and 1 stop bit as 0. The last key has no "m_" in
  // front.
  EXPECT_TRUE(text.contains("m_databit=1\nm_parity=0\nstopbit=0\n")) << text.constData();
  // A row without a binding is still written, with an empty value.
  EXPECT_TRUE(text.contains("Unit_0=\n")) << text.constData();
  EXPECT_TRUE(text.contains("Unit_15=Sommer\n")) << text.constData();
  const auto read = DaemonReads("quarzel_serial.ini");
  EXPECT_EQ(read->m_serial_config.m_baudrate, 7);
  EXPECT_STREQ(read->m_serial_config.m_comm_port, "/dev/ttyUSB3");
  EXPECT_STREQ(read->m_serial_config.Unit[15].Name, "Sommer");
}

// A data point's name typed into the value table longer than its field is
// never cut at the save: the save is refused and says which row, nothing
// is written or sent.
TEST_F(SerialDevicePages, ADataPointNameTooLongForItsFieldRefusesTheSave) {
  auto* page = new CQFrame_Sys_Settings_Elsner(nullptr);
  Show(page);
  // A first save without edits writes the file, so the later comparison with "before" has real
  // content. What this save sent and asked is cleared, so that only the refused save counts.
  QTest::mouseClick(page->m_save, Qt::LeftButton);
  m_main.sent_files.clear();
  m_prompt.clear();
  const QByteArray before = ReadConfig("quarzel_serial.ini");
  // The longest name accepted is EIB_UNIT_NAME_SIZE - 1 characters, so this one is six too long.
  const QString typed(EIB_UNIT_NAME_SIZE + 5, QChar('w'));
  TypeIntoCell(page->m_table, 15, 1, typed);
  QTest::mouseClick(page->m_save, Qt::LeftButton);
  ASSERT_EQ(Asked().size(), 1u);
  // The message counts rows from 1, like the row header: table row 15 is "Zeile 16". Only the
  // start is compared, so what follows the row number is left open.
  EXPECT_TRUE(Asked()[0].startsWith(
      QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen), nichts gespeichert:\nZeile 16")
          .arg(EIB_UNIT_NAME_SIZE - 1)))
      << Asked()[0].toStdString();
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_EQ(ReadConfig("quarzel_serial.ini"), before);
  // The refused text stays in the cell, where the installer can shorten it and save again.
  EXPECT_EQ(page->m_table->item(15, 1)->text(), typed);
}

// Row names are translated as one list: shown in the panel's language
// when the translation has a name for each row, in German otherwise.
TEST_F(SerialDevicePages, RowNamesFollowTheLanguageOnlyWithANameForEachRow) {
  struct Case {
    const char* translation;  // of the Elsner list; null: none
    const char* first;
    const char* last;
  };
  // The second case has 16 names for 16 rows and is used. The third has only two, so the whole
  // list falls back to German; a partial use would show "Outside" in row 0.
  const Case cases[] = {
      {nullptr, "Aussentemperatur", "Sommerzeit"},
      {"Outside\nS\nW\nE\nTwilight\nDay\nWind\nRain\nWeekday\nD\nM\nY\nh\nm\ns\nSummer", "Outside",
       "Summer"},
      {"Outside\nSummer", "Aussentemperatur", "Sommerzeit"},
  };
  for (const Case& c : cases) {
    // The translator must exist before the page is built, since the rows are filled with the names
    // found then. It answers only for a text that begins with the first Elsner name and a line
    // break, which is the whole list looked up as one text.
    TestTranslator language([&c](const QString& text) {
      return c.translation && text.startsWith(QLatin1String("Aussentemperatur\n"))
                 ? QString::fromUtf8(c.translation)
                 : QString();
    });
    auto* page = new CQFrame_Sys_Settings_Elsner(nullptr);
    Show(page);
    ASSERT_EQ(page->m_table->rowCount(), 16);
    EXPECT_EQ(Cell(page, 0, 0), QString::fromUtf8(c.first));
    EXPECT_EQ(Cell(page, 15, 0), QString::fromUtf8(c.last));
    // removeTab() does not delete the page, so the loop does. Taking the tab out keeps index 1
    // free for the page of the next case.
    m_tabs.removeTab(1);
    delete page;
  }
  EXPECT_TRUE(SettingsRowNameList(nullptr).isEmpty());
}

TEST_F(SerialDevicePages, HiddenProtocolAndOddIndexesSurviveASave) {
  // Protocol 2 has no visible field on this page, 14 is a high position in the rate list, and 9
  // lies outside the parity list.
  Put("quarzel_serial.ini", "[Global]\nm_protokoll=2\nm_baudrate=14\nm_parity=9\n");
  auto* page = new CQFrame_Sys_Settings_Elsner(nullptr);
  Show(page);
  EXPECT_EQ(page->m_baudrate->currentText(), QStringLiteral("256000"));
  EXPECT_EQ(page->m_parity->currentIndex(), -1);
  page->slot_save();
  const auto read = DaemonReads("quarzel_serial.ini");
  EXPECT_EQ(read->m_serial_config.m_protokoll, 2);
  EXPECT_EQ(read->m_serial_config.m_baudrate, 14);
  // A parity the list does not have selects nothing, and that is what gets saved: the 9 from the
  // file becomes -1. The hidden protocol keeps its 2.
  EXPECT_EQ(read->m_serial_config.m_parity, -1);
}

TEST_F(SerialDevicePages, VbusSparesKeepNameAndBindLikeTheOthers) {
  auto* page = new CQFrame_Sys_Settings_VBus(nullptr);
  Show(page);
  EXPECT_TRUE(page->m_protokoll->isVisible());
  EXPECT_EQ(page->m_baudrate->currentText(), QStringLiteral("9600"));
  ASSERT_EQ(page->m_table->rowCount(), 24);
  EXPECT_EQ(Cell(page, 7, 0), QStringLiteral("Temperatur Sensor 8 [°C]"));
  EXPECT_EQ(Cell(page, 14, 0), QStringLiteral("Wärme [Wh]"));
  EXPECT_EQ(Cell(page, 15, 0), QStringLiteral("Name"));
  EXPECT_EQ(Cell(page, 23, 0), QStringLiteral("Name"));
  EXPECT_FALSE(page->m_table->item(23, 0)->flags() & Qt::ItemIsEditable);

  // The chooser's answer goes to the row current when it answers.
  page->m_table->setCurrentCell(2, 0);
  // Calls the action directly, without the menu's modal loop; ContextMenuRunsItsChoice covers the
  // way through the real menu.
  page->RunMenuAction(Page::MENU_SELECT);
  EXPECT_TRUE(page->m_select->isVisible());
  // The current cell moves from row 2 to row 23 while the chooser is open. It is in the name
  // column, yet the answer must land in column 1 of that row.
  page->m_table->setCurrentCell(23, 0);
  emit page->m_select->signal_selected("Spare");
  EXPECT_EQ(Cell(page, 2, 1), QString());
  EXPECT_EQ(Cell(page, 23, 1), QStringLiteral("Spare"));
  page->m_select->hide();
  page->slot_save();
  EXPECT_STREQ(DaemonReads("quarzel_vbus.ini")->m_vbus_config.Unit[23].Name, "Spare");
  // The untouched default of 9600 is saved as position 6, one below the 14400 that the Elsner page
  // stores as 7.
  EXPECT_EQ(DaemonReads("quarzel_vbus.ini")->m_vbus_config.m_baudrate, 6);
}

TEST_F(SerialDevicePages, MenuClearsOnlyTheBindingAndNeedsACurrentCell) {
  Put("quarzel_vbus.ini", "[Global]\nUnit_0=A\nUnit_1=B\n");
  auto* page = new CQFrame_Sys_Settings_VBus(nullptr);
  Show(page);
  EXPECT_EQ(Cell(page, 0, 1), QStringLiteral("A"));
  // With row and column -1 the table has no current cell, so neither menu action has a row to work
  // on.
  page->m_table->setCurrentCell(-1, -1);
  page->RunMenuAction(Page::MENU_CLEAR);
  page->RunMenuAction(Page::MENU_SELECT);
  // The answer is sent by hand although the chooser never opened: without a current row it must be
  // dropped and not end up in some other row.
  emit page->m_select->signal_selected("C");
  EXPECT_FALSE(page->m_select->isVisible());
  EXPECT_EQ(Cell(page, 0, 1), QStringLiteral("A"));
  EXPECT_EQ(Cell(page, 1, 1), QStringLiteral("B"));

  page->m_table->setCurrentCell(1, 0);
  // The current cell is the row's name, but clearing empties the binding beside it and leaves the
  // name alone.
  page->RunMenuAction(Page::MENU_CLEAR);
  EXPECT_EQ(Cell(page, 1, 0), QStringLiteral("Temperatur Sensor 2 [°C]"));
  EXPECT_EQ(Cell(page, 1, 1), QString());
  page->slot_save();
  // The cleared row is written as an empty entry, which replaces the old "B"; row 0 keeps its
  // binding.
  EXPECT_TRUE(ReadConfig("quarzel_vbus.ini").contains("Unit_1=\n"));
  EXPECT_TRUE(ReadConfig("quarzel_vbus.ini").contains("Unit_0=A\n"));
}

// The context menu's own modal loop, opened by a right click on the cell:
// the entry is chosen from the open menu.
TEST_F(SerialDevicePages, ContextMenuRunsItsChoice) {
  Put("quarzel_vbus.ini", "[Global]\nUnit_4=Pump\n");
  auto* page = new CQFrame_Sys_Settings_VBus(nullptr);
  Show(page);
  m_tabs.resize(1000, 700);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs, test_support::kWaitMs));
  bool chosen = false;
  QTimer poll;
  // The right click does not return while the menu's own loop runs, so the choice has to come from
  // a timer that fires inside that loop. The flag keeps later ticks from pressing the key again.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || chosen) return;
    chosen = true;
    menu->setActiveAction(menu->actions().at(1));  // "EIB Gerät Löschen"
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll.start(5);
  // Closes a menu that is still open after the wait, so a failed choice ends in a failed check and
  // not in a hanging test. The lambda captures nothing because it can fire after this test's
  // locals are gone.
  QTimer::singleShot(test_support::kWaitMs, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  const QModelIndex cell = page->m_table->model()->index(4, 1);
  // visualRect() gives viewport coordinates, so row 4 must be scrolled into view and the click
  // must go to the viewport, not to the table.
  page->m_table->scrollTo(cell);
  QCoreApplication::processEvents();  // the layout after the resize
  RealRightClick(page->m_table->viewport(), page->m_table->visualRect(cell).center());
  poll.stop();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(Cell(page, 4, 1), QString());
}

TEST_F(SerialDevicePages, HerzNamesFollowTheProtocolAndBindingsStayOnTheirRow) {
  Put("quarzel_herz.ini", "[Global]\nUnit_0=Kessel\n");
  auto* page = new CQFrame_Sys_Settings_Herz(nullptr);
  Show(page);
  ASSERT_EQ(page->m_table->rowCount(), 64);
  EXPECT_EQ(page->m_table->columnWidth(0), 250);
  EXPECT_EQ(page->m_table->columnWidth(1), 250);
  EXPECT_EQ(page->m_baudrate->currentText(), QStringLiteral("300"));
  EXPECT_EQ(Cell(page, 0, 0), QStringLiteral("Datum"));
  EXPECT_EQ(Cell(page, 40, 0), QStringLiteral("AbgasSoll"));
  EXPECT_EQ(Cell(page, 41, 0), QStringLiteral("Reserve"));
  for (int row : {0, 40, 63}) {
    EXPECT_EQ(page->m_table->item(row, 0)->background().color(), QColor(Qt::gray)) << row;
  }

  // Choosing another protocol is only half of it; the click on m_reset applies it to g_config and
  // renames the rows.
  page->m_protokoll->setCurrentIndex(1);
  QTest::mouseClick(page->m_reset, Qt::LeftButton);
  EXPECT_EQ(g_config.m_herz_config.m_protokoll, 1);  // applied, not saved
  EXPECT_FALSE(ReadConfig("quarzel_herz.ini").contains("m_protokoll"));
  EXPECT_EQ(Cell(page, 0, 0), QStringLiteral("Kesseltemperatur in °C"));
  // Bindings belong to the row number, not to the name: row 0 changes from "Datum" to
  // "Kesseltemperatur in °C" and still holds "Kessel".
  EXPECT_EQ(Cell(page, 0, 1), QStringLiteral("Kessel"));
  EXPECT_EQ(Cell(page, 27, 0), QStringLiteral("Reserve"));
  // Renaming must leave the name cells read-only and grey, as they were when the table was first
  // filled.
  EXPECT_FALSE(page->m_table->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(page->m_table->item(0, 0)->background().color(), QColor(Qt::gray));

  // A later show keeps the applied protocol.
  ShowAgain();
  EXPECT_EQ(page->m_protokoll->currentIndex(), 1);
  page->slot_save();
  const auto read = DaemonReads("quarzel_herz.ini");
  EXPECT_EQ(read->m_herz_config.m_protokoll, 1);
  EXPECT_STREQ(read->m_herz_config.Unit[0].Name, "Kessel");
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_herz.ini"});
}

TEST_F(SerialDevicePages, OwnFileReloadsOnlyItsPage) {
  auto* vbus = new CQFrame_Sys_Settings_VBus(nullptr);
  auto* elsner = new CQFrame_Sys_Settings_Elsner(nullptr);
  Show(vbus);
  m_tabs.addTab(elsner, "Elsner");
  // Each page is made current once, since a page builds its widgets when it is first shown and the
  // line edits below are needed on both.
  m_tabs.setCurrentIndex(2);
  m_tabs.setCurrentIndex(1);
  // The unsaved texts act as markers: a page that reloaded from its file would lose its own.
  vbus->m_comm_port->setText("v");
  elsner->m_comm_port->setText("e");
  const QByteArray own = FileMsg("quarzel_vbus.ini", FILE_HEADER_SIZE);
  // One byte short of a full file header, so the message must be ignored.
  const QByteArray cut = FileMsg("quarzel_vbus.ini", FILE_HEADER_SIZE - 1);
  LinkPort()->dispatch(MSG_FILE, cut.size(), cut.constData());
  EXPECT_EQ(vbus->m_comm_port->text(), QStringLiteral("v"));
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(vbus->m_comm_port->text(), QStringLiteral("v")) << "kept unasked";
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(elsner->m_comm_port->text(), QStringLiteral("e"));
}

// What was typed into a device page (an interface, an address, a binding in
// its table) is still there when the installer comes back from another tab,
// and only a save writes it.
TEST_F(SerialDevicePages, TypedInputStaysWhenThePageIsLeft) {
  struct Case {
    const char* page;
    // Lambdas without captures convert to this plain function pointer; each casts its page to
    // QWidget* so that all have the same return type.
    QWidget* (*make)();
  } cases[] = {
      {"Elsner", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_Elsner(nullptr)); }},
      {"VBus", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_VBus(nullptr)); }},
      {"Herz", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_Herz(nullptr)); }},
      {"TA", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_TA(nullptr)); }},
      {"Modbus", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_ModBus(nullptr)); }},
      {"DMX", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_DMX(nullptr)); }},
      {"BACnet", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_BacNet(nullptr)); }},
      {"ABI", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_Abi(nullptr)); }},
      {"CSYS", [] { return static_cast<QWidget*>(new CQFrame_Sys_Settings_Csys(nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    QWidget* page = c.make();
    Show(page);
    // The page's first line edit and the data point of its table's third row.
    const auto lines = page->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are searched, so a table inside a dialog that the page owns is not
    // taken for the page's own.
    auto* table = page->findChild<QTableWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // A page with neither a line edit nor a table would pass without having checked anything.
    ASSERT_TRUE(!lines.isEmpty() || table != nullptr);
    if (!lines.isEmpty()) lines.first()->setText("10.0.0.3");
    if (table != nullptr) table->item(2, 1)->setText("Typed");
    ShowAgain();
    if (!lines.isEmpty()) {
      EXPECT_EQ(lines.first()->text(), QStringLiteral("10.0.0.3"));
    }
    if (table != nullptr) {
      EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("Typed"));
    }
    EXPECT_TRUE(m_main.sent_files.empty());
    m_tabs.removeTab(1);
    delete page;
  }
}

}  // namespace
