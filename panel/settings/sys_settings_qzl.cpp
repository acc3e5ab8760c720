/*
 * Shows and saves the panel's general settings, which live in two files: quarzel.ini and
 * quarzel_system.ini. Two tables tie each check box and spin box to its field, so building,
 * loading and saving run through the same rows. slot_load takes the stored values into
 * m_main_shown and m_system_shown; slot_save compares the edited values with these to tell what
 * was changed, writes both files and updates g_config. Stored and running values are kept apart
 * throughout, because the command line may have overridden some for this run. The widgets must
 * have been created before anything is loaded or saved.
 */
#include "sys_settings_qzl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <cstring>

#include "controls/control_common.h"
#include "ini_file.h"
#include "settings_main_services.h"
#include "shell/base/click_sound.h"
#include "shell/base/keyboard.h"
#include "shell/base/language.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"
#include "settings_files.h"

namespace {

// Handed to the base page by the constructor and named in the message when writing this file
// fails.
const char* const kSystemFile = SettingsFileName(SETTINGS_FILE_SYSTEM);
const char kMainFile[] = "quarzel.ini";
// In seconds, as AutosaveSec itself; slot_save raises a smaller interval to this but leaves 0
// alone.
constexpr int kAutosaveMin = 300;
// The largest width or height the page takes: more than any panel screen,
// far less than what would make the window unusable.
constexpr uint kMaxScreenSide = 16384;

// One check box: caption, grid cell, and the value it stands for (in the
// main settings of quarzel.ini or in quarzel_system.ini).
struct CheckRow {
  // Marked for translation in the table and translated by tr() when the box is built.
  const char* caption;
  int row, column, span;
  // Exactly one of main and sys is set in a row; Value() follows main when it is not null and sys
  // otherwise. A row with neither would make it follow a null member pointer.
  int32_t _main_settings::*main;
  int32_t _system_config::*sys;
};

// Files the table texts under the page's class name, the context in which tr() in CreateWidgets
// looks them up.
#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Qzl", text)
// Row i describes m_check[i], so the rows must stand in the order of the CB_ values; CB_AUTO_USER,
// for one, is used by name to reach its box.
const CheckRow kChecks[CQFrame_Sys_Settings_Qzl::CB_COUNT] = {
    {TR("Startdialog anzeigen"), 2, 0, 2, &_main_settings::ShowStartDlg, nullptr},
    {TR("Benutzername in Titelleiste anzeigen"), 2, 3, 3, &_main_settings::ShowUserButtonInTitle,
     nullptr},
    {TR("Visualisierung bei Änderung neu laden"), 3, 0, 3, &_main_settings::LoadQzlCfgOnConnect,
     nullptr},
    {TR("Gesamte Konfig beim Start automatisch laden"), 3, 3, 3, &_main_settings::AutoLoadConfig,
     nullptr},
    {TR("Tooltipps anzeigen"), 4, 3, 3, &_main_settings::ShowTooltips, nullptr},
    {TR("Benutzer Anmeldedialog anzeigen"), 5, 0, 3, nullptr, &_system_config::ShowLoginScreen},
    {TR("Automatisch umschalten auf Benutzer:"), 6, 0, 2, nullptr, &_system_config::AutoSwitchUser},
    {TR("Quick Start"), 8, 3, 3, &_main_settings::QuickStart, nullptr},
    {TR("Dialog für Zahleneingabe anzeigen (Touchbedienung)"), 9, 0, 3, nullptr,
     &_system_config::UseInputDialog},
    {TR("Verschieben Hauptfenster verhindern (Touchbedienung)"), 9, 3, 3,
     &_main_settings::ShowFullScreen, nullptr},
    {TR("Schliessen ausbl."), 10, 0, 1, nullptr, &_system_config::Hide_Close},
    {TR("Minimieren ausbl."), 10, 1, 1, nullptr, &_system_config::Hide_Min},
    {TR("Maximieren ausbl."), 10, 2, 1, nullptr, &_system_config::Hide_Max},
    {TR("Navigation ausbl."), 10, 3, 1, nullptr, &_system_config::Hide_Navi},
    {TR("Klang bei klick abspielen"), 11, 0, 2, nullptr, &_system_config::ClickSound},
};

// One spin box: its label (none for the user number), the grid cells of
// label and box, range, unit word after the number ("": none), the value and the unit
// the box shows it in (60: minutes of a value in seconds).
struct SpinRow {
  // Null where no label is built. The user number needs none, as the check box to its left in row
  // 6 serves as its caption.
  const char* label;
  int row, label_column, label_span, column;
  int max;  // -1: the panel's page count
  int min;
  const char* suffix;
  int32_t _main_settings::*main;
  int32_t _system_config::*sys;
  int unit;
};

// The shortest switch time the reader and the main window's countdowns keep.
constexpr int kSwitchSecondsMin = 60;

// Row i describes m_spin[i], so the rows must stand in the order of the SB_ values. Minimum and
// maximum are in the unit shown, not the one stored: 32000 minutes of screensaver are 1920000
// seconds, which still fits an int32_t.
const SpinRow kSpins[CQFrame_Sys_Settings_Qzl::SB_COUNT] = {
    {TR("Bildschirmschoner (0=Aus)"), 5, 3, 2, 5, 32000, 0, TR("Min."),
     &_main_settings::ScreensaverSeconds, nullptr, 60},
    // A user of the user table other than the first.
    {nullptr, 6, 0, 0, 2, USER_COUNT - 1, 1, "", nullptr, &_system_config::AutoSwitchUserNum, 1},
    {TR("Zeit Benutzerumschaltung"), 6, 3, 2, 5, 32000, kSwitchSecondsMin, TR("Sek."), nullptr,
     &_system_config::AutoSwitchUserTime, 1},
    {TR("Automatisch auf Seite wechseln (0=Aus)"), 7, 0, 2, 2, -1, 0, "", nullptr,
     &_system_config::ChangePage, 1},
    {TR("Zeit Seitenwechsel"), 7, 3, 2, 5, 32000, kSwitchSecondsMin, TR("Sek."), nullptr,
     &_system_config::AutoSwitchPageTime, 1},
    {TR("Automatisch Speichern"), 12, 0, 1, 1, 10000, 0, TR("min"), &_main_settings::AutosaveSec,
     nullptr, 60},
};
#undef TR

// The keys of quarzel.ini the page owns.
const std::vector<std::string> kMainKeys = {
    "AutosaveSec",    "Language",           "ShowStartDlg",        "EditMode",
    "AutoLoadConfig", "ShowFullScreen",     "LoadQzlCfgOnConnect", "ShowUserButtonInTitle",
    "ShowTooltips",   "ScreensaverSeconds", "QuickStart",
};

// Returns a reference, so that slot_load can read a field and slot_save assign it through the same
// call.
int32_t& Value(_main_settings& main_settings, _system_config& sys_settings,
               int32_t _main_settings::*main, int32_t _system_config::*sys) {
  return main ? main_settings.*main : sys_settings.*sys;
}

// quarzel.ini and quarzel_system.ini as the files hold them: this run's
// command line may have changed a value in g_config.
_main_settings StoredMain() {
  // With main_overridden set, g_config holds values that are not in the file and the copy kept
  // aside is used; otherwise the main part of g_config is copied.
  return g_stored_settings.main_overridden ? g_stored_settings.main : _main_settings(g_config);
}
_system_config StoredSystem() {
  // Of the system settings only the logon dialog is replaced by its stored value; the others are
  // taken from the run as they are.
  _system_config sys = g_config.m_system_config;
  if (g_stored_settings.login_overridden) sys.ShowLoginScreen = g_stored_settings.login;
  return sys;
}

// An edit's text read as an unsigned decimal number; 0 when it is none.
int32_t EditNumber(const QLineEdit* edit) {
  bool ok = false;
  const uint value = edit->text().trimmed().toUInt(&ok, 10);
  // A number can fit a uint and still be too large for the field: 3000000000 gives 0 instead of a
  // negative size.
  return ok && value <= static_cast<uint>(INT32_MAX) ? static_cast<int32_t>(value) : 0;
}

// Every control of every built user page refreshes its tooltip.
void UpdateAllTooltips() {
  for (CQFrame_Eib_Control_Container* page : PageWidgets()) {
    // A page whose number lies outside 0 to MaxDlg - 1 is passed over.
    if (page->m_page_number < 0 || page->m_page_number >= g_config.MaxDlg) continue;
    for (CQFrame_Eib_Control* control : page->m_controls) control->update_tooltip();
  }
}

void UpdateTopBar() {
  // There may be no main window services to call; then nothing is refreshed.
  if (CMainWindow_Services* main = MainServices()) main->update_top_bar_buttons();
}

}  // namespace

CQFrame_Sys_Settings_Qzl::CQFrame_Sys_Settings_Qzl(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent, kSystemFile) {}

// Builds the widgets once; a second call returns at once. They stay empty of stored values until
// slot_load fills them. slot_load and slot_save test IsCreated() first, as they use the widgets
// without checking the pointers.
void CQFrame_Sys_Settings_Qzl::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);

  grid->addWidget(new QLabel(tr("Auflösung (Breite/Höhe)"), this), 0, 0);
  m_width = new QLineEdit(this);
  m_width->setMaximumWidth(100);
  grid->addWidget(m_width, 0, 1);
  m_height = new QLineEdit(this);
  m_height->setMaximumWidth(100);
  grid->addWidget(m_height, 0, 2);
  // A size that is no number, or too large, is refused as the field is left.
  struct SizeField {
    QLineEdit* edit;
    int32_t _system_config::*stored;
    int minimum;
  };
  const SizeField sizes[] = {{m_width, &_system_config::ScreenWidth, kMinWidth},
                             {m_height, &_system_config::ScreenHeight, kMinHeight}};
  for (const SizeField& size : sizes) {
    // The lambda copies size: the array it refers to is gone when this method returns, while the
    // connection lives on. A refused entry goes back to the size in g_config at that moment.
    connect(size.edit, &QLineEdit::editingFinished, this, [this, size] {
      TakeSizeEdit(size.edit, g_config.m_system_config.*size.stored, size.minimum);
    });
  }

  grid->addWidget(new QLabel(tr("Sprache"), this), 1, 0);
  m_language = new QComboBox(this);
  // Not translated, because these words are the stored values themselves: slot_load searches for
  // them and slot_save writes the current text to Language.
  m_language->addItems({QStringLiteral("deutsch"), QStringLiteral("english")});
  grid->addWidget(m_language, 1, 1);
  auto* missing = new QPushButton(tr("Übersetzungen speichern"), this);
  connect(missing, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Qzl::slot_save_missing_text);
  grid->addWidget(missing, 1, 2, 1, 3);

  for (int i = 0; i < CB_COUNT; ++i) {
    const CheckRow& row = kChecks[i];
    m_check[i] = new QCheckBox(tr(row.caption), this);
    grid->addWidget(m_check[i], row.row, row.column, 1, row.span);
  }
  // clicked comes only from the user, not from setChecked(), which is why slot_load calls
  // slot_auto_switch_user itself.
  connect(m_check[CB_AUTO_USER], &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Qzl::slot_auto_switch_user);

  for (int i = 0; i < SB_COUNT; ++i) {
    const SpinRow& row = kSpins[i];
    if (row.label)
      grid->addWidget(new QLabel(tr(row.label), this), row.row, row.label_column, 1,
                      row.label_span);
    m_spin[i] = new CQDoubleSpinBox(this);
    m_spin[i]->setDecimals(0);
    m_spin[i]->setSingleStep(1);
    m_spin[i]->setKeyboardTracking(false);
    // A maximum of -1 becomes the page count as it is now; with 20 pages the box runs from 0 (off)
    // to 20. It is read only here, while the box is built.
    m_spin[i]->setRange(row.min, row.max < 0 ? g_config.MaxDlg : row.max);
    if (row.suffix[0] != 0) m_spin[i]->setSuffix(QStringLiteral(" ") + tr(row.suffix));
    grid->addWidget(m_spin[i], row.row, row.column);
  }

  auto* sound = new QPushButton(QStringLiteral("..."), this);
  connect(sound, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Qzl::slot_select_sound);
  grid->addWidget(sound, 11, 2);
  m_sound_label = new QLabel(this);
  MarkValueLabel(m_sound_label);
  m_sound_label->setFrameStyle(QFrame::Box | QFrame::Raised);
  grid->addWidget(m_sound_label, 11, 3, 1, 2);

  grid->addWidget(new QLabel(tr("Hinweis: Einstellungen in diesem Reiter werden nicht "
                                "automatisch auf den Server übertragen."),
                             this),
                  13, 0, 1, 6);
  grid->setRowStretch(14, 10);
  m_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_save, 15, 5);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);
}

// Fills the page from the stored values, not from those of this run. The two copies taken here are
// also what slot_save later compares with, so they must stay in step with what the widgets were
// given.
void CQFrame_Sys_Settings_Qzl::slot_load() {
  if (!IsCreated()) return;
  m_main_shown = StoredMain();
  m_system_shown = StoredSystem();
  const QString language = QString::fromLatin1(m_main_shown.Language);
  const int item = m_language->findText(language, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (item >= 0) {
    m_language->setCurrentIndex(item);
  } else {
    // A language that is not in the list takes over the text of the current entry, so a save
    // without a new choice writes the same word back.
    m_language->setItemText(m_language->currentIndex(), language);
  }
  m_width->setText(QString::number(m_system_shown.ScreenWidth));
  m_height->setText(QString::number(m_system_shown.ScreenHeight));
  for (int i = 0; i < CB_COUNT; ++i) {
    m_check[i]->setChecked(Value(m_main_shown, m_system_shown, kChecks[i].main, kChecks[i].sys) !=
                           0);
  }
  for (int i = 0; i < SB_COUNT; ++i) {
    // Stored seconds become the unit shown: 600 with unit 60 shows as 10. slot_save multiplies by
    // the same unit.
    m_spin[i]->setValue(Value(m_main_shown, m_system_shown, kSpins[i].main, kSpins[i].sys) /
                        kSpins[i].unit);
  }
  m_sound_label->setText(QString::fromLatin1(m_system_shown.ClickSoundFilename));
  slot_auto_switch_user();
}

void CQFrame_Sys_Settings_Qzl::slot_auto_switch_user() {
  m_spin[SB_USER_NUM]->setEnabled(m_check[CB_AUTO_USER]->isChecked());
}

void CQFrame_Sys_Settings_Qzl::slot_save_missing_text() { g_language.WriteMissing(); }

// Returns true and leaves the field alone when it holds a whole number from minimum to
// kMaxScreenSide. Otherwise it puts stored back, tells the user and returns false. Used both when
// a field is left and before a save.
bool CQFrame_Sys_Settings_Qzl::TakeSizeEdit(QLineEdit* edit, int32_t stored, int minimum) {
  // Copied before the field is reset, since the message names what was typed.
  const QString typed = edit->text();
  bool ok = false;
  // An empty field, a sign as in -800 or a fraction as in 12.5 leaves ok false.
  const uint value = typed.trimmed().toUInt(&ok, 10);
  // A window smaller than the least size holds no page to work on.
  if (ok && value >= static_cast<uint>(minimum) && value <= kMaxScreenSide) return true;
  edit->setText(QString::number(stored));
  ShowInfoBox(tr("Ungültige Auflösung: %1\nErlaubt sind ganze Zahlen von %2 bis %3")
                  .arg(typed)
                  .arg(minimum)
                  .arg(kMaxScreenSide),
              60);
  return false;
}

// Works in a fixed order: check the sizes, gather the widgets into copies, write quarzel.ini, then
// quarzel_system.ini, then report. The second file is tried even if the first failed. Returns true
// only when both were written; values are taken into the run even when a write fails.
bool CQFrame_Sys_Settings_Qzl::slot_save() {
  if (!IsCreated()) return false;
  // Nothing is stored while a size is refused.
  if (!TakeSizeEdit(m_width, m_system_shown.ScreenWidth, kMinWidth) ||
      !TakeSizeEdit(m_height, m_system_shown.ScreenHeight, kMinHeight)) {
    return false;
  }
  // What the page shows, over what the files hold. A value this run took
  // from its command line (edit mode off, full screen, the logon dialog) is
  // shown as stored and stays so in the file unless the installer changed
  // it; the run keeps it.
  _main_settings main = m_main_shown;
  _system_config sys = m_system_shown;
  for (int i = 0; i < CB_COUNT; ++i)
    Value(main, sys, kChecks[i].main, kChecks[i].sys) = m_check[i]->isChecked() ? 1 : 0;
  for (int i = 0; i < SB_COUNT; ++i) {
    Value(main, sys, kSpins[i].main, kSpins[i].sys) =
        static_cast<int32_t>(m_spin[i]->value()) * kSpins[i].unit;
  }
  // 2 minutes arrive here as 120 seconds and become 300, and the box then shows 5. 0 does not
  // enter this branch and is stored as 0.
  if (main.AutosaveSec >= 1 && main.AutosaveSec < kAutosaveMin) {
    main.AutosaveSec = kAutosaveMin;
    m_spin[SB_AUTOSAVE]->setValue(kAutosaveMin / 60);
  }
  PutLatin1Field(main.Language, sizeof(main.Language), m_language->currentText(),
                 sizeof(main.Language) - 1);
  // Edit mode is chosen in the start dialog: taking the dialog away turns
  // it off.
  if (m_main_shown.ShowStartDlg != 0 && main.ShowStartDlg == 0) main.EditMode = 0;
  // Both fields have passed TakeSizeEdit, so 0 for an unreadable text does not occur here.
  sys.ScreenHeight = EditNumber(m_height);
  sys.ScreenWidth = EditNumber(m_width);
  // No control of the page stands for this field; each save that gets this far sets it to 0.
  sys.UseKeyboard = 0;
  PutLatin1Field(sys.ClickSoundFilename, sizeof(sys.ClickSoundFilename), m_sound_label->text(),
                 sizeof(sys.ClickSoundFilename) - 1);

  // quarzel.ini: the keys the installer changed, in the file and in the run.
  const QString language_before = QString::fromLatin1(g_config.Language);
  const int32_t tooltips = g_config.ShowTooltips;
  const bool main_written = g_config.UpdateMainIni(kMainKeys, &m_main_shown, &main);
  // The fields of kMainKeys except Language, which is text and follows below. A key added to one
  // list belongs in the other. The comparison needs the old m_main_shown, so the loop must run
  // before that is replaced.
  for (int32_t _main_settings::*field :
       {&_main_settings::AutosaveSec, &_main_settings::ShowStartDlg, &_main_settings::EditMode,
        &_main_settings::AutoLoadConfig, &_main_settings::ShowFullScreen,
        &_main_settings::LoadQzlCfgOnConnect, &_main_settings::ShowUserButtonInTitle,
        &_main_settings::ShowTooltips, &_main_settings::ScreensaverSeconds,
        &_main_settings::QuickStart}) {
    // An unchanged field is left alone in the run. If the file says 0 for full screen, the command
    // line made it 1 and the box was not touched, 0 equals 0 and g_config keeps its 1.
    if (main.*field != m_main_shown.*field) g_config.*field = main.*field;
  }
  if (std::strcmp(main.Language, m_main_shown.Language) != 0)
    CopyText(g_config.Language, sizeof(g_config.Language), main.Language);
  // Only a successful write moves the comparison base. After a failure the same edits still count
  // as changes at the next save. The copy behind StoredMain has to follow, or the next load would
  // show the old values.
  if (main_written) {
    m_main_shown = main;
    if (g_stored_settings.main_overridden) g_stored_settings.main = main;
  }
  UpdateTopBar();
  // Refreshing goes through every control of the built pages, so it is done only when the setting
  // really changed.
  if (g_config.ShowTooltips != tooltips) UpdateAllTooltips();

  // quarzel_system.ini
  ApplyWindowSize();
  if (sys.ScreenWidth < kMinWidth) sys.ScreenWidth = kMinWidth;
  if (sys.ScreenHeight < kMinHeight) sys.ScreenHeight = kMinHeight;
  // From here on there are two sets: sys goes to the file, run is what the panel continues with.
  // They can differ only in ShowLoginScreen.
  _system_config run = sys;
  // A logon value from the command line survives as long as the box was not changed. With 1 in the
  // file and 0 for the run, an untouched box writes 1 and the run keeps 0.
  if (g_stored_settings.login_overridden && sys.ShowLoginScreen == m_system_shown.ShowLoginScreen)
    run.ShowLoginScreen = g_config.m_system_config.ShowLoginScreen;
  // WriteSystem takes no argument, so the set meant for the file stands in g_config during the
  // call and the run's set replaces it right after.
  g_config.m_system_config = sys;
  const bool system_written = g_config.WriteSystem();
  g_config.m_system_config = run;
  if (system_written) {
    m_system_shown = sys;
    if (g_stored_settings.login_overridden) {
      g_stored_settings.login = sys.ShowLoginScreen;
      // The override ends once file and run agree. In the example above, clearing the box makes
      // both 0, and StoredSystem then reads g_config directly.
      g_stored_settings.login_overridden = run.ShowLoginScreen != sys.ShowLoginScreen;
    }
  }
  // Hands over the switch time just saved, in seconds, so the countdown does not go on with the
  // former one.
  if (CSettings_Main_Services* services = SettingsMainServices())
    services->set_user_switch_countdown(sys.AutoSwitchUserTime);

  slot_auto_switch_user();
  UpdateTopBar();
  // When both writes failed, the one message names quarzel.ini.
  if (!main_written || !system_written) {
    ShowInfoBox(tr("Fehler beim Speichern der Datei:\n%1")
                    .arg(QString::fromLatin1(main_written ? kSystemFile : kMainFile)),
                60);
    return false;
  }
  // The texts are read once, when the panel starts.
  if (QString::fromLatin1(g_config.Language) != language_before) {
    ShowInfoBox(tr("Die neue Sprache gilt ab dem nächsten Start des Panels."), 60);
  }
  return true;
}

// Gives the main window the size in the two fields and writes any correction back into them.
// Without a window, or when the size already matches, nothing happens and the window is not moved
// either.
void CQFrame_Sys_Settings_Qzl::ApplyWindowSize() {
  QWidget* window = MainWidget();
  if (window == nullptr) return;
  int w = EditNumber(m_width);
  int h = EditNumber(m_height);
  if (w == window->width() && h == window->height()) return;
  if (w < kMinWidth) {
    w = kMinWidth;
    m_width->setText(QString::number(w));
  }
  if (h < kMinHeight) {
    h = kMinHeight;
    m_height->setText(QString::number(h));
  }
  // The screen limit comes after the minimum and therefore wins on a screen smaller than the
  // minimum. With 1920 available pixels, a typed width of 5000 becomes 1920.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->availableGeometry();
    if (w > desk.width()) {
      w = desk.width();
      m_width->setText(QString::number(w));
    }
    if (h > desk.height()) {
      h = desk.height();
      m_height->setText(QString::number(h));
    }
  }
  // Also moves the window to the top left corner.
  window->setGeometry(0, 0, w, h);
}

// Builds the menu anew at each call, so it offers the sound files present at that moment. The menu
// stays a member because slot_popup_sound looks up the chosen entry in it.
void CQFrame_Sys_Settings_Qzl::slot_select_sound() {
  delete m_sound_menu;
  m_sound_menu = new QMenu(this);
  // The folder name is appended without a separator, so the directory text has to end with one.
  const QDir folder(QString::fromLocal8Bit(GetCurrentDir().c_str()) + "sounds");
  const QStringList names =
      folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (int i = 0; i < names.size(); ++i) {
    // Each entry carries its index in names as data; that number, not the position in the menu, is
    // what slot_popup_sound receives.
    if (names[i].toLower().contains(QLatin1String(".wav")))
      m_sound_menu->addAction(names[i])->setData(i);
  }
  connect(m_sound_menu, &QMenu::triggered, this,
          [this](QAction* action) { slot_popup_sound(action->data().toInt()); });
  // popup() returns at once; the choice arrives later through the triggered signal connected
  // above.
  m_sound_menu->popup(QCursor::pos());
}

// Finds the file name for id among the menu's entries, shows it and plays it as a sample. Without
// a menu or a matching entry the text stays empty and the label is cleared.
void CQFrame_Sys_Settings_Qzl::slot_popup_sound(int id) {
  QString text;
  if (m_sound_menu) {
    for (QAction* action : m_sound_menu->actions()) {
      if (action->data().toInt() == id) text = action->text();
    }
  }
  // Taken by the next save, as every other value of the page.
  m_sound_label->setText(text);
  const QString path = ClickSoundPath(text);
  if (!path.isEmpty()) PlaySoundFile(path);
}
