/*
 * A small dialog whose timer does two jobs: each tick sets the screensaver countdown back to its
 * start and takes one from m_seconds until slot_close ends the dialog, as the button does.
 */
#include "msgbox_ok.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>

#include "main_services.h"
#include "prompt.h"

CDlg_Quarzel_Main_MsgBox_Ok::CDlg_Quarzel_Main_MsgBox_Ok(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_label = new QLabel(this);
  m_label->setAlignment(Qt::AlignCenter);
  m_label->setFont(QFont(QStringLiteral("Arial"), 10));
  grid->addWidget(m_label, 0, 0, 3, 3);
  m_button_ok = new QPushButton(tr("OK"), this);
  grid->addWidget(m_button_ok, 3, 1);
  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Quarzel_Main_MsgBox_Ok::slot_close);
  // A scripted prompt shortens this interval, so a test need not wait real seconds.
  m_timer_id = startTimer(Prompt()->timer_ms(1000));
}

void CDlg_Quarzel_Main_MsgBox_Ok::slot_close() { done(1); }

void CDlg_Quarzel_Main_MsgBox_Ok::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timer_id) {
    // A box that is open keeps the screensaver away.
    PauseScreensaver();
    RestartScreensaverCountdown();
  }
  // Set to 3, the ticks leave 2, 1 and 0, and the third closes the box; at 0 it waits for the
  // button.
  if (m_seconds > 0) {
    --m_seconds;
    if (m_seconds == 0) slot_close();
  }
}
