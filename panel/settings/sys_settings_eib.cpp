/*
 * Edits one configuration record through a form built from two row tables with a hand-made gateway
 * row between them. One set of gateway widgets serves all tunnels: m_current_gateway says whose
 * values they hold, and a switch must store them before showing the next. Saving passes through
 * InputsAccepted, which checks the shown gateway from its widgets and the others from the record,
 * and BeforeWrite, which moves the remaining widget contents into the record. Link messages feed a
 * state table with one entry per gateway, from which the coloured state label is drawn.
 */
#include "sys_settings_eib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "msg_ids.h"
#include "settings_main_services.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

const char* const kSysSettingsEibFile = SettingsFileName(SETTINGS_FILE_EIBD);

namespace {

// Length of a state message and also the width of a row in m_gateway_state; the copy in OnLinkMsg
// relies on both being 4.
constexpr int kStateSize = 4;
constexpr int kRateMax = 500;
const char kGreen[] = "background-color: rgb(0,255,0);";
const char kRed[] = "background-color: red;";
const char kNameBorder[] = "border: 1px solid black;  ";

// Protocol items; the index is UartMode. Not translated.
const char* const kModes[] = {"0: KNX - TP Uart RS232", "1: Reserve", "2: KNXNet/IP"};

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Eib", text)
const char kContext[] = "CQFrame_Sys_Settings_Eib";
#define EIB(m) INI_AT(_eibd_config, m)
// The rows are split in two so that BuildInputs can create the gateway widgets for grid row 2 in
// between. Qt's default tab order follows creation order, so it then runs down the page.
const FormRow kTopRows[] = {
    FormUse(EIB(UseEibd), 0, 0, TR("Verwenden")).Span(1, 2),
    FormChoice(EIB(UartMode), 1, 1, TR("Protokoll")).Items(kModes),
};
const FormRow kRows[] = {
    // Below the gateway's check box, with the room beside it for its text.
    FormCheck(EIB(IPGatwayIgnoreErrors), 3, 2, TR("Statusfehler ignorieren")).Span(1, 2),
    FormLine(EIB(CommPort), 4, 1, TR("Serielle Schnittstelle"))
        .Width(130)
        .Length(EIBD_PORT_SIZE - 1),
    FormSpin(EIB(TpUartSleeptime), 5, 1, TR("Telegrammraten-\nbegrenzung"), 0, kRateMax)
        .Suffix(" ms")
        .Width(160),
    FormSpin(EIB(TpUartReadTime), 5, 3, TR("Zyklisch\nLesen (0=Aus)"), 0, kRateMax)
        .Suffix(" s")
        .Width(160),
    FormCheck(EIB(TpUartRoutingType), 6, 0, TR("EIB Routing Type auf Always setzen")).Span(1, 2),
    FormCheck(EIB(UseLoopBackTest), 6, 2, TR("Bus Simulation (Test)"))
        .Span(1, 2)
        .Style("background-color: rgb(255,0,0);"),
    // The daemon's own address: area, line, device.
    FormSpin(EIB(Addr_Sender[0]), 7, 1, TR("Sendeadresse"), 0, 15),
    FormSpin(EIB(Addr_Sender[1]), 7, 2, nullptr, 0, 15),
    FormSpin(EIB(Addr_Sender[2]), 7, 3, nullptr, 0, 255),
    FormCheck(EIB(TestLinkedAddress), 7, 4, TR("Mithöradressen aus Controls autom. verbinden"))
        .Span(1, 4)
        .Style("background-color: rgb(255,255,0);")
        .Free(),
};
#undef EIB
#undef TR

// The row list is empty because BuildInputs builds kTopRows and kRows itself.
const SettingsFormPage kPage = {kContext, FormRows(),
                                RecordIo<&CConfig::m_eibd_config, WriteEibd>(), kSysSettingsEibFile,
                                SettingsGrid(-1, 11, 12, 8)};

// Sets the colour for all palette groups, so it also holds while the widget is disabled or its
// window inactive.
void SetBackground(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, widget->backgroundRole(), color);
  widget->setPalette(palette);
}

}  // namespace

CQFrame_Sys_Settings_Eib::CQFrame_Sys_Settings_Eib(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {
  m_link = LinkSubscribe({MSG_EIB_STATE, MSG_FILE}, this);
}

void CQFrame_Sys_Settings_Eib::BuildInputs(QGridLayout* grid) {
  m_form.Build(this, grid, kContext, kTopRows);

  m_gateway = new QComboBox(this);
  for (int i = 1; i <= EIBD_TUNNEL_COUNT; ++i)
    m_gateway->addItem(QStringLiteral("Gateway %1").arg(i));
  MarkNoValue(m_gateway);
  grid->addWidget(m_gateway, 2, 0);
  m_gateway_addr = new QLineEdit(this);
  // Leaves one byte of the record's field for the terminating zero.
  m_gateway_addr->setMaxLength(EIBD_IP_SIZE - 1);
  grid->addWidget(m_gateway_addr, 2, 1);
  m_gateway_use = new QCheckBox(tr("Verwenden"), this);
  grid->addWidget(m_gateway_use, 2, 2);
  grid->addWidget(new QLabel(tr("Port (3671)"), this), 2, 3);
  m_gateway_port = new QLineEdit(this);
  m_gateway_port->setMaximumWidth(150);
  grid->addWidget(m_gateway_port, 2, 4);
  m_state = new QLabel(this);
  m_state->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  m_state->setMinimumWidth(45);
  m_state->setMaximumWidth(100);
  m_state->setStyleSheet(QString::fromLatin1(kRed));
  grid->addWidget(m_state, 2, 5);
  // These widgets come from no row table, so each one is registered by hand to follow the use
  // switch.
  m_form.FollowUse(m_gateway);
  m_form.FollowUse(m_gateway_addr);
  m_form.FollowUse(m_gateway_use);
  m_form.FollowUse(m_gateway_port);
  m_form.Build(this, grid, kContext, kRows);
}

void CQFrame_Sys_Settings_Eib::AfterBuild(QGridLayout* grid) {
  // The members are listed in the order of the rows, first the two of kTopRows, then the ten of
  // kRows. A row inserted in either table needs its member at the same place here.
  m_form.Bind(m_use_it, m_mode, m_ignore_errors, m_comm_port, m_sleeptime, m_readtime, m_routing,
              m_loopback, m_sender[0], m_sender[1], m_sender[2], m_linked);

  // The three data-point rows: label, name, choose and clear buttons.
  using Slot = void (CQFrame_Sys_Settings_Eib::*)();
  // The label is held as a pointer to the member because the QLabel does not exist yet; the loop
  // below creates it and stores it through this pointer.
  struct PointRow {
    QString caption;
    QLabel** label;
    Slot sel;
    Slot clr;
  };
  const PointRow rows[] = {
      {tr("EIB Zeitserver"), &m_timeserver,
       &CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr_timeserver,
       &CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr_timeserver},
      {tr("EIB Datumsserver"), &m_dateserver,
       &CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr_dateserver,
       &CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr_dateserver},
      {tr("EIB Szene\n(nur EIS14)"), &m_scene,
       &CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr_scene,
       &CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr_scene},
  };
  // The bound has to follow the number of entries in rows. They occupy grid rows 8 to 10, below
  // the last row of kRows at 7.
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(rows[r].caption, this), 8 + r, 0);
    *rows[r].label = new QLabel(this);
    MarkValueLabel(*rows[r].label);
    (*rows[r].label)->setStyleSheet(QString::fromLatin1(kNameBorder));
    grid->addWidget(*rows[r].label, 8 + r, 1, 1, 2);
    auto* sel = new QPushButton(QStringLiteral("..."), this);
    sel->setMaximumWidth(35);
    auto* clr = new QPushButton(this);
    clr->setIcon(QIcon(QStringLiteral(":/images/images_intern/icon_cancel.png")));
    clr->setMaximumWidth(35);
    grid->addWidget(sel, 8 + r, 3);
    grid->addWidget(clr, 8 + r, 4);
    connect(sel, &QPushButton::clicked, this, rows[r].sel);
    connect(clr, &QPushButton::clicked, this, rows[r].clr);
  }
  // Qt emits activated only for a choice by the user, while currentIndexChanged also follows a
  // change made by code. A user's change can therefore run the slot twice, which does no more than
  // set the same colours again.
  connect(m_mode, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_uart_mode_activated);
  connect(m_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_uart_mode_activated);
  // Only activated is connected, so setCurrentIndex from code does not switch the gateway widgets;
  // InputsAccepted calls the slot itself for that reason.
  connect(m_gateway, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_gateway_activated);
}

// Colours the fields that the mode uses white and the others light grey; it does not disable them.
// With mode 2 the gateway address and port are white and the serial port is grey, with any other
// mode the reverse.
void CQFrame_Sys_Settings_Eib::slot_combo_uart_mode_activated(int mode) {
  if (!IsCreated()) return;
  const bool tunnels = mode == kModeKnxNetIp;
  const QColor unused(Qt::lightGray);
  const QColor used(Qt::white);
  SetBackground(m_gateway_addr, tunnels ? used : unused);
  SetBackground(m_gateway_port, tunnels ? used : unused);
  SetBackground(m_comm_port, tunnels ? unused : used);
}

// Overwrites the widgets from the record without storing them first, so a caller that wants to
// keep the edits must run StoreGateway before. The index is not checked here and must be below
// EIBD_TUNNEL_COUNT.
void CQFrame_Sys_Settings_Eib::ShowGateway(int index) {
  const _eibd_config& cfg = g_config.m_eibd_config;
  m_current_gateway = index;
  m_gateway_addr->setText(QString::fromLatin1(cfg.KnxNetIp_Remote_Ip[index]));
  m_gateway_use->setChecked(cfg.KnxNetIp_Use_It[index] != 0);
  m_gateway_port->setText(QString::number(cfg.KnxNetIp_Port[index]));
}

// StoreGateway has to run before ShowGateway, because it writes to the entry named by
// m_current_gateway and ShowGateway changes that. Going from 0 to 2 writes the widgets into entry
// 0, then sets the index to 2 and shows entry 2. Choosing the same gateway again stores it and
// reads it back, so a port typed as " 3671 " returns as "3671".
void CQFrame_Sys_Settings_Eib::slot_combo_gateway_activated(int index) {
  if (!IsCreated() || index < 0 || index >= EIBD_TUNNEL_COUNT) return;
  EntryLeaving();
  StoreGateway();
  ShowGateway(index);
  EntryShown();
  ShowGatewayState();
}

void CQFrame_Sys_Settings_Eib::StoreGateway() {
  // The shown gateway goes into the store, where it stays until the store
  // reads the file again.
  _eibd_config& cfg = g_config.m_eibd_config;
  const int shown = m_current_gateway;
  PutLatin1Field(cfg.KnxNetIp_Remote_Ip[shown], sizeof(cfg.KnxNetIp_Remote_Ip[shown]),
                 m_gateway_addr->text(), sizeof(cfg.KnxNetIp_Remote_Ip[shown]) - 1);
  // Text that is not a number becomes 0. A number such as 70000 is kept as typed, so
  // InputsAccepted can still refuse it after the user has moved to another gateway.
  cfg.KnxNetIp_Port[shown] = static_cast<int32_t>(m_gateway_port->text().trimmed().toUInt());
  cfg.KnxNetIp_Use_It[shown] = m_gateway_use->isChecked() ? 1 : 0;
}

// Shows the gateway without storing the widgets first, since the record just loaded must win over
// what they held. With nothing selected in the combo box, the first gateway is shown.
void CQFrame_Sys_Settings_Eib::AfterLoad() {
  const _eibd_config& cfg = g_config.m_eibd_config;
  slot_combo_uart_mode_activated(cfg.UartMode);
  ShowGateway(m_gateway->currentIndex() < 0 ? 0 : m_gateway->currentIndex());
  m_timeserver->setText(QString::fromLatin1(cfg.TimeserverAddress.Name));
  m_dateserver->setText(QString::fromLatin1(cfg.DateserverAddress.Name));
  m_scene->setText(QString::fromLatin1(cfg.SceneAddress.Name));
}

// A gateway the daemon is to open (in use, with an address) needs a port it
// can connect to: 0 would leave it unopened without a word, a number above
// 65535 would reach another port.
bool CQFrame_Sys_Settings_Eib::InputsAccepted() {
  const _eibd_config& cfg = g_config.m_eibd_config;
  for (int i = 0; i < EIBD_TUNNEL_COUNT; ++i) {
    // Edits to the shown gateway are not in the record yet, so its widgets count; the other
    // gateways had theirs stored when the user switched away.
    const bool shown = i == m_current_gateway;
    const bool used = shown ? m_gateway_use->isChecked() : cfg.KnxNetIp_Use_It[i] != 0;
    const QString addr =
        shown ? m_gateway_addr->text() : QString::fromLatin1(cfg.KnxNetIp_Remote_Ip[i]);
    const QString port = shown ? m_gateway_port->text() : QString::number(cfg.KnxNetIp_Port[i]);
    // A short address ("127.0.0") or one with a fifth number would reach
    // another host.
    const bool address_ok = SettingsHostAddress(addr);
    if (!used || addr.trimmed().isEmpty() || (address_ok && SettingsPortNumber(port) != 0))
      continue;
    // Brings the refused gateway into view, which also stores the edits of the one shown until
    // now. The texts in addr and port were copied before, so the message below still names the
    // refused values.
    if (!shown) {
      m_gateway->setCurrentIndex(i);
      slot_combo_gateway_activated(i);
    }
    // If both address and port are bad, only the address is reported.
    if (address_ok) {
      SettingsRefusePort(QStringLiteral("Gateway %1: %2").arg(i + 1).arg(port));
    } else {
      SettingsRefuseAddress(QStringLiteral("Gateway %1").arg(i + 1), addr);
    }
    return false;
  }
  return true;
}

// Activating the current gateway again is what runs StoreGateway, so the edits still in its
// widgets reach the record before it is written.
void CQFrame_Sys_Settings_Eib::BeforeWrite() {
  _eibd_config& cfg = g_config.m_eibd_config;
  slot_combo_uart_mode_activated(cfg.UartMode);
  slot_combo_gateway_activated(m_gateway->currentIndex());
  // The select and clear buttons change only the labels, so a chosen data point enters the record
  // here and not earlier.
  const std::pair<_eib_unit*, QLabel*> points[] = {{&cfg.TimeserverAddress, m_timeserver},
                                                   {&cfg.DateserverAddress, m_dateserver},
                                                   {&cfg.SceneAddress, m_scene}};
  for (const auto& p : points)
    PutLatin1Field(p.first->Name, EIB_UNIT_NAME_SIZE, p.second->text(), EIB_UNIT_NAME_SIZE - 1);
}

// The store reads the file it wrote again.
void CQFrame_Sys_Settings_Eib::AfterWrite() { g_config.ReadSettingsFile(kSysSettingsEibFile); }

// Byte 1 is shown in decimal and decides the colour, green from 2 upwards; bytes 2 and 3 are shown
// in hex. The bytes 0, 2, 1, 10 give "2(1-a)" in green. A gateway with no report yet still has
// zeros and shows "0(0-0)" in red.
void CQFrame_Sys_Settings_Eib::ShowGatewayState() {
  const int index = m_gateway->currentIndex();
  if (index < 0 || index >= EIBD_TUNNEL_COUNT) return;
  const uint8_t* s = m_gateway_state[index];
  m_state->setText(QString::asprintf("%u(%x-%x)", s[1], s[2], s[3]));
  m_state->setStyleSheet(QString::fromLatin1(s[1] >= 2 ? kGreen : kRed));
}

// In KNXnet/IP mode a report is filed under its gateway even when another one is shown, so a later
// switch can display it at once. In the other modes the first two bytes go straight to the label,
// green only if both are nonzero: "1-0" is red.
void CQFrame_Sys_Settings_Eib::OnLinkMsg(int id, uint32_t size, const char* data) {
  if (!IsCreated()) return;
  if (id == MSG_EIB_STATE) {
    if (size != kStateSize || data == nullptr) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (g_config.m_eibd_config.UartMode == kModeKnxNetIp) {
      // The first byte comes from the message and is used as an array index, so it is checked
      // against the table size before the copy.
      if (bytes[0] < EIBD_TUNNEL_COUNT) std::memcpy(m_gateway_state[bytes[0]], bytes, kStateSize);
      ShowGatewayState();
    } else {
      m_state->setText(QString::asprintf("%u-%u", bytes[0], bytes[1]));
      m_state->setStyleSheet(QString::fromLatin1(bytes[0] != 0 && bytes[1] != 0 ? kGreen : kRed));
    }
    return;
  }
  ReloadOnFile(id, size, data, kSysSettingsEibFile);
}

// Only a nonzero dialog result changes the label; otherwise the old name stays.
void CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr(QLabel* label) {
  CDlg_Select_Eib_Unit select(this);
  if (select.exec_dialog() != 0) label->setText(select.m_eib_unit_name);
}

void CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr(QLabel* label) { label->clear(); }

// The clicked signal cannot say which label is meant, so this slot and the five below each pass
// their own label to the shared select or clear method.
void CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr_timeserver() {
  slot_button_sel_eib_addr(m_timeserver);
}
void CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr_timeserver() {
  slot_button_clr_eib_addr(m_timeserver);
}
void CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr_dateserver() {
  slot_button_sel_eib_addr(m_dateserver);
}
void CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr_dateserver() {
  slot_button_clr_eib_addr(m_dateserver);
}
void CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr_scene() {
  slot_button_sel_eib_addr(m_scene);
}
void CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr_scene() {
  slot_button_clr_eib_addr(m_scene);
}
