/*
 * Lets the user choose a configuration, its server and the edit mode before the panel loads
 * anything, and holds two smaller start dialogs. Highlighting a row loads that configuration's
 * server history and password from the server list file; OK writes them back and copies the choice
 * into g_config, from which the rest of the start reads it. The dialogs report through done(): 1
 * for OK, 0 for leaving. The list file is opened for one short use at a time, so each use sees
 * what the last one wrote.
 */
#include "dlg_config_start.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ini_file.h"
#include "log.h"
#include "msgbox.h"
#include "panel_resources.h"
#include "prompt.h"
#include "shell_globals.h"

// The extern declaration in the header gives this constant external linkage; without it a const at
// this level would be private to the file.
const char* const kServersFile = SERVER_LIST_FILE;

namespace {

// Entries per configuration, numbered 0 to 9 in the file. Reading, writing and UpdateServerHistory
// all rely on the same number.
constexpr int kHistorySize = 10;
const char* const kSectionServers = "IpAdressServer_Remote";
const char* const kSectionLoadCfg = "Load_Cfg";

// The file and g_config hold one byte per character, so characters outside Latin-1 do not survive
// this conversion.
std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }
QString FromLatin1(const std::string& text) { return QString::fromLatin1(text.c_str()); }

// The server list file, opened afresh for every use; private to its owner
// (HoldsSecrets).
class ServersFile {
 public:
  ServersFile() : m_ini(g_config.BaseDir, "", kServersFile) {}
  CIniFile& ini() { return m_ini; }

 private:
  CIniFile m_ini;
};

QString BaseDir() { return QFile::decodeName(g_config.BaseDir); }

}  // namespace

QString ServerListConfigKey(const QString& row) {
  QString key = row;
  key.replace(QLatin1Char('/'), QLatin1Char('_'));
  key.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return key;
}

// Every "config_" in the input is dropped first, so a name typed with the prefix does not get it
// twice. Lower-casing comes last, after the umlauts are spelled out: "config_Bad/OG 1" becomes
// "Bad/OG 1", "BadOG 1", "BadOG_1" and finally "config_badog_1/".
QString NewConfigRow(const QString& name) {
  QString s = name;
  s.remove(QStringLiteral("config_"), Qt::CaseSensitive);
  s.remove(QLatin1Char('/'));
  for (const char* c : {" ", "-", ":"}) s.replace(QLatin1String(c), QLatin1String("_"));
  s.replace(QStringLiteral("ö"), QStringLiteral("oe"));
  s.replace(QStringLiteral("Ö"), QStringLiteral("oe"));
  s.replace(QStringLiteral("ü"), QStringLiteral("ue"));
  s.replace(QStringLiteral("Ü"), QStringLiteral("ue"));
  s.replace(QStringLiteral("ä"), QStringLiteral("ae"));
  s.replace(QStringLiteral("Ä"), QStringLiteral("ae"));
  s.replace(QLatin1Char('&'), QLatin1Char('_'));
  s.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return QStringLiteral("config_") + s.toLower() + QLatin1Char('/');
}

// Padding to ten entries first lets callers index 0 to 9 without a check. From A, B, C the text C
// gives C, B, A, while D gives D, A, B, C. An empty text counts as a match with the first empty
// entry and is swapped to the front like any other.
QStringList UpdateServerHistory(const QStringList& history, const QString& text) {
  QStringList list = history;
  while (list.size() < kHistorySize) list.append(QString());
  const int i = list.indexOf(text);
  if (i >= 0 && i < kHistorySize) {
    list.swapItemsAt(0, i);
  } else {
    list.prepend(text);
  }
  // After a new text was put in front there are at least eleven entries, and the oldest one falls
  // off here.
  return list.mid(0, kHistorySize);
}

CDlg_Config_Start::CDlg_Config_Start(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setWindowIcon(MainIcon());
  setWindowTitle(tr("Start"));
  setMinimumHeight(240);
  setMinimumWidth(200);

  m_listbox = new QListWidget(this);
  m_edit_find = new QLineEdit(this);
  m_check_config_mode = new QCheckBox(tr("Im Konfigurationsmodus starten"), this);
  m_combo_server = new QComboBox(this);
  m_combo_server->setEditable(true);
  // Enter must not add the typed text to the box; the history changes only in slot_ok, by way of
  // m_server_list.
  m_combo_server->setInsertPolicy(QComboBox::NoInsert);
  // One less than CONFIG_TEXT_SIZE leaves room for the terminating zero of the text.
  m_combo_server->lineEdit()->setMaxLength(CONFIG_TEXT_SIZE - 1);
  m_edit_password = new QLineEdit(this);
  m_edit_password->setEchoMode(QLineEdit::Password);
  m_edit_password->setMaxLength(CONFIG_TEXT_SIZE - 1);
  m_button_ok = new QPushButton(tr("Mit Auswahl starten"), this);
  m_button_ok->setDefault(true);
  m_button_new = new QPushButton(tr("Neue Konfiguration anlegen"), this);
  m_button_exit = new QPushButton(tr("Beenden"), this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(m_listbox, 0, 0, 6, 4);
  grid->addWidget(new QLabel(tr("Suchen:"), this), 6, 0);
  grid->addWidget(m_edit_find, 6, 1, 1, 3);
  grid->addWidget(m_check_config_mode, 7, 0, 1, 4);
  grid->addWidget(m_combo_server, 8, 0, 1, 4);
  auto* label_password = new QLabel(tr("Passwort:"), this);
  label_password->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(label_password, 9, 0, 1, 2);
  grid->addWidget(m_edit_password, 9, 2, 1, 2);
  grid->addWidget(m_button_ok, 10, 0, 1, 4);
  grid->addWidget(m_button_new, 11, 0, 1, 4);
  grid->addWidget(m_button_exit, 12, 0, 1, 4);

  // Runs after the widgets exist, since it fills the server and password fields too, and before
  // the signals are connected, so selecting the first row does not load the server list twice.
  FillList();

  connect(m_edit_find, &QLineEdit::textChanged, this, &CDlg_Config_Start::slot_find_textChanged);
  connect(m_edit_find, &QLineEdit::returnPressed, this,
          &CDlg_Config_Start::slot_find_returnPressed);
  connect(m_combo_server->lineEdit(), &QLineEdit::returnPressed, this,
          &CDlg_Config_Start::slot_server_returnPressed);
  connect(m_edit_password, &QLineEdit::returnPressed, this,
          &CDlg_Config_Start::slot_server_returnPressed);
  connect(m_listbox, &QListWidget::itemDoubleClicked, this,
          &CDlg_Config_Start::slot_listbox_doubleClicked);
  connect(m_listbox, &QListWidget::currentTextChanged, this,
          &CDlg_Config_Start::slot_listbox_highlighted);
  connect(m_button_new, &QPushButton::clicked, this, &CDlg_Config_Start::slot_new);
  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Config_Start::slot_ok);
  connect(m_button_exit, &QPushButton::clicked, this, &CDlg_Config_Start::slot_exit);
  m_edit_find->setFocus();
}

void CDlg_Config_Start::FillList() {
  const QString base = BaseDir();
  const QStringList dirs =
      QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  const QString current = QFile::decodeName(g_config.PathConfig);
  int preselected = 0;
  for (const QString& dir : dirs) {
    const QString row = dir + QLatin1Char('/');
    if (!row.startsWith(QLatin1String("config_"))) continue;
    // The count before the row is added is the row's own index. The closing slash matters in this
    // comparison: "config_home/" does not match the row "config_home2/". If several rows match,
    // the last one is preselected.
    if (row.startsWith(current)) preselected = m_listbox->count();
    m_listbox->addItem(row);
  }
  // Guarantees at least one row, which the currentItem() access below depends on.
  if (m_listbox->count() == 0) {
    m_listbox->addItem(QStringLiteral("config_default/"));
    QDir(base).mkdir(QStringLiteral("config_default/"));
    QDir(base).mkdir(QStringLiteral("config_default/bg_dlg/"));
  }
  m_listbox->setCurrentRow(preselected);
  // Called by hand because currentTextChanged is not connected yet at this point.
  slot_listbox_highlighted(m_listbox->currentItem()->text());
  m_check_config_mode->setChecked(g_config.EditMode != 0);
}

int CDlg_Config_Start::exec() { return Prompt()->run(PromptKind::Dialog, this, windowTitle()); }

// Routes Qt's own ways of accepting a dialog through slot_ok, so the choice is stored. The slots
// end with done() and not with accept() or reject(), which would lead straight back to them.
void CDlg_Config_Start::accept() { slot_ok(); }

void CDlg_Config_Start::reject() { slot_exit(); }

void CDlg_Config_Start::slot_find_textChanged(const QString& text) { slot_find(text, 0); }

void CDlg_Config_Start::slot_find_returnPressed() {
  if (m_listbox->currentItem()) slot_ok();
}

void CDlg_Config_Start::slot_server_returnPressed() { slot_ok(); }

// Selects the first row from start_row on that contains the text, ignoring case. With no match it
// falls back to row 0, and an empty text matches the start row. A changed selection also reloads
// the server fields through currentTextChanged.
void CDlg_Config_Start::slot_find(const QString& text, int start_row) {
  const QString wanted = text.toLower();
  for (int row = start_row; row < m_listbox->count(); ++row) {
    if (m_listbox->item(row)->text().toLower().contains(wanted)) {
      m_listbox->setCurrentRow(row);
      return;
    }
  }
  m_listbox->setCurrentRow(0);
}

void CDlg_Config_Start::slot_listbox_doubleClicked(QListWidgetItem*) { slot_ok(); }

// Replaces server and password with the stored values of the row, so text typed for the previous
// row is dropped unless OK was pressed. The row "config_home/" has the key "config_home_", which
// leads to the entries "config_home__0" to "config_home__9" and "config_home__Pwd".
void CDlg_Config_Start::slot_listbox_highlighted(const QString& row) {
  ServersFile file;
  const QString key = ServerListConfigKey(row);
  m_server_list.clear();
  m_combo_server->clear();
  // Missing entries are added as empty texts, which keeps box and m_server_list at ten. Only entry
  // 0 has a default, so a new configuration starts with the local machine.
  for (int n = 0; n < kHistorySize; ++n) {
    const QString entry = FromLatin1(
        file.ini().GetString(kSectionServers, Latin1(QStringLiteral("%1_%2").arg(key).arg(n)),
                             n == 0 ? "127.0.0.1" : ""));
    m_server_list.append(entry);
    m_combo_server->addItem(entry);
  }
  m_combo_server->setCurrentIndex(0);
  m_edit_password->setText(
      FromLatin1(file.ini().GetString(kSectionServers, Latin1(key + QLatin1String("_Pwd")), "")));
}

void CDlg_Config_Start::slot_new() {
  QString name;
  if (!PromptGetText(this, tr("Neue Konfiguration"), tr("Name"), name) || name.isEmpty()) return;
  const QString row = NewConfigRow(name);
  // The cleaned names are compared, not the typed ones: "Küche 2" and "kueche-2" both lead to
  // "config_kueche_2/".
  const QList<QListWidgetItem*> existing = m_listbox->findItems(row, Qt::MatchExactly);
  if (!existing.isEmpty()) {
    // The name leads to a configuration that is there: it is not made a
    // second time nor opened as if it were new.
    m_listbox->setCurrentItem(existing.first());
    ShowInfoBox(tr("Die Konfiguration %1 gibt es schon.").arg(row), 60);
    return;
  }
  m_listbox->addItem(row);
  // Selecting the row also loads its server fields, through the connected signal.
  m_listbox->setCurrentRow(m_listbox->count() - 1);
  QDir base(BaseDir());
  // The directories are made at once and stay even if the dialog is then left without OK.
  base.mkdir(row);
  base.mkdir(row + QLatin1String("bg_dlg/"));
  base.mkdir(row + QLatin1String("controls/"));
  // The box has to be ticked as well as EditMode set, because slot_ok takes EditMode from the box.
  m_check_config_mode->setChecked(true);
  g_config.EditMode = 1;
}

// The path is set first, since it is the one step that can refuse; until then neither g_config nor
// the server list file has been changed. Without a selected row the path stays as it is.
void CDlg_Config_Start::slot_ok() {
  QListWidgetItem* item = m_listbox->currentItem();
  if (item && !g_config.SetPathConfig(QFile::encodeName(item->text()).constData())) {
    // A cut name would name another directory: stay open.
    write_log("CDlg_Config_Start::slot_ok - configuration name too long\n");
    return;
  }
  g_config.EditMode = m_check_config_mode->isChecked() ? 1 : 0;
  const QString server = m_combo_server->currentText();
  const QString password = m_edit_password->text();
  {
    ServersFile file;
    const QString key = ServerListConfigKey(item ? item->text() : QString());
    // Swaps or prepends on the history of the highlighted row, which slot_listbox_highlighted
    // loaded; all ten entries are then written, because a change at the front can shift the rest.
    m_server_list = UpdateServerHistory(m_server_list, server);
    for (int n = 0; n < kHistorySize; ++n) {
      file.ini().PutString(kSectionServers, Latin1(QStringLiteral("%1_%2").arg(key).arg(n)),
                           Latin1(m_server_list.at(n)));
    }
    file.ini().PutString(kSectionServers, Latin1(key + QLatin1String("_Pwd")), Latin1(password));
  }  // written here
  CopyText(g_config.PasswordServer, sizeof(g_config.PasswordServer), Latin1(password).c_str());
  // An empty server keeps the address g_config already has, whereas an empty password does replace
  // the old one.
  if (!server.isEmpty()) {
    CopyText(g_config.IpAdressServer, sizeof(g_config.IpAdressServer), Latin1(server).c_str());
  }
  done(1);
}

// OpenPanel takes the 0 as the wish to leave and returns no window, which ends the program.
void CDlg_Config_Start::slot_exit() { done(0); }

void CDlg_Config_Start::keyPressEvent(QKeyEvent*) {
  // Escape does not close the dialog, Enter does not press the default.
}

// Key releases that the focused child ignores arrive here, so the arrow keys can move the
// selection while the search field has the focus. The selection stops at both ends; with no row
// selected, row is -1 and Down goes to row 0.
void CDlg_Config_Start::keyReleaseEvent(QKeyEvent* event) {
  const int row = m_listbox->currentRow();
  switch (event->key()) {
    case Qt::Key_F3:
      slot_find_returnPressed();
      break;
    case Qt::Key_Up:
      if (row > 0) m_listbox->setCurrentRow(row - 1);
      break;
    case Qt::Key_Down:
      if (row + 1 < m_listbox->count()) m_listbox->setCurrentRow(row + 1);
      break;
    default:
      break;
  }
}

// Shows the load choices kept from the last OK. Enter triggers the default button, while Escape
// ends in the empty reject() and leaves the dialog open.
CDlg_Config_Start_Sel_Load_Cfg::CDlg_Config_Start_Sel_Load_Cfg(QWidget* parent,
                                                               Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setWindowIcon(MainIcon());
  setWindowTitle(tr("Start"));
  m_check_settings = new QCheckBox(tr("Einstellungen laden"), this);
  m_check_logic = new QCheckBox(tr("Logiken laden"), this);
  m_check_pages = new QCheckBox(tr("Oberflaeche laden"), this);
  m_check_images = new QCheckBox(tr("Grafiken laden"), this);
  m_button_ok = new QPushButton(tr("OK (Daten vom Server laden)"), this);
  m_button_cancel = new QPushButton(tr("Abbrechen (keine Daten laden)"), this);
  m_button_ok->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->addWidget(
      new QLabel(tr("Auswahl welche Einstellungen bei\nVerbindung geladen werden sollen"), this), 0,
      0, 2, 4);
  grid->addWidget(m_check_settings, 2, 0, 1, 4);
  grid->addWidget(m_check_logic, 3, 0, 1, 4);
  grid->addWidget(m_check_pages, 4, 0, 1, 4);
  grid->addWidget(m_check_images, 5, 0, 1, 4);
  grid->addWidget(m_button_cancel, 9, 0, 1, 4);
  grid->addWidget(m_button_ok, 10, 0, 1, 4);

  ServersFile file;
  // Without a stored choice, settings and logic are ticked and the two others are not.
  m_check_settings->setChecked(file.ini().GetInt(kSectionLoadCfg, "Settings", 1) != 0);
  m_check_logic->setChecked(file.ini().GetInt(kSectionLoadCfg, "Logic", 1) != 0);
  m_check_pages->setChecked(file.ini().GetInt(kSectionLoadCfg, "Qzl", 0) != 0);
  m_check_images->setChecked(file.ini().GetInt(kSectionLoadCfg, "Images", 0) != 0);

  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Config_Start_Sel_Load_Cfg::slot_ok);
  connect(m_button_cancel, &QPushButton::clicked, this,
          &CDlg_Config_Start_Sel_Load_Cfg::slot_cancel);
  m_button_ok->setFocus();
}

int CDlg_Config_Start_Sel_Load_Cfg::exec() {
  return Prompt()->run(PromptKind::Dialog, this, windowTitle());
}

// The inner block ends the life of the file object before done(), so the choices are written by
// the time exec() returns.
void CDlg_Config_Start_Sel_Load_Cfg::slot_ok() {
  {
    ServersFile file;
    file.ini().PutInt(kSectionLoadCfg, "Logic", m_check_logic->isChecked() ? 1 : 0);
    file.ini().PutInt(kSectionLoadCfg, "Settings", m_check_settings->isChecked() ? 1 : 0);
    file.ini().PutInt(kSectionLoadCfg, "Qzl", m_check_pages->isChecked() ? 1 : 0);
    file.ini().PutInt(kSectionLoadCfg, "Images", m_check_images->isChecked() ? 1 : 0);
  }
  done(1);
}

// Leaves the stored choices untouched, so the next dialog shows the earlier ones again.
void CDlg_Config_Start_Sel_Load_Cfg::slot_cancel() { done(0); }

// Runs before a translation is loaded, which is why title and label carry both languages
// themselves.
CDlg_Config_Start_Sel_Language::CDlg_Config_Start_Sel_Language(QWidget* parent,
                                                               Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setWindowIcon(MainIcon());
  setWindowTitle(tr("Language/Sprache"));
  m_combo_language = new QComboBox(this);
  // The order is part of the contract: AskLanguageOnFirstStart reads index 0 as "deutsch" and
  // anything else as "english".
  m_combo_language->addItem(QStringLiteral("Deutsch"));
  m_combo_language->addItem(QStringLiteral("English"));
  m_button_ok = new QPushButton(tr("OK"), this);
  m_button_ok->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->addWidget(new QLabel(tr("Auswahl Sprache - Select Language"), this), 0, 0, 2, 4);
  grid->addWidget(m_combo_language, 2, 0, 1, 4);
  grid->addWidget(m_button_ok, 6, 0, 1, 4);
  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Config_Start_Sel_Language::slot_ok);
  m_button_ok->setFocus();
}

int CDlg_Config_Start_Sel_Language::exec() {
  return Prompt()->run(PromptKind::Dialog, this, windowTitle());
}

// Stores nothing itself; the caller reads m_combo_language after exec() has returned, while the
// dialog object still exists.
void CDlg_Config_Start_Sel_Language::slot_ok() { done(1); }
