/*
 * Edits the on and off days of a yearly timer as a coloured table with one row per month and one
 * column per day. The colours are the state while the dialog is open: show_dialog copies the timer
 * into m_timer_work and paints it, and taps, keys, buttons and the iCalendar import only repaint
 * cells. store_table turns the colours back into the calendar, for saving and before copying to
 * another timer.
 */
#include "dlg_config_timer_year.h"

#include <QDate>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTextStream>
#include <QTreeWidget>
#include <cstring>
#include <string>

#include "clock.h"
#include "ics_import.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"

namespace {

constexpr int COLUMN_WIDTH = 25;
constexpr int NOTICE_SECONDS = 60;

// Index 0 is January, matching the table rows and the first index of YearCalendar. The names are
// only marked here and translated when the rows are labelled.
const char* const kMonths[TIMER_MONTHS] = {
    QT_TR_NOOP("Jänner"),    QT_TR_NOOP("Februar"), QT_TR_NOOP("März"),     QT_TR_NOOP("April"),
    QT_TR_NOOP("Mai"),       QT_TR_NOOP("Juni"),    QT_TR_NOOP("Juli"),     QT_TR_NOOP("August"),
    QT_TR_NOOP("September"), QT_TR_NOOP("Oktober"), QT_TR_NOOP("November"), QT_TR_NOOP("Dezember")};

// The table is read back by comparing cell colours with these three, so they must stay different
// from one another. White marks a day the current year does not have.
const QColor kOn = Qt::blue;
const QColor kOff = Qt::lightGray;
const QColor kMissing = Qt::white;

}  // namespace

// tm_year counts from 1900, so 126 stands for 2026.
int CurrentYear() { return GetClock().local_now().tm_year + 1900; }

// month counts from 0 and QDate from 1: DaysInMonth(2024, 1) asks for February 2024 and gives 29.
int DaysInMonth(int year, int month) { return QDate(year, month + 1, 1).daysInMonth(); }

CDlg_Config_Timer_Year::CDlg_Config_Timer_Year(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint) {
  setWindowIcon(QIcon(":/images/images_intern/main_icon.png"));
  setWindowTitle(tr("Jahresschaltuhr"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter = splitter;
  grid->addWidget(splitter, 0, 0, 9, 10);

  m_table = new CQTable(TIMER_MONTHS, TIMER_MONTH_DAYS, splitter);
  // The style's larger minimum would widen every day column.
  m_table->horizontalHeader()->setMinimumSectionSize(COLUMN_WIDTH);
  for (int d = 0; d < TIMER_MONTH_DAYS; ++d) m_table->setColumnWidth(d, COLUMN_WIDTH);
  for (int m = 0; m < TIMER_MONTHS; ++m) m_table->setRowLabel(m, tr(kMonths[m]), false);
  m_table->setReadOnly(true);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setSorting(false);
  for (int m = 0; m < TIMER_MONTHS; ++m) {
    // A plain start state; the stored days and the missing ones are painted by show_dialog.
    for (int d = 0; d < TIMER_MONTH_DAYS; ++d) m_table->setCellColor(m, d, kOff);
  }
  // A tap toggles its day (a double tap is two taps); the keyboard only
  // moves the current day, Space and Enter toggle it.
  connect(m_table, &CQTable::clicked, this, &CDlg_Config_Timer_Year::slot_tab_clicked);
  // The dialog sees the table's key presses before the table does, which lets eventFilter take
  // Space and Enter.
  m_table->installEventFilter(this);

  m_tree = new QTreeWidget(splitter);
  m_tree->setColumnCount(2);
  m_tree->setHeaderLabels({tr("Kategorie"), tr("Typ")});
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The calendar keeps its whole width; the import tree takes what is left.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setCollapsible(0, false);
  connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
          &CDlg_Config_Timer_Year::slot_tree_customContextMenuRequested);
  // Each entry carries its id as data, so one connection serves both and slot_popup_tree tells
  // them apart.
  m_popup_tree = new QMenu(this);
  m_popup_tree->addAction(QIcon(":/images/images_intern/icon_cancel.png"), tr("Importieren Aus"))
      ->setData(ID_IMPORT_OFF);
  m_popup_tree->addAction(QIcon(":/images/images_intern/icon_note.png"), tr("Importieren Ein"))
      ->setData(ID_IMPORT_ON);
  connect(m_popup_tree, &QMenu::triggered, this,
          [this](QAction* action) { slot_popup_tree(action->data().toInt()); });

  // Puts a button into row 9, below the splitter that spans rows 0 to 8. A null slot leaves it
  // unconnected.
  auto button = [this, grid](const QString& text, int column,
                             void (CDlg_Config_Timer_Year::*slot)()) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    grid->addWidget(b, 9, column);
    if (slot) connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  button(tr("Abbrechen"), 0, &CDlg_Config_Timer_Year::slot_button_cancel);
  auto* on = new QLabel(tr("EIN (Aktiv)"), this);
  on->setAlignment(Qt::AlignCenter);
  on->setStyleSheet("color: white; background: blue");
  grid->addWidget(on, 9, 1);
  auto* off = new QLabel(tr("AUS (Inaktiv)"), this);
  off->setAlignment(Qt::AlignCenter);
  off->setStyleSheet("color: white; background: gray");
  grid->addWidget(off, 9, 2);
  button(tr("Alle Ein"), 3, &CDlg_Config_Timer_Year::slot_button_all_on);
  button(tr("Alle Aus"), 4, &CDlg_Config_Timer_Year::slot_button_all_off);
  button(tr("Invertieren"), 5, &CDlg_Config_Timer_Year::slot_button_invert);
  // Has no slot because a click opens the menu that show_dialog attaches to it.
  m_button_copy = button(tr("Kopieren auf andere Uhr"), 6, nullptr);
  button(tr("SA/SO"), 7, &CDlg_Config_Timer_Year::slot_button_sa_so);
  button(tr("ICalender..."), 8, &CDlg_Config_Timer_Year::slot_button_ics);
  button(tr("Speichern"), 9, &CDlg_Config_Timer_Year::slot_button_ok);
}

// Both ways out count as cancelled; saving goes through slot_button_ok, which stores the table and
// calls done(1).
void CDlg_Config_Timer_Year::accept() { done(0); }
void CDlg_Config_Timer_Year::reject() { done(0); }

// show_dialog fills, sizes and places the window first, so the modal run starts with finished
// content. Returns 1 after saving and 0 after any other end.
int CDlg_Config_Timer_Year::exec_dialog() {
  show_dialog();
  // Shown again by the modal run, which makes a visible window modal only
  // when it shows it.
  hide();
  return Prompt()->run(PromptKind::Dialog, this, windowTitle()) == 1 ? 1 : 0;
}

void CDlg_Config_Timer_Year::show_dialog() {
  // Edits go to a copy, so cancelling needs no undo of the colours. Without a timer the working
  // copy is shown as it stands.
  if (m_timer) m_timer_work = *m_timer;
  const int year = CurrentYear();
  for (int m = 0; m < TIMER_MONTHS; ++m) {
    for (int d = 0; d < TIMER_MONTH_DAYS; ++d) {
      // d counts from 0, so in a month of 28 days the columns from 28 on are missing.
      const bool missing = d >= DaysInMonth(year, m);
      m_table->setCellColor(m, d,
                            missing                           ? kMissing
                            : m_timer_work.YearCalendar[m][d] ? kOn
                                                              : kOff);
    }
  }
  // No day is current at first, so Space and Enter change nothing until one has been chosen.
  m_table->setCurrentIndex(QModelIndex());
  // The copy button carries its menu before the size is taken.
  delete m_popup_copy;
  // Built anew at each showing, so the entries carry the timers' present captions. Without
  // m_timers the menu stays empty.
  m_popup_copy = new QMenu(this);
  for (int i = 0; m_timers && i < TIMER_COUNT; ++i) {
    const _timer& t = m_timers[i];
    // qstrnlen stops at the field's size, so a caption that fills its field without a terminator
    // is not read past its end. The first timer with the caption "Garten" appears as "1-Garten".
    QAction* action = m_popup_copy->addAction(QString("%1-%2").arg(i + 1).arg(
        QString::fromLatin1(t.Caption, qstrnlen(t.Caption, sizeof(t.Caption)))));
    // The data is the index from 0, although the entry shows the number from 1.
    action->setData(i);
  }
  connect(m_popup_copy, &QMenu::triggered, this,
          [this](QAction* action) { slot_popup_copy(action->data().toInt()); });
  m_button_copy->setMenu(m_popup_copy);
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Without a primary screen the rectangle is invalid, and size_for then sets no upper limit.
  const QRect screen = primary ? primary->availableGeometry() : QRect();
  size_for(screen);
  show();
  // Needs the final size, so it follows size_for: 1280 pixels available and a width of 900 give x
  // = 640 - 450 = 190.
  move(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
}

void CDlg_Config_Timer_Year::size_for(const QRect& available) {
  // The calendar is never smaller than all its days and labels.
  ensurePolished();
  const int frame = 2 * m_table->frameWidth();
  m_table->setMinimumSize(
      m_table->verticalHeader()->sizeHint().width() + m_table->horizontalHeader()->length() + frame,
      m_table->horizontalHeader()->sizeHint().height() + m_table->verticalHeader()->length() +
          frame);
  QSize size = sizeHint();
  if (available.isValid()) size = size.boundedTo(available.size());
  // The minimum is applied last and therefore wins: on a screen smaller than it, the window is
  // larger than the screen.
  resize(size.expandedTo(minimumSizeHint()));
}

// Reads the colours back into m_timer_work and then into the timer itself, if there is one. The
// other fields of the timer return as show_dialog copied them.
void CDlg_Config_Timer_Year::store_table() {
  for (int m = 0; m < TIMER_MONTHS; ++m) {
    for (int d = 0; d < TIMER_MONTH_DAYS; ++d) {
      const QColor colour = m_table->cellColor(m, d);
      // A day this year lacks keeps what was stored for it.
      if (colour == kMissing) continue;
      m_timer_work.YearCalendar[m][d] = colour == kOn ? 1 : 0;
    }
  }
  if (m_timer) *m_timer = m_timer_work;
}

void CDlg_Config_Timer_Year::toggle(int row, int column) {
  // Rows and columns outside the calendar are ignored, such as a negative index for no cell.
  if (row < 0 || row >= TIMER_MONTHS || column < 0 || column >= TIMER_MONTH_DAYS) return;
  m_table->setCellColor(row, column, m_table->cellColor(row, column) == kOn ? kOff : kOn);
}

void CDlg_Config_Timer_Year::slot_tab_clicked(int row, int column, int, const QPoint&) {
  toggle(row, column);
}

bool CDlg_Config_Timer_Year::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_table || event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Other keys go on to the table, so the arrow keys still move the current day.
  if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const QModelIndex current = m_table->currentIndex();
  if (current.isValid()) toggle(current.row(), current.column());
  // Consumed even when no day is current, so Enter reaches neither the table nor the dialog's own
  // key handling.
  return true;
}

// Repaints the whole calendar by a rule: blue is given whether a cell is on now and returns
// whether it shall be on.
template <class Fn>
void CDlg_Config_Timer_Year::paint_all(Fn blue) {
  const int year = CurrentYear();
  for (int m = 0; m < TIMER_MONTHS; ++m) {
    for (int d = 0; d < TIMER_MONTH_DAYS; ++d) {
      m_table->setCellColor(m, d, blue(m_table->cellColor(m, d) == kOn) ? kOn : kOff);
      // Comes after the rule's colour, so missing days end up white whatever the rule returned,
      // and store_table goes on skipping them.
      if (d >= DaysInMonth(year, m)) m_table->setCellColor(m, d, kMissing);
    }
  }
}

void CDlg_Config_Timer_Year::slot_button_all_on() {
  paint_all([](bool) { return true; });
}

void CDlg_Config_Timer_Year::slot_button_all_off() {
  paint_all([](bool) { return false; });
}

void CDlg_Config_Timer_Year::slot_button_invert() {
  paint_all([](bool is_blue) { return !is_blue; });
}

void CDlg_Config_Timer_Year::slot_button_sa_so() {
  // Switched before painting, so repeated presses alternate between all weekends off and all on.
  // Weekdays keep their colours.
  m_weekend_off = !m_weekend_off;
  const int year = CurrentYear();
  // Ends by itself when adding a day leads to 1 January of the next year.
  for (QDate date(year, 1, 1); date.year() == year; date = date.addDays(1)) {
    // Qt counts Monday as 1 and Sunday as 7, so values below Saturday's 6 are weekdays.
    if (date.dayOfWeek() < Qt::Saturday) continue;
    // QDate counts from 1 and the table from 0: 3 January is row 0, column 2.
    m_table->setCellColor(date.month() - 1, date.day() - 1, m_weekend_off ? kOff : kOn);
  }
}

void CDlg_Config_Timer_Year::slot_popup_copy(int id) {
  if (!m_timers || id < 0 || id >= TIMER_COUNT) return;
  // Takes over the table first, so the other timer gets the days now shown and not those loaded at
  // the start.
  store_table();
  // Copies only the calendar; the target's caption and other settings stay. Days missing this year
  // are included with their stored values.
  std::memcpy(m_timers[id].YearCalendar, m_timer_work.YearCalendar,
              sizeof(m_timer_work.YearCalendar));
}

void CDlg_Config_Timer_Year::slot_button_ok() {
  store_table();
  done(1);
}

void CDlg_Config_Timer_Year::slot_button_cancel() { done(0); }

// Only fills the tree. The calendar changes later, when an entry is imported as on or off through
// the tree's menu.
void CDlg_Config_Timer_Year::slot_button_ics() {
  QString path;
  const std::string config_dir = std::string(g_config.BaseDir) + g_config.PathConfig;
  // The configuration path is held as bytes and is decoded the way Qt decodes file names.
  const QString dir = QFile::decodeName(QByteArray::fromStdString(config_dir));
  if (!PromptOpenFile(this, tr("Dateiname"), dir, "iCalender (*.ics)", path)) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ShowInfoBox(tr("Fehler beim Öffnen der Datei") + ":\n" + path, NOTICE_SECONDS);
    return;
  }
  QTextStream in(&file);
  in.setCodec("UTF-8");  // the character set of iCalendar files
  IcsReadIntoTree(in, m_tree);
}

void CDlg_Config_Timer_Year::slot_tree_customContextMenuRequested(const QPoint&) {
  // The import works on the current entry, not on the one under the pointer, so without a current
  // entry there is no menu.
  if (m_tree->currentItem() == nullptr) return;
  // Returns at once; the choice arrives later through the menu's triggered signal.
  m_popup_tree->popup(QCursor::pos());
}

void CDlg_Config_Timer_Year::slot_popup_tree(int id) {
  // Any id other than ID_IMPORT_ON marks the days as off.
  const QColor colour = id == ID_IMPORT_ON ? kOn : kOff;
  // The callback's month and day go straight in as row and column, so both count from 0. Only
  // colours change; the timer gets them through store_table.
  IcsMarkDays(m_tree->currentItem(), CurrentYear(),
              [this, &colour](int month, int day) { m_table->setCellColor(month, day, colour); });
}
