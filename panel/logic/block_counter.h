// Widgets of the counting blocks: the counter with eleven kinds, the hour/
// day/week/month/year counter and the heat meter. Their pins and dialog rows
// are entries of counter_block_descs(); none has an invertible pin. The
// counter's dialog follows the kind being picked; the heat meter puts the
// factor of the chosen medium into its factor after "OK".
// The types of the group without a class here are shown by the
// description widget itself.
#pragma once

#include "block_desc.h"

class QComboBox;
class QDoubleSpinBox;

class CQFrame_Logic_GUI_Control_COUNTER : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_COUNTER(QWidget* parent);
  void edit_param() override;

  // The widgets of the open dialog; null while none is open.
  QDoubleSpinBox* m_value_box = nullptr;
  QComboBox* m_kind_choice = nullptr;
  QComboBox* m_unit_choice = nullptr;
  QLabel* m_value_label = nullptr;

 public slots:
  // Labels and enables the value row and the unit list for a kind 0..10;
  // nothing for another kind or while no dialog is open.
  void slot_combo_activated(int kind);

 protected:
  void dialog_built(CQFrame_Logic_GUI_Control_Param& dlg,
                    const std::vector<QLabel*>& labels) override;
};

class CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST : public CQFrame_Logic_GUI_Control_Desc {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Control_COUNT_WAERMELEIST(QWidget* parent);
  void edit_param() override;
};
