#include "sys_settings_net.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/control_common.h"
#include "msg_ids.h"
#include "settings_main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

const char* const kSysSettingsNetFile = SettingsFileName(SETTINGS_FILE_NETWORK);

namespace {

constexpr int kEditWidth = 150;

// The fields of quarzel_network.ini, before and after the server address
// (a value of quarzel.ini).
#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Net", text)
#define NET(m) INI_AT(_network_config, m)
constexpr int kText = NET_TEXT_SIZE - 1;
const FormRow kBroadcastRows[] = {
    FormLine(NET(BroadcastIpAdress), 0, 1, TR("Broadcast IP:"))
        .Span(1, 2)
        .Width(kEditWidth)
        .Length(kText),
    FormNumberLine(NET(PortBroadcast), 0, 4, TR("Portnummer (16001):")).Width(kEditWidth).Length(5),
    FormCheck(NET(BroadcastSend), 1, 0, TR("Broadcast Senden")),
    FormCheck(NET(BroadcastReceive), 1, 1, TR("Broadcast Empfangen")),
    FormCheck(NET(Broadcast_Block_255_255_255), 2, 0,
              TR("255/255/255 Adressen nicht über Broadcast senden/empfangen"))
        .Span(1, 4),
};
const FormRow kServerRows[] = {
    FormNumberLine(NET(ServerPort), 4, 4, TR("Portnummer (19001):")).Width(kEditWidth).Length(5),
    FormLine(NET(PasswordServer), 5, 1, TR("Server Passwort:"))
        .Span(1, 2)
        .Width(kEditWidth)
        .Length(kText),
};
#undef NET
#undef TR

// The save (below) writes quarzel.ini too.
const SettingsFormPage kPage = {"CQFrame_Sys_Settings_Net", FormRows(),
                                SettingsRecordIo(RecordOf<&CConfig::m_network_config>, nullptr),
                                kSysSettingsNetFile, SettingsGrid(-1, 6, 7, 9, 1, 1)};

}  // namespace

CQFrame_Sys_Settings_Net::CQFrame_Sys_Settings_Net(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {
  // The panel's first reading of a missing file leaves only its mark
  // there; the page shows the defaults of the other keys.
  SetFileReader([](std::string& text) { return g_config.NetworkFileAsWritten(text); });
}

void CQFrame_Sys_Settings_Net::BuildInputs(QGridLayout* grid) {
  m_form.Build(this, grid, m_page.context, kBroadcastRows);
  grid->addWidget(new QLabel(tr("<br><b>Hinweis:</b> Broadcast Senden/Empfangen wird nur bei "
                                "Server zu Server Kommunikation oder Ostavo mit Netzwerk "
                                "benötigt.<br>Ansonsten muss Broadcast Senden/Empfangen "
                                "ausgeschaltet werden!<br>"),
                             this),
                  3, 0, 1, 5);
  grid->addWidget(new QLabel(tr("Server IP:"), this), 4, 0);
  m_server_ip = new QLineEdit(this);
  m_server_ip->setMaximumWidth(kEditWidth);
  m_server_ip->setMaxLength(kText);
  grid->addWidget(m_server_ip, 4, 1, 1, 2);
  m_form.Build(this, grid, m_page.context, kServerRows);
}

void CQFrame_Sys_Settings_Net::AfterBuild(QGridLayout*) {
  m_form.Bind(m_broadcast_ip, m_broadcast_port, m_broadcast_send, m_broadcast_receive,
              m_broadcast_block, m_server_port, m_server_password);
  m_server_password->setEchoMode(QLineEdit::Password);
}

void CQFrame_Sys_Settings_Net::AfterLoad() {
  m_server_ip->setText(QString::fromLatin1(g_config.IpAdressServer));
}

bool CQFrame_Sys_Settings_Net::slot_save() {
  if (!IsCreated()) return false;
  const int broadcast_port = SettingsPortNumber(m_broadcast_port->text());
  const int server_port = SettingsPortNumber(m_server_port->text());
  if (broadcast_port == 0 || server_port == 0) {
    SettingsRefusePort(broadcast_port == 0 ? m_broadcast_port->text() : m_server_port->text());
    return false;
  }
  // The daemon sends its telegrams to this address: one it cannot read
  // leaves the broadcast link without a destination.
  if (m_broadcast_send->isChecked() && !SettingsIpv4Address(m_broadcast_ip->text())) {
    SettingsRefuseAddress(QStringLiteral("Broadcast IP"), m_broadcast_ip->text());
    return false;
  }
  const bool relink = server_port != g_config.m_network_config.ServerPort ||
                      m_server_ip->text() != QString::fromLatin1(g_config.IpAdressServer);
  m_form.Save(&g_config.m_network_config);
  PutLatin1Field(g_config.IpAdressServer, sizeof(g_config.IpAdressServer), m_server_ip->text(),
                 sizeof(g_config.IpAdressServer) - 1);

  const bool written = g_config.WriteNetwork() && g_config.UpdateMainIni({"IpAdressServer"});
  // The daemon handles messages in the order received: it re-initialises
  // its parts with the network file it has, then stores the new one, which
  // its configuration watcher then reloads.
  if (written) LinkSend(MSG_REINIT);
  if (!SettingsTransferWritten(written, kSysSettingsNetFile)) return false;
  // The next logon of this panel takes the password just saved, as the
  // other panels take it from the file they receive.
  if (CSettings_Main_Services* main = SettingsMainServices()) main->update_link_password();
  if (!relink) return true;
  if (CSettings_Main_Services* main = SettingsMainServices()) main->relink();
  return true;
}
