// The button's edit-mode chooser: the target page (with the channels of
// the time programs), the sound file or the command line of its action.
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

#include "control_button.h"
#include "control_common.h"
#include "control_menu_dialog.h"
#include "shell/base/keyboard.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "visu/control_actions.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control_container.h"
#include "visu/visu_services.h"

namespace {

// Item numbers of the time-program channels: 2000 + 8 x program + channel.
constexpr int TIMER_ITEMS = 2000;
// Longest target text the record keeps.
constexpr size_t TARGET_TEXT = 64;

}  // namespace

// Matches the chooser to the action number. Actions 0 to 3 have no target, so an existing chooser
// is hidden rather than deleted and can come back when the action changes; an unknown number
// leaves it as it is.
void CQFrame_Eib_Control_Button::update_action_button() {
  if (!edit_mode()) return;
  QString label;
  switch (m_eib_control.Toggle) {
    case 0:
    case 1:
    case 2:
    case 3:
      if (m_action_button) m_action_button->hide();
      return;
    case 4:
      label = tr("Anwendung...");
      break;
    case 5:
      label = tr("Seite...");
      break;
    case 6:
      label = tr("Klang...");
      break;
    default:
      return;
  }
  create_action_button();
  m_action_button->setText(label);
  m_action_button->show();
}

// The second condition makes repeated calls harmless: update_action_button calls this each time,
// and a widget can hold only one layout.
void CQFrame_Eib_Control_Button::create_action_button() {
  if (!edit_mode() || m_action_button) return;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  // The empty rows and columns 0 and 1 take up the free space, which pushes the chooser in cell 9,
  // 9 to the bottom right corner.
  grid->setRowStretch(0, 10);
  grid->setRowStretch(1, 10);
  grid->setColumnStretch(0, 10);
  grid->setColumnStretch(1, 10);
  m_action_button = new QPushButton(this);
  m_action_button->setMaximumWidth(60);
  m_action_button->setStyleSheet(StyleFontText(QStringLiteral("SansSerif"), 9, 0));
  grid->addWidget(m_action_button, 9, 9);
  connect(m_action_button, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_Button::slot_button_option);
}

void CQFrame_Eib_Control_Button::slot_button_option() {
  if (!edit_mode() || !m_action_button) return;
  emit signal_selected(this);
  switch (m_eib_control.Toggle) {
    case 5:
      choose_page();
      break;
    case 6:
      choose_sound();
      break;
    case 4:
      choose_command();
      break;
    default:
      break;
  }
}

// The menu returns a single number, so a plain page and a time program channel share one number
// range. Channels start at TIMER_ITEMS and are split off again after the choice.
void CQFrame_Eib_Control_Button::choose_page() {
  CControl_Menu_Dialog dlg(this, QCursor::pos());
  CControl_Menu_Dialog::add_page_choices(dlg.menu(), [](QMenu* menu) {
    QMenu* clocks = menu->addMenu(tr("Uhren..."));
    for (int t = 0; t < static_cast<int>(g_timers.size()); ++t) {
      const _timer& timer = g_timers[t];
      QMenu* sub = clocks->addMenu(QStringLiteral("%1-%2").arg(t + 1).arg(
          Latin1Field(timer.Caption, sizeof(timer.Caption))));
      for (int ch = 0; ch < TIMER_CHANNELS; ++ch) {
        const QString caption =
            Latin1Field(timer.Caption_On_Off[ch], sizeof(timer.Caption_On_Off[ch]));
        // The labels count from 1, the item numbers from 0. With 8 channels per program, the entry
        // "4-" below program "3-" has number 2000 + 8 x 2 + 3 = 2019.
        CControl_Menu_Dialog::add_item(sub, QStringLiteral("%1-%2").arg(ch + 1).arg(caption),
                                       TIMER_ITEMS + TIMER_CHANNELS * t + ch);
      }
    }
  });

  int chosen = 0;
  if (!dlg.run(chosen)) return;
  _eib_control& c = m_eib_control;
  if (chosen >= TIMER_ITEMS && chosen <= TIMER_ITEMS + 256) {
    c.Param_Float[0] = 252;
    // Item 2019 is stored as page 252 with index 19, the pair that clicked() reads to open the
    // channel.
    c.Param_Float[1] = chosen - TIMER_ITEMS;
  } else {
    // Param_Float[1] keeps its old value here; clicked() acts on it only for the time program
    // page.
    c.Param_Float[0] = chosen;
  }
  RefreshPageEditor();
}

void CQFrame_Eib_Control_Button::choose_sound() {
  const QString folder = QFile::decodeName(g_config.BaseDir) + QStringLiteral("sounds");
  // Without QDir::CaseSensitive the pattern matches in any letter case.
  QStringList names =
      QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::NoDotAndDotDot);
  names.erase(std::remove_if(
                  names.begin(), names.end(),
                  [](const QString& n) { return !n.toLower().contains(QStringLiteral(".wav")); }),
              names.end());
  // Sorting must be finished before the menu is filled, because each item number is the index into
  // this list.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });

  CControl_Menu_Dialog dlg(this, QCursor::pos());
  for (int i = 0; i < names.size(); ++i) CControl_Menu_Dialog::add_item(dlg.menu(), names[i], i);
  int chosen = 0;
  // With no sound files the list is empty, so every index fails this test and the record stays
  // unchanged.
  if (!dlg.run(chosen) || chosen < 0 || chosen >= names.size()) return;
  _eib_control& c = m_eib_control;
  PutLatin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]), names[chosen], TARGET_TEXT);
  // Plays the name as read back from the record, not the one from the list, so the installer hears
  // what a click will play even if the field has shortened the name.
  play_sound_file(Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0])));
  RefreshPageEditor();
}

void CQFrame_Eib_Control_Button::choose_command() {
  _eib_control& c = m_eib_control;
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]));
  // Any result other than 1 drops the typed text and keeps the stored command line.
  if (keyboard.exec() != 1) return;
  PutLatin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]), keyboard.m_text, TARGET_TEXT);
  RefreshPageEditor();
}
