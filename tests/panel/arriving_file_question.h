// The question an editor that holds unsaved edits asks when one of its
// files comes from the daemon (another panel saved it), as the installer
// reads it in German.
#pragma once

#include <QString>

inline QString ArrivingFileQuestion(const char* file) {
  return QString::fromUtf8(
             "Die Datei %1 ist vom Server gekommen, die Änderungen hier sind nicht "
             "gespeichert.\nDatei vom Server übernehmen und die Änderungen verwerfen?\n(Nein: "
             "die Änderungen bleiben, noch nicht gespeichert)")
      .arg(QString::fromLatin1(file));
}
