// Widget of the heating-scheme block. One block type runs many heating and
// solar schemes, chosen by the scheme number in TypLogic; the catalogue
// (block_schema_texts.cpp) names each scheme and the meaning of its eight
// inputs T1..T8, eight outputs A1..A8 and sixteen parameters P1..P16. The
// widget labels its pins with the texts of its scheme, offers a parameter
// dialog whose rows carry the parameter texts, and a button "Schema n ..."
// that opens a non-modal picture chooser in which another scheme is picked
// while its drawing is previewed. GUI thread only.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

#include "block_desc.h"

class QComboBox;
class QLabel;
class QPushButton;
class CQFrame_Logic_GUI_Control_SCHEMA_Image;

// Scheme numbers 0 ("Deaktivieren") .. 18 have a title.
constexpr int SCHEMA_COUNT = 19;
constexpr int SCHEMA_PINS = 8;
constexpr int SCHEMA_PARAMS = 16;
// Size of the chooser's preview and of the drawn pictures.
constexpr int SCHEMA_PICTURE_W = 400;
constexpr int SCHEMA_PICTURE_H = 340;

// The 19 scheme titles, index = scheme number.
QStringList schema_titles();
// What of a scheme's drawing is drawn: all of it; its lines alone (pipes,
// curves and the outlines of the plant's parts, without their faces);
// its words alone (names, sensor tags, outputs and set points).
enum class SchemaPictureLayer { All, Lines, Words };

// The drawing of a scheme, SCHEMA_PICTURE_W x SCHEMA_PICTURE_H: a plain
// white picture for the reserved numbers 6 to 10, a null pixmap for 0 and
// for every number without a scheme.
QPixmap schema_picture(int number, SchemaPictureLayer layer = SchemaPictureLayer::All);
// The ends of a scheme's pipes that meet a part of the plant or another
// pipe (the ends that run on, to a tap or past the picture, left out), in
// the picture's coordinates; empty where schema_picture draws nothing.
std::vector<QPoint> schema_pipe_ends(int number);

class CQFrame_Logic_GUI_Control_SCHEMA : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_SCHEMA(QWidget* parent);
  // Takes the record and labels pins and button by its scheme.
  void set_logic_control(const _logic_gui_control& control) override;
  // The dialog of the scheme's sixteen parameters; the scheme itself is
  // shown but cannot be changed there.
  void edit_param() override;

  // Fills the title list and, for the scheme number, the 32 texts: a
  // scheme of the catalogue sets all of them (unused ones to their bare
  // prefix "T7:"); 0, the reserved numbers 6 to 10 (which run nothing)
  // and every other number set every text to its bare prefix.
  void load_schema_texts(int number);

  QString m_text_in[SCHEMA_PINS];
  QString m_text_out[SCHEMA_PINS];
  QString m_text_param[SCHEMA_PARAMS];
  QStringList m_schema_names;
  QPushButton* m_button_image;
  // Created on the first click of the button, then kept (a child of this
  // widget, so it goes with it).
  CQFrame_Logic_GUI_Control_SCHEMA_Image* m_dlg_image = nullptr;

 public slots:
  // Shows the picture chooser on the block's scheme without blocking.
  void slot_sel_image();
  // Takes the chooser's current entry as the scheme and hides the chooser;
  // with no entry chosen the scheme stays as it was.
  void slot_image_selected(int number);

 protected:
  void dialog_built(CQFrame_Logic_GUI_Control_Param& dlg,
                    const std::vector<QLabel*>& labels) override;

 private:
  // Loads the texts of TypLogic and puts them on the pins and the button.
  void apply_schema();
};

class CQFrame_Logic_GUI_Control_SCHEMA_Image : public QDialog {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_SCHEMA_Image(CQFrame_Logic_GUI_Control_SCHEMA* owner);

  QComboBox* m_combo;
  QLabel* m_label_image;

 signals:
  void signal_image_selected(int number);

 public slots:
  // Previews the picture of the scheme number (nothing without one).
  void highlighted(int number);
  void slot_ok();
};
