/*
 * Builds two small forms, one of text fields and one of number boxes, that only collect input;
 * nothing typed is checked or sent here. Each constructor lays out one labelled row per entry in
 * index order and leaves the closing buttons to AddButtons. The entries stay readable through
 * m_edit and value() after the dialog has closed.
 */
#include "sys_settings_online_dialogs.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"

namespace {

// The two buttons of both dialogs in row.
void AddButtons(QDialog* dialog, QGridLayout* grid, int row) {
  // The dialog owns both buttons; they only set its result and leave the entries as typed.
  auto* ok = new QPushButton(QObject::tr("Ok"), dialog);
  auto* cancel = new QPushButton(QObject::tr("Abbrechen"), dialog);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  grid->addWidget(ok, row, 0);
  grid->addWidget(cancel, row, 1);
}

}  // namespace

CQFrame_Sys_Settings_Online_Remote_Net::CQFrame_Sys_Settings_Online_Remote_Net(
    QWidget* parent, const QString (&texts)[kFieldCount])
    : QDialog(parent) {
  // Same order as texts: labels[i] stands beside the preset texts[i]. QT_TR_NOOP only marks the
  // words, tr() below translates them.
  const char* const labels[kFieldCount] = {QT_TR_NOOP("IP Adresse:"), QT_TR_NOOP("Netzwerkmaske:"),
                                           QT_TR_NOOP("Broadcast:"), QT_TR_NOOP("Gateway:"),
                                           QT_TR_NOOP("DNS1:")};
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < kFieldCount; ++i) {
    grid->addWidget(new QLabel(tr(labels[i]), this), i, 0);
    m_edit[i] = new CQLineEdit(this);
    m_edit[i]->setMaximumWidth(130);
    m_edit[i]->setText(texts[i]);
    grid->addWidget(m_edit[i], i, 1);
  }
  AddButtons(this, grid, 6);
}

CQFrame_Sys_Settings_Online_Remote_Time::CQFrame_Sys_Settings_Online_Remote_Time(QWidget* parent)
    : QDialog(parent) {
  // Read once, so that all five presets belong to the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  const struct {
    const char* label;
    int min, max, preset;
  } rows[FIELD_COUNT] = {
      {QT_TR_NOOP("Tag:"), 1, 31, now.date().day()},
      {QT_TR_NOOP("Monat:"), 1, 12, now.date().month()},
      {QT_TR_NOOP("Jahr:"), 2000, 3000, now.date().year()},
      {QT_TR_NOOP("Stunde:"), 0, 24, now.time().hour()},
      {QT_TR_NOOP("Minute:"), 0, 60, now.time().minute()},
  };
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    grid->addWidget(new QLabel(tr(rows[i].label), this), i, 0);
    m_spin[i] = new CQDoubleSpinBox(this);
    m_spin[i]->setDecimals(0);
    m_spin[i]->setSingleStep(1);
    m_spin[i]->setKeyboardTracking(false);
    // The range has to come before the value: a new spin box ends at 99.99, and a year such as
    // 2024 would be cut down to that.
    m_spin[i]->setRange(rows[i].min, rows[i].max);
    m_spin[i]->setValue(rows[i].preset);
    grid->addWidget(m_spin[i], i, 1);
  }
  AddButtons(this, grid, 7);
}

int CQFrame_Sys_Settings_Online_Remote_Time::value(Field field) const {
  return static_cast<int>(m_spin[field]->value());
}
