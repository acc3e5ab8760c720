#include "sys_settings_csys.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "eib_unit.h"
#include "settings_services.h"
#include "shell/base/shell_globals.h"

namespace {
const char kFile[] = "quarzel_csysd.ini";
constexpr int kRowsPerColumn = CSYSD_FILTER_COUNT / 2;
}  // namespace

CQFrame_Sys_Settings_Csys::CQFrame_Sys_Settings_Csys(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {}

void CQFrame_Sys_Settings_Csys::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  m_use_it = new QCheckBox(QStringLiteral("Verwenden"), this);
  m_use_ack = new QCheckBox(QStringLiteral("Bestätigte Telegramme"), this);
  grid->addWidget(m_use_it, 0, 0, 1, 2);
  grid->addWidget(m_use_ack, 1, 0, 1, 2);
  grid->addWidget(
      new QLabel(tr("Nur hier angegebene Adressen werden an die SPS weitergeleitet"), this), 2, 0,
      1, 10);
  for (int half = 0; half < 2; ++half) {
    grid->addWidget(new QLabel(tr("HG"), this), 3, 1 + 4 * half);
    grid->addWidget(new QLabel(tr("IP"), this), 3, 2 + 4 * half);
  }
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) {
    const int row = 4 + i % kRowsPerColumn;
    const int column = 4 * (i / kRowsPerColumn);
    m_hg[i] = new QSpinBox(this);
    m_hg[i]->setRange(0, 255);
    m_hg[i]->setSingleStep(1);
    m_hg_ip[i] = new QLineEdit(this);
    m_hg_ip[i]->setMaximumWidth(130);
    m_hg_ip[i]->setMaxLength(kAddressLength);
    grid->addWidget(new QLabel(tr("Filter %1").arg(i + 1), this), row, column);
    grid->addWidget(m_hg[i], row, column + 1);
    grid->addWidget(m_hg_ip[i], row, column + 2);
  }
  grid->setRowStretch(13, 10);
  m_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_save, 14, 8, 1, 2);
  connect(m_use_it, SIGNAL(clicked()), this, SLOT(slot_use_it()));
  connect(m_save, SIGNAL(clicked()), this, SLOT(slot_save()));
}

void CQFrame_Sys_Settings_Csys::slot_load() {
  if (!IsCreated()) return;
  const _csysd_config& c = g_config.m_csysd_config;
  m_use_it->setChecked(c.m_fuse_it != 0);
  m_use_ack->setChecked(c.UseAck != 0);
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) {
    m_hg[i]->setValue(c.HG[i]);
    m_hg_ip[i]->setText(QString::fromLatin1(c.HG_IP[i]));
  }
  slot_use_it();
}

void CQFrame_Sys_Settings_Csys::slot_save() {
  if (!IsCreated()) return;
  _csysd_config& c = g_config.m_csysd_config;
  c.m_fuse_it = m_use_it->isChecked() ? 1 : 0;
  c.UseAck = m_use_ack->isChecked() ? 1 : 0;
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) {
    c.HG[i] = m_hg[i]->value();
    CopyText(c.HG_IP[i], sizeof(c.HG_IP[i]), m_hg_ip[i]->text().toLatin1().constData());
  }
  SettingsTransferWritten(WriteCsysd(g_config.BaseDir, g_config.PathConfig, c), kFile);
  slot_use_it();
}

void CQFrame_Sys_Settings_Csys::slot_use_it() {
  if (!IsCreated()) return;
  const bool on = m_use_it->isChecked();
  m_use_ack->setEnabled(on);
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) {
    m_hg[i]->setEnabled(on);
    m_hg_ip[i]->setEnabled(on);
  }
}

void CQFrame_Sys_Settings_Csys::OnSvrMsg(int id, unsigned int size, const char* data) {
  ReloadOnFile(id, size, data, kFile);
}
