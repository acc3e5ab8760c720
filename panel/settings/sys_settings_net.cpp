#include "sys_settings_net.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/control_common.h"
#include "msg_ids.h"
#include "settings_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"

const char* const kSysSettingsNetFile = "quarzel_network.ini";

namespace {

constexpr int kEditWidth = 150;
constexpr uint kPortMax = 65535;

// A port text: 1 to 65535, else 0.
int PortNumber(const QLineEdit* edit) {
  bool ok = false;
  const uint port = edit->text().trimmed().toUInt(&ok, 10);
  return ok && port >= 1 && port <= kPortMax ? static_cast<int>(port) : 0;
}

QLineEdit* Edit(QWidget* parent, int max_length) {
  auto* edit = new QLineEdit(parent);
  edit->setMaximumWidth(kEditWidth);
  edit->setMaxLength(max_length);
  return edit;
}

}  // namespace

CQFrame_Sys_Settings_Net::CQFrame_Sys_Settings_Net(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {}

void CQFrame_Sys_Settings_Net::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  const int text = NET_TEXT_SIZE - 1;
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr("Broadcast IP:"), this), 0, 0);
  m_broadcast_ip = Edit(this, text);
  grid->addWidget(m_broadcast_ip, 0, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Portnummer (16001):"), this), 0, 3);
  m_broadcast_port = Edit(this, 5);
  grid->addWidget(m_broadcast_port, 0, 4);
  m_broadcast_send = new QCheckBox(QStringLiteral("Broadcast Senden"), this);
  grid->addWidget(m_broadcast_send, 1, 0);
  m_broadcast_receive = new QCheckBox(QStringLiteral("Broadcast Empfangen"), this);
  grid->addWidget(m_broadcast_receive, 1, 1);
  m_broadcast_block = new QCheckBox(
      QString::fromUtf8("255/255/255 Adressen nicht über Broadcast senden/empfangen"), this);
  grid->addWidget(m_broadcast_block, 2, 0, 1, 4);
  grid->addWidget(
      new QLabel(QString::fromUtf8("<br><b>Hinweis:</b> Broadcast Senden/Empfangen wird nur bei "
                                   "Server zu Server Kommunikation oder Ostavo mit Netzwerk "
                                   "benötigt.<br>Ansonsten muss Broadcast Senden/Empfangen "
                                   "ausgeschaltet werden!<br>"),
                 this),
      3, 0, 1, 5);
  grid->addWidget(new QLabel(tr("Server IP:"), this), 4, 0);
  m_server_ip = Edit(this, text);
  grid->addWidget(m_server_ip, 4, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Portnummer (19001):"), this), 4, 3);
  m_server_port = Edit(this, 5);
  grid->addWidget(m_server_port, 4, 4);
  grid->addWidget(new QLabel(tr("Server Passwort:"), this), 5, 0);
  m_server_password = Edit(this, text);
  m_server_password->setEchoMode(QLineEdit::Password);
  grid->addWidget(m_server_password, 5, 1, 1, 2);
  grid->setRowStretch(6, 10);
  m_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_save, 7, 9);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Net::slot_save);
  SetCreated();
}

void CQFrame_Sys_Settings_Net::slot_load() {
  if (!IsCreated()) return;
  const _network_config& net = g_config.m_network_config;
  m_broadcast_ip->setText(QString::fromLatin1(net.BroadcastIpAdress));
  m_server_ip->setText(QString::fromLatin1(g_config.IpAdressServer));
  m_server_password->setText(QString::fromLatin1(net.PasswordServer));
  m_broadcast_port->setText(QString::number(net.PortBroadcast));
  m_broadcast_send->setChecked(net.BroadcastSend != 0);
  m_broadcast_receive->setChecked(net.BroadcastReceive != 0);
  m_broadcast_block->setChecked(net.Broadcast_Block_255_255_255 != 0);
  m_server_port->setText(QString::number(net.ServerPort));
}

void CQFrame_Sys_Settings_Net::slot_save() {
  if (!IsCreated()) return;
  const int broadcast_port = PortNumber(m_broadcast_port);
  const int server_port = PortNumber(m_server_port);
  if (broadcast_port == 0 || server_port == 0) {
    ShowInfoBox(tr("Ungültige Portnummer (1-65535): %1")
                    .arg(broadcast_port == 0 ? m_broadcast_port->text() : m_server_port->text()),
                60);
    return;
  }
  _network_config& net = g_config.m_network_config;
  PutLatin1Field(net.BroadcastIpAdress, NET_TEXT_SIZE, m_broadcast_ip->text(), NET_TEXT_SIZE - 1);
  net.PortBroadcast = broadcast_port;
  net.BroadcastSend = m_broadcast_send->isChecked() ? 1 : 0;
  net.BroadcastReceive = m_broadcast_receive->isChecked() ? 1 : 0;
  net.Broadcast_Block_255_255_255 = m_broadcast_block->isChecked() ? 1 : 0;
  const bool relink = server_port != net.ServerPort ||
                      m_server_ip->text() != QString::fromLatin1(g_config.IpAdressServer);
  PutLatin1Field(g_config.IpAdressServer, sizeof(g_config.IpAdressServer), m_server_ip->text(),
                 sizeof(g_config.IpAdressServer) - 1);
  net.ServerPort = server_port;
  PutLatin1Field(net.PasswordServer, NET_TEXT_SIZE, m_server_password->text(), NET_TEXT_SIZE - 1);

  const bool written =
      g_config.WriteNetwork() && g_config.UpdateMainIni({"IpAdressServer"});
  // The daemon handles messages in the order received: it re-initialises
  // its parts with the network file it has, then stores the new one, which
  // its configuration watcher then reloads.
  if (written) SettingsSendCmd(MSG_REINIT);
  if (!SettingsTransferWritten(written, kSysSettingsNetFile) || !relink) return;
  if (CSettings_Main_Services* main = SettingsMainServices()) main->relink();
}

void CQFrame_Sys_Settings_Net::OnSvrMsg(int id, unsigned int size, const char* data) {
  if (!IsCreated()) return;
  ReloadOnFile(id, size, data, kSysSettingsNetFile);
}
