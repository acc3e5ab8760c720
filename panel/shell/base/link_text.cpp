/*
 * Turns raw payload bytes from the daemon into bounded Latin-1 text and translated reasons. Both
 * message functions check the size before reading a reason code, fall back to "unknown" when the
 * payload is too short for one, choose a German source text by the code and translate it at the
 * end.
 */
#include "link_text.h"

#include <QCoreApplication>
#include <cstring>

#include "link_path.h"
#include "msg_header.h"
#include "msg_ids.h"

QString LinkText(const char* data, size_t size, size_t max) {
  if (data == nullptr) return QString();
  // The smaller of size and max bounds the search for the zero byte: with size 4000000 and max 254
  // at most 254 bytes are looked at and copied, and a text without a zero byte ends there.
  return QString::fromLatin1(data, static_cast<int>(strnlen(data, size < max ? size : max)));
}

bool FileUnavailableLine(const char* data, uint32_t size, bool with_dir, QString& line) {
  if (data == nullptr || size < FILE_HEADER_SIZE) return false;
  // The reason follows the file header. A payload with the header but no complete reason still
  // names its file, so it gets a line with the unknown reason.
  const FileUnavailable reason =
      size >= FILE_UNAVAILABLE_SIZE
          ? static_cast<FileUnavailable>(
                _msg_header::get32(reinterpret_cast<const uint8_t*>(data + FILE_HEADER_SIZE)))
          : FILE_UNAVAILABLE_UNKNOWN;
  if (reason == FILE_UNAVAILABLE_EMPTY) return false;
  // The macro only marks the text for translation; the lookup is the translate call below, which
  // must use the same context, "LinkText". This start value also stands for codes the switch does
  // not list.
  const char* why = QT_TRANSLATE_NOOP("LinkText", "Grund unbekannt");
  switch (reason) {
    case FILE_UNAVAILABLE_MISSING:
      why = QT_TRANSLATE_NOOP("LinkText", "nicht vorhanden oder nicht lesbar");
      break;
    case FILE_UNAVAILABLE_TOO_BIG:
      why = QT_TRANSLATE_NOOP("LinkText", "zu groß für eine Übertragung");
      break;
    case FILE_UNAVAILABLE_REFUSED:
      why = QT_TRANSLATE_NOOP("LinkText", "vom Server abgelehnt");
      break;
    case FILE_UNAVAILABLE_READ_ERROR:
      why = QT_TRANSLATE_NOOP("LinkText", "Lesefehler auf dem Server");
      break;
    case FILE_UNAVAILABLE_SEND_ERROR:
      why = QT_TRANSLATE_NOOP("LinkText", "Sendefehler des Servers");
      break;
    default:
      break;
  }
  // The header begins with the directory field, and the name field follows it.
  const QString name = LinkText(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE, FILE_FIELD_SIZE);
  if (name.isEmpty()) return false;
  line = (with_dir ? LinkText(data, FILE_FIELD_SIZE, FILE_FIELD_SIZE) : QString()) + name +
         QStringLiteral(": ") + QCoreApplication::translate("LinkText", why);
  return true;
}

QString ConfigSelectRefusalText(const char* data, uint32_t size) {
  // Here the reason stands at the very start of the payload, with no file header before it.
  const ConfigSelectRefusal reason = data != nullptr && size >= CONFIG_SELECT_REASON_SIZE
                                         ? static_cast<ConfigSelectRefusal>(_msg_header::get32(
                                               reinterpret_cast<const uint8_t*>(data)))
                                         : CONFIG_SELECT_REFUSED_UNKNOWN;
  const char* why = QT_TRANSLATE_NOOP("LinkText", "Grund unbekannt");
  switch (reason) {
    case CONFIG_SELECT_REFUSED_NAME:
      why = QT_TRANSLATE_NOOP("LinkText", "der Name der Konfiguration ist ungültig");
      break;
    case CONFIG_SELECT_REFUSED_PLACE:
      why =
          QT_TRANSLATE_NOOP("LinkText", "die Konfiguration liegt nicht im Verzeichnis des Servers");
      break;
    case CONFIG_SELECT_REFUSED_MISSING:
      why = QT_TRANSLATE_NOOP("LinkText", "die Konfiguration ist auf dem Server nicht vorhanden");
      break;
    case CONFIG_SELECT_REFUSED_LINK:
      why = QT_TRANSLATE_NOOP("LinkText", "ein Verzeichnis auf dem Weg ist ein Link");
      break;
    case CONFIG_SELECT_REFUSED_NO_CONFIG:
      why = QT_TRANSLATE_NOOP("LinkText", "das Verzeichnis enthält keine Konfiguration");
      break;
    case CONFIG_SELECT_REFUSED_BUSY:
      why = QT_TRANSLATE_NOOP("LinkText", "der Server ist beschäftigt, bitte erneut versuchen");
      break;
    default:
      break;
  }
  return QCoreApplication::translate("LinkText", why);
}
