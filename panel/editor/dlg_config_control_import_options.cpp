/*
 * Builds the options dialog in code and later turns its selected radio button into a pixel format
 * for the picture. The constructor sets the defaults, and convert() reads the button states at the
 * moment it is called, so the dialog object must still exist then. Scaling is only offered here as
 * a tick box; convert() does not look at it.
 */
#include "dlg_config_control_import_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlg_Config_Control_Import_Options::CDlg_Config_Control_Import_Options(QWidget* parent,
                                                                       Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* box_layout = new QVBoxLayout(box);
  // A QButtonGroup is exclusive by default, so checking one radio button clears the others and at
  // most one test in convert() matches.
  auto* group = new QButtonGroup(box);
  auto radio = [box, box_layout, group](const QString& text) {
    auto* button = new QRadioButton(text, box);
    box_layout->addWidget(button);
    group->addButton(button);
    return button;
  };
  m_radio_none = radio(tr("Keine Farb- Konvertierung"));
  m_radio_mono = radio(tr("Schwarz Weiß"));
  m_radio_256 = radio(tr("256 Farben"));
  m_radio_16k = radio(tr("16K Farben"));
  m_radio_32k = radio(tr("32K Farben"));
  m_radio_none->setChecked(true);
  layout->addWidget(box);
  m_check_scale = new QCheckBox(tr("Skalieren"), this);
  m_check_scale->setChecked(true);
  layout->addWidget(m_check_scale);
  m_button_ok = new QPushButton(tr("Ok"), this);
  layout->addWidget(m_button_ok);
  connect(m_button_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QImage CDlg_Config_Control_Import_Options::convert(const QImage& image) const {
  QImage::Format format = QImage::Format_Invalid;
  if (m_radio_mono->isChecked()) format = QImage::Format_Mono;
  if (m_radio_256->isChecked()) format = QImage::Format_Indexed8;
  if (m_radio_16k->isChecked()) format = QImage::Format_RGB16;
  if (m_radio_32k->isChecked()) format = QImage::Format_RGB32;
  // Format_Invalid means no conversion and is tested first, so toPixelFormat() gets only real
  // formats. Equal depth counts as already converted: an 8-bit greyscale picture with "256 Farben"
  // gives 8 == 8 and is returned as it is.
  if (format == QImage::Format_Invalid ||
      image.depth() == QImage::toPixelFormat(format).bitsPerPixel()) {
    return image;
  }
  return image.convertToFormat(format);
}
