// Translation table: UTF-16 files, lookups, missing texts.
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "shell/base/language.h"
#include "shell_test_support.h"

namespace {

// Tests the translation table on small UTF-16 files that the fixture writes into a temporary
// directory. Load reads a language file and a reference file; GetStringT then finds a source text
// in the reference and returns the translation at the same position. Texts without a translation
// come back unchanged and are collected, and WriteMissing puts them into a file beside the
// language file. The last test loads the shipped tables instead and checks that they pair up.
class PanelShellLanguage : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

  void WriteUtf16(const QString& name, const QString& content) {
    QFile file(Path(name));
    // A fatal assertion only leaves this helper, not the test that called it, and it requires a
    // function returning void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream out(&file);
    out.setCodec("UTF-16");
    // Has to be set before the first output, since the mark is written at the very start.
    out.setGenerateByteOrderMark(true);
    out << content;
  }

  QString ReadUtf16(const QString& name, QByteArray* raw = nullptr) {
    QFile file(Path(name));
    // A marker text, so that a file that was not written shows up in the comparison and is not
    // taken for an empty one.
    if (!file.open(QIODevice::ReadOnly)) return QString("<missing>");
    const QByteArray bytes = file.readAll();
    // The undecoded bytes are handed out because the byte order mark is gone from the decoded
    // text.
    if (raw) *raw = bytes;
    QTextStream in(bytes);
    in.setCodec("UTF-16");
    return in.readAll();
  }

  // Reference with three texts, English translation of the first two.
  void LoadSample(CLanguage& language) {
    WriteUtf16("reference.txt",
               "; Referenz\n"
               "TEXT0000 \"Abbrechen\"\t[-1][]\n"
               "\n"
               "TEXT0001 \"Zeile 1\\nZeile 2\"\t[7][x]\n"
               "TEXT0002 \"Beenden\"\t[-1][]\n");
    WriteUtf16("english.txt",
               "TEXT0000 \"Cancel\"\t[9][Knopf]\n"
               "TEXT0001 \"\"\t[-1][]\n"
               "TEXT0002 \"Line 1\\nLine 2\"\n");
    ASSERT_TRUE(language.Load(Path("english.txt"), Path("reference.txt"), true));
  }

  QTemporaryDir m_dir;
};

TEST_F(PanelShellLanguage, FindsTranslationsByReferenceText) {
  CLanguage language;
  LoadSample(language);
  EXPECT_EQ(language.GetStringT("Abbrechen"), "Cancel");
  EXPECT_EQ(language.GetStringT("Zeile 1\nZeile 2"), "Line 1\nLine 2")
      << "a real line feed matches \\n of the file; the empty text was skipped";
  EXPECT_EQ(language.GetStringT("Beenden"), "Beenden") << "surplus reference texts never translate";
  EXPECT_EQ(language.GetLengthN(0), 9);
  // Index 1 is the file's third line, because the empty one does not count.
  EXPECT_EQ(language.GetLengthN(1), -1) << "a line without brackets";
  // An index past the end is no error: the length is 0 and the text empty.
  EXPECT_EQ(language.GetLengthN(5), 0);
  EXPECT_EQ(language.GetStringN(5), "");
  EXPECT_TRUE(language.MissingTexts().contains("Beenden"));
}

TEST_F(PanelShellLanguage, MissingTextsAreCollectedOnceAndWritten) {
  CLanguage language;
  WriteUtf16("reference.txt", "TEXT0000 \"A\"\nTEXT0001 \"B\"\nTEXT0002 \"C\"\n");
  WriteUtf16("deutsch.txt", "TEXT0000 \"A\"\nTEXT0001 \"B\"\nTEXT0002 \"C\"\n");
  ASSERT_TRUE(language.Load(Path("deutsch.txt"), Path("reference.txt"), true));
  EXPECT_EQ(language.GetStringT("B"), "B");
  EXPECT_EQ(language.GetStringT("Neu\tText"), "Neu\tText");
  EXPECT_EQ(language.GetStringT("Grün ☺"), "Grün ☺");
  // Asked a second time on purpose: the list below must still hold the text once.
  EXPECT_EQ(language.GetStringT("Neu\tText"), "Neu\tText");
  EXPECT_EQ(language.MissingTexts(), QStringList({"Neu\tText", "Grün ☺"}));

  language.WriteMissing();
  QByteArray raw;
  const QString written = ReadUtf16("deutsch.txt_missing.txt", &raw);
  EXPECT_TRUE(raw.startsWith("\xff\xfe") || raw.startsWith("\xfe\xff")) << "UTF-16 with BOM";
  // New texts are numbered on from the three loaded ones, with control characters escaped and
  // empty brackets. The smiley becomes a question mark in the file, though the list above keeps
  // it, and the ü survives.
  EXPECT_EQ(written,
            "; ---> Vorhandene Texte\n"
            "TEXT0000 \"A\"\t[-1][]\n"
            "TEXT0001 \"B\"\t[-1][]\n"
            "TEXT0002 \"C\"\t[-1][]\n"
            "; ---> Neue Texte\n"
            "TEXT0003 \"Neu\\tText\"\t[-1][]\n"
            "TEXT0004 \"Grün ?\"\t[-1][]\n");

  // Written again: still all texts missed since the start.
  language.GetStringT("Noch einer");
  language.WriteMissing();
  // The file is written whole again, so the numbering runs on from TEXT0003 and TEXT0004 to
  // TEXT0005.
  EXPECT_TRUE(ReadUtf16("deutsch.txt_missing.txt").endsWith("TEXT0005 \"Noch einer\"\t[-1][]\n"));
}

TEST_F(PanelShellLanguage, NumbersAboveFourDigitsKeepAllDigits) {
  QString content;
  // Both places in the pattern take the same number. The last line is TEXT9999, so the first
  // missing text needs five digits.
  for (int i = 0; i < 10000; ++i) content += QString("TEXT%1 \"t%1\"\n").arg(i);
  WriteUtf16("big.txt", content);
  WriteUtf16("ref.txt", content);
  CLanguage language;
  ASSERT_TRUE(language.Load(Path("big.txt"), Path("ref.txt"), true));
  EXPECT_EQ(language.GetStringT("t9999"), "t9999");
  language.GetStringT("fehlt");
  language.WriteMissing();
  EXPECT_TRUE(ReadUtf16("big.txt_missing.txt").endsWith("TEXT10000 \"fehlt\"\t[-1][]\n"));
}

TEST_F(PanelShellLanguage, WithoutLoadOrReferenceNothingIsTranslatedOrCollected) {
  CLanguage language;
  EXPECT_EQ(language.GetStringT("Hallo"), "Hallo");
  // Before any Load, an unknown text is not even collected.
  EXPECT_TRUE(language.MissingTexts().isEmpty());
  language.WriteMissing();

  WriteUtf16("english.txt", "TEXT0000 \"Cancel\"\n");
  // Load fails without its reference, yet from then on unknown texts are collected, unlike before.
  EXPECT_FALSE(language.Load(Path("english.txt"), Path("nope.txt"), true));
  EXPECT_EQ(language.GetStringT("Abbrechen"), "Abbrechen");
  EXPECT_EQ(language.MissingTexts(), QStringList({"Abbrechen"}));
}

TEST_F(PanelShellLanguage, LineHelpers) {
  EXPECT_FALSE(CLanguage::IsTextLine(""));
  EXPECT_FALSE(CLanguage::IsTextLine("; Kommentar"));
  // A semicolon marks a comment only as the very first character.
  EXPECT_TRUE(CLanguage::IsTextLine(" ; kein Kommentar"));

  // Each Take function cuts what it has read off the line, so the calls must follow the line's
  // order: text, number, bracket text. The quoted text reaches to the last quote and so keeps the
  // inner ones; the third bracket is what remains.
  QString line = "TEXT0001 \"Er sagte \"ja\"\"\t[12][abc][x]";
  EXPECT_EQ(CLanguage::TakeQuotedText(line), "Er sagte \"ja\"");
  EXPECT_EQ(CLanguage::TakeBracketNumber(line), 12);
  EXPECT_EQ(CLanguage::TakeBracketText(line), "abc");
  EXPECT_EQ(line, "[x]");

  QString plain = " ; ohne Anfuehrung";
  EXPECT_EQ(CLanguage::TakeQuotedText(plain), "");
  EXPECT_EQ(CLanguage::TakeBracketNumber(plain), -1);
  EXPECT_EQ(CLanguage::TakeBracketText(plain), "");
  QString not_number = "[zwoelf]";
  // A bracket without a number in it gives 0, while no bracket at all gives -1.
  EXPECT_EQ(CLanguage::TakeBracketNumber(not_number), 0);

  // Only line breaks and tabs are escaped; a backslash of the text itself passes unchanged.
  EXPECT_EQ(CLanguage::Escape("a\r\n\tb\\"), "a\\r\\n\\tb\\");
  EXPECT_EQ(CLanguage::Unescape("a\\r\\n\\tb"), "a\r\n\tb");
}

TEST_F(PanelShellLanguage, ReloadKeepsBracketValuesInStepWithTexts) {
  WriteUtf16("english.txt", "TEXT0000 \"One\"\t[1][a]\nTEXT0001 \"Two\"\t[2][b]\n");
  WriteUtf16("reference.txt", "TEXT0000 \"Eins\"\nTEXT0001 \"Zwei\"\n");
  CLanguage language;
  ASSERT_TRUE(language.Load(Path("english.txt"), Path("reference.txt"), true));
  // The second file is shorter and has other brackets. Values left over from the first load would
  // show as [1][a] in the saved line.
  WriteUtf16("english.txt", "TEXT0000 \"Uno\"\t[3][c]\n");
  ASSERT_TRUE(language.Load(Path("english.txt"), Path("reference.txt"), true));
  EXPECT_EQ(language.TranslatedCount(), 1);
  // Replaces the text only; the brackets stay with their entry, and the line feed is escaped on
  // saving.
  language.SetStringN(0, "Un\nDeux");
  language.Save(Path("saved.txt"));
  EXPECT_EQ(ReadUtf16("saved.txt"), "TEXT0000 \"Un\\nDeux\"\t[3][c]\n");
}

TEST_F(PanelShellLanguage, ShippedTablesPairEveryText) {
  const QString dir = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
  CLanguage english;
  ASSERT_TRUE(english.Load(dir + "english.txt", dir + "reference.txt", true));
  EXPECT_EQ(english.TranslatedCount(), english.ReferenceCount());
  EXPECT_EQ(english.GetStringT("Abbrechen"), "Cancel");
  EXPECT_EQ(english.GetStringT("Falsches Passwort"), "Wrong password");
  EXPECT_EQ(
      english.GetStringT("Auswahl welche Einstellungen bei\nVerbindung geladen werden sollen"),
      "Choose which settings are\nloaded on connection");
  // The source texts in their order: the reference table read as a table
  // of its own.
  CLanguage source;
  ASSERT_TRUE(source.Load(dir + "reference.txt", dir + "reference.txt", true));
  CLanguage german;
  ASSERT_TRUE(german.Load(dir + "deutsch.txt", dir + "reference.txt", true));
  // Stops the test on a difference, since the loop uses one index for both tables.
  ASSERT_EQ(german.TranslatedCount(), source.TranslatedCount());
  // A source text that occurred twice with two different German texts would fail here, as the
  // lookup goes by the text alone.
  for (int i = 0; i < german.TranslatedCount(); ++i)
    EXPECT_EQ(german.GetStringT(source.GetStringN(i)), german.GetStringN(i));
  EXPECT_TRUE(german.MissingTexts().isEmpty());
}

}  // namespace
