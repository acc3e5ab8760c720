/*
 * Joins the M-Bus record in g_config to the page's form and table, and runs service commands and a
 * serial search through the daemon. AfterLoad fills the table from the record; InputsAccepted
 * checks the cells and BeforeWrite copies them back. Data definitions take another path: meter
 * types and the definition dialog change them directly in the record, so DataDefs is compared
 * before and after to notice an edit. Commands leave through SendCommand, while frames and
 * completions come back in OnLinkMsg. Initialisation and search share the single-shot
 * m_probe_timer; m_search_active and m_init_waiting tell whose wait has ended.
 */
#include "sys_settings_mbus.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <cstring>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "dlg_config_mbus.h"
#include "mbus_frame.h"
#include "msg_ids.h"
#include "settings_main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

// Must stay above kPage, which copies this pointer: namespace-scope variables of one source file
// are initialised in the order of their definitions.
const char* const kSysSettingsMbusFile = SettingsFileName(SETTINGS_FILE_MBUS);

namespace {

// Limits of the interval's spin box in seconds; 0 cannot be chosen, and the upper end is 7 *
// 86400.
constexpr int kIntervalMin = 1;
constexpr int kIntervalMax = 604800;  // one week
// Highest address the search probes, and the highest number that fits the one byte SendCommand
// gives it. Counting from 0 this makes 256 probes.
constexpr int kProbeLastAddr = 255;
// Payload bytes of a service command: the three arguments of SendCommand and a closing 0.
constexpr int kCommandSize = 4;
// Baud-rate switch code of the speed choice 0 ("300"); the others follow.
constexpr int kBaudCodeFirst = 0xB8;
// Goes out as the second payload byte of a read request.
constexpr int kControlRequest = 0x7B;

// Line-setting choices; the index is what the file stores. Not translated.
const char* const kBaudrates[] = {"300", "600", "1200", "2400", "4800", "9600"};
// The stored index is not the number shown: "8" is stored as 1. Reordering or inserting entries
// would change the meaning of files already saved.
const char* const kDatabits[] = {"7", "8"};
const char* const kStopbits[] = {"1", "2"};

// Meter types of the submenu; the index is the type number. Not translated.
const char* const kMeterTypes[CQFrame_Sys_Settings_MBus::kMeterTypeCount] = {
    "ISTA SENSORIC II",
    "KAMSTRUP WASSERZAEHLER",
    "KAMSTRUP WMZ",
    "HYDROMETER FLYPPER 4",
    "KAMSTRUP WMZ MC601",
    "HYDRUS EWT",
    "ABB-IP DBB 13000",
    "HYDROMETER SHARKY BR 773",
    "USER-5",
    "USER-6",
    "USER-7",
    "USER-8",
    "USER-9",
    "USER-10",
    "USER-11",
    "USER-12",
    "USER-13"};
// Types from here on have no rows in kPresets; choosing one leaves the meter's definitions zeroed.
constexpr int kPresetTypes = 8;  // types 0..7 carry presets
// Gateway text that choosing type 6 enters in the row, in the host:port form that InputsAccepted
// takes apart.
const char kGatewayAbb[] = "127.0.0.1:6021";

// One preset data definition of a meter type: data definition def gets the
// point text, offset, length, swap and BCD flag, and the code (hex text,
// right-aligned as the data-definition dialog reads it).
struct MbusPreset {
  int type;
  // Counted from 0 and used unchecked as an array index, so it must stay below MBUS_DEF_COUNT.
  // Definition 2 belongs to table column COL_EIB + 2 = 7, headed "EIB 3".
  int def;
  const char* point;
  int offset;
  int len;
  int swap;
  int bcd;
  const char* code;
};

// Looked up by a scan over the whole table, so a type may have any number of entries in any order.
// If two entries shared type and def, the later one would win.
constexpr MbusPreset kPresets[] = {
    {0, 0, "Volumen", 0, 4, 1, 0, "0415"},
    {0, 1, "Waermeleistung", 0, 4, 1, 0, "0407"},
    {0, 2, "Druchfuss", 0, 4, 1, 0, "043B"},
    {0, 3, "Leistung", 0, 4, 1, 0, "042B"},
    {0, 4, "VL Temp", 0, 2, 1, 0, "045B"},
    {0, 5, "RL Temp", 0, 2, 1, 0, "045F"},
    {1, 0, "Volumen", 95, 4, 1, 0, ""},
    {2, 0, "Leistung", 32, 4, 1, 0, ""},
    {2, 1, "T1", 38, 4, 1, 0, ""},
    {2, 2, "T2", 44, 4, 1, 0, ""},
    {3, 0, "Gesamtvolumen", 0, 4, 0, 0, "0C14"},
    {3, 1, "Vorwaertsvolumen", 0, 4, 0, 0, "8C20"},
    {3, 2, "Rueckwaertsvolumen", 0, 4, 0, 0, "8C30"},
    {3, 3, "Durchfluss", 0, 4, 0, 0, "0B3B"},
    {4, 0, "Leistung", 0, 4, 1, 0, "0406"},
    {5, 0, "Gesamtvolumen", 0, 4, 1, 1, "0C13"},
    {6, 0, "Gesamt kwh", 0, 6, 1, 1, "0E04"},
    {6, 1, "P-L1", 0, 4, 1, 0, "04A9FF01"},
    {6, 2, "P-L2", 0, 4, 1, 0, "04A9FF02"},
    {6, 3, "P-L3", 0, 4, 1, 0, "04A9FF03"},
    {6, 4, "P-L1+L2-L3", 0, 4, 1, 0, "0429"},
    {6, 5, "A-L1", 0, 2, 1, 1, "0AFDDAFF01"},
    {6, 6, "A-L2", 0, 2, 1, 1, "0AFDDAFF02"},
    {6, 7, "A-L3", 0, 2, 1, 1, "0AFDDAFF03"},
    {6, 8, "V-L1", 0, 2, 1, 1, "0AFDC8FF01"},
    {6, 9, "V-L2", 0, 2, 1, 1, "0AFDC8FF02"},
    {6, 10, "V-L3", 0, 2, 1, 1, "0AFDC8FF03"},
    {7, 0, "Aktuelle Energie kwh", 0, 4, 1, 1, "0C06"},
    {7, 1, "Volumen", 0, 4, 1, 1, "0C13"},
    {7, 2, "Durchfluss", 0, 3, 1, 1, "0B3B"},
    {7, 3, "Temp. VL", 0, 2, 1, 1, "0A5A"},
    {7, 4, "Temp. RL", 0, 2, 1, 1, "0A5E"},
    {7, 5, "Tarifenergie 1", 0, 4, 1, 1, "8C1006"},
};

// Only marks the text for Qt's translation tools and leaves it untranslated here, as static data
// is set up before a translator is installed. The context must match the class name given in
// kPage, or the lookup would not find the text.
#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_MBus", text)
#define MBUS(m) INI_AT(_mbus_config, m)
const FormRow kRows[] = {
    FormUse(MBUS(m_fuse_it), 0, 0, TR("Verwenden")).Span(1, 2),
    FormSpin(MBUS(m_intervall), 0, 3, TR("Abfrageintervall [s]"), kIntervalMin, kIntervalMax),
    FormLine(MBUS(m_comm_port), 1, 1, TR("Schnittstelle")).Width(130),
    FormChoice(MBUS(m_baudrate), 1, 3, TR("Baudrate")).Items(kBaudrates),
    FormChoice(MBUS(m_databit), 1, 5, TR("Datenbits")).Items(kDatabits),
    FormChoice(MBUS(stopbit), 1, 7, TR("Stopbits")).Items(kStopbits),
    FormChoice(MBUS(m_parity), 1, 9, TR("Parity")).TranslatedItems(kFormParities),
};
#undef MBUS
#undef TR

const SettingsFormPage kPage = {"CQFrame_Sys_Settings_MBus", kRows,
                                RecordIo<&CConfig::m_mbus_config, WriteMbus>(),
                                kSysSettingsMbusFile, SettingsGrid(-1, 5, 6, 8)};

// Both flags are off because Enter in a line edit of a QDialog can press a default or auto-default
// button; here that would start a search or clear the frames.
QPushButton* PlainButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setDefault(false);
  button->setAutoDefault(false);
  return button;
}

// How long the installer is shown why a save was refused.
constexpr int kNoticeSeconds = 60;

// Text of a cell as a stored unsigned number; no number gives 0.
int32_t CellNumber(const CQTable* table, int row, int column) {
  // toUInt also fails on a minus sign, so "-3" gives 0 rather than a wrapped number.
  return static_cast<int32_t>(table->text(row, column).trimmed().toUInt());
}

// The text goes in first, because a QTableWidget cell has no item until one is set and item()
// would return null. Only the edit flag is removed, so the cell can still be selected.
void SetReadOnlyCell(CQTable* table, int row, int column, const QString& text) {
  table->setCellText(row, column, text);
  QTableWidgetItem* item = table->item(row, column);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

}  // namespace

CQFrame_Sys_Settings_MBus::CQFrame_Sys_Settings_MBus(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {
  // The ids are the cases of OnLinkMsg; a new case there also needs its id in this list.
  m_link =
      LinkSubscribe({MSG_FILE, MSG_MBUS_FRAME_IN, MSG_MBUS_FRAME_OUT, MSG_MBUS_SERVICE_DONE}, this);
}

// The number may come from the file, so the range is tested before the array is read: 16 is the
// last valid index, and -1 or 17 gives "USER".
QString CQFrame_Sys_Settings_MBus::MeterTypeName(int type) {
  if (type < 0 || type >= kMeterTypeCount) return QStringLiteral("USER");
  return QString::fromLatin1(kMeterTypes[type]);
}

// Adds what the form description does not cover, below its grid rows 0 and 1: the table in row 2,
// the search button in row 3 and the frame lines in row 4. Menu, chooser and timer have the page
// as parent, so Qt deletes them with it.
void CQFrame_Sys_Settings_MBus::AfterBuild(QGridLayout* grid) {
  // The pointers stand in the order of kRows. Data bits, stop bits and parity are all combo boxes,
  // so the compiler would not notice two of them swapped.
  m_form.Bind(m_use_it, m_intervall, m_comm_port, m_baudrate, m_databit, m_stopbit, m_parity);

  // One table row for each meter slot of the record: row n is index n in all its arrays, so rows
  // must not be sorted, inserted or removed.
  m_table = new CQTable(MBUS_METER_COUNT, kColumns, this);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  const QString headers[] = {tr("Name"), tr("ID"), tr("Typ"), tr("Typ - Name"),
                             tr("ABB-IP Adresse:Port")};
  // headers needs one entry for each column before COL_EIB; a column added there without a header
  // text would read past the array.
  for (int c = 0; c < COL_EIB; ++c) m_table->setColumnLabel(c, headers[c]);
  for (int d = 0; d < MBUS_DEF_COUNT; ++d)
    m_table->setColumnLabel(COL_EIB + d, QStringLiteral("EIB %1").arg(d + 1));
  // The given widths, each widened where its header needs more room for its
  // whole text in the table's font (the gateway's "ABB-IP Adresse:Port").
  const QHeaderView* header = m_table->horizontalHeader();
  // Header margin plus one pixel on both sides. With a style margin of 4 this is 2 * (4 + 1) = 10,
  // so a gateway header 145 pixels wide needs 155 and gets that instead of the given 150.
  const int margin =
      2 * (header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 1);
  const std::pair<int, int> widths[] = {
      {COL_ID, 50}, {COL_TYP, 40}, {COL_TYP_NAME, 200}, {COL_IP, 150}};
  for (const auto& [column, width] : widths) {
    const int room = header->fontMetrics().horizontalAdvance(headers[column]) + margin;
    m_table->setColumnWidth(column, std::max(width, room));
  }
  connect(m_table, &CQTable::contextMenuRequested, this,
          &CQFrame_Sys_Settings_MBus::slot_mbus_contextMenuRequested);
  grid->addWidget(m_table, 2, 0, 1, 10);

  m_button_search = PlainButton(tr("Automatisch suchen (nur seriell!)"), this);
  connect(m_button_search, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_MBus::slot_mbus_button_auto_search);
  grid->addWidget(m_button_search, 3, 3, 1, 2);

  m_dump_out = new QLineEdit(this);
  m_dump_in = new QLineEdit(this);
  // The frames of the service commands are shown, not settings.
  for (QLineEdit* line : {m_dump_out, m_dump_in}) {
    line->setReadOnly(true);
    MarkNoValue(line);
  }
  grid->addWidget(new QLabel(tr("Gesendet"), this), 4, 0);
  grid->addWidget(m_dump_out, 4, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Empfangen"), this), 4, 3);
  grid->addWidget(m_dump_in, 4, 4, 1, 5);
  m_button_clear = PlainButton(tr("CLR"), this);
  connect(m_button_clear, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_MBus::slot_mbus_button_dump_clear);
  grid->addWidget(m_button_clear, 4, 9);

  m_menu = new QMenu(this);
  // Creates a menu entry that calls the given slot with its id. Passing the slot lets the page's
  // own commands and the meter types share this helper.
  auto entry = [this](QMenu* menu, const QString& text, int id,
                      void (CQFrame_Sys_Settings_MBus::*slot)(int)) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id, slot] { (this->*slot)(id); });
  };
  auto popup = &CQFrame_Sys_Settings_MBus::slot_mbus_popup;
  entry(m_menu, tr("EIB Gerät Auswahl"), MENU_EIB_SELECT, popup);
  entry(m_menu, tr("EIB Gerät Löschen"), MENU_EIB_CLEAR, popup);
  entry(m_menu, tr("Zeile Löschen"), MENU_ROW_CLEAR, popup);
  entry(m_menu, tr("Daten Definition"), MENU_DATA_DEF, popup);
  QMenu* types = m_menu->addMenu(tr("Zähler - Typen"));
  // The type is written out because slot_mbus_popup_typ is overloaded; auto could not tell which
  // of the two is meant.
  void (CQFrame_Sys_Settings_MBus::*typ)(int) = &CQFrame_Sys_Settings_MBus::slot_mbus_popup_typ;
  // Here the id is the type number itself, not one of the MENU_ constants, which is why these
  // entries need a slot of their own.
  for (int t = 0; t < kMeterTypeCount; ++t) entry(types, MeterTypeName(t), t, typ);
  m_menu->addSeparator();
  entry(m_menu, tr("Initialisierung senden (C=0x40)"), MENU_INIT, popup);
  entry(m_menu, tr("Leseanforderung senden (C=0x7B)"), MENU_REQUEST, popup);
  entry(m_menu, tr("Primäradresse programmieren"), MENU_SET_ADDRESS, popup);
  entry(m_menu, tr("Baudrate programmieren (nur seriell)"), MENU_SET_BAUDRATE, popup);

  m_select = new CDlg_Select_Eib_Unit(this);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_MBus::slot_mbus_eib_unit_selected);

  m_probe_timer = new QTimer(this);
  m_probe_timer->setSingleShot(true);
  // Runs only when no MSG_MBUS_SERVICE_DONE came in time. In a search that means no meter at this
  // address and the next one is probed; an initialisation is given up with a notice.
  connect(m_probe_timer, &QTimer::timeout, this, [this] {
    if (m_search_active) {
      SearchNext();
    } else if (m_init_waiting) {
      m_init_waiting = false;
      ProgressHide();
      ShowInfoBox(tr("Keine Antwort vom Server auf die M-Bus Initialisierung."), kNoticeSeconds);
    }
  });
}

// Shows the stored meters. The type name is derived from the type number and never stored. Of the
// data definitions only the point names have cells; offsets, lengths and codes stay in the record.
void CQFrame_Sys_Settings_MBus::AfterLoad() {
  const _mbus_config& cfg = g_config.m_mbus_config;
  for (int n = 0; n < MBUS_METER_COUNT; ++n) {
    m_table->setCellText(n, COL_NAME, QString::fromLatin1(cfg.Name[n]));
    m_table->setCellText(n, COL_ID, QString::number(cfg.Id[n]));
    // Type and type name are closed to typing: the type submenu sets both together with the
    // matching definitions.
    SetReadOnlyCell(m_table, n, COL_TYP, QString::number(cfg.Typ[n]));
    SetReadOnlyCell(m_table, n, COL_TYP_NAME, MeterTypeName(cfg.Typ[n]));
    m_table->setCellColor(n, COL_TYP, Qt::lightGray);
    m_table->setCellColor(n, COL_TYP_NAME, Qt::lightGray);
    m_table->setCellText(n, COL_IP, QString::fromLatin1(cfg.IPAddress[n]));
    for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
      m_table->setCellText(n, COL_EIB + d, QString::fromLatin1(cfg.Mbus_Eib_Unit[n][d].Name));
      m_table->setCellColor(n, COL_EIB + d, Qt::lightGray);
    }
  }
}

// A meter's ID is its primary address: a number above 250 would be cut to
// its low byte and reach another meter, and a text that is no number would
// be stored as 0, the address of another meter; a gateway's host with a short
// address ("192.168.1") would be another host, and so would its port. The save is refused with
// the row named.
bool CQFrame_Sys_Settings_MBus::InputsAccepted() {
  for (int n = 0; n < MBUS_METER_COUNT; ++n) {
    const QString text = m_table->text(n, COL_ID).trimmed();
    bool number = false;
    // Parsed as a signed 64-bit number so that negative and large entries can be seen and refused
    // instead of wrapping. Cut to a byte, 300 would become 300 - 256 = 44.
    const qlonglong id = text.toLongLong(&number);
    // An empty cell is an unused row (0).
    if (!text.isEmpty() && (!number || id < 0 || id > MBUS_LAST_PRIMARY_ADDRESS)) {
      m_table->setCurrentCell(n, COL_ID);
      ShowInfoBox(tr("Ungültige Primäradresse (0-250) in Zeile %1: %2").arg(n + 1).arg(text),
                  kNoticeSeconds);
      return false;
    }
    const QString gateway = m_table->text(n, COL_IP);
    if (gateway.isEmpty()) continue;
    std::string host;
    int port = 0;
    MbusSplitGateway(gateway.toLatin1().constData(), host, port);
    if (!SettingsHostAddress(QString::fromStdString(host))) {
      m_table->setCurrentCell(n, COL_IP);
      SettingsRefuseAddress(QStringLiteral("Zeile %1").arg(n + 1), gateway);
      return false;
    }
    // A port beyond 65535 ("99999") would reach another port, and one that
    // is no number none.
    const int colon = gateway.indexOf(QLatin1Char(':'));
    // SettingsPortNumber returns 0 for a port it does not accept. A gateway without a colon names
    // no port, so there is nothing to check.
    if (colon >= 0 && SettingsPortNumber(gateway.mid(colon + 1)) == 0) {
      m_table->setCurrentCell(n, COL_IP);
      SettingsRefusePort(QStringLiteral("Zeile %1: %2").arg(n + 1).arg(gateway));
      return false;
    }
  }
  return true;
}

// Copies the cells into the record. The data definitions are not touched, as they are already
// there. The field limits of size - 1 leave room for the terminating zero.
void CQFrame_Sys_Settings_MBus::BeforeWrite() {
  _mbus_config& cfg = g_config.m_mbus_config;
  for (int n = 0; n < MBUS_METER_COUNT; ++n) {
    PutLatin1Field(cfg.Name[n], sizeof(cfg.Name[n]), m_table->text(n, COL_NAME),
                   sizeof(cfg.Name[n]) - 1);
    // Relies on InputsAccepted having limited the ID to 0-250 or an empty cell, which becomes 0
    // here.
    cfg.Id[n] = CellNumber(m_table, n, COL_ID);
    // The type reaches the record only here; slot_mbus_popup_typ changes just the cell.
    cfg.Typ[n] = CellNumber(m_table, n, COL_TYP);
    PutLatin1Field(cfg.IPAddress[n], sizeof(cfg.IPAddress[n]), m_table->text(n, COL_IP),
                   sizeof(cfg.IPAddress[n]) - 1);
    for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
      // A plain char pointer, so sizeof would give the size of the pointer; the field size has to
      // be named by its constant.
      char* name = cfg.Mbus_Eib_Unit[n][d].Name;
      PutLatin1Field(name, EIB_UNIT_NAME_SIZE, m_table->text(n, COL_EIB + d),
                     EIB_UNIT_NAME_SIZE - 1);
    }
  }
}

void CQFrame_Sys_Settings_MBus::AfterWrite() { LinkSend(MSG_MBUS_RELOAD); }

// The arguments are ignored because the menu's entries work on the table's current row.
void CQFrame_Sys_Settings_MBus::slot_mbus_contextMenuRequested(int, int, const QPoint&) {
  m_menu->popup(QCursor::pos());
}

// Flattens a row's definitions into one list, in a fixed order, so that two states can be compared
// with !=. A definition field missing here could change without marking the page as edited. The
// row is not checked; callers pass a valid one.
std::vector<int32_t> CQFrame_Sys_Settings_MBus::DataDefs(int row) {
  const _mbus_config& cfg = g_config.m_mbus_config;
  std::vector<int32_t> defs;
  for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
    defs.insert(defs.end(),
                {cfg.Mbus_ID_Offs[row][d], cfg.Mbus_ID_Len[row][d], cfg.Mbus_ID_DataTyp[row][d],
                 cfg.Mbus_ID_Swap[row][d], cfg.Mbus_BCD_Code[row][d]});
    defs.insert(defs.end(), std::begin(cfg.Mbus_ID_Code[row][d]),
                std::end(cfg.Mbus_ID_Code[row][d]));
  }
  return defs;
}

// Falls back to the first data-point column when the current cell is elsewhere: column 3, or -1
// for no cell, gives COL_EIB. Choosing or clearing a point thus cannot overwrite a name, ID or
// gateway.
int CQFrame_Sys_Settings_MBus::EibColumn() const {
  const int column = m_table->currentColumn();
  return column >= COL_EIB ? column : COL_EIB;
}

void CQFrame_Sys_Settings_MBus::slot_mbus_popup(int id) {
  if (!IsCreated()) return;
  const int row = m_table->currentRow();
  // Handled ahead of the row check because the chosen name arrives later in
  // slot_mbus_eib_unit_selected, which tests the current row itself.
  if (id == MENU_EIB_SELECT) {
    m_select->show_dialog();
    return;
  }
  if (row < 0) return;  // every other entry works on the current row
  switch (id) {
    case MENU_EIB_CLEAR:
      m_table->setCellText(row, EibColumn(), QString());
      break;
    case MENU_ROW_CLEAR:
      for (int c = 0; c < kColumns; ++c) {
        m_table->setCellText(row, c, c == COL_ID || c == COL_TYP ? QStringLiteral("0") : QString());
      }
      break;
    case MENU_DATA_DEF: {
      CDlg_Config_MBUS_Unit_DataDef dlg(this, Qt::WindowFlags());
      // Tells the dialog which meter it edits, so it must be set before exec_dialog.
      dlg.m_unit = row;
      // Its "Speichern" writes the meter's definitions into CConfig only.
      const std::vector<int32_t> before = DataDefs(row);
      // The dialog runs first and the record is compared afterwards, so confirming it without a
      // change does not mark the page as edited.
      if (dlg.exec_dialog() == 1 && DataDefs(row) != before) RecordEdited();
      break;
    }
    case MENU_INIT:
    case MENU_REQUEST:
    case MENU_SET_ADDRESS:
    case MENU_SET_BAUDRATE:
      ServiceCommand(id);
      break;
    default:
      break;
  }
}

bool CQFrame_Sys_Settings_MBus::RowSavedForCommand() {
  // The daemon addresses a command by the row's stored ID and gateway: a
  // row shown with unsaved edits is saved first, so that the command
  // reaches the meter the installer sees; a failed save sends nothing.
  return !HasUnsavedEdits() || SaveEdits();
}

// Sends one service command for the current row; slot_mbus_popup has made sure there is one. A
// refused save ends it early, and a failed send ends in the notice at the bottom.
void CQFrame_Sys_Settings_MBus::ServiceCommand(int id) {
  const int row = m_table->currentRow();
  // Empties both frame lines so that no frame of an earlier command is taken for this one's.
  slot_mbus_button_dump_clear();
  if (g_config.m_mbus_config.m_fuse_it == 0) {
    // The daemon runs no M-Bus and drops the command: nothing to wait for.
    ShowInfoBox(tr("M-Bus wird nicht verwendet (\"Verwenden\" ist nicht gesetzt und "
                   "gespeichert): der Befehl wurde nicht gesendet."),
                kNoticeSeconds);
    return;
  }
  // Starts as true so that a cancelled address dialog, which sends nothing, does not end in the
  // "no connection" notice.
  bool sent = true;
  switch (id) {
    case MENU_INIT:
      if (!RowSavedForCommand()) return;
      ProgressShow(5, 10, tr("Warte auf Antwort..."), QString());
      sent = SendCommand(MSG_MBUS_INIT_UNIT, row);
      if (sent) {
        // Set only after a successful send. It makes the timer report a missing answer and is
        // cleared by the timeout or by MSG_MBUS_SERVICE_DONE.
        m_init_waiting = true;
        m_probe_timer->start(Prompt()->timer_ms(kProbeTimeoutMs));
      }
      break;
    case MENU_REQUEST:
      if (!RowSavedForCommand()) return;
      sent = SendCommand(MSG_MBUS_REQUEST_DATA, row, kControlRequest);
      break;
    case MENU_SET_ADDRESS: {
      CDlg_Config_MBUS_Src_Dst_Addr dlg(this, Qt::WindowFlags());
      // The dialog comes first in the condition: cancelling it neither saves the page nor sends
      // anything.
      if (Prompt()->run(PromptKind::Dialog, &dlg, tr("Primäradresse programmieren")) == 1 &&
          RowSavedForCommand())
        sent = SendCommand(MSG_MBUS_SET_ADDRESS, row, dlg.m_old_addr->value(),
                           dlg.m_new_addr->value());
      break;
    }
    case MENU_SET_BAUDRATE: {
      if (!RowSavedForCommand()) return;
      // The rate comes from the page's own serial setting, not from the row. Choice 3, "2400", is
      // sent as 0xB8 + 3 = 0xBB; with nothing chosen the byte is 0.
      const int index = m_baudrate->currentIndex();
      sent = SendCommand(MSG_MBUS_SET_BAUDRATE, row, index < 0 ? 0 : kBaudCodeFirst + index);
      break;
    }
    default:
      break;
  }
  // A command that did not go out gets no answer: no wait for one.
  if (!sent) {
    // Closes the progress display that MENU_INIT opened before sending.
    ProgressHide();
    ShowInfoBox(tr("Keine Verbindung zum Server"), kNoticeSeconds);
  }
}

// Entry point of the type submenu, which knows only the type; the row is the current one.
void CQFrame_Sys_Settings_MBus::slot_mbus_popup_typ(int type) {
  if (!IsCreated()) return;
  const int row = m_table->currentRow();
  if (row >= 0) slot_mbus_popup_typ(row, type);
}

// Turns a row into a fresh meter of the given type: definitions zeroed, cells emptied, then the
// presets filled in. Type 2, for example, sets definitions 0 to 2 at offsets 32, 38 and 44 and
// names their points "Leistung", "T1" and "T2".
void CQFrame_Sys_Settings_MBus::slot_mbus_popup_typ(int row, int type) {
  if (!IsCreated() || row < 0 || row >= MBUS_METER_COUNT) return;
  _mbus_config& cfg = g_config.m_mbus_config;
  // The definitions go into CConfig only: a change of them is an edit of
  // the page also where the row's cells come out as they were.
  const std::vector<int32_t> before = DataDefs(row);
  // A type starts its meter's definitions afresh, BCD flags included.
  for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
    cfg.Mbus_ID_Offs[row][d] = 0;
    cfg.Mbus_ID_Len[row][d] = 0;
    cfg.Mbus_ID_DataTyp[row][d] = 0;
    cfg.Mbus_ID_Swap[row][d] = 0;
    cfg.Mbus_BCD_Code[row][d] = 0;
    std::memset(cfg.Mbus_ID_Code[row][d], 0, sizeof(cfg.Mbus_ID_Code[row][d]));
  }
  // Name, gateway and point names of the row are lost too, so everything the type fills in must
  // come after this loop.
  for (int c = 0; c < kColumns; ++c) m_table->setCellText(row, c, QString());
  m_table->setCellText(row, COL_ID, QStringLiteral("1"));
  m_table->setCellText(row, COL_TYP, QString::number(type));
  const bool preset = type >= 0 && type < kPresetTypes;
  m_table->setCellText(row, COL_TYP_NAME, preset ? MeterTypeName(type) : QStringLiteral("USER"));
  for (const MbusPreset& p : kPresets) {
    if (!preset || p.type != type) continue;
    cfg.Mbus_ID_Offs[row][p.def] = p.offset;
    cfg.Mbus_ID_Len[row][p.def] = p.len;
    cfg.Mbus_ID_Swap[row][p.def] = p.swap;
    cfg.Mbus_BCD_Code[row][p.def] = p.bcd;
    // Writes into the code bytes zeroed above, so nothing of the previous type's code is left
    // there.
    MbusCodeFromText(QString::fromLatin1(p.code), cfg.Mbus_ID_Code[row][p.def]);
    m_table->setCellText(row, COL_EIB + p.def, QString::fromLatin1(p.point));
  }
  if (type == 6) m_table->setCellText(row, COL_IP, QString::fromLatin1(kGatewayAbb));
  if (DataDefs(row) != before) RecordEdited();
}

// Puts the chosen name in the row that is current now, not the one that was current when the
// chooser opened. Without a current row the choice is dropped and the chooser still closes.
void CQFrame_Sys_Settings_MBus::slot_mbus_eib_unit_selected(const QString name) {
  const int row = m_table->currentRow();
  if (row >= 0) m_table->setCellText(row, EibColumn(), name);
  m_select->hide();
}

// Each argument is cut to its low byte, so callers must pass 0-255. The first byte is the table
// row for commands on a meter, but the address itself for the search's MSG_MBUS_INIT_NODE.
bool CQFrame_Sys_Settings_MBus::SendCommand(int id, int b0, int b1, int b2) {
  const uint8_t payload[kCommandSize] = {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1),
                                         static_cast<uint8_t>(b2), 0};
  return LinkSend(id, kCommandSize, payload) != 0;
}

// The timer starts whether or not the probe went out, so a lost link cannot stall the search: the
// timeout moves it on. With no answers at all and the full 15000 ms each, 256 probes take 64
// minutes.
void CQFrame_Sys_Settings_MBus::SendProbe() {
  SendCommand(MSG_MBUS_INIT_NODE, m_search_addr);
  m_probe_timer->start(Prompt()->timer_ms(kProbeTimeoutMs));
}

// Blanks do not count as a gateway, so such a row still takes part in the serial search.
bool CQFrame_Sys_Settings_MBus::IsGatewayRow(int row) const {
  return !m_table->text(row, COL_IP).trimmed().isEmpty();
}

int CQFrame_Sys_Settings_MBus::NextSearchRow(int row) const {
  while (row < m_table->numRows() && IsGatewayRow(row)) ++row;
  // May equal numRows, which is no valid row; OnLinkMsg tests for that before filling one. With
  // gateways in rows 0 and 1, a start at 0 gives 2.
  return row;
}

// Starts the search and sends the first probe; from then on SearchNext drives it, one address at a
// time. The checks come before any cell is changed, so a refused start leaves the table as it is.
void CQFrame_Sys_Settings_MBus::slot_mbus_button_auto_search() {
  if (!IsCreated()) return;
  // The search probes over the serial master only: without a serial port
  // it would find nothing and leave every row blank.
  if (m_comm_port->text().trimmed().isEmpty()) {
    ShowInfoBox(tr("Automatisch suchen: keine serielle Schnittstelle eingestellt"), kNoticeSeconds);
    return;
  }
  // A search runs only on what was saved: a failed save sends nothing.
  if (!SaveEdits()) return;
  // Without a link no meter answers: the rows stay as they are.
  if (!LinkSendCommand(MSG_MBUS_RELOAD, tr("Automatisch suchen"))) return;
  // Must be set before the first probe, as the timer and OnLinkMsg use it to pass the result to
  // SearchNext.
  m_search_active = true;
  m_search_addr = 0;
  m_search_before.clear();
  for (int n = 0; n < m_table->numRows(); ++n) {
    // Taken before the row is blanked, and for gateway rows as well, so that the position in the
    // list equals the row number when it is put back.
    m_search_before.emplace_back(m_table->text(n, COL_NAME), m_table->text(n, COL_ID));
    // A meter behind a gateway is no serial meter: its row stays.
    if (IsGatewayRow(n)) continue;
    m_table->setCellText(n, COL_NAME, QString());
    m_table->setCellText(n, COL_ID, QStringLiteral("0"));
    m_table->setCellColor(n, COL_NAME, Qt::white);
    m_table->setCellColor(n, COL_ID, Qt::white);
  }
  m_search_row = NextSearchRow(0);
  // One step for each address from 0 to kProbeLastAddr, hence the + 1.
  ProgressShow(0, kProbeLastAddr + 1, tr("Suche"), QString());
  m_dump_in->clear();
  ProgressSetText2(tr("Adresse: %1").arg(0));
  SendProbe();
}

// Reached from the timeout and from MSG_MBUS_SERVICE_DONE. The timer is stopped first, so that a
// probe already finished cannot time out as well and make the search skip an address.
void CQFrame_Sys_Settings_MBus::SearchNext() {
  m_probe_timer->stop();
  ++m_search_addr;
  // Cancelling is noticed only here, so it takes effect once the running probe has finished or
  // timed out.
  const bool cancelled = ProgressIsCancelled();
  // After address 255 the counter is 256 and the search ends. The IDs found then stand in the
  // table only; nothing here writes them to the file.
  if (m_search_addr > kProbeLastAddr || cancelled) {
    ProgressHide();
    m_search_row = 0;
    m_search_active = false;
    // A cancelled search leaves the table as it was before it.
    if (cancelled) {
      for (int n = 0; n < static_cast<int>(m_search_before.size()); ++n) {
        m_table->setCellText(n, COL_NAME, m_search_before[n].first);
        m_table->setCellText(n, COL_ID, m_search_before[n].second);
        m_table->setCellColor(n, COL_NAME, Qt::white);
        m_table->setCellColor(n, COL_ID, Qt::white);
      }
    }
    m_search_before.clear();
    return;
  }
  m_dump_in->clear();
  ProgressSetText2(tr("Adresse: %1").arg(m_search_addr));
  ProgressStep();
  SendProbe();
}

void CQFrame_Sys_Settings_MBus::slot_mbus_button_dump_clear() {
  if (!IsCreated()) return;
  m_dump_in->clear();
  m_dump_out->clear();
}

// Messages that arrive before the widgets exist are dropped, as the cases below use them
// unchecked.
void CQFrame_Sys_Settings_MBus::OnLinkMsg(int id, uint32_t size, const char* data) {
  if (!IsCreated()) return;
  switch (id) {
    case MSG_FILE:
      ReloadOnFile(id, size, data, kSysSettingsMbusFile);
      break;
    case MSG_MBUS_FRAME_IN:
    case MSG_MBUS_FRAME_OUT: {
      // A payload of any other size is no frame and is ignored. The bytes are copied into a local
      // frame because data need not be aligned for the struct.
      if (size != sizeof(_mbus_frame) || data == nullptr) return;
      _mbus_frame frame;
      std::memcpy(&frame, data, sizeof(frame));
      const QString text = QString::fromLatin1(CMBus_Frames::format_frame(frame, "").c_str());
      // Sent frames are only shown; going on would enter the search's own probe as a meter found.
      if (id == MSG_MBUS_FRAME_OUT) {
        m_dump_out->setText(text);
        return;
      }
      m_dump_in->setText(text);
      // Received frames are shown at any time but fill rows only during a search. Once no serial
      // row is left, further answers are just shown.
      if (!m_search_active || m_search_row >= m_table->numRows()) return;
      // An acknowledgement carries no address: the probed one answered.
      const int found = frame.m_start == MBUS_SINGLE_CHAR ? m_search_addr : frame.m_a;
      m_table->setCellText(m_search_row, COL_ID, QString::number(found));
      m_table->setCellColor(m_search_row, COL_NAME, Qt::green);
      m_table->setCellColor(m_search_row, COL_ID, Qt::green);
      // Moves on past gateway rows: after filling row 4 with a gateway in row 5, the next meter
      // goes to row 6.
      m_search_row = NextSearchRow(m_search_row + 1);
      break;
    }
    case MSG_MBUS_SERVICE_DONE:
      if (m_search_active) {
        SearchNext();
      } else {
        // Outside a search the timer runs only for an initialisation. Other commands end here too,
        // and for them hiding the progress display is all that is left to do.
        if (m_init_waiting) m_probe_timer->stop();
        m_init_waiting = false;
        ProgressHide();
      }
      break;
    default:
      break;
  }
}
