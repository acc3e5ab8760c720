// CQFrame_Scene, the page: widgets, the three tables, reading, storing and
// saving the scenes, the function keys, received files and the sizes.
#include "scene_page.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "controls/control_common.h"
#include "shell/base/link_port.h"
#include "eis_codec.h"
#include "link_path.h"
#include "msg_ids.h"
#include "number_text.h"
#include "visu/control_info.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"
#include "settings_files.h"

namespace {

constexpr int MANY_ENTRIES = 20;  // more entries are shown under a progress dialog
// The type OnFKey expects of the scene address; another type brings a hint there, but the recall
// still goes out.
constexpr int EIS_SCENE_NUMBER = EIS_COUNTER8;
const char* const kUnitsFile = SettingsFileName(SETTINGS_FILE_EIB_UNITS);

// The single decimal counts for more than display: StoreEntryTable reads values back from the cell
// texts, and ScenesForm compares scenes by this text.
QString ValueText(double value) { return QString::fromStdString(format_fixed(value, 1)); }

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setDefault(false);
  button->setAutoDefault(false);
  return button;
}

CQTable* Table(int rows, const QStringList& labels, QWidget* parent) {
  auto* table = new CQTable(rows, labels.size(), parent);
  for (int c = 0; c < labels.size(); ++c) table->setColumnLabel(c, labels[c]);
  table->setReadOnly(true);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  return table;
}

// What the file keeps of scenes: each name and, of each entry in use, its
// data point, value (as shown) and delay, in the order of the delays.
QStringList ScenesForm(const std::vector<_scene>& scenes) {
  // Each scene adds its name even when it is empty, so the form of a loaded page is never an empty
  // list. HasUnsavedEdits relies on that.
  QStringList form;
  for (const _scene& scene : scenes) {
    form << Latin1Field(scene.Name, sizeof(scene.Name));
    std::vector<const _scene_unit*> used;
    for (const _scene_unit& entry : scene.Entries) {
      // Unused entries are skipped, so gaps between the used ones do not count as an edit.
      if (entry.UseIt != 0) used.push_back(&entry);
    }
    // Same order as in StoreEntryTable, so a scene that was merely sorted by a store gives the
    // same form as before. Being stable, the sort keeps equal delays in their old order: of delays
    // 5, 0, 5 the 0 comes first, then the two fives as they stood.
    std::stable_sort(used.begin(), used.end(), [](const _scene_unit* a, const _scene_unit* b) {
      return a->Timer < b->Timer;
    });
    for (const _scene_unit* entry : used) {
      form << Latin1Field(entry->EibUnit.Name, sizeof(entry->EibUnit.Name)) + QLatin1Char('\t') +
                  ValueText(entry->Value) + QLatin1Char('\t') + QString::number(entry->Timer);
    }
  }
  return form;
}

}  // namespace

// Builds the widgets and fills the table of data points; the scenes themselves are read when
// ShowDlg runs. m_scenes has its full SCENE_COUNT elements from the start, which the calls that
// pass data() with that count depend on.
CQFrame_Scene::CQFrame_Scene(QWidget* parent) : CQFrame_FKey(parent, false), m_scenes(SCENE_COUNT) {
  // The writer takes m_scenes as it is at the moment of the call, so the shown entry table must
  // have been stored into it before, as SaveScenes does.
  m_file.set_writer([this](const std::string& base_dir, const std::string& config_dir) {
    return ::WriteScenes(base_dir, config_dir, 0, m_scenes.data(), SCENE_COUNT);
  });
  // The file as the page's save writes it unchanged: a short file (as
  // shipped, or written by hand) differs from the page's save only in the
  // installer's edits, and another panel's save of it only in that panel's.
  m_file.set_reader([](std::string& text) {
    return ScenesFileAsWritten(g_config.BaseDir, g_config.PathConfig, text);
  });
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(2, 2, 2, 2);

  m_label_eib = new QLabel(tr("EIB Geräte"), m_content);
  m_label_eib->setMaximumHeight(30);
  grid->addWidget(m_label_eib, 0, 0, 1, 3);
  // Starts without rows; FillEibTable sets their number from the data points it finds.
  m_tab_eib_unit = Table(0, {tr("Name"), tr("Wert"), tr("Adr."), tr("EIS Typ")}, m_content);
  m_tab_eib_unit->setColumnHidden(COL_EIS, true);
  m_tab_eib_unit->setSorting(true);
  grid->addWidget(m_tab_eib_unit, 1, 0, 17, 3);
  connect(m_tab_eib_unit, &CQTable::doubleClicked, this,
          &CQFrame_Scene::slot_tab_eib_unit_doubleClicked);

  m_button_add = Button(QString(), m_content);
  m_button_add->setIcon(QIcon(ArrowIconPath("right")));
  // The icon size comes from the picture itself, so the arrow is not scaled to the style's default
  // size.
  m_button_add->setIconSize(QPixmap(ArrowIconPath("right")).size());
  grid->addWidget(m_button_add, 12, 3);
  connect(m_button_add, &QPushButton::clicked, this, &CQFrame_Scene::slot_eib_move_right_clicked);
  m_button_remove = Button(QString(), m_content);
  m_button_remove->setIcon(QIcon(ArrowIconPath("left")));
  m_button_remove->setIconSize(QPixmap(ArrowIconPath("left")).size());
  grid->addWidget(m_button_remove, 13, 3);
  connect(m_button_remove, &QPushButton::clicked, this, &CQFrame_Scene::slot_eib_move_left_clicked);
  m_button_sync = Button(QStringLiteral("Sync."), m_content);
  grid->addWidget(m_button_sync, 16, 3);
  connect(m_button_sync, &QPushButton::clicked, this, &CQFrame_Scene::slot_scene_sync);

  m_edit_find = new CQLineEdit(m_content);
  grid->addWidget(m_edit_find, 18, 0, 1, 3);
  connect(m_edit_find, &QLineEdit::textChanged, this, &CQFrame_Scene::slot_find_textChanged);
  connect(m_edit_find, &QLineEdit::returnPressed, this, &CQFrame_Scene::slot_find_returnPressed);
  m_button_find = Button(tr("Suchen (weitersuchen)"), m_content);
  grid->addWidget(m_button_find, 19, 0, 1, 3);
  connect(m_button_find, &QPushButton::clicked, this, &CQFrame_Scene::slot_button_find);

  m_label_scene = new QLabel(tr("Szene:"), m_content);
  m_label_scene->setMaximumHeight(40);
  grid->addWidget(m_label_scene, 0, 4, 1, 5);
  // Has a row for each scene from the start, so row n is always scene index n and only the texts
  // change later.
  m_tab_scene_name = Table(SCENE_COUNT, {tr("Name")}, m_content);
  grid->addWidget(m_tab_scene_name, 1, 4, 7, 5);
  connect(m_tab_scene_name, &CQTable::clicked, this, &CQFrame_Scene::slot_tab_scene_name_clicked);
  connect(m_tab_scene_name, QOverload<int, int>::of(&CQTable::currentChanged), this,
          &CQFrame_Scene::slot_tab_scene_name_currentChanged);
  m_button_name = Button(tr("Name"), m_content);
  grid->addWidget(m_button_name, 2, 9);
  connect(m_button_name, &QPushButton::clicked, this, &CQFrame_Scene::slot_scene_new_clicked);
  m_button_copy = Button(tr("Kopieren"), m_content);
  grid->addWidget(m_button_copy, 3, 9);
  connect(m_button_copy, &QPushButton::clicked, this, &CQFrame_Scene::slot_scene_copy_clicked);
  m_button_delete = Button(tr("Löschen"), m_content);
  grid->addWidget(m_button_delete, 5, 9);
  connect(m_button_delete, &QPushButton::clicked, this, &CQFrame_Scene::slot_scene_delete_clicked);

  m_tab_scene_eib =
      Table(0, {tr("Name"), tr("Wert"), tr("Verz.s"), QStringLiteral("EIS")}, m_content);
  m_tab_scene_eib->setColumnHidden(COL_EIS, true);
  grid->addWidget(m_tab_scene_eib, 8, 4, 12, 5);
  connect(m_tab_scene_eib, &CQTable::doubleClicked, this,
          &CQFrame_Scene::slot_tab_scene_eib_doubleClicked);
  connect(m_tab_scene_eib, &CQTable::clicked, this, &CQFrame_Scene::slot_tab_scene_eib_clicked);
  m_button_all_on = Button(tr("Alle Ein"), m_content);
  grid->addWidget(m_button_all_on, 13, 9);
  connect(m_button_all_on, &QPushButton::clicked, this, &CQFrame_Scene::slot_scene_all_on);
  m_button_all_off = Button(tr("Alle Aus"), m_content);
  grid->addWidget(m_button_all_off, 14, 9);
  connect(m_button_all_off, &QPushButton::clicked, this, &CQFrame_Scene::slot_scene_all_off);

  for (int i = 0; i < 3; ++i) m_fkey[i]->setText(QString());
  m_fkey[KEY_RECALL]->setText(tr("Laden"));
  m_fkey[KEY_SORT]->setText(tr("Sortieren"));
  m_fkey[KEY_BACK]->setText(tr("Zurück"));
  FillEibTable();
  // Subscribed last, when the tables that OnLinkMsg refills exist.
  m_link = LinkSubscribe({MSG_FILE}, this);
}

CQFrame_Scene::~CQFrame_Scene() = default;

// --- tables
// ---------------------------------------------------------------------------------------

void CQFrame_Scene::FillEibTable() {
  ShowBusy(true, this, QStringLiteral("Reading..."));
  m_tab_eib_unit->setNumRows(0);
  // A list of its own, so the erase below removes points from this table's choice and not from the
  // configuration.
  std::vector<_eib_unit> units = g_config.EibUnits().Snapshot();
  // Only points that can be written and are marked for scenes are offered. The filter runs before
  // the rows are counted, so the table has no empty rows.
  units.erase(
      std::remove_if(units.begin(), units.end(),
                     [](const _eib_unit& u) { return !u.has_write_addr() || !u.SceneSelection; }),
      units.end());
  m_tab_eib_unit->setNumRows(static_cast<int>(units.size()));
  for (int r = 0; r < static_cast<int>(units.size()); ++r) {
    const _eib_unit& u = units[r];
    m_tab_eib_unit->setText(r, COL_NAME, Latin1Field(u.Name, sizeof(u.Name)));
    m_tab_eib_unit->setText(r, COL_VALUE, ValueText(u.get_value()));
    // Each part is padded to three characters, so addresses compare correctly as plain text:
    // 1/2/10 becomes "  1/  2/ 10" and comes before "  1/ 10/  2".
    m_tab_eib_unit->setText(r, COL_ADDR,
                            QStringLiteral("%1/%2/%3")
                                .arg(u.Addr_Write[0], 3)
                                .arg(u.Addr_Write[1], 3)
                                .arg(u.Addr_Write[2], 3));
    m_tab_eib_unit->setText(r, COL_EIS, QString::number(u.Eis_Typ));
    m_tab_eib_unit->setRowColor(r, Qt::lightGray);
  }
  m_tab_eib_unit->setColumnHidden(COL_EIS, true);
  m_tab_eib_unit->adjustColumnWidth(COL_NAME, 100);
  ShowBusy(false, this, QString());
}

// Value and delay at least 45 wide and as wide as their headers and cells
// need ("Verz.s", "Delay s"); the name takes the rest of the table's width,
// or what its names need. The same after every refill as after a resize, so
// a column stays where the user last saw it.
void CQFrame_Scene::WidenEntryColumns() {
  m_tab_scene_eib->adjustColumnWidth(COL_VALUE, 45);
  m_tab_scene_eib->adjustColumnWidth(COL_DELAY, 45);
  // Comes after the other two columns, whose final widths it needs. With a table 400 wide and both
  // at 45, the name gets at least 400 - 60 - 90 = 250; the max keeps a narrow table from giving a
  // negative width.
  m_tab_scene_eib->adjustColumnWidth(
      COL_NAME,
      std::max(0, m_tab_scene_eib->width() - 60 - m_tab_scene_eib->columnWidth(COL_VALUE) -
                      m_tab_scene_eib->columnWidth(COL_DELAY)));
}

// Builds the entries from the cell texts alone: name, value and delay are taken over and UseIt is
// set, while the other fields keep the defaults of a new entry. The target is a parameter, so
// ShownForm can fill a copy while UpdateSceneTable fills the real scene.
void CQFrame_Scene::StoreEntryTable(_scene& scene) const {
  std::vector<_scene_unit> entries;
  // Rows beyond SCENE_ENTRIES have no place in the scene and are not stored.
  const int rows = std::min(m_tab_scene_eib->numRows(), SCENE_ENTRIES);
  for (int r = 0; r < rows; ++r) {
    const QString name = m_tab_scene_eib->text(r, COL_NAME);
    // A row without a name is left out, and the rows after it move up.
    if (name.isEmpty()) continue;
    _scene_unit entry;
    entry.EibUnit.set_name(name.toLatin1().constData());
    bool ok = false;
    const double value = m_tab_scene_eib->text(r, COL_VALUE).toDouble(&ok);
    // A text that is no number is stored as 0. The detour through float limits the value to float
    // precision, so 21.3 is kept as about 21.2999992.
    entry.Value = ok ? static_cast<double>(static_cast<float>(value)) : 0.0;
    // toUInt refuses empty, negative and fractional texts, and the delay is then 0: "-5" and "2.5"
    // both start at once.
    const uint delay = m_tab_scene_eib->text(r, COL_DELAY).toUInt(&ok, 10);
    entry.Timer = ok ? static_cast<int32_t>(delay) : 0;
    entry.UseIt = 1;
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const _scene_unit& a, const _scene_unit& b) { return a.Timer < b.Timer; });
  // Runs over all places of the scene, not just the filled ones: with three rows, entries 0 to 2
  // are set and the rest cleared, so removed entries do not live on behind them.
  for (int j = 0; j < SCENE_ENTRIES; ++j) {
    scene.Entries[j] = j < static_cast<int>(entries.size()) ? entries[j] : _scene_unit();
  }
}

QStringList CQFrame_Scene::ShownForm() const {
  // Works on a copy, so asking for unsaved edits changes nothing in m_scenes.
  std::vector<_scene> shown = m_scenes;
  StoreEntryTable(shown[m_current]);
  return ScenesForm(shown);
}

bool CQFrame_Scene::HasUnsavedEdits() const {
  // An empty m_stored_form means that nothing has been loaded yet, so there is nothing to lose.
  return !m_stored_form.isEmpty() && ShownForm() != m_stored_form;
}

// Moves the scene m_current between the table and m_scenes: true stores the rows, false builds
// them anew. Storing sorts the entries in the scene but leaves the rows on display as they are, so
// a caller that wants the new order shown calls it again with false.
void CQFrame_Scene::UpdateSceneTable(bool store) {
  _scene& scene = m_scenes[m_current];
  if (store) {
    StoreEntryTable(scene);
    WidenEntryColumns();
    ProgressHide();
    return;
  }

  // Going through zero rows drops all old cells before the new number of rows is set.
  m_tab_scene_eib->setNumRows(0);
  // Counted beforehand, as both the number of rows and the end of the progress display depend on
  // it.
  const int used =
      static_cast<int>(std::count_if(std::begin(scene.Entries), std::end(scene.Entries),
                                     [](const _scene_unit& e) { return e.UseIt != 0; }));
  m_tab_scene_eib->setNumRows(used);
  if (used > MANY_ENTRIES) ProgressShow(0, used, QStringLiteral("Loading Data"), QString());
  int row = 0;
  for (_scene_unit& entry : scene.Entries) {
    if (entry.UseIt == 0) continue;
    m_tab_scene_eib->setText(row, COL_NAME,
                             Latin1Field(entry.EibUnit.Name, sizeof(entry.EibUnit.Name)));
    m_tab_scene_eib->setText(row, COL_VALUE, ValueText(entry.Value));
    m_tab_scene_eib->setText(row, COL_DELAY, QString::number(entry.Timer));
    g_config.FindEibUnit(entry.EibUnit.Name, entry.EibUnit);
    _eib_unit unit;
    // A data point that is no longer in the unit list gets type 0; its row is shown all the same,
    // so the entry is not lost at the next store.
    const int eis = g_config.EibUnits().Find(entry.EibUnit.Name, unit) ? unit.Eis_Typ : 0;
    m_tab_scene_eib->setText(row, COL_EIS, QString::number(eis));
    ProgressStep();
    ++row;
  }
  WidenEntryColumns();
  ProgressHide();
}

// Scenes are numbered from 1 on display, so index 0 has the label 1. Pass true only while a
// progress display with SCENE_COUNT steps is open, as in ShowDlg.
void CQFrame_Scene::ShowSceneNames(bool progress) {
  for (int i = 0; i < SCENE_COUNT; ++i) {
    if (progress) ProgressStep();
    m_tab_scene_name->setRowLabel(i, QString::number(i + 1), true);
    m_tab_scene_name->setText(i, 0, Latin1Field(m_scenes[i].Name, sizeof(m_scenes[i].Name)));
  }
}

void CQFrame_Scene::SelectScene(int n) {
  // Current first: choosing its row stores no entry table into it.
  m_current = n;
  m_tab_scene_name->setCurrentCell(n, 0);
  // Called directly as well, so that it also runs when row n was current already and the table has
  // no change to report.
  slot_tab_scene_name_currentChanged(n, 0);
  // Rows shown until now are replaced without being stored; a caller that still needs them stores
  // them first, as SaveScenes does.
  UpdateSceneTable(false);
}

// --- showing, hiding, saving
// -----------------------------------------------------------------------

void CQFrame_Scene::ShowDlg() {
  if (HasUnsavedEdits()) {
    // Set aside with edits: they come back as they were, still unsaved.
    show_page();
    return;
  }
  ProgressShow(0, SCENE_COUNT, tr("Lade Daten..."), QString());
  // Cleared first, so nothing of an earlier load remains in a scene that the read does not fill.
  std::fill(m_scenes.begin(), m_scenes.end(), _scene());
  m_file.take();
  g_config.ReadScene(0, m_scenes.data(), SCENE_COUNT);
  ShowSceneNames(true);
  FillEibTable();
  SelectScene(0);
  // Taken only after SelectScene has filled the entry table, because ShownForm reads the current
  // scene from that table. Taken earlier, it would hold the rows of the old display, and the page
  // would seem edited at once.
  m_stored_form = ShownForm();
  show_page();
  ProgressHide();
}

void CQFrame_Scene::HideDlg() { hide_page(); }

// Stores the shown table, checks the values, writes the file and sends it. Returns false when a
// value does not fit its data point or the outcome is Kept; m_stored_form then stays as it was, so
// the edits still count as unsaved and the callers go no further.
bool CQFrame_Scene::SaveScenes() {
  ProgressShow(5, 10, tr("Speichere Daten..."), QString());
  m_tab_scene_name->setFocus(Qt::OtherFocusReason);
  UpdateSceneTable(true);
  // Checked after the store, so the rows on display are included, and before the write, so a
  // refused value reaches neither the file nor the link.
  if (!ValuesFitTheirPoints()) {
    ProgressHide();
    return false;
  }
  // Must exist before WriteScene runs; its outcome is asked for only afterwards.
  CEditorSave save(m_file);
  g_config.WriteScene(0, m_scenes.data(), SCENE_COUNT);
  LinkSendFile(SCENE_FILE_NAME);
  if (save.outcome() == CEditorSave::Outcome::Merged) {
    // The file holds another panel's scenes too: shown with them.
    const int current = m_current;
    ReadScenes();
    // Set before the cell, as in SelectScene, so that the change of row stores no entry table into
    // the scenes just read.
    m_current = current;
    m_tab_scene_name->setCurrentCell(current, 0);
  }
  // Shows the entries as they now stand in m_scenes, sorted and perhaps merged, so that the form
  // taken below matches them.
  UpdateSceneTable(false);
  ProgressHide();
  if (save.outcome() == CEditorSave::Outcome::Kept) return false;
  m_stored_form = ShownForm();
  return true;
}

// Looks through all scenes, not just the shown one, and stops at the first value that does not
// fit, bringing its scene on display. An entry whose data point is not in the unit list passes, as
// there is no type to check it against.
bool CQFrame_Scene::ValuesFitTheirPoints() {
  for (int n = 0; n < SCENE_COUNT; ++n) {
    for (const _scene_unit& entry : m_scenes[n].Entries) {
      _eib_unit unit;
      if (entry.UseIt == 0 || !g_config.EibUnits().Find(entry.EibUnit.Name, unit)) continue;
      if (EisCarries(unit.Eis_Typ, entry.Value)) continue;
      // A value beyond the type would reach the bus as another value.
      if (n != m_current) SelectScene(n);
      Notice(tr("Szene %1: der Wert %2 passt nicht zum Datenpunkt %3 (EIS %4, erlaubt ist %5). "
                "Nicht gespeichert.")
                 .arg(n + 1)
                 .arg(ValueText(entry.Value))
                 .arg(Latin1Field(unit.Name, sizeof(unit.Name)))
                 .arg(unit.Eis_Typ)
                 .arg(EisRangeText(unit.Eis_Typ)));
      return false;
    }
  }
  return true;
}

void CQFrame_Scene::ShowStoredScenes() {
  // The scene on display stays, at the entry that was current.
  const int scene = m_current;
  // Read before the refill, which empties the table and with it the current cell.
  const int row = m_tab_scene_eib->currentRow();
  const int column = m_tab_scene_eib->currentColumn();
  ReadScenes();
  SelectScene(scene);
  // The new file may hold fewer entries than before, and row is negative when no cell was current;
  // in both cases no entry is chosen.
  if (row >= 0 && row < m_tab_scene_eib->numRows()) m_tab_scene_eib->setCurrentCell(row, column);
  // What has just been read is the new state to compare with, so the page counts as unedited.
  m_stored_form = ShownForm();
}

// Replaces m_scenes and the names but not the entry table, which keeps showing the old rows.
// Callers must refill it afterwards with UpdateSceneTable(false) or SelectScene; storing it before
// that would put the old rows into the new scene.
void CQFrame_Scene::ReadScenes() {
  std::fill(m_scenes.begin(), m_scenes.end(), _scene());
  m_file.take();
  g_config.ReadScene(0, m_scenes.data(), SCENE_COUNT);
  ShowSceneNames(false);
}

void CQFrame_Scene::OnFKey(int index) {
  switch (index) {
    case KEY_RECALL: {
      const _eib_unit address = g_config.m_eibd_config.SceneAddress;
      if (!address.has_write_addr()) Notice(tr("Hinweis: Keine Szenenadresse eingetragen"));
      if (address.Eis_Typ != EIS_NONE && address.Eis_Typ != EIS_SCENE_NUMBER) {
        Notice(tr("Hinweis: Szenenadresse sollte EIS Typ 14 sein"));
      }
      // A recall always saves first, and when the save returns false no scene number is sent. The
      // number sent counts from 1, so m_current 0 goes out as 1.
      if (!SaveScenes()) return;
      // The hints do not stop the recall.
      SendEibWrite(address.Addr_Write, address.Eis_Typ, m_current + 1);
      return;
    }
    case KEY_SORT:
      // The store sorts the entries by delay and the refill shows them in that order. Nothing is
      // written to the file.
      UpdateSceneTable(true);
      UpdateSceneTable(false);
      return;
    // A page that is not visible is left without a save.
    case KEY_BACK:
      // The installer's "Zurück" saves what he edited; he stays when he
      // kept both copies of a scene both changed.
      if (isVisible() && !SaveScenes()) return;
      HideDlg();
      return;
    default:
      return;
  }
}

void CQFrame_Scene::OnLinkMsg(int, uint32_t size, const char* data) {
  if (data == nullptr || size < FILE_HEADER_SIZE) return;
  const char* name = data + FILE_FIELD_SIZE;
  // A name that fills its whole field has no terminating null, and strcmp would read on past it,
  // so such a message is dropped.
  if (strnlen(name, FILE_FIELD_SIZE) >= FILE_FIELD_SIZE) return;
  // New data points refill only the table they are chosen from; the entries of the scene, edited
  // or not, stay as they are.
  if (strcmp(name, kUnitsFile) == 0) {
    FillEibTable();
  } else if (strcmp(name, SCENE_FILE_NAME) == 0) {
    // Edits not yet saved stay: their save takes the file.
    if (!TakeArrivingFile(HasUnsavedEdits(), SCENE_FILE_NAME, true)) return;
    ShowStoredScenes();
  }
}

// --- keys and sizes
// -----------------------------------------------------------------------------------

void CQFrame_Scene::keyReleaseEvent(QKeyEvent* event) {
  // F3 does the same as Return in the search field.
  if (event->key() == Qt::Key_F3) slot_find_returnPressed();
}

// Lays out the tables from the page size: at 1000 by 800 the data points get 400 by 650, the scene
// names 420 by 240 and the entries 420 by 430. The max calls keep a very small page from giving
// negative sizes.
void CQFrame_Scene::resizeEvent(QResizeEvent*) {
  const int w = width();
  const int h = height();
  m_tab_eib_unit->setFixedSize(std::max(0, w / 2 - 100), std::max(0, h - 150));
  // Value and address come first, as the name column gets what they leave of the width.
  m_tab_eib_unit->adjustColumnWidth(COL_VALUE, 45);
  m_tab_eib_unit->adjustColumnWidth(COL_ADDR, 45);
  m_tab_eib_unit->setColumnWidth(COL_NAME, m_tab_eib_unit->width() - 35 -
                                               m_tab_eib_unit->columnWidth(COL_VALUE) -
                                               m_tab_eib_unit->columnWidth(COL_ADDR));
  m_tab_scene_name->setFixedSize(std::max(0, w / 2 - 80), static_cast<int>(0.3 * h));
  m_tab_scene_name->setColumnWidth(0, m_tab_scene_name->width() - 60);
  m_tab_scene_eib->setFixedSize(std::max(0, w / 2 - 80),
                                std::max(0, static_cast<int>(0.6 * h) - 50));
  // Must follow the new table size, which it divides among the columns.
  WidenEntryColumns();
}
