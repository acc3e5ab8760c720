/*
 * Lets the user pick a picture file and look at it before confirming. show_dialog shows the
 * window, previews a path already set in m_file_name and runs the dialog; the "..." button
 * replaces that path and refreshes the preview. The path is kept even when the dialog ends with 0,
 * so the owner must check the result before using it.
 */
#include "dlg_select_image.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "shell/base/panel_resources.h"
#include "shell/base/prompt.h"
#include "visu/picture_frame.h"

CDlg_Select_Image::CDlg_Select_Image(QWidget* parent, const char* name, bool modal, Qt::WindowFlags)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint) {
  if (name) setObjectName(QString::fromLatin1(name));
  setModal(modal);
  setWindowIcon(MainIcon());
  setWindowTitle(tr("Bild auswählen"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_picture = new CQFrame_Picture(this);
  m_picture->set_frame_style(QFrame::Box | QFrame::Plain);
  m_picture->setMinimumSize(300, 300);
  m_button_ok = new QPushButton(tr("OK"), this);
  m_button_sel = new QPushButton(QStringLiteral("..."), this);
  // Neither is a default button: Enter ends the dialog with 0 (accept).
  for (QPushButton* button : {m_button_ok, m_button_sel}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  grid->addWidget(m_picture, 0, 0, 20, 4);
  grid->addWidget(m_button_ok, 20, 1, 1, 2);
  grid->addWidget(m_button_sel, 20, 3, 1, 1);
  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Select_Image::slot_button_ok);
  connect(m_button_sel, &QPushButton::clicked, this, &CDlg_Select_Image::slot_button_sel);
}

int CDlg_Select_Image::show_dialog() {
  // Shown first, so the preview is fitted to the laid-out frame.
  if (isModal()) setWindowModality(Qt::ApplicationModal);
  show();
  if (!m_file_name.isEmpty()) load_preview();
  return Prompt()->run(PromptKind::Dialog, this, windowTitle());
}

// QDialog's own accept would end with 1, the result that here belongs to the OK button alone.
void CDlg_Select_Image::accept() { done(0); }

// Qt routes Escape and the closing of the window through here.
void CDlg_Select_Image::reject() { done(0); }

void CDlg_Select_Image::slot_button_ok() { done(1); }

void CDlg_Select_Image::slot_button_sel() {
  QString path;
  // Cancelling the file dialog leaves the earlier path and its preview as they were.
  if (!PromptOpenImage(this, tr("Dateiname"), QString(), path)) {
    return;
  }
  m_file_name = path;
  load_preview();
}

void CDlg_Select_Image::keyPressEvent(QKeyEvent* event) {
  // Covers both the main Enter key and the one on the number pad; other keys, Escape among them,
  // go on to QDialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDlg_Select_Image::keyReleaseEvent(QKeyEvent*) {}

// Used for a path set by the owner as well as for a newly picked one, so both are scaled with the
// same settings.
void CDlg_Select_Image::load_preview() {
  m_picture->load_picture(m_file_name, false, true);
  m_picture->m_scale = true;
  m_picture->m_keep_aspect = true;
  m_picture->scale_pixmap();
}
