/*
 * Words and shows the notice about a name stored differently from how it was typed; an empty text
 * is the sign that no box is needed.
 */
#include "unit_name_notice.h"

#include <QCoreApplication>

#include "shell/base/msgbox.h"

namespace {

// Seconds before the notice closes by itself, as the book's other notices.
constexpr int kNoticeSeconds = 60;

}  // namespace

QString UnitNameNoticeText(const QString& typed, const QString& stored) {
  if (typed == stored) return QString();
  // The two-argument arg() fills both places in one pass, so a "%2" inside a stored name is not
  // replaced.
  return QCoreApplication::translate(
             "CDlg_Select_Eib_Unit_Table",
             "Der Name wird als \"%1\" gespeichert (eingegeben: \"%2\").\nIn Namen von "
             "Datenpunkten werden Leerzeichen und = - : & \\ durch _ ersetzt, ä ö ü durch ae oe "
             "ue und ß durch ss.")
      .arg(stored, typed);
}

void ShowUnitNameNotice(const QString& typed, const QString& stored) {
  const QString text = UnitNameNoticeText(typed, stored);
  if (!text.isEmpty()) ShowInfoBox(text, kNoticeSeconds);
}
