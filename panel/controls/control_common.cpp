/*
 * Carries values from the controls to the link and gives them common handling of lock and hide
 * telegrams, conversions, pictures and image-map lines. A value written by a control passes from
 * ControlWrite through SendEibWrite to SendEibMsg, which builds the telegram, sends it and reports
 * a failure. Shared state is small: the registered main services, the flag that holds back
 * repeated notices, the icon cache and the flag for the resources. The picture helpers work in
 * sequence: a name becomes a safe file name, then a path in the image folder, and a saved picture
 * is handed on to the link.
 */
#include "control_common.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTextStream>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "control_services.h"
#include "log.h"
#include "msg_header.h"
#include "shell/base/link_port.h"
#include "shell/base/panel_globals.h"
#include "shell/base/click_sound.h"
#include "shell/base/editor_file.h"
#include "shell/base/file_folder.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"

// Outside any namespace, as the resource initialiser requires.
static void InitControlResourcesOnce() { Q_INIT_RESOURCE(panel_controls); }

namespace {

CControl_Main_Services* s_main = nullptr;

bool SameAddr(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

_eib_telegram PanelTelegram(uint8_t command, const uint8_t group[3], uint8_t eis, double value,
                            uint8_t origin) {
  _eib_telegram telegram;
  telegram.init(command, group, g_config.m_eibd_config.Addr_Sender, eis, value);
  // Set after init so that the origin given by the caller is the one that stands.
  telegram.from = origin;
  return telegram;
}

}  // namespace

CControl_Main_Services* ControlMainServices() { return s_main; }
// Stores the bare pointer without taking ownership; with nullptr registered, ControlOpenTimer does
// nothing.
void SetControlMainServices(CControl_Main_Services* services) { s_main = services; }

int SendEibMsg(int command, const uint8_t group[3], int eis, double value) {
  CLinkPort* port = LinkPort();
  // A refusal here is silent: neither the log nor the notice below is reached, since nothing was
  // attempted on the link.
  if (port == nullptr || !g_main_ready || g_config.EditMode) return 0;
  const _eib_telegram telegram = PanelTelegram(static_cast<uint8_t>(command), group,
                                               static_cast<uint8_t>(eis), value, FROM_QZL);
  DumpEibMsg("TCP->", telegram, nullptr);
  const int sent = port->send(MSG_NETVAR, sizeof(telegram), &telegram);
  // A write that cannot go out (no link to the server) is said, also one a
  // control makes by itself (an impulse's end, a timer's expiry): once until
  // a write goes out again, so that a held slider does not pile notices up.
  static bool told = false;
  if (sent != 0) {
    told = false;
  } else {
    // Each failed write is logged, but the notice waits for the flag. Three failures in a row give
    // three log lines and one notice; after a successful write the next failure is announced
    // again.
    write_log("control write to %d/%d/%d not sent: no link to the server\n", group[0], group[1],
              group[2]);
    if (!told) {
      told = true;
      SayNotSent(QString::asprintf("%d/%d/%d", group[0], group[1], group[2]));
    }
  }
  return sent;
}

int SendEibWrite(const uint8_t group[3], int eis, double value) {
  return SendEibMsg(CMD_WRITE, group, eis, value);
}

_eib_telegram UnitValueTelegram(const _eib_unit& unit) {
  return PanelTelegram(CMD_RESPONSE, unit.Addr_Write, unit.Eis_Typ, unit.get_value(), 0);
}

int ControlWrite(const _eib_unit& unit, double value) {
  if (!unit.has_write_addr()) return 0;
  return SendEibWrite(unit.Addr_Write, unit.Eis_Typ, value);
}

void ControlOpenTimer(int index, QObject* caller) {
  if (s_main) s_main->open_timer_screen(index, caller);
}

bool HandleLockAndHide(CQFrame_Eib_Control* control, const _eib_telegram& telegram) {
  if (telegram.cmd != CMD_RESPONSE && telegram.cmd != CMD_WRITE) return false;
  // A control without a lock or hide address holds an unset one, which a telegram to the unset
  // address would otherwise match.
  if (!_eib_unit::is_addr_set(telegram.dest)) return false;
  const _eib_control& c = control->m_eib_control;
  bool taken = false;
  if (SameAddr(telegram.dest, c.Addr_Sperre)) {
    control->set_control_enabled(telegram.data[0] != 0);
    control->update_cursor();
    taken = true;
  }
  // Tested independently of the lock address, so one group address used for both locks or unlocks
  // and also hides or shows.
  if (SameAddr(telegram.dest, c.Addr_Hide)) {
    control->setVisible(telegram.data[0] != 0);
    taken = true;
  }
  return taken;
}

int TruncToInt(double value, int lo, int hi) {
  // NaN has to be caught first: it fails both range comparisons and would reach the cast, which is
  // undefined for it. With limits 0 and 10, 2.9 gives 2, -5 gives 0 and 12 gives 10.
  if (std::isnan(value) || value <= lo) return lo;
  if (value >= hi) return hi;
  return static_cast<int>(std::trunc(value));
}

double SinglePrecision(double value) {
  if (std::isnan(value)) return value;
  // Converting a double beyond the float range is undefined, so the value is limited before the
  // cast; 1e39 becomes the largest float, about 3.4e38.
  const double limit = std::numeric_limits<float>::max();
  return static_cast<float>(std::max(-limit, std::min(limit, value)));
}

bool InRange(double value, double lo, double hi) { return value >= lo && value <= hi; }

ValueRange ControlValueRange(const _eib_control& control) {
  // A record with minimum 100 and maximum 0 gives 0 to 100.
  return {std::min(control.MinValue, control.MaxValue),
          std::max(control.MinValue, control.MaxValue)};
}

bool PutLatin1Field(char* field, size_t size, const QString& text, size_t limit) {
  if (size == 0) return text.isEmpty();
  const QByteArray bytes = text.toLatin1();
  // One byte stays reserved for the terminating zero: a field of 16 bytes with limit 20 takes 15
  // characters.
  const size_t fits = std::min(limit, size - 1);
  if (static_cast<size_t>(bytes.size()) > fits) {
    NoteTextTooLong(text, static_cast<int>(fits));
    return false;
  }
  // Runs after the length check, so a refused text leaves the old content whole. Zeroing the
  // entire field also ends the text and removes the rest of a longer predecessor.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

Qt::Alignment CaptionAlignment(const _eib_control& c) {
  Qt::Alignment align = Qt::AlignHCenter;
  if (c.TextAlign == 1) align = Qt::AlignLeft;
  if (c.TextAlign == 2) align = Qt::AlignRight;
  if (c.TextAlignV == 1) return align | Qt::AlignVCenter;
  if (c.TextAlignV == 2) return align | Qt::AlignBottom;
  return align | Qt::AlignTop;
}

QString ArrowIconPath(const char* direction) {
  return QStringLiteral(":/images/images_intern/icon_arrow_%1.png").arg(QLatin1String(direction));
}

void ShowBuiltChildren(QWidget* root) {
  if (!root->isVisible()) return;
  // Parents come before their children: a shown parent shows the rest.
  for (QWidget* child : root->findChildren<QWidget*>()) {
    // Child windows such as dialogs must not pop up here, and a child whose parent is hidden has
    // to wait for that parent.
    if (child->isWindow() || !child->parentWidget()->isVisible()) continue;
    // A widget that was never shown is hidden too; the attribute is set by an explicit show or
    // hide and so tells the two apart.
    if (child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
    child->show();
  }
}

QIcon SharedIcon(const QString& path) {
  // Entries stay until the program ends, so a path is not read anew after its first use. Copies of
  // a QIcon share their data.
  static QHash<QString, QIcon> icons;
  const auto it = icons.constFind(path);
  if (it != icons.constEnd()) return *it;
  const QIcon icon(path);
  icons.insert(path, icon);
  return icon;
}

void InitControlResources() {
  static bool done = false;
  if (!done) {
    done = true;
    InitControlResourcesOnce();
  }
}

void WriteControlArea(QTextStream& stream, CQFrame_Eib_Control* control) {
  CPage_Main_Services* main = PageMainServices();
  // Without main services the rectangle is not moved.
  WriteControlPageArea(stream, control, main ? main->top_bar_height() : 0);
}

void WriteControlPageArea(QTextStream& stream, CQFrame_Eib_Control* control, int top) {
  QString title = control->m_tooltip;
  // The title is written without quotes, so a blank would end the attribute early: "Licht Bad"
  // becomes "Licht_Bad".
  title.replace(QLatin1Char('\n'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  const int x = control->x();
  const int y = control->y();
  // The corners are left, top, right, bottom: a control at 10,20 of size 100 x 50 with top 40
  // gives 10,60,110,110.
  stream << QStringLiteral("<area shape=\"rect\" coords=\"%1,%2,%3,%4\"\r\n")
                .arg(x)
                .arg(y + top)
                .arg(x + control->width())
                .arg(y + control->height() + top);
  // Both texts go into one arg call, which fills the places in a single pass, so a "%1" inside the
  // tooltip stays as text.
  stream << QStringLiteral("href=control_%1.cgi alt=Button title=%2>\r\n")
                .arg(QString::number(control->m_id), title);
}

bool ButtonClickGoesOn(CQFrame_Eib_Control* control) {
  if (control->edit_mode()) {
    control->set_state(!control->get_state());
    return false;
  }
  PlayClickSound(0);
  if (control->check_password() == 0) {
    control->update();
    return false;
  }
  return true;
}

// --- pictures of a control in the configuration's image folder ---------------------

QString SafeFileComponent(const QString& name) {
  // Only what could leave the folder or hide the file is replaced: blanks,
  // umlauts and every other character of a name stay, so the file carries
  // the name the installer gave the control.
  QString safe = name;
  // Replaces character by character, keeping the length: "../Bad" becomes "_._Bad", where the
  // second dot may stay because it no longer leads.
  for (int i = 0; i < safe.size(); ++i) {
    const QChar ch = safe.at(i);
    const bool separator = ch == QLatin1Char('/') || ch == QLatin1Char('\\');
    const bool hides = ch == QLatin1Char('.') && i == 0;  // also "." and ".."
    if (separator || ch.isNull() || hides) safe[i] = QLatin1Char('_');
  }
  return safe;
}

QString ControlImageFolder() {
  // The folder name is appended without a separator, so the configuration path has to end in one.
  return QFile::decodeName(g_config.GetConfigDir().c_str()) + QStringLiteral("bg_dlg/");
}

QString ControlImageFile(const QString& name, int n) {
  // arg applies to the suffix alone, before the joining, so a "%1" in a control's name is left
  // untouched.
  return ControlImageFolder() + SafeFileComponent(name) + QStringLiteral("_%1.png").arg(n);
}

bool LoadImportImage(const QString& path, QImage& image) {
  ShowBusy(true, nullptr, QStringLiteral("Loading..."));
  const bool loaded = image.load(path);
  // The busy display ends before the notice opens, on success and failure alike.
  ShowBusy(false, nullptr, QString());
  if (!loaded) {
    ShowInfoBox(QCoreApplication::translate("CQFrame_Eib_Control", "Fehler beim Laden der Datei") +
                    QStringLiteral(":\n") + path,
                60);
  }
  return loaded;
}

bool SaveImportImage(const QImage& image, const QString& target, const QString& name) {
  ShowBusy(true, nullptr, QStringLiteral("Loading..."));
  // The folder is made first; if that fails, no save is tried and the result is false.
  const bool saved = MakeFolderOf(target) && image.save(target, "PNG");
  ShowBusy(false, nullptr, QString());
  if (!saved) SaveFailed(name);
  // A picture of the configuration goes to the daemon as every saved file.
  if (saved) LinkSendConfigFile(target);
  return saved;
}

void SaveFailed(const QString& name) {
  ShowInfoBox(
      QCoreApplication::translate("CQFrame_Eib_Control", "Fehler beim Speichern der Datei") +
          QStringLiteral(":\n") + name,
      60);
}
