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
#include "settings_services.h"
#include "shell/base/shell_globals.h"

const char* const kSysSettingsEibFile = "quarzel_eibd.ini";

namespace {

constexpr int kStateSize = 4;
constexpr int kRateMax = 500;
const char kGreen[] = "background-color: rgb(0,255,0);";
const char kRed[] = "background-color: red;";
const char kNameBorder[] = "border: 1px solid black;  ";

// Protocol items; the index is UartMode. Not translated.
const char* const kModes[] = {"0: KNX - TP Uart RS232", "1: Reserve", "2: KNXNet/IP"};

void SetBackground(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, widget->backgroundRole(), color);
  widget->setPalette(palette);
}

}  // namespace

CQFrame_Sys_Settings_Eib::CQFrame_Sys_Settings_Eib(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {}

void CQFrame_Sys_Settings_Eib::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  std::memset(m_gateway_state, 0, sizeof(m_gateway_state));
  m_current_gateway = 0;

  auto* grid = new QGridLayout(this);
  m_use_it = new QCheckBox(tr("Verwenden"), this);
  grid->addWidget(m_use_it, 0, 0, 1, 2);
  grid->addWidget(new QLabel(tr("Protokoll"), this), 1, 0);
  m_mode = new QComboBox(this);
  for (const char* mode : kModes) m_mode->addItem(QString::fromLatin1(mode));
  grid->addWidget(m_mode, 1, 1);

  m_gateway = new QComboBox(this);
  for (int i = 1; i <= EIBD_TUNNEL_COUNT; ++i)
    m_gateway->addItem(QStringLiteral("Gateway %1").arg(i));
  grid->addWidget(m_gateway, 2, 0);
  m_gateway_addr = new QLineEdit(this);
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
  m_ignore_errors = new QCheckBox(tr("Statusfehler ignorieren"), this);
  grid->addWidget(m_ignore_errors, 3, 2);

  grid->addWidget(new QLabel(tr("Serielle Schnittstelle"), this), 4, 0);
  m_comm_port = new QLineEdit(this);
  m_comm_port->setMaximumWidth(130);
  m_comm_port->setMaxLength(EIBD_PORT_SIZE - 1);
  grid->addWidget(m_comm_port, 4, 1);
  grid->addWidget(new QLabel(tr("Telegrammraten-\nbegrenzung"), this), 5, 0);
  m_sleeptime = new QSpinBox(this);
  m_sleeptime->setRange(0, kRateMax);
  m_sleeptime->setSuffix(QStringLiteral(" ms"));
  m_sleeptime->setMaximumWidth(160);
  grid->addWidget(m_sleeptime, 5, 1);
  grid->addWidget(new QLabel(tr("Zyklisch\nLesen (0=Aus)"), this), 5, 2);
  m_readtime = new QSpinBox(this);
  m_readtime->setRange(0, kRateMax);
  m_readtime->setSuffix(QStringLiteral(" s"));
  m_readtime->setMaximumWidth(160);
  grid->addWidget(m_readtime, 5, 3);
  m_routing = new QCheckBox(tr("EIB Routing Type auf Allways setzen"), this);
  grid->addWidget(m_routing, 6, 0, 1, 2);
  m_loopback = new QCheckBox(tr("Bus Simulation (Test)"), this);
  m_loopback->setStyleSheet(QStringLiteral("background-color: rgb(255,0,0);"));
  grid->addWidget(m_loopback, 6, 2, 1, 2);
  grid->addWidget(new QLabel(tr("Sendeadresse"), this), 7, 0);
  const int sender_max[3] = {15, 15, 255};
  for (int i = 0; i < 3; ++i) {
    m_sender[i] = new QSpinBox(this);
    m_sender[i]->setRange(0, sender_max[i]);
    grid->addWidget(m_sender[i], 7, 1 + i);
  }
  m_linked = new QCheckBox(tr("Mithöradressen aus Controls autom. verbinden"), this);
  m_linked->setStyleSheet(QStringLiteral("background-color: rgb(255,255,0);"));
  grid->addWidget(m_linked, 7, 4, 1, 4);

  // The three data-point rows: label, name, choose and clear buttons.
  using Slot = void (CQFrame_Sys_Settings_Eib::*)();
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
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(rows[r].caption, this), 8 + r, 0);
    *rows[r].label = new QLabel(this);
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
  grid->setRowStretch(11, 10);
  m_button_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_button_save, 12, 8, 1, 2);

  connect(m_use_it, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Eib::slot_use_it);
  connect(m_mode, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_uart_mode_activated);
  connect(m_mode, QOverload<int>::of(&QComboBox::highlighted), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_uart_mode_activated);
  connect(m_gateway, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_gateway_activated);
  connect(m_gateway, QOverload<int>::of(&QComboBox::highlighted), this,
          &CQFrame_Sys_Settings_Eib::slot_combo_gateway_activated);
  connect(m_button_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Eib::slot_save);
}

void CQFrame_Sys_Settings_Eib::slot_use_it() {
  if (!IsCreated()) return;
  const bool on = m_use_it->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_loopback, m_mode, m_gateway, m_gateway_addr,
                                                    m_gateway_port, m_gateway_use, m_ignore_errors,
                                                    m_comm_port, m_sleeptime, m_readtime, m_routing,
                                                    m_sender[0], m_sender[1], m_sender[2]})
    w->setEnabled(on);
}

void CQFrame_Sys_Settings_Eib::slot_combo_uart_mode_activated(int mode) {
  if (!IsCreated()) return;
  const bool tunnels = mode == kModeKnxNetIp;
  const QColor unused(Qt::lightGray);
  const QColor used(Qt::white);
  SetBackground(m_gateway_addr, tunnels ? used : unused);
  SetBackground(m_gateway_port, tunnels ? used : unused);
  SetBackground(m_comm_port, tunnels ? unused : used);
}

void CQFrame_Sys_Settings_Eib::ShowGateway(int index) {
  const _eibd_config& cfg = g_config.m_eibd_config;
  m_current_gateway = index;
  m_gateway_addr->setText(QString::fromLatin1(cfg.KnxNetIp_Remote_Ip[index]));
  m_gateway_use->setChecked(cfg.KnxNetIp_Use_It[index] != 0);
  m_gateway_port->setText(QString::number(cfg.KnxNetIp_Port[index]));
}

void CQFrame_Sys_Settings_Eib::slot_combo_gateway_activated(int index) {
  if (!IsCreated() || index < 0 || index >= EIBD_TUNNEL_COUNT) return;
  // The shown gateway goes into the store, where it stays until the store
  // reads the file again.
  _eibd_config& cfg = g_config.m_eibd_config;
  const int shown = m_current_gateway;
  PutLatin1Field(cfg.KnxNetIp_Remote_Ip[shown], sizeof(cfg.KnxNetIp_Remote_Ip[shown]),
                 m_gateway_addr->text(), sizeof(cfg.KnxNetIp_Remote_Ip[shown]) - 1);
  cfg.KnxNetIp_Port[shown] = static_cast<int32_t>(m_gateway_port->text().trimmed().toUInt());
  cfg.KnxNetIp_Use_It[shown] = m_gateway_use->isChecked() ? 1 : 0;
  ShowGateway(index);
  ShowGatewayState();
}

void CQFrame_Sys_Settings_Eib::slot_load() {
  if (!IsCreated()) return;
  const _eibd_config& cfg = g_config.m_eibd_config;
  m_use_it->setChecked(cfg.UseEibd != 0);
  slot_use_it();
  m_loopback->setChecked(cfg.UseLoopBackTest != 0);
  m_linked->setChecked(cfg.TestLinkedAddress != 0);
  m_sleeptime->setValue(cfg.TpUartSleeptime);
  m_readtime->setValue(cfg.TpUartReadTime);
  m_routing->setChecked(cfg.TpUartRoutingType != 0);
  m_mode->setCurrentIndex(cfg.UartMode);
  slot_combo_uart_mode_activated(cfg.UartMode);
  m_comm_port->setText(QString::fromLatin1(cfg.CommPort));
  m_ignore_errors->setChecked(cfg.IPGatwayIgnoreErrors != 0);
  ShowGateway(m_gateway->currentIndex() < 0 ? 0 : m_gateway->currentIndex());
  for (int i = 0; i < 3; ++i) m_sender[i]->setValue(cfg.Addr_Sender[i]);
  m_timeserver->setText(QString::fromLatin1(cfg.TimeserverAddress.Name));
  m_dateserver->setText(QString::fromLatin1(cfg.DateserverAddress.Name));
  m_scene->setText(QString::fromLatin1(cfg.SceneAddress.Name));
}

void CQFrame_Sys_Settings_Eib::slot_save() {
  if (!IsCreated()) return;
  _eibd_config& cfg = g_config.m_eibd_config;
  cfg.UseEibd = m_use_it->isChecked() ? 1 : 0;
  slot_use_it();
  cfg.UseLoopBackTest = m_loopback->isChecked() ? 1 : 0;
  cfg.TestLinkedAddress = m_linked->isChecked() ? 1 : 0;
  cfg.UartMode = m_mode->currentIndex();
  slot_combo_uart_mode_activated(cfg.UartMode);
  cfg.IPGatwayIgnoreErrors = m_ignore_errors->isChecked() ? 1 : 0;
  cfg.TpUartSleeptime = m_sleeptime->value();
  cfg.TpUartReadTime = m_readtime->value();
  cfg.TpUartRoutingType = m_routing->isChecked() ? 1 : 0;
  slot_combo_gateway_activated(m_gateway->currentIndex());
  PutLatin1Field(cfg.CommPort, sizeof(cfg.CommPort), m_comm_port->text(), sizeof(cfg.CommPort) - 1);
  for (int i = 0; i < 3; ++i) cfg.Addr_Sender[i] = static_cast<uint8_t>(m_sender[i]->value());
  const std::pair<_eib_unit*, QLabel*> points[] = {{&cfg.TimeserverAddress, m_timeserver},
                                                   {&cfg.DateserverAddress, m_dateserver},
                                                   {&cfg.SceneAddress, m_scene}};
  for (const auto& p : points)
    PutLatin1Field(p.first->Name, EIB_UNIT_NAME_SIZE, p.second->text(), EIB_UNIT_NAME_SIZE - 1);
  const bool written = WriteEibd(g_config.BaseDir, g_config.PathConfig, cfg);
  g_config.ReadSettingsFile(kSysSettingsEibFile);
  SettingsTransferWritten(written, kSysSettingsEibFile);
}

void CQFrame_Sys_Settings_Eib::ShowGatewayState() {
  const int index = m_gateway->currentIndex();
  if (index < 0 || index >= EIBD_TUNNEL_COUNT) return;
  const uint8_t* s = m_gateway_state[index];
  m_state->setText(QString::asprintf("%u(%x-%x)", s[1], s[2], s[3]));
  m_state->setStyleSheet(QString::fromLatin1(s[1] >= 2 ? kGreen : kRed));
}

void CQFrame_Sys_Settings_Eib::OnSvrMsg(int id, unsigned int size, const char* data) {
  if (!IsCreated()) return;
  if (id == MSG_EIB_STATE) {
    if (size != kStateSize || data == nullptr) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (g_config.m_eibd_config.UartMode == kModeKnxNetIp) {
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

void CQFrame_Sys_Settings_Eib::slot_button_sel_eib_addr(QLabel* label) {
  CDlg_Select_Eib_Unit select(this);
  if (select.exec_dialog() != 0) label->setText(select.m_eib_unit_name);
}

void CQFrame_Sys_Settings_Eib::slot_button_clr_eib_addr(QLabel* label) { label->clear(); }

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
