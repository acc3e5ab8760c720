/*
 * Builds a marker from an icon and a text label in a two-column grid, and rewrites the text
 * whenever the caption is updated. It is shown in the off style whatever its state, and a click
 * merely sets the state to off.
 */
#include "control_android.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

#include "visu/control_info.h"

// Outside any namespace, as the resource initialiser requires.
static void InitAndroidResources() {
  static bool done = false;
  if (done) return;
  done = true;
  Q_INIT_RESOURCE(control_android);
}

namespace {
const char* const kPhoneIcon = ":/images/images_intern/icon_phone.png";
}  // namespace

CQFrame_Eib_Control_Android::CQFrame_Eib_Control_Android(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  // Has to run before the icon is loaded below, since the pixmap path points into this resource.
  InitAndroidResources();
  auto* layout = new QGridLayout(this);
  // Narrow above and below: a 13 pt name fits the 29 pixels it opens with.
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 10);

  m_icon_label = new QLabel(QString(), this);
  m_icon_label->setScaledContents(true);
  m_icon_label->setPixmap(QPixmap(QString::fromLatin1(kPhoneIcon)));
  m_icon_label->setMaximumWidth(ICON_MAX_WIDTH);
  m_icon_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(m_icon_label, 0, 0);

  m_name_label = new QLabel(tr("Name"), this);
  m_name_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(m_name_label, 0, 1);
}

void CQFrame_Eib_Control_Android::update_caption() {
  CQFrame_Eib_Control::update_caption();
  const _eib_control& c = m_eib_control;
  // Both fields go into one arg() call, so a "%1" inside the caption stays as typed. Page 3 with
  // caption "Licht" gives "(S3) Licht".
  m_name_label->setText(
      QStringLiteral("(S%1) %2")
          .arg(QString::number(c.AndroidPage), Latin1Field(c.Caption, sizeof(c.Caption))));
}

void CQFrame_Eib_Control_Android::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

void CQFrame_Eib_Control_Android::clicked() { set_state(false); }
