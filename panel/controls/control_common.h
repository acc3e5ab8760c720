// What the page controls share beyond the control base: the one road by
// which the panel writes a value (a telegram on the link port, see
// shell/base/link_port.h), the time-programs screen of the button's page action, the lock and hide
// addresses, checked number conversions, Latin-1 text fields, the
// compiled-in arrow pictures and the image-map lines of a whole control.
//
// GUI thread only.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "eib_control.h"
#include "eib_telegram.h"
#include "eib_unit.h"

class CQFrame_Eib_Control;
class QObject;
class QTextStream;

// --- writing values -----------------------------------------------------------

// Builds a telegram from the panel's own source address (Addr_Sender of
// quarzel_eibd.ini) with origin FROM_QZL and sends it as message 1 on the
// link port. Returns 1 when it went out whole; 0 when refused (no port, the
// main window not ready, edit mode) or when the link did not take it.
int SendEibMsg(int command, const uint8_t group[3], int eis, double value);
// SendEibMsg with CMD_WRITE.
int SendEibWrite(const uint8_t group[3], int eis, double value);
// The RESPONSE telegram that carries a data point's stored value inside the
// panel (a constant "#n" carries n).
_eib_telegram UnitValueTelegram(const _eib_unit& unit);

// Sends value as a WRITE telegram to the data point's write address under
// its EIS type (SendEibWrite). A data point without a write address
// (0/0/0) is never written: result 0 and nothing leaves. Otherwise the
// result of SendEibWrite.
int ControlWrite(const _eib_unit& unit, double value);

// --- time programs screen -----------------------------------------------------

// Opens the time programs screen on program index / 8, channel index % 8
// (CDlg_Quarzel_Main::OnButtonLeft_Clock with the caller); nothing
// without a main window.
void ControlOpenTimer(int index, QObject* caller);

// --- lock and hide addresses --------------------------------------------------

// The base's handling of Addr_Sperre and Addr_Hide for controls that take
// telegrams without the base: a telegram to the lock address enables the
// control when its first data byte is not 0 (else disables it), a
// telegram to the hide address shows or hides it. True when the telegram
// was one of these (it is then not a value). Commands other than RESPONSE
// and WRITE are not looked at.
bool HandleLockAndHide(CQFrame_Eib_Control* control, const _eib_telegram& telegram);

// --- numbers and texts ----------------------------------------------------------

// value truncated toward zero and limited to lo .. hi; NaN gives lo.
int TruncToInt(double value, int lo, int hi);
// value rounded to the nearest single-precision number, limited to the
// single-precision range (NaN stays NaN).
double SinglePrecision(double value);
// True when value lies in lo .. hi (NaN never).
bool InRange(double value, double lo, double hi);
// The range a value control (slider, spin box) moves in: MinValue ..
// MaxValue with its ends in order. A record whose minimum lies above its
// maximum (an honest slip in the options) gives the two swapped, so the
// control still moves over the whole span instead of sticking to one value.
struct ValueRange {
  double lo = 0;
  double hi = 0;
};
ValueRange ControlValueRange(const _eib_control& control);
// Writes text as Latin-1 into a field of size bytes: at most limit
// characters (and never more than size - 1), the rest zeroed. A longer
// text is not taken, never cut: the field stays as it was and the text is
// noted (NoteTextTooLong): the save that stores it is refused, an edit no
// save watches tells the installer. Returns whether the text was taken.
bool PutLatin1Field(char* field, size_t size, const QString& text, size_t limit);
// Alignment of a caption from the record: TextAlign 1 left, 2 right, else
// centred; TextAlignV 1 centred, 2 bottom, else top.
Qt::Alignment CaptionAlignment(const _eib_control& control);

class QWidget;

// --- widgets built late ------------------------------------------------------------

// Shows the child widgets of root (at any depth) that were built after
// their parent was shown and were not hidden on purpose, as a widget built
// before its parent was shown would show with it. Nothing happens while
// root is not shown.
void ShowBuiltChildren(QWidget* root);

// --- pictures ---------------------------------------------------------------------

// The compiled-in arrow pictures ("up", "down", "left", "right") at
// ":/images/images_intern/icon_arrow_<dir>.png".
QString ArrowIconPath(const char* direction);
// The icon of a picture file (a compiled-in one), one for every control
// that shows it: an icon made for each button would hold its own decoded
// picture. GUI thread only.
QIcon SharedIcon(const QString& path);
void InitControlResources();

// --- pictures of a control in the configuration's image folder ---------------------

// A control's name as one file-name component: "/", "\\", NUL and a leading
// "." (so also "." and "..") become "_", every other character stays
// (blanks and umlauts included). Whatever the name, the file stays inside its
// folder and is not hidden from the folder's listings and transfers. On
// disk the name is in the panel's file-name encoding (QFile::encodeName),
// as every other file of the panel.
QString SafeFileComponent(const QString& name);
// The configuration's image folder "<base><PathConfig>bg_dlg/".
QString ControlImageFolder();
// "<image folder><safe name>_<n>.png".
QString ControlImageFile(const QString& name, int n);
// Reads a picture file chosen for import (format from the file) with the
// busy display "Loading..." meanwhile; false after the notice "Fehler beim
// Laden der Datei:\n<path>" (60 s).
bool LoadImportImage(const QString& path, QImage& image);
// Writes image as PNG to target (its folder made when missing) with the
// busy display "Loading..." meanwhile; false after the notice "Fehler beim
// Speichern der Datei:\n<name>" (SaveFailed).
bool SaveImportImage(const QImage& image, const QString& target, const QString& name);
// The notice "Fehler beim Speichern der Datei:\n<name>" (60 s) of a picture
// that could not be written.
void SaveFailed(const QString& name);

// --- image map --------------------------------------------------------------------

// The two image-map lines of a whole control: its rectangle on the page
// moved down by the main window's top bar, its identifier and its tooltip
// text with every line feed and blank turned into "_" ("alt=Button").
void WriteControlArea(QTextStream& stream, CQFrame_Eib_Control* control);
// The same two lines with the rectangle moved down by top only: a value
// control (LCD, dial, progress bar) gives its rectangle as it is on the
// page.
void WriteControlPageArea(QTextStream& stream, CQFrame_Eib_Control* control, int top = 0);

// The start of a click on a button-like control: in edit mode the click only
// flips the shown state; otherwise the click sound plays and a refused
// password repaints. True when the click goes on to its action.
bool ButtonClickGoesOn(CQFrame_Eib_Control* control);
