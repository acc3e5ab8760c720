// The settings page "Visualisierung": the settings of this one panel
// (window size, language, start behaviour, title-bar buttons, tooltips,
// logon and automatic user and page switch, screensaver, click sound,
// number-entry dialog, autosave of edit mode). Its values live in
// quarzel.ini (base directory) and quarzel_system.ini (local configuration
// directory); the page writes both locally and transfers neither.
//
// GUI thread only.
#pragma once

#include "config.h"
#include "sys_settings_base.h"

class CQDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class CQFrame_Sys_Settings_Qzl : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  // Check boxes, in the order of the page's table (sys_settings_qzl.cpp).
  enum CheckBox {
    CB_START_DLG,
    CB_USER_IN_TITLE,
    CB_RELOAD_ON_CHANGE,
    CB_AUTO_LOAD,
    CB_TOOLTIPS,
    CB_LOGIN,
    CB_AUTO_USER,
    CB_QUICK_START,
    CB_INPUT_DIALOG,
    CB_FULL_SCREEN,
    CB_HIDE_CLOSE,
    CB_HIDE_MIN,
    CB_HIDE_MAX,
    CB_HIDE_NAVI,
    CB_CLICK_SOUND,
    CB_COUNT
  };
  // Spin boxes, in the order of the page's table.
  enum SpinBox {
    SB_SCREENSAVER,
    SB_USER_NUM,
    SB_USER_TIME,
    SB_PAGE,
    SB_PAGE_TIME,
    SB_AUTOSAVE,
    SB_COUNT
  };

  static constexpr int kMinWidth = 480;
  static constexpr int kMinHeight = 272;

  explicit CQFrame_Sys_Settings_Qzl(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;

  QLineEdit* m_width = nullptr;
  QLineEdit* m_height = nullptr;
  QComboBox* m_language = nullptr;
  QCheckBox* m_check[CB_COUNT] = {};
  CQDoubleSpinBox* m_spin[SB_COUNT] = {};
  QLabel* m_sound_label = nullptr;
  QMenu* m_sound_menu = nullptr;
  QPushButton* m_save = nullptr;

 public slots:
  bool slot_save() override;
  void slot_load() override;
  void slot_auto_switch_user();
  void slot_save_missing_text();
  void slot_select_sound();
  void slot_popup_sound(int id);

 protected:
  // The page writes nothing into CConfig before it saves.
  void ReadStored() override {}

 private:
  // Step 11 of the save: the main window takes the entered size.
  void ApplyWindowSize();
  // A width or height text the page can take (a whole number up to the
  // largest side); otherwise the installer is told why and the field shows
  // the stored value again. False then.
  bool TakeSizeEdit(QLineEdit* edit, int32_t stored, int minimum);

  // The settings files as the page showed them when loaded (or last saved):
  // the save writes only the keys the installer changed.
  _main_settings m_main_shown;
  _system_config m_system_shown;
};
