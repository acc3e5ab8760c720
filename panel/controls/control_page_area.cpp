/*
 * Writes the HTML image-map entry that makes the control's rectangle a link to control_<id>.cgi.
 */
#include "control_page_area.h"

#include <QTextStream>

#include "visu/qframe_eib_control.h"

void WriteControlPageArea(QTextStream& stream, CQFrame_Eib_Control* control) {
  QString title = control->m_tooltip;
  // The title is written without quotes, so a blank would cut it off: "Licht Flur" becomes
  // "Licht_Flur".
  title.replace(QLatin1Char('\n'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  const int x = control->x();
  const int y = control->y();
  stream << QStringLiteral("<area shape=\"rect\" coords=\"%1,%2,%3,%4\"\r\n")
                .arg(x)
                .arg(y)
                .arg(x + control->width())
                .arg(y + control->height());
  // Both texts go into one arg() call, so a "%1" inside the tooltip is not taken for a
  // placeholder.
  stream << QStringLiteral("href=control_%1.cgi alt=Button title=%2>\r\n")
                .arg(QString::number(control->m_id), title);
}
