// CDlg_Config_Control_Import_Options: the options of a page background
// import: one colour conversion out of five ("Keine Farb- Konvertierung"
// selected when it opens) and "Skalieren" (ticked when it opens); "Ok"
// accepts. The caller reads the choice after an accepted run.
#pragma once

#include <QDialog>
#include <QImage>

class QCheckBox;
class QPushButton;
class QRadioButton;

class CDlg_Config_Control_Import_Options : public QDialog {
  Q_OBJECT

 public:
  explicit CDlg_Config_Control_Import_Options(QWidget* parent = nullptr,
                                              Qt::WindowFlags flags = Qt::WindowFlags());

  // The chosen conversion applied to image: 1, 8, 16 (RGB 5-6-5) or 32 bits
  // per pixel, or the image unchanged.
  QImage convert(const QImage& image) const;

  QRadioButton* m_radio_none = nullptr;
  QRadioButton* m_radio_mono = nullptr;
  QRadioButton* m_radio_256 = nullptr;
  QRadioButton* m_radio_16k = nullptr;
  QRadioButton* m_radio_32k = nullptr;
  QCheckBox* m_check_scale = nullptr;
  QPushButton* m_button_ok = nullptr;

 public slots:
  void slot_ok() { done(1); }
};
