// The question an editor that holds unsaved edits asks when one of its
// files comes from the daemon (another panel saved it), as the installer
// reads it in German.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTest>

inline QString ArrivingFileQuestion(const char* file) {
  return QString::fromUtf8(
             "Die Datei %1 ist vom Server gekommen, die Änderungen hier sind nicht "
             "gespeichert.\nDatei vom Server übernehmen und die Änderungen verwerfen?\n(Nein: "
             "die Änderungen bleiben, noch nicht gespeichert)")
      .arg(QString::fromLatin1(file));
}

// Answers a question as the installer whose Return was meant for the cell
// or field he types in: the box takes the focus as on the screen (a cell
// editor sees it go), and Return picks the box's default button. For the
// scripted prompt's push_fn.
inline int PressReturnOnTheBox(QDialog* box) {
  box->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(box, Qt::Key_Return);
  return box->result();
}

// The question of the installer's save over file, whose records refer to
// each other by number, that another panel saved since his editor read it.
inline QString SaveOverQuestion(const char* file) {
  return QString::fromUtf8(
             "Die Datei %1 wurde von einem anderen Bedienteil gespeichert, seit sie hier gelesen "
             "wurde.\nIhre Fassung über die des anderen Bedienteils speichern?\n(Nein: beide "
             "bleiben, Ihre Änderungen hier noch nicht gespeichert, die Datei unverändert)")
      .arg(QString::fromLatin1(file));
}
