#include "sys_settings_abi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "eib_unit.h"
#include "number_text.h"
#include "settings_services.h"
#include "shell/base/shell_globals.h"

namespace {

const char kFile[] = "quarzel_abi.ini";
const char* const kBaudRates[] = {"110",  "300",   "600",   "1200",  "2400",  "4800",
                                  "9600", "19200", "38400", "57600", "115200"};
// The daemon addresses the panel with the byte named in the text.
const char* const kModels[] = {"MC-1500 (A=0x00)", "MC-1200 (A=0x80)", "MC-1100 (A=0x90)"};

}  // namespace

CQFrame_Sys_Settings_Abi::CQFrame_Sys_Settings_Abi(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {}

void CQFrame_Sys_Settings_Abi::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  m_use_it = new QCheckBox(QStringLiteral("Verwenden"), this);
  grid->addWidget(m_use_it, 0, 0, 1, 2);
  m_comm_port = new QLineEdit(this);
  m_comm_port->setMaximumWidth(130);
  m_baudrate = new QComboBox(this);
  for (const char* rate : kBaudRates) m_baudrate->addItem(QString::fromLatin1(rate));
  m_typ = new QComboBox(this);
  for (const char* model : kModels) m_typ->addItem(QString::fromLatin1(model));
  grid->addWidget(new QLabel(tr("Schnittstelle (z.B.\\\\.\\COM10)"), this), 1, 0);
  grid->addWidget(m_comm_port, 1, 1);
  grid->addWidget(new QLabel(tr("Baudrate"), this), 1, 2);
  grid->addWidget(m_baudrate, 1, 3);
  grid->addWidget(m_typ, 1, 4);
  grid->setRowStretch(5, 10);
  m_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_save, 6, 8, 1, 2);
  connect(m_use_it, SIGNAL(clicked()), this, SLOT(slot_use_it()));
  connect(m_save, SIGNAL(clicked()), this, SLOT(slot_save()));
}

void CQFrame_Sys_Settings_Abi::slot_load() {
  if (!IsCreated()) return;
  const _abi_config& c = g_config.m_abi_config;
  m_use_it->setChecked(c.m_fuse_it != 0);
  m_comm_port->setText(QString::fromLatin1(c.CommPort));
  // A rate not offered replaces the current entry, so it is kept on saving.
  const QString rate = QString::number(c.m_baudrate);
  const int found = m_baudrate->findText(rate, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found >= 0) {
    m_baudrate->setCurrentIndex(found);
  } else {
    m_baudrate->setItemText(m_baudrate->currentIndex(), rate);
  }
  m_typ->setCurrentIndex(c.m_typ);
  slot_use_it();
}

void CQFrame_Sys_Settings_Abi::slot_save() {
  if (!IsCreated()) return;
  _abi_config& c = g_config.m_abi_config;
  CopyText(c.CommPort, sizeof(c.CommPort), m_comm_port->text().toLatin1().constData());
  c.m_fuse_it = m_use_it->isChecked() ? 1 : 0;
  c.m_baudrate =
      static_cast<int32_t>(text_to_uint32(m_baudrate->currentText().toLatin1().toStdString()));
  c.m_typ = m_typ->currentIndex();
  SettingsTransferWritten(WriteAbi(g_config.BaseDir, g_config.PathConfig, c), kFile);
  slot_use_it();
}

void CQFrame_Sys_Settings_Abi::slot_use_it() {
  if (!IsCreated()) return;
  const bool on = m_use_it->isChecked();
  m_comm_port->setEnabled(on);
  m_baudrate->setEnabled(on);
  m_typ->setEnabled(on);
}

void CQFrame_Sys_Settings_Abi::OnSvrMsg(int id, unsigned int size, const char* data) {
  ReloadOnFile(id, size, data, kFile);
}
