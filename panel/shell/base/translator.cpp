/*
 * Answers Qt's requests for translated texts from the panel's language object. The context decides
 * the way: texts of the panel's own classes go straight to the language, while a text of a toolkit
 * class is first looked up in a table that gives its German wording, which then goes to the
 * language as the key. A toolkit text missing from the table gets one more lookup under its own
 * wording. If that brings nothing either, the null string returned makes Qt show the source text.
 */
#include "translator.h"

#include <cctype>
#include <cstring>

#include "language.h"

// The table is built at the first call and stays for the life of the program. Context and source
// must equal Qt's own strings byte for byte, with "&", line breaks and markup, which is why
// "&Open" and "Open" both have a row. A %1 must stay in the German text, because Qt puts the file
// name or type in after the translation. The German texts are read as UTF-8, so this source has to
// stay in that encoding.
const std::vector<ToolkitText>& ToolkitTexts() {
  static const std::vector<ToolkitText> texts = {
      // Standard buttons of message boxes and button boxes.
      {"QPlatformTheme", "&Yes", "Ja"},
      {"QPlatformTheme", "&No", "Nein"},
      {"QPlatformTheme", "OK", "OK"},
      {"QPlatformTheme", "Cancel", "Abbrechen"},
      {"QPlatformTheme", "Save", "Speichern"},
      {"QPlatformTheme", "Open", "Öffnen"},
      {"QPlatformTheme", "Close", "Schließen"},
      {"QPlatformTheme", "Apply", "Übernehmen"},
      {"QPlatformTheme", "Discard", "Verwerfen"},
      // The file dialog.
      {"QFileDialog", "Look in:", "Suchen in:"},
      {"QFileDialog", "Back", "Zurück"},
      {"QFileDialog", "Go back", "Zurück"},
      {"QFileDialog", "Forward", "Vor"},
      {"QFileDialog", "Go forward", "Vor"},
      {"QFileDialog", "Parent Directory", "Übergeordneter Ordner"},
      {"QFileDialog", "Go to the parent directory", "Übergeordneter Ordner"},
      {"QFileDialog", "Create New Folder", "Neuer Ordner"},
      {"QFileDialog", "Create a New Folder", "Neuer Ordner"},
      {"QFileDialog", "New Folder", "Neuer Ordner"},
      {"QFileDialog", "&New Folder", "Neuer Ordner"},
      {"QFileDialog", "List View", "Liste"},
      {"QFileDialog", "Change to list view mode", "Liste"},
      {"QFileDialog", "Detail View", "Details"},
      {"QFileDialog", "Change to detail view mode", "Details"},
      {"QFileDialog", "Files of type:", "Dateityp:"},
      {"QFileDialog", "File &name:", "Dateiname:"},
      {"QFileDialog", "&Open", "Öffnen"},
      {"QFileDialog", "&Save", "Speichern"},
      {"QFileDialog", "Open", "Öffnen"},
      {"QFileDialog", "Save As", "Speichern"},
      {"QFileDialog", "All Files (*)", "Alle Dateien (*)"},
      {"QFileDialog", "&Rename", "Umbenennen"},
      {"QFileDialog", "&Delete", "Löschen"},
      {"QFileDialog", "Show &hidden files", "Versteckte Dateien anzeigen"},
      {"QFileDialog", "Folder", "Ordner"},
      {"QFileDialog", "Directory:", "Ordner"},
      {"QFileDialog", "Recent Places", "Zuletzt besucht"},
      {"QFileDialog", "Drive", "Laufwerk"},
      {"QFileDialog", "File", "Datei"},
      {"QFileDialog", "%1 File", "%1-Datei"},
      {"QFileDialog", "Unknown", "Unbekannt"},
      // Its questions: overwrite on save, delete from its menu, names not found.
      {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
       "%1 existiert bereits.\nSoll die Datei ersetzt werden?"},
      {"QFileDialog", "Delete", "Löschen"},
      {"QFileDialog", "Are you sure you want to delete '%1'?",
       "Soll '%1' wirklich gelöscht werden?"},
      {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
       "'%1' ist schreibgeschützt.\nTrotzdem löschen?"},
      {"QFileDialog", "Could not delete directory.", "Der Ordner konnte nicht gelöscht werden."},
      {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
       "%1\nDatei nicht gefunden.\nBitte den Dateinamen prüfen."},
      {"QFileDialog",
       "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
       "%1\nOrdner nicht gefunden.\nBitte den Ordnernamen prüfen."},
      {"QFileSystemModel", "Invalid filename", "Ungültiger Dateiname"},
      {"QFileSystemModel",
       "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters "
       "or no punctuation marks.",
       "<b>Der Name \"%1\" kann nicht verwendet werden.</b><p>Bitte einen anderen Namen mit "
       "weniger Zeichen oder ohne Satzzeichen wählen."},
      {"QFileSystemModel", "Name", "Name"},
      {"QFileSystemModel", "Size", "Größe"},
      {"QFileSystemModel", "Type", "Typ"},
      {"QFileSystemModel", "Date Modified", "Änderungsdatum"},
      // The colour dialog.
      {"QColorDialog", "Select Color", "Farbe wählen"},
      {"QColorDialog", "Hu&e:", "Farbton:"},
      {"QColorDialog", "&Sat:", "Sättigung:"},
      {"QColorDialog", "&Val:", "Helligkeit:"},
      {"QColorDialog", "&Red:", "Rot:"},
      {"QColorDialog", "&Green:", "Grün:"},
      {"QColorDialog", "Bl&ue:", "Blau:"},
      {"QColorDialog", "A&lpha channel:", "Alphakanal:"},
      {"QColorDialog", "&Basic colors", "Grundfarben"},
      {"QColorDialog", "&Custom colors", "Eigene Farben"},
      {"QColorDialog", "&Add to Custom Colors", "Zu eigenen Farben hinzufügen"},
      {"QColorDialog", "&Pick Screen Color", "Farbe vom Bildschirm wählen"},
      // The menus of scroll bars and spin boxes.
      {"QScrollBar", "Scroll here", "Hierher scrollen"},
      {"QScrollBar", "Left edge", "Linker Rand"},
      {"QScrollBar", "Top", "Oben"},
      {"QScrollBar", "Right edge", "Rechter Rand"},
      {"QScrollBar", "Bottom", "Unten"},
      {"QScrollBar", "Page left", "Seite nach links"},
      {"QScrollBar", "Page up", "Seite nach oben"},
      {"QScrollBar", "Page right", "Seite nach rechts"},
      {"QScrollBar", "Page down", "Seite nach unten"},
      {"QScrollBar", "Scroll left", "Nach links scrollen"},
      {"QScrollBar", "Scroll up", "Nach oben scrollen"},
      {"QScrollBar", "Scroll right", "Nach rechts scrollen"},
      {"QScrollBar", "Scroll down", "Nach unten scrollen"},
      {"QAbstractSpinBox", "&Select All", "Alles auswählen"},
      {"QAbstractSpinBox", "&Step up", "Wert erhöhen"},
      {"QAbstractSpinBox", "Step &down", "Wert verringern"},
      // The edit menus of line edits and text fields.
      {"QLineEdit", "&Undo", "Rückgängig"},
      {"QLineEdit", "&Redo", "Wiederherstellen"},
      {"QLineEdit", "Cu&t", "Ausschneiden"},
      {"QLineEdit", "&Copy", "Kopieren"},
      {"QLineEdit", "&Paste", "Einfügen"},
      {"QLineEdit", "Delete", "Löschen"},
      {"QLineEdit", "Select All", "Alles auswählen"},
      {"QWidgetTextControl", "&Undo", "Rückgängig"},
      {"QWidgetTextControl", "&Redo", "Wiederherstellen"},
      {"QWidgetTextControl", "Cu&t", "Ausschneiden"},
      {"QWidgetTextControl", "&Copy", "Kopieren"},
      {"QWidgetTextControl", "&Paste", "Einfügen"},
      {"QWidgetTextControl", "Delete", "Löschen"},
      {"QWidgetTextControl", "Select All", "Alles auswählen"},
  };
  return texts;
}

// Decides by the name alone: "QFileDialog" is the toolkit's, while "QDlg_Progress" falls out by
// its underscore and "CQTable" by its first letter. A new panel class named with "Q" and a capital
// but no underscore must be added to kOwn, or its texts are taken for the toolkit's.
bool IsToolkitContext(const char* context) {
  // The toolkit's classes: "Q", a capital, no underscore. The panel's own
  // classes carry a "C" prefix or an underscore (QDlg_Progress); its few
  // others are named here. QObject is the context of the panel's free
  // functions.
  static const char* const kOwn[] = {"QObject", "QQZLApplication", "QProg", "QNeedleIndicator"};
  // The order keeps the reads inside the string: the second character is looked at only after a
  // "Q", and for "Q" alone it is the closing zero, which is no capital. The cast is needed because
  // isupper is undefined for negative char values. Null and empty contexts count as the panel's.
  if (context == nullptr || context[0] != 'Q' || !isupper(static_cast<unsigned char>(context[1])))
    return false;
  if (strchr(context, '_') != nullptr) return false;
  for (const char* own : kOwn) {
    // Whole names are compared, so "QProg" is the panel's while "QProgressBar" stays the
    // toolkit's.
    if (strcmp(context, own) == 0) return false;
  }
  return true;
}

// The disambiguation text and the plural number are ignored, so one source text has one
// translation per context, whatever the count.
QString CQTranslator::translate(const char* context, const char* source_text, const char*,
                                int) const {
  // Without a language every text stays as it is in the source, since Qt takes a null string as
  // "not translated here".
  if (m_language == nullptr || source_text == nullptr) return QString();
  if (!IsToolkitContext(context)) return m_language->GetStringT(QString::fromUtf8(source_text));
  for (const ToolkitText& t : ToolkitTexts()) {
    // Both parts must match, as the same source stands under several contexts: "Delete" has rows
    // for QFileDialog, QLineEdit and QWidgetTextControl. For example, "&Open" asked by QFileDialog
    // finds "Öffnen", and the language is then asked for "Öffnen", not for the English text.
    if (strcmp(t.context, context) == 0 && strcmp(t.source, source_text) == 0)
      return m_language->GetStringT(QString::fromUtf8(t.german));
  }
  // A panel class without a context of its own asks with its toolkit base
  // class's: its German texts are still found. Anything else is the
  // toolkit's own text, which the toolkit keeps (an empty answer).
  QString translation;
  // The result of Find is not needed: translation starts null, and if Find leaves it so, the null
  // string is the answer. GetStringT is not used here, because this text may be an English one
  // that the language does not know as a key.
  m_language->Find(QString::fromUtf8(source_text), translation);
  return translation;
}
