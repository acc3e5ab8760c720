// The shipped translation tables (panel/resources/language, copied by the
// build into the "language/" folder beside the panel program): every text
// the panel's sources pass through the translation table has a German
// reference text and an English translation, gathered from the sources as
// they are at test time; and with the English table installed the system
// menu, the settings pages and the page editor are English and no text is
// reported missing.
#include <QComboBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QListView>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextStream>
#include <functional>

#include "eib_control_table.h"
#include "editor/dlg_config_control.h"
#include "editor/dlg_config_control_import_options.h"
#include "logic/block_desc.h"
#include "logic/block_title.h"
#include "logic/block_widget.h"
#include "logic/logic_catalogue.h"
#include "logic/logic_gui_page.h"
#include "main_test_support.h"
#include "msg_ids.h"
#include "settings/sys_main.h"
#include "settings/sys_settings_online.h"
#include "shell/application.h"
#include "visu/control_factory.h"
#include "visu/qframe_eib_control.h"
#include "shell/base/line_edit.h"
#include "link_path.h"
#include "settings/sys_settings.h"
#include "shell/base/eis_type_text.h"
#include "shell/base/fkey_frame.h"
#include "shell/base/language.h"
#include "shell/base/translator.h"
#include "shell/top_bar.h"
#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_eib_log.h"
#include "logging/timer_page.h"
#include "panel/modal_driver.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "test_support/wait.h"

namespace {

const QString kSourceTables = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
const QString kBuiltTables = QStringLiteral(QUARZEL_BINARY_DIR "/panel/language/");

// --- the texts the sources translate ---------------------------------------------

// The calls that take a text to translate, and which argument is the text:
// tr and the logic editor's tr_gui, QCoreApplication::translate (context
// first), and the marks of texts translated later (QT_TR_NOOP,
// QT_TRANSLATE_NOOP and the files' own TR(text) marks).
struct TranslatingCall {
  const char* name;
  int text_argument;
};
constexpr TranslatingCall kCalls[] = {{"tr", 0}, {"tr_gui", 0},    {"QT_TR_NOOP", 0},
                                      {"TR", 0}, {"translate", 1}, {"QT_TRANSLATE_NOOP", 1}};

// The source without comments; string and character literals kept.
QString WithoutComments(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size();) {
    const QChar c = s.at(i);
    if (c == '"' || c == '\'') {
      int j = i + 1;
      while (j < s.size() && s.at(j) != c) j += s.at(j) == '\\' ? 2 : 1;
      out += s.mid(i, j + 1 - i);
      i = j + 1;
    } else if (s.midRef(i, 2) == QLatin1String("//")) {
      const int end = s.indexOf('\n', i);
      i = end < 0 ? s.size() : end;
    } else if (s.midRef(i, 2) == QLatin1String("/*")) {
      const int end = s.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? s.size() : end + 2;
      out += ' ';
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The value of a literal's body as the compiler gives it (UTF-8 source).
QString Unescape(const QString& body) {
  QByteArray bytes;
  for (int i = 0; i < body.size();) {
    if (body.at(i) != '\\' || i + 1 >= body.size()) {
      bytes += body.mid(i, 1).toUtf8();
      ++i;
      continue;
    }
    const char e = body.at(i + 1).toLatin1();
    if (e == 'x' || (e >= '0' && e <= '7')) {
      const bool hex = e == 'x';
      int j = hex ? i + 2 : i + 1;
      const int first = j;
      while (j < body.size() && (hex ? isxdigit(body.at(j).toLatin1()) != 0
                                     : (body.at(j) >= '0' && body.at(j) <= '7' && j < first + 3)))
        ++j;
      bytes += static_cast<char>(body.mid(first, j - first).toUInt(nullptr, hex ? 16 : 8));
      i = j;
      continue;
    }
    static const QHash<char, char> kSimple = {{'n', '\n'}, {'t', '\t'},  {'r', '\r'},
                                              {'"', '"'},  {'\\', '\\'}, {'\'', '\''}};
    bytes += kSimple.value(e, e);
    i += 2;
  }
  return QString::fromUtf8(bytes);
}

// The top-level arguments of the call whose "(" is at s[open].
QStringList Arguments(const QString& s, int open) {
  QStringList args;
  QString current;
  int depth = 0;
  for (int i = open; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c == '"' || c == '\'') {
      int j = i + 1;
      while (j < s.size() && s.at(j) != c) j += s.at(j) == '\\' ? 2 : 1;
      current += s.mid(i, j + 1 - i);
      i = j;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      if (depth++ > 0) current += c;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        args << current;
        return args;
      }
      current += c;
    } else if (c == ',' && depth == 1) {
      args << current;
      current.clear();
    } else {
      current += c;
    }
  }
  return args;
}

// The texts of an argument: adjacent literals make one text, literals
// apart (the two sides of a choice) each one.
QStringList TextsOf(const QString& argument) {
  static const QRegularExpression literal(QString::fromLatin1(R"re("((?:[^"\\\n]|\\.)*)")re"));
  QStringList texts;
  QString text;
  bool open = false;
  int end = 0;
  for (auto it = literal.globalMatch(argument); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const bool adjacent = open && argument.mid(end, m.capturedStart() - end).trimmed().isEmpty();
    if (open && !adjacent) texts << text;
    text = adjacent ? text + Unescape(m.captured(1)) : Unescape(m.captured(1));
    open = true;
    end = m.capturedEnd();
  }
  if (open) texts << text;
  return texts;
}

// Every text that a panel source file passes to a translating call as a
// literal, with the first file that does.
QMap<QString, QString> SourceTexts() {
  QMap<QString, QString> texts;
  static const QRegularExpression call(QString::fromLatin1(
      R"re((?<![\w.])(?:\w+::)?(tr|tr_gui|QT_TR_NOOP|TR|translate|QT_TRANSLATE_NOOP)\s*\()re"));
  const QString root = QStringLiteral(QUARZEL_SOURCE_DIR "/panel");
  QDirIterator files(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString source = WithoutComments(QString::fromUtf8(file.readAll()));
    for (auto it = call.globalMatch(source); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      // A mark's own definition ("#define TR(text) ...") translates nothing.
      if (source.midRef(0, m.capturedStart()).trimmed().endsWith(QLatin1String("define"))) continue;
      int argument = 0;
      for (const TranslatingCall& c : kCalls) {
        if (m.captured(1) == QLatin1String(c.name)) argument = c.text_argument;
      }
      const QStringList args = Arguments(source, m.capturedEnd() - 1);
      if (args.size() <= argument) continue;
      for (const QString& text : TextsOf(args.at(argument))) {
        if (!text.isEmpty() && !texts.contains(text))
          texts.insert(text, file.fileName().mid(root.size() + 1));
      }
    }
  }
  return texts;
}

// Texts the panel builds from its tables and translates as they stand: the
// data-point types, the page editor's control list, the logic editor's
// toolbox and its blocks' pins and settings.
QMap<QString, QString> TableTexts() {
  QMap<QString, QString> texts;
  const auto add = [&texts](const QString& text, const char* table) {
    if (!text.isEmpty() && !texts.contains(text)) texts.insert(text, QString::fromLatin1(table));
  };
  for (int type = 0; type < EIS_TYPE_COUNT; ++type) {
    add(QString::fromUtf8(EisTypeText(type)), "EisTypeText");
    add(QString::fromUtf8(EisMenuText(type)), "EisMenuText");
  }
  size_t count = 0;
  const ControlTypeEntry* entries = control_type_entries(count);
  for (size_t i = 0; i < count; ++i) {
    if (entries[i].editor_rank > 0)
      add(QString::fromUtf8(entries[i].editor_entry), "control types");
  }
  for (const ToolkitText& t : ToolkitTexts()) add(QString::fromUtf8(t.german), "toolkit texts");
  for (const char* group : logic_catalogue_groups()) add(QString::fromUtf8(group), "logic toolbox");
  for (const LogicCatalogueEntry& e : logic_catalogue()) {
    if (e.submenu) add(QString::fromUtf8(e.submenu), "logic toolbox");
    if (e.text) add(QString::fromUtf8(e.text), "logic toolbox");
    if (e.text) add(QString::fromUtf8(e.block.name), "logic block names");
  }
  for (const BlockWidgetDesc& desc : block_widget_descs()) {
    for (const auto* pins : {&desc.inputs, &desc.outputs}) {
      for (const BlockPinDesc& pin : *pins) {
        if (!pin.raw) add(pin.text, "logic block pins");
      }
    }
    for (const BlockRowDesc& row : desc.rows) {
      if (!row.raw) add(QString::fromStdString(row.label), "logic block settings");
      for (const char* item : row.items) add(QString::fromUtf8(item), "logic block settings");
    }
  }
  return texts;
}

// The placeholders of a text (%1, %2 ..., %s, %d ...), sorted.
QStringList Placeholders(const QString& text) {
  static const QRegularExpression mark(QString::fromLatin1(R"re(%(\d+|[sdfuixc]|l[du]|\.\d+f))re"));
  QStringList found;
  for (auto it = mark.globalMatch(text); it.hasNext();) found << it.next().captured(0);
  found.sort();
  return found;
}

// The table of a language as the panel loads it.
struct Table {
  CLanguage language;
  bool loaded = false;
  Table(const QString& dir, const char* name) {
    loaded = language.Load(dir + QLatin1String(name) + ".txt", dir + "reference.txt", true);
  }
};

// Lines in the tables' form for texts without a translation, to append to
// the three files.
std::string AppendLines(const QMap<QString, QString>& missing) {
  std::string out;
  for (auto it = missing.begin(); it != missing.end(); ++it) {
    out += QStringLiteral("TEXT \"%1\"\t[-1][]    (%2)\n")
               .arg(CLanguage::Escape(it.key()), it.value())
               .toStdString();
  }
  return out;
}

// The few source texts written in English (the top bar's modes, a camera's
// status in edit mode): the German table gives them in German. Every other
// source text is German and the German table gives it back as it stands.
const QSet<QString>& EnglishSourceTexts() {
  static const QSet<QString> texts = {QStringLiteral("Edit mode (KNX nicht aktiv!)):\n%1"),
                                      QStringLiteral("Test mode: %1\n%2"),
                                      QStringLiteral("Test mode:\n%1"),
                                      QStringLiteral("Edit Mode (offline)"),
                                      QStringLiteral("Parity"),
                                      QStringLiteral("Parity (none)"),
                                      QStringLiteral("none"),
                                      QStringLiteral("even"),
                                      QStringLiteral("odd")};
  return texts;
}

// Source texts kept as the files name them whose German the table spells
// right (a pin label that is also a key).
const QMap<QString, QString>& MendedGermanTexts() {
  static const QMap<QString, QString> texts = {
      {QStringLiteral("Isttempteratur"), QStringLiteral("Isttemperatur")}};
  return texts;
}

// What the German table must give for a source text.
void ExpectGerman(const QString& source, const QString& shown) {
  if (MendedGermanTexts().contains(source)) {
    EXPECT_EQ(shown, MendedGermanTexts().value(source)) << source.toStdString();
  } else if (EnglishSourceTexts().contains(source)) {
    EXPECT_NE(shown, source) << "still English in German: " << source.toStdString();
  } else {
    EXPECT_EQ(shown, source) << source.toStdString();
  }
}

TEST(LanguageTables, EveryTranslatedTextOfTheSourcesHasAGermanAndAnEnglishEntry) {
  QMap<QString, QString> texts = SourceTexts();
  // The source scan sees the calls it must see.
  ASSERT_TRUE(texts.contains(QString::fromUtf8("Zurück")));
  ASSERT_TRUE(texts.contains(QStringLiteral("Einstellungen")));
  ASSERT_TRUE(texts.contains(QStringLiteral("Visualisierung")));
  ASSERT_GT(texts.size(), 500);
  const QMap<QString, QString> tables = TableTexts();
  ASSERT_TRUE(tables.contains(QStringLiteral("Typ 1 - Bit (Schalten)")));
  for (const QString& text : EnglishSourceTexts()) {
    EXPECT_TRUE(texts.contains(text)) << "not translated in the sources: " << text.toStdString();
  }
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    if (!texts.contains(it.key())) texts.insert(it.key(), it.value());
  }

  for (const char* name : {"english", "deutsch"}) {
    Table table(kSourceTables, name);
    ASSERT_TRUE(table.loaded) << name;
    QMap<QString, QString> missing;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      const QString shown = table.language.GetStringT(it.key());
      if (table.language.MissingTexts().contains(it.key())) missing.insert(it.key(), it.value());
      if (QLatin1String(name) == QLatin1String("deutsch")) ExpectGerman(it.key(), shown);
    }
    EXPECT_TRUE(missing.isEmpty()) << name << ".txt lacks " << missing.size() << " texts:\n"
                                   << AppendLines(missing);
  }
}

TEST(LanguageTables, EnglishTablePairsEveryReferenceTextAndKeepsItsPlaceholders) {
  Table english(kSourceTables, "english");
  Table deutsch(kSourceTables, "deutsch");
  ASSERT_TRUE(english.loaded && deutsch.loaded);
  ASSERT_EQ(english.language.TranslatedCount(), english.language.ReferenceCount());
  ASSERT_EQ(deutsch.language.TranslatedCount(), deutsch.language.ReferenceCount());
  // Each reference text once, so that no translation stands unused behind
  // an earlier one.
  QFile reference(kSourceTables + "reference.txt");
  ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
  QTextStream in(&reference);
  in.setCodec("UTF-16");
  in.setAutoDetectUnicode(true);
  QStringList german;
  QSet<QString> seen;
  while (!in.atEnd()) {
    QString line = in.readLine();
    if (!CLanguage::IsTextLine(line)) continue;
    const QString text = CLanguage::Unescape(CLanguage::TakeQuotedText(line));
    if (text.isEmpty()) continue;
    EXPECT_FALSE(seen.contains(text)) << "twice: " << text.toStdString();
    seen.insert(text);
    german << text;
  }
  ASSERT_EQ(german.size(), english.language.ReferenceCount());
  for (int i = 0; i < german.size(); ++i) {
    const QString translated = english.language.GetStringN(i);
    EXPECT_FALSE(translated.trimmed().isEmpty()) << german.at(i).toStdString();
    EXPECT_EQ(Placeholders(translated), Placeholders(german.at(i)))
        << german.at(i).toStdString() << " -> " << translated.toStdString();
    EXPECT_EQ(translated.count('\n'), german.at(i).count('\n'))
        << german.at(i).toStdString() << " -> " << translated.toStdString();
    // The missing-texts file keeps only Latin-1: so does the table.
    EXPECT_EQ(QString::fromLatin1(translated.toLatin1()), translated) << translated.toStdString();
    ExpectGerman(german.at(i), deutsch.language.GetStringN(i));
  }
  // The build puts the same tables where the panel looks for them.
  for (const char* name : {"reference.txt", "deutsch.txt", "english.txt"}) {
    QFile shipped(kSourceTables + name);
    QFile built(kBuiltTables + name);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly)) << name;
    const QByteArray content = shipped.readAll();
    // UTF-16 with its byte-order mark.
    EXPECT_TRUE(content.startsWith("\xff\xfe")) << name;
    EXPECT_EQ(content, built.readAll()) << name;
  }
}

// The German words the panel shows are spelled right: the menu entry
// "Addition", the choice "Positiv und Negativ" and the other texts that once
// carried a doubled, dropped or stray letter, in the German table and as the
// reference names them.
TEST(LanguageTables, GermanTextsAreSpelledRight) {
  struct Word {
    const char* wrong;
    const char* right;
  };
  const Word words[] = {
      {"Addidition", "Addition"},         {"Positriv und Negativ", "Positiv und Negativ"},
      {"Dateie(n)", "Datei(en)"},         {"Auwahl", "Auswahl"},
      {"übertraqgen", "übertragen"},      {"Septemper", "September"},
      {"Vertärkung", "Verstärkung"},      {"Diferenz", "Differenz"},
      {"Wechslrichter", "Wechselrichter"}};
  Table reference(kSourceTables, "reference");
  Table deutsch(kSourceTables, "deutsch");
  ASSERT_TRUE(reference.loaded && deutsch.loaded);
  for (const Word& w : words) {
    const QString wrong = QString::fromUtf8(w.wrong);
    const QString right = QString::fromUtf8(w.right);
    for (const Table* table : {&reference, &deutsch}) {
      bool shown = false;
      for (int i = 0; i < table->language.TranslatedCount(); ++i) {
        const QString german = table->language.GetStringN(i);
        EXPECT_FALSE(german.contains(wrong)) << german.toStdString();
        shown = shown || german.contains(right);
      }
      EXPECT_TRUE(shown) << w.right;
    }
  }
  // The toolbox and the block's setting show the mended words.
  EXPECT_TRUE(TableTexts().contains(QStringLiteral("Addition")));
  EXPECT_TRUE(TableTexts().contains(QStringLiteral("Positiv und Negativ")));
}

// --- the panel in English ------------------------------------------------------------

// The warnings of the program while it lives.
class WarningCapture {
 public:
  WarningCapture() {
    s_lines.clear();
    m_previous = qInstallMessageHandler(&WarningCapture::Handle);
  }
  ~WarningCapture() { qInstallMessageHandler(m_previous); }
  static QStringList NotFound() { return s_lines.filter(QStringLiteral("Text not found")); }

 private:
  static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; }
  static QStringList s_lines;
  QtMessageHandler m_previous;
};
QStringList WarningCapture::s_lines;

// Every text a window shows: its title and tooltip, the texts and tooltips
// of its labels, buttons, boxes, tabs, lists, tables (with their row
// names), trees and menus.
QStringList ShownTexts(const QWidget* root) {
  QStringList texts{root->windowTitle(), root->toolTip()};
  for (const QWidget* w : root->findChildren<QWidget*>()) {
    texts << w->toolTip();
    if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
    if (auto* tabs = qobject_cast<const QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    if (auto* list = qobject_cast<const QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    }
    if (auto* table = qobject_cast<const QTableWidget*>(w)) {
      for (int c = 0; c < table->columnCount(); ++c) {
        if (table->horizontalHeaderItem(c)) texts << table->horizontalHeaderItem(c)->text();
        for (int r = 0; r < table->rowCount(); ++r) {
          if (table->item(r, c)) texts << table->item(r, c)->text();
        }
      }
      for (int r = 0; r < table->rowCount(); ++r) {
        if (table->verticalHeaderItem(r)) texts << table->verticalHeaderItem(r)->text();
      }
    }
    if (auto* tree = qobject_cast<const QTreeWidget*>(w)) {
      for (int c = 0; c < tree->columnCount(); ++c) {
        texts << tree->headerItem()->text(c);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(c);
      }
    }
    if (auto* menu = qobject_cast<const QMenu*>(w)) {
      for (const QAction* a : menu->actions()) texts << a->text();
    }
    // The unit words beside a number.
    if (auto* spin = qobject_cast<const QSpinBox*>(w)) texts << spin->suffix().trimmed();
    if (auto* spin = qobject_cast<const QDoubleSpinBox*>(w)) texts << spin->suffix().trimmed();
  }
  texts.removeAll(QString());
  return texts;
}

// Recognises German among shown texts by the shipped tables: a German
// text whose English differs, shown whole, as a word of a longer text (a
// generated caption "3: Zeit"), or by its fixed beginning before a
// placeholder (a generated title "Konfig Seite \"...\""); and any umlaut.
class GermanFinder {
 public:
  GermanFinder() {
    Table english(kSourceTables, "english");
    Table deutsch(kSourceTables, "deutsch");
    for (int i = 0; i < deutsch.language.TranslatedCount(); ++i) {
      const QString german = deutsch.language.GetStringN(i);
      const QString translated = english.language.GetStringN(i);
      if (german == translated) continue;
      const QString head = german.left(german.indexOf('%'));
      if (german.contains('%') && head.size() >= 6 && !translated.startsWith(head)) m_heads << head;
      if (german.size() >= 3) m_whole.insert(german);
    }
  }
  QStringList German(const QStringList& shown) const {
    static const QRegularExpression umlaut(QString::fromUtf8("[äöüÄÖÜß]"));
    static const QRegularExpression words(QStringLiteral("[^\\w]+"));
    // A maker's name, which every language writes as it stands.
    static const QRegularExpression names(QString::fromUtf8("Fröling"));
    QStringList found;
    for (const QString& text : shown) {
      bool german = m_whole.contains(text) || QString(text).remove(names).contains(umlaut);
      for (const QString& word : text.split(words, Qt::SkipEmptyParts))
        german = german || (word.size() >= 4 && m_whole.contains(word));
      for (const QString& head : m_heads) german = german || text.startsWith(head);
      if (german) found << text;
    }
    return found;
  }

 private:
  QSet<QString> m_whole;
  QStringList m_heads;
};

// The panel with a shipped table installed as the program's start loads it.
class PanelInLanguage : public MainWindowTest {
 protected:
  void Install(const char* name) {
    ASSERT_TRUE(m_table.Load(kBuiltTables + name + ".txt", kBuiltTables + "reference.txt", true));
    m_translator.m_language = &m_table;
    QCoreApplication::installTranslator(&m_translator);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    QCoreApplication::removeTranslator(&m_translator);
  }
  static QStringList Texts(const QWidget* root) {
    QStringList texts;
    for (const QPushButton* b : root->findChildren<QPushButton*>()) texts << b->text();
    return texts;
  }
  // The German texts root shows, one per line, for a failure message.
  std::string GermanIn(const QWidget* root) const {
    return m_german.German(ShownTexts(root)).join("\n").toStdString();
  }

  CLanguage m_table;
  CQTranslator m_translator;
  GermanFinder m_german;
};

class PanelInEnglish : public PanelInLanguage {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Install("english");
  }
};

TEST_F(PanelInEnglish, SystemMenuSettingsPagesAndPageEditorAreEnglish) {
  WarningCapture warnings;
  QByteArray units;
  for (int type = 0; type < EIS_TYPE_COUNT; ++type) {
    units +=
        QString("[point %1]\nEis_Typ=%1\nAddr_Write=1:1:%2\n").arg(type).arg(type + 1).toLatin1();
  }
  WriteFile("config_test/quarzel_eib_units.ini", units);
  LoadConfig();
  g_config.User = 0;
  CDlg_Quarzel_Main* window = Show();

  // The system menu's keys and the top bar.
  window->SetPage(PAGE_SYSTEM);
  CQFrame_Sys_Main* menu = window->sys_main();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->m_fkey[1]->text(), QString("Settings"));
  EXPECT_EQ(menu->m_fkey[5]->text(), QString("Back"));
  EXPECT_EQ(menu->m_fkey[10]->text(), QString("Quit"));
  EXPECT_TRUE(Texts(window->top_bar()).contains(QString("System")));
  EXPECT_EQ(GermanIn(menu), "");

  // The logic pop-up of the menu's first key.
  QStringList logic_entries;
  m_prompt.push_fn([&](QDialog* dlg) {
    logic_entries = ShownTexts(dlg);
    return 0;
  });
  menu->OnFKey(0);
  EXPECT_TRUE(logic_entries.contains(QString("Logic GUI")))
      << logic_entries.join(", ").toStdString();
  EXPECT_TRUE(m_german.German(logic_entries).isEmpty()) << logic_entries.join(", ").toStdString();

  // The settings pages: every tab with everything on it.
  menu->OnFKey(1);
  CQFrame_Sys_Settings* settings = menu->m_dlg_sys_settings;
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(settings->isVisible());
  QStringList tabs;
  for (int i = 0; i < settings->m_tab->count(); ++i) {
    settings->m_tab->setCurrentIndex(i);
    tabs << settings->m_tab->tabText(i);
  }
  EXPECT_TRUE(tabs.contains(QString("Network"))) << tabs.join(", ").toStdString();
  EXPECT_TRUE(tabs.contains(QString("Users"))) << tabs.join(", ").toStdString();
  EXPECT_EQ(settings->m_fkey[0]->text(), QString("Select"));
  QStringList settings_keys;
  for (const QPushButton* key : settings->m_fkey) settings_keys << (key ? key->text() : QString());
  EXPECT_TRUE(m_german.German(settings_keys).isEmpty())
      << m_german.German(settings_keys).join("\n").toStdString();
  // Every page, each with everything on it (the pages are all built).
  EXPECT_EQ(GermanIn(settings), "");
  // What is drawn is English too.
  settings->m_tab->setCurrentIndex(tabs.indexOf(QString("Network")));
  const QImage shot = settings->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  settings->OnFKey(5);

  // The KNX list, with a data point of each type.
  menu->OnFKey(6);
  ASSERT_NE(menu->m_dlg_eib_unit_list, nullptr);
  const QStringList list_texts = ShownTexts(menu->m_dlg_eib_unit_list);
  EXPECT_TRUE(list_texts.contains(QString("01 - Bit (switching)")))
      << list_texts.join(", ").toStdString();
  EXPECT_EQ(GermanIn(menu->m_dlg_eib_unit_list), "");
  menu->m_dlg_eib_unit_list->hide();

  // The bus monitor with a telegram of each data point, and its address
  // list with one.
  menu->OnFKey(7);
  CDlg_Eib_Log* monitor = menu->m_dlg_eib_log;
  ASSERT_NE(monitor, nullptr);
  monitor->OnFKey(1);  // start
  for (int type = 0; type < EIS_TYPE_COUNT; ++type) {
    _eib_telegram telegram(CMD_WRITE);
    const uint8_t dest[3] = {1, 1, static_cast<uint8_t>(type + 1)};
    telegram.set_dest_addr(dest);
    monitor->add_telegram(telegram);
  }
  monitor->slot_eib_unit_selected("point 6");
  const QStringList monitor_texts = ShownTexts(monitor);
  EXPECT_TRUE(monitor_texts.contains(QString("Type 06-1  byte (value)")))
      << monitor_texts.join(", ").toStdString();
  EXPECT_EQ(GermanIn(monitor), "");
  monitor->OnFKey(2);  // stop
  monitor->hide();

  // The time programs and a program's year calendar.
  menu->ShowDlg_Timer(true);
  CQFrame_Timer* timers = menu->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  QStringList channel_tabs;
  for (int i = 0; i < timers->m_tab->count(); ++i) channel_tabs << timers->m_tab->tabText(i);
  EXPECT_TRUE(channel_tabs.contains(QString("3: Time"))) << channel_tabs.join(", ").toStdString();
  EXPECT_EQ(GermanIn(timers), "");
  QStringList year_texts;
  m_prompt.push_fn([&](QDialog* dlg) {
    year_texts = ShownTexts(dlg);
    return 0;
  });
  timers->slot_checkbox_config_year();
  EXPECT_TRUE(year_texts.contains(QString("All off"))) << year_texts.join(", ").toStdString();
  EXPECT_TRUE(m_german.German(year_texts).isEmpty())
      << m_german.German(year_texts).join("\n").toStdString();

  // The page editor and the top bar in edit mode.
  window->SetPage(0);
  m_window.reset();
  WritePage(2,
            QByteArray("K\xfc"
                       "che"),
            1);  // page files are Latin-1
  g_config.EditMode = 1;
  window = Show();
  CDlg_Config_Control* editor = g_dlg_config_control;
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->m_button_save->toolTip(), QString("Save"));
  QStringList entries;
  for (int i = 0; i < editor->m_listbox_controls->count(); ++i)
    entries << editor->m_listbox_controls->item(i)->text();
  EXPECT_TRUE(entries.contains(QString("Button"))) << entries.join(", ").toStdString();
  QStringList editor_tabs;
  for (int i = 0; i < editor->m_tab->count(); ++i) editor_tabs << editor->m_tab->tabText(i);
  EXPECT_TRUE(editor_tabs.contains(QString("New"))) << editor_tabs.join(", ").toStdString();
  window->SetPage(2);
  EXPECT_EQ(editor->windowTitle().toStdString(),
            "Configure page \"K\xc3\xbc"
            "che\", number 2 ");
  const QString edit_title = window->top_bar()->m_title->text();
  EXPECT_TRUE(edit_title.startsWith("Edit mode (KNX not active!)")) << edit_title.toStdString();
  // The page's own caption is the installer's text.
  QStringList bar = ShownTexts(window->top_bar());
  bar.removeAll(QString::fromUtf8("Küche"));
  EXPECT_TRUE(m_german.German(bar).isEmpty()) << m_german.German(bar).join("\n").toStdString();
  g_config.EditMode = 0;

  EXPECT_TRUE(warnings.NotFound().isEmpty()) << warnings.NotFound().join("\n").toStdString();
  EXPECT_TRUE(m_table.MissingTexts().isEmpty()) << m_table.MissingTexts().join("\n").toStdString();
}

// The logic editor's toolbox groups its bit logic in submenus, and a page
// background is imported with a choice of colour conversions: both in
// English too.
TEST_F(PanelInEnglish, LogicSubmenusAndBackgroundOptionsAreEnglish) {
  LoadConfig();
  Show();
  CQFrame_Logic_GUI gui(nullptr);
  QStringList submenus;
  for (const QWidget* button : gui.m_toolbox_buttons) {
    for (const QAction* a : static_cast<const QPushButton*>(button)->menu()->actions()) {
      if (a->menu()) submenus << a->text();
    }
  }
  EXPECT_EQ(submenus.join(", ").toStdString(), "AND, OR, Assignment/inverter, Input selector");
  CDlg_Config_Control_Import_Options options(nullptr, Qt::Tool);
  QStringList choices;
  for (const QRadioButton* r : options.findChildren<QRadioButton*>()) choices << r->text();
  EXPECT_EQ(
      choices.join(", "),
      QString("No colour conversion, Black and white, 256 colours, 16K colours, 32K colours"));
  EXPECT_EQ(GermanIn(&options), "");
}

// The texts of a tree item and of every item below it.
QStringList TreeTexts(const QTreeWidgetItem* item) {
  QStringList texts{item->text(0)};
  for (int i = 0; i < item->childCount(); ++i) texts << TreeTexts(item->child(i));
  return texts;
}

// The logic sheet's block titles and the tree's pins, a new time channel's
// description (shown and stored) and the Online page's received-file line,
// in English; and the heating panels start without a missing text.
TEST_F(PanelInEnglish, LogicSheetTreeTimeChannelsAndOnlinePageAreEnglish) {
  WarningCapture warnings;
  UseLanguageForNewRecords();  // as the panel does once its language is installed
  LoadConfig();
  g_config.User = 0;
  CDlg_Quarzel_Main* window = Show();

  CQFrame_Logic_GUI gui(nullptr);
  gui.setGeometry(0, 0, 1024, 700);
  gui.show_page();
  for (const char* slot : {"slot_button_add_and_2n", "slot_button_add_or_2n",
                           "slot_button_add_assign_11", "slot_button_add_count_puls",
                           "slot_button_add_cmp_0_E1_GLEICH_E2", "slot_button_add_eibtest"}) {
    ASSERT_TRUE(gui.slot_button_add(slot)) << slot;
  }
  gui.grab();  // the titles are placed as they are drawn
  QStringList titles;
  for (const auto& block : gui.controls()) titles << block->top()->label();
  EXPECT_EQ(titles.join(", ").toStdString(),
            "AND 2I(ID:0), OR 2I(ID:1), ASG.1=1(ID:2), COUNT_PULSES(ID:3), I1==I2(ID:4), "
            "EIBTEST(ID:5)");
  // The blocks of the first page, with their pins.
  QStringList tree;
  const QTreeWidgetItem* page = gui.m_tree->topLevelItem(0);
  for (int i = 0; i < page->childCount(); ++i) tree << TreeTexts(page->child(i));
  EXPECT_TRUE(tree.contains(QString("I1 - I1"))) << tree.join(", ").toStdString();
  EXPECT_TRUE(tree.contains(QString("O1 - O1"))) << tree.join(", ").toStdString();
  EXPECT_TRUE(m_german.German(tree).isEmpty()) << m_german.German(tree).join("\n").toStdString();

  // A channel the time programs file does not name yet: described "Time",
  // and so stored with the next save.
  CQFrame_Sys_Main* menu = window->sys_main();
  menu->ShowDlg_Timer(true);
  CQFrame_Timer* timers = menu->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  EXPECT_EQ(timers->m_channel[3].caption->text(), QString("Time"));
  EXPECT_EQ(GermanIn(timers), "");
  timers->m_button_enable->click();
  QFile file(ConfigPath(TIMERS_FILE_NAME));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_TRUE(stored.contains("Caption_On_Off_3=Time\n")) << stored.toStdString();
  EXPECT_FALSE(stored.contains("=Zeit\n")) << stored.toStdString();

  CQFrame_Sys_Settings_Online online(nullptr);
  online.show();  // its widgets are made when it is first shown
  ASSERT_NE(online.m_received, nullptr);
  std::string head(FILE_HEADER_SIZE, '\0');
  head.replace(0, 12, "config_test/");
  head.replace(FILE_FIELD_SIZE, 17, "quarzel_dlg_3.ini");
  online.OnLinkMsg(MSG_FILE, static_cast<uint32_t>(head.size()), head.data());
  EXPECT_EQ(online.m_received->text(), QString("File received: config_test/quarzel_dlg_3.ini"));

  // The status rows of the heating panels: English, and found in the table.
  for (int typ : {15, 16}) {
    std::unique_ptr<CQFrame_Eib_Control> panel(CreateControlOfType(typ, nullptr));
    ASSERT_TRUE(ControlTypeHasClass(typ)) << typ;
    panel->resize(480, 300);
    panel->show();
    EXPECT_EQ(GermanIn(panel.get()), "") << typ;
  }

  g_config.SetTimerChannelCaption(TIMER_CHANNEL_DEFAULT_CAPTION);
  EXPECT_TRUE(warnings.NotFound().isEmpty()) << warnings.NotFound().join("\n").toStdString();
  EXPECT_TRUE(m_table.MissingTexts().isEmpty()) << m_table.MissingTexts().join("\n").toStdString();
}

// What the daemon's messages bring up (the warnings on a newer daemon and
// on a full disk, the progress of a received file) and the keyboard that
// asks for the server password.
TEST_F(PanelInEnglish, ServerNoticesFileProgressAndKeyboardAreEnglish) {
  g_config.LoadQzlCfgOnConnect = 1;
  CDlg_Quarzel_Main* window = Show();
  auto msg = [&](int id, const std::string& payload) {
    window->OnLinkMsg(id, static_cast<uint32_t>(payload.size()), payload.data());
  };
  std::string version(128, '\0');
  version.replace(32, 3, "9.9");
  msg(MSG_VERSION, version);
  std::string disk(16, '\0');
  disk[0] = 10;  // minimum 10 MB, 5 MB free
  disk[4] = 5;
  msg(MSG_DISK_SPACE, disk);
  QStringList notices;
  for (const PromptRecord& r : m_prompt.asked()) notices << r.text;
  ASSERT_EQ(notices.size(), 2) << notices.join("\n").toStdString();
  EXPECT_TRUE(m_german.German(notices).isEmpty())
      << m_german.German(notices).join("\n").toStdString();

  std::string file(128, '\0');
  file.replace(0, 12, "config_test/");
  file.replace(64, 17, "quarzel_dlg_3.ini");
  msg(MSG_FILE, file + "[Global]\n");
  const QStringList progress{g_dlg_progress->text1(), g_dlg_progress->text2()};
  EXPECT_TRUE(m_german.German(progress).isEmpty()) << progress.join("\n").toStdString();

  // Its word keys (the letter keys are the German layout's own).
  CDlg_Keyboard keyboard(nullptr, true, QString());
  QStringList words;
  for (const QString& text : Texts(&keyboard)) {
    if (text.size() > 1) words << text;
  }
  EXPECT_TRUE(words.contains(QString("Cancel"))) << words.join(", ").toStdString();
  EXPECT_TRUE(m_german.German(words).isEmpty()) << m_german.German(words).join("\n").toStdString();
  EXPECT_TRUE(m_table.MissingTexts().isEmpty()) << m_table.MissingTexts().join("\n").toStdString();
}

// The top bar's titles in edit and test mode, in each language.
TEST_F(PanelInLanguage, TopBarModeTitlesSpeakTheLanguage) {
  struct ModeCase {
    const char* table;
    bool edit;
    bool online;
    const char* title;
  };
  const ModeCase cases[] = {
      {"deutsch", true, false, "Bearbeitungsmodus (KNX nicht aktiv!):\nconfig_test/"},
      {"deutsch", false, true, "Testmodus: 10.1.2.3\nconfig_test/"},
      {"deutsch", false, false, "Testmodus:\nconfig_test/"},
      {"english", true, false, "Edit mode (KNX not active!):\nconfig_test/"},
      {"english", false, true, "Test mode: 10.1.2.3\nconfig_test/"},
      {"english", false, false, "Test mode:\nconfig_test/"},
  };
  LoadConfig();
  qstrcpy(g_config.IpAdressServer, "10.1.2.3");
  CDlg_Quarzel_Main* window = Show();
  CQFrame_Menue_Top* bar = window->top_bar();
  for (const ModeCase& c : cases) {
    Install(c.table);
    g_config.EditMode = c.edit ? 1 : 0;
    g_test_mode = !c.edit;
    bar->m_online = c.online;
    bar->update_title();
    EXPECT_EQ(bar->m_title->text().toStdString(), c.title) << c.table;
  }
  g_config.EditMode = 0;
  g_test_mode = false;
}

// The toolkit's own dialogs speak the panel's language, from the panel's
// tables; their texts the panel does not show are no missing texts.
struct ToolkitCase {
  const char* table;
  const char* yes;
  const char* no;
  const char* look_in;
  const char* file_name;
  const char* delete_action;
  const char* replace_question;
  const char* delete_question;
};
const ToolkitCase kToolkitCases[] = {
    {"deutsch", "Ja", "Nein", "Suchen in:", "Dateiname:", "Löschen",
     "%1 existiert bereits.\nSoll die Datei ersetzt werden?",
     "Soll '%1' wirklich gelöscht werden?"},
    {"english", "Yes", "No", "Look in:", "File name:", "Delete",
     "%1 already exists.\nDo you want to replace it?", "Are you sure you want to delete '%1'?"},
};

class PanelToolkitTexts : public PanelInLanguage,
                          public ::testing::WithParamInterface<ToolkitCase> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Install(GetParam().table);
  }
};

// The question runs its real modal loop; its buttons are clicked by text.
TEST_P(PanelToolkitTexts, YesNoQuestionShowsTheLanguagesButtons) {
  WarningCapture warnings;
  SetPrompt(nullptr);
  QStringList buttons;
  ModalDriver driver({ModalDriver::On<QMessageBox>([&](QMessageBox* box) {
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    ModalDriver::Click(box, QString::fromUtf8(GetParam().yes));
  })});
  EXPECT_EQ(AskYesNo("?"), QMessageBox::Yes);
  EXPECT_TRUE(driver.finished());
  QStringList expected{QString::fromUtf8(GetParam().no), QString::fromUtf8(GetParam().yes)};
  buttons.sort();
  expected.sort();
  EXPECT_EQ(buttons, expected);
  EXPECT_TRUE(warnings.NotFound().isEmpty()) << warnings.NotFound().join("\n").toStdString();
}

TEST_P(PanelToolkitTexts, FileDialogShowsTheLanguagesTextsAndMissesNone) {
  WarningCapture warnings;
  QStringList shown;
  m_prompt.push_fn([&](QDialog* dlg) {
    QCoreApplication::processEvents();
    shown = ShownTexts(dlg);
    return 0;
  });
  QString path;
  EXPECT_FALSE(PromptOpenFile(nullptr, "x", m_dir.path(), "Images (*.png)", path));
  EXPECT_TRUE(shown.contains(QString::fromUtf8(GetParam().look_in)))
      << shown.join(", ").toStdString();
  EXPECT_TRUE(shown.contains(QString::fromUtf8(GetParam().file_name)))
      << shown.join(", ").toStdString();
  if (QLatin1String(GetParam().table) == QLatin1String("english")) {
    EXPECT_TRUE(m_german.German(shown).isEmpty())
        << m_german.German(shown).join("\n").toStdString();
  }
  EXPECT_TRUE(warnings.NotFound().isEmpty()) << warnings.NotFound().join("\n").toStdString();
  EXPECT_TRUE(m_table.MissingTexts().isEmpty()) << m_table.MissingTexts().join("\n").toStdString();
}

// The file dialog's own questions, each answered "No": replacing a file
// on save, deleting one from its menu.
TEST_P(PanelToolkitTexts, FileDialogAsksItsQuestionsInTheLanguage) {
  WarningCapture warnings;
  const QString name = QStringLiteral("plan.csv");
  QFile file(m_dir.filePath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString yes = QString::fromUtf8(GetParam().yes);
  const QString no = QString::fromUtf8(GetParam().no);
  QStringList questions;
  const ModalDriver::Step answer_no = ModalDriver::On<QMessageBox>([&](QMessageBox* box) {
    QStringList buttons;
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    buttons.sort();
    questions << box->text() + " [" + buttons.join("/") + "]";
    ModalDriver::Click(box, no);
  });
  ModalDriver driver({answer_no, answer_no});
  m_prompt.push_fn([&](QDialog* dlg) {
    auto* files = qobject_cast<QFileDialog*>(dlg);
    if (files == nullptr) return 0;
    files->show();
    files->selectFile(name);
    QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    // The folder listed, the file selected in it.
    auto* list = files->findChild<QListView*>(QStringLiteral("listView"));
    QModelIndex file_index;
    EXPECT_TRUE(list != nullptr && test_support::wait_until([&] {
                  QCoreApplication::processEvents();
                  const QAbstractItemModel* model = list->model();
                  for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                    file_index = model->index(row, 0, list->rootIndex());
                    if (file_index.data().toString() == name) return true;
                  }
                  return false;
                }));
    if (list != nullptr) {
      list->selectionModel()->select(
          file_index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    for (QAction* action : files->findChildren<QAction*>()) {
      if (action->text() != QString::fromUtf8(GetParam().delete_action)) continue;
      action->setEnabled(true);
      action->trigger();
    }
    return 0;
  });
  QString path;
  EXPECT_FALSE(PromptSaveFile(nullptr, "x", m_dir.path(), "CSV (*.csv)", path, true));
  EXPECT_TRUE(driver.finished());
  QStringList sorted{yes, no};
  sorted.sort();
  const QString answers = " [" + sorted.join("/") + "]";
  EXPECT_EQ(questions,
            (QStringList{QString::fromUtf8(GetParam().replace_question).arg(name) + answers,
                         QString::fromUtf8(GetParam().delete_question).arg(name) + answers}))
      << questions.join("\n").toStdString();
  EXPECT_TRUE(QFile::exists(m_dir.filePath(name)));
  EXPECT_TRUE(warnings.NotFound().isEmpty()) << warnings.NotFound().join("\n").toStdString();
}

// The menus a right click opens on a scroll bar and a spin box list the
// panel's texts for the toolkit's, in the language.
TEST_P(PanelToolkitTexts, ScrollBarAndSpinBoxMenusSpeakTheLanguage) {
  WarningCapture warnings;
  QWidget window;
  window.resize(200, 200);
  auto* bar = new QScrollBar(Qt::Vertical, &window);
  bar->setGeometry(0, 0, 20, 150);
  auto* spin = new QSpinBox(&window);
  spin->setGeometry(40, 0, 100, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList german;
  for (const ToolkitText& t : ToolkitTexts()) {
    if (QLatin1String(t.context) == QLatin1String("QScrollBar") ||
        QLatin1String(t.context) == QLatin1String("QAbstractSpinBox"))
      german << QString::fromUtf8(t.german);
  }
  for (QWidget* widget : {static_cast<QWidget*>(bar), static_cast<QWidget*>(spin)}) {
    QStringList entries;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || !menu->isVisible() || !entries.isEmpty()) return;
      for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) entries << a->text().section(QLatin1Char('\t'), 0, 0);
      }
      menu->close();
    });
    poll.start(5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
    poll.stop();
    ASSERT_FALSE(entries.isEmpty()) << widget->metaObject()->className();
    for (const QString& entry : entries) {
      if (QLatin1String(GetParam().table) == QLatin1String("deutsch")) {
        // Each entry is one of the panel's German texts (the edit menu's
        // entries of a spin box come from its line edit's list).
        QString translated;
        EXPECT_TRUE(m_table.Find(entry, translated)) << entry.toStdString();
      } else {
        EXPECT_TRUE(m_german.German({entry}).isEmpty()) << entry.toStdString();
        EXPECT_FALSE(german.contains(entry)) << entry.toStdString();
      }
    }
  }
  EXPECT_TRUE(warnings.NotFound().isEmpty()) << warnings.NotFound().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tables, PanelToolkitTexts, ::testing::ValuesIn(kToolkitCases),
                         [](const ::testing::TestParamInfo<ToolkitCase>& info) {
                           return std::string(info.param.table);
                         });

}  // namespace
