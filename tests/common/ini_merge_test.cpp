/*
 * Runs a three-way merge of INI texts, from a common base, one's own text (mine) and the text now
 * stored (theirs), through a table of cases. Each row is merged twice, once with either side
 * winning conflicts, and the merged text and the list of conflicts are compared with the row's.
 * The rows are built from literal strings or from a helper that writes out a whole scene section.
 * A second test pins which record size, from single key to whole file, applies to which file name.
 */
#include "ini_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the merge table, filled by position. A row that names a record must therefore also
// fill the field before it, with "" where both winners give the same text.
struct MergeCase {
  const char* what;
  std::string base, mine, theirs;
  std::string merged;                  // with theirs winning a conflict
  // A conflict over a whole section has nothing after the slash, as in "P1/". One list serves both
  // runs, since the choice of winner decides the text but not what counts as a conflict.
  std::vector<std::string> conflicts;  // "section/key"
  // Empty means that merged is expected here too, so a row cannot ask for an empty text from this
  // run alone.
  std::string merged_mine_wins = "";   // when it differs from merged
  IniRecord record = IniRecord::Key;
};

// A scene: its entries renumbered by the other panel's removal.
const std::string kScene = "[S]\nU_0=Licht\nV_0=0\nU_1=Kueche\nV_1=0\nU_2=Rollo\nV_2=0\n";
// Mine switches Kueche, entry 1, from V_1=0 to V_1=1.
const std::string kSceneMine = "[S]\nU_0=Licht\nV_0=0\nU_1=Kueche\nV_1=1\nU_2=Rollo\nV_2=0\n";
// Theirs dropped Licht, so Kueche moved from 1 to 0 and Rollo from 2 to 1. Merged key by key,
// mine's V_1=1 would meet an unchanged V_1=0 and land on Rollo instead of Kueche. That is why the
// rows using these texts treat the section as one record.
const std::string kSceneTheirs = "[S]\nU_0=Kueche\nV_0=0\nU_1=Rollo\nV_1=0\n";

// Flattens the conflicts to "section/key" in the order reported, so that comparing with a row's
// list also checks their order and number.
std::vector<std::string> Named(const std::vector<IniMergeConflict>& conflicts) {
  std::vector<std::string> out;
  for (const IniMergeConflict& c : conflicts) out.push_back(c.section + "/" + c.key);
  return out;
}

// Two sections that share the key names A and B, so a merge that matched keys without regard to
// their section would show up.
const std::string kBase = "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=4\n";

// A scene's section as its editor writes it: entries in use (data point,
// delay, value) packed and sorted by delay, then free ones, four in all.
struct SceneEntry {
  // An empty name marks a free entry, and Scene() derives UseIt from it.
  const char* unit;
  int delay;
  const char* value;
};
// Takes the list by value because it pads its own copy. It does not sort: callers must list
// entries by rising delay, or the text is not what the merge is expected to produce.
std::string Scene(std::vector<SceneEntry> used) {
  std::string text = "[Scene_0]\nName=Abend\n";
  // Pads to four with free entries of delay 0 and value "0". A longer list would be cut to its
  // first four.
  used.resize(4, SceneEntry{"", 0, "0"});
  for (size_t j = 0; j < used.size(); ++j) {
    const std::string n = std::to_string(j);
    // Entry 1 of {"Rollo", 5, "0"} becomes UseIt_1=1, EibUnitName_1=Rollo, Timer_1=5 and
    // Value_1=0; a free entry differs by UseIt=0 and an empty name.
    text += "UseIt_" + n + "=" + (used[j].unit[0] ? "1" : "0") + "\nEibUnitName_" + n + "=" +
            used[j].unit + "\nTimer_" + n + "=" + std::to_string(used[j].delay) + "\nValue_" + n +
            "=" + used[j].value + "\n";
  }
  // The section ends in a blank line, which the merged text has to keep as well, because texts are
  // compared byte for byte.
  return text + "\n";
}
// Entries 0 and 1 are in use, 2 and 3 free, which leaves room for both sides to add one each.
const std::string kSceneBase = Scene({{"Licht", 0, "1"}, {"Rollo", 5, "0"}});

// Stands after the strings above because they are built at run time in order of definition, and
// the rows copy them. The rows fix some less obvious results. Removing what the other side left
// alone is no conflict, but removing what it changed is one. When mine wins against a removal, its
// key returns at the end of the section: A=9 comes after B=2. In entry rows a data point is
// followed by name, so mine's Value_1=0.3 for Rollo ends up in Value_2 once theirs has put Heizung
// before it.
const MergeCase kCases[] = {
    {"nothing changed", kBase, kBase, kBase, kBase, {}},
    {"only mine changed a key",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     {}},
    {"only theirs changed a key",
     kBase,
     kBase,
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=Fremd\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=Fremd\n",
     {}},
    {"different keys of one section",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=7\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=9\nB=7\n[P2]\nA=3\nB=4\n",
     {}},
    {"different sections",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=Fremd\n",
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=Fremd\n",
     {}},
    {"both changed a key alike",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     {}},
    {"both changed a key differently",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=8\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=8\nB=2\n[P2]\nA=3\nB=4\n",
     {"P1/A"},
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n"},
    {"mine added a key after the one it follows",
     kBase,
     "[P1]\nA=1\nN=5\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=7\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nN=5\nB=7\n[P2]\nA=3\nB=4\n",
     {}},
    {"mine removed a key theirs left",
     kBase,
     "[P1]\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=6\n",
     "[P1]\nB=2\n[P2]\nA=3\nB=6\n",
     {}},
    {"mine removed a key theirs changed",
     kBase,
     "[P1]\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=5\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=5\nB=2\n[P2]\nA=3\nB=4\n",
     {"P1/A"},
     "[P1]\nB=2\n[P2]\nA=3\nB=4\n"},
    {"theirs removed a key mine changed",
     kBase,
     "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nB=2\n[P2]\nA=3\nB=4\n",
     "[P1]\nB=2\n[P2]\nA=3\nB=4\n",
     {"P1/A"},
     "[P1]\nB=2\nA=9\n[P2]\nA=3\nB=4\n"},
    {"mine removed a section theirs left",
     kBase,
     "[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=6\n",
     "[P2]\nA=3\nB=6\n",
     {}},
    {"mine removed a section theirs changed",
     kBase,
     "[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=0\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=0\n[P2]\nA=3\nB=4\n",
     {"P1/"},
     "[P2]\nA=3\nB=4\n"},
    {"theirs removed a section mine left",
     kBase,
     "[P1]\nA=1\nB=2\n[P2]\nA=9\nB=4\n",
     "[P2]\nA=3\nB=4\n",
     "[P2]\nA=9\nB=4\n",
     {}},
    {"theirs removed a section mine changed",
     kBase,
     "[P1]\nA=0\nB=2\n[P2]\nA=3\nB=4\n",
     "[P2]\nA=3\nB=4\n",
     "[P2]\nA=3\nB=4\n",
     {"P1/"},
     "[P1]\nA=0\nB=2\n[P2]\nA=3\nB=4\n"},
    {"mine added a section after the one it follows",
     kBase,
     "[P1]\nA=1\nB=2\n[N]\nX=1\n[P2]\nA=3\nB=4\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=4\n[T]\nY=2\n",
     "[P1]\nA=1\nB=2\n[N]\nX=1\n[P2]\nA=3\nB=4\n[T]\nY=2\n",
     {}},
    {"both added a section with different keys",
     kBase,
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=4\n[N]\nX=1\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=4\n[N]\nY=2\n",
     "[P1]\nA=1\nB=2\n[P2]\nA=3\nB=4\n[N]\nY=2\nX=1\n",
     {}},
    {"theirs keeps its comments, blank lines and line ends",
     "[P1]\r\nA=1\r\n\r\n[P2]\r\nA=3\r\n",
     "[P1]\nA=2\n[P2]\nA=3\n",
     "; kept\r\n[P1]\r\nA=1\r\n\r\n[P2]\r\nA=4\r\n",
     "; kept\r\n[P1]\r\nA=2\r\n\r\n[P2]\r\nA=4\r\n",
     {}},
    {"Latin-1 bytes and keys with escapes stay as stored",
     "[S\xe4]\n%5BEG] Strom=a\n",
     "[S\xe4]\n%5BEG] Strom=\xfc\n",
     "[S\xe4]\n%5BEG] Strom=a\nNeu=1\n",
     "[S\xe4]\n%5BEG] Strom=\xfc\nNeu=1\n",
     {}},
    {"a last line without its line end",
     "[P1]\nA=1",
     "[P1]\nA=1\nB=2",
     "[P1]\nA=3",
     "[P1]\nA=3\nB=2\n",
     {}},
    {"duplicate keys by their occurrence",
     "[P]\nK=1\nK=2\n",
     "[P]\nK=1\nK=5\n",
     "[P]\nK=7\nK=2\n",
     "[P]\nK=7\nK=5\n",
     {}},
    {"lines before the first section",
     "V=1\n[P]\nA=1\n",
     "V=2\n[P]\nA=1\n",
     "V=1\n[P]\nA=3\n",
     "V=2\n[P]\nA=3\n",
     {}},
    {"no base: the file was new to mine",
     "",
     "[P1]\nA=1\n",
     "[P1]\nA=2\n",
     "[P1]\nA=2\n",
     {"P1/A"},
     "[P1]\nA=1\n"},
    {"a numbered table changed by both, as one record",
     kScene + "[T]\nA=1\n",
     kSceneMine + "[T]\nA=1\n",
     kSceneTheirs + "[T]\nA=2\n",
     kSceneTheirs + "[T]\nA=2\n",
     {"S/"},
     kSceneMine + "[T]\nA=2\n",
     IniRecord::Section},
    {"a numbered table changed by one side, taken whole",
     kScene + "[T]\nA=1\n",
     kScene + "[T]\nA=9\n",
     kSceneTheirs + "[T]\nA=1\n",
     kSceneTheirs + "[T]\nA=9\n",
     {},
     "",
     IniRecord::Section},
    {"a numbered table changed here only, taken whole",
     kScene,
     "[S]\nU_0=Rollo\nV_0=0\n",
     kScene,
     "[S]\nU_0=Rollo\nV_0=0\n",
     {},
     "",
     IniRecord::Section},
    {"scene entries changed by each on another entry",
     kSceneBase,
     Scene({{"Licht", 0, "0.5"}, {"Rollo", 5, "0"}}),
     Scene({{"Licht", 0, "1"}, {"Rollo", 5, "1"}}),
     Scene({{"Licht", 0, "0.5"}, {"Rollo", 5, "1"}}),
     {},
     "",
     IniRecord::Entry},
    {"the same scene entry changed by both",
     kSceneBase,
     Scene({{"Licht", 0, "0.5"}, {"Rollo", 5, "0"}}),
     Scene({{"Licht", 0, "0.7"}, {"Rollo", 5, "1"}}),
     Scene({{"Licht", 0, "0.7"}, {"Rollo", 5, "1"}}),
     {"Scene_0/Value_0"},
     Scene({{"Licht", 0, "0.5"}, {"Rollo", 5, "1"}}),
     IniRecord::Entry},
    {"a scene entry found by its data point where the other's entry moved it",
     kSceneBase,
     Scene({{"Licht", 0, "1"}, {"Rollo", 5, "0.3"}}),
     Scene({{"Licht", 0, "1"}, {"Heizung", 2, "21"}, {"Rollo", 5, "0"}}),
     Scene({{"Licht", 0, "1"}, {"Heizung", 2, "21"}, {"Rollo", 5, "0.3"}}),
     {},
     "",
     IniRecord::Entry},
    {"a scene entry removed by one, another's delay changed by the other",
     kSceneBase,
     Scene({{"Rollo", 5, "0"}}),
     Scene({{"Licht", 0, "1"}, {"Rollo", 7, "0"}}),
     Scene({{"Rollo", 7, "0"}}),
     {},
     "",
     IniRecord::Entry},
    {"scene entries added by both, sorted by delay",
     kSceneBase,
     Scene({{"Licht", 0, "1"}, {"Heizung", 1, "21"}, {"Rollo", 5, "0"}}),
     Scene({{"Licht", 0, "1"}, {"Pumpe", 3, "1"}, {"Rollo", 5, "0"}}),
     Scene({{"Licht", 0, "1"}, {"Heizung", 1, "21"}, {"Pumpe", 3, "1"}, {"Rollo", 5, "0"}}),
     {},
     "",
     IniRecord::Entry},
    {"no file now", kBase, "[P1]\nA=9\nB=2\n[P2]\nA=3\nB=4\n", "", "", {"P1/"}, "[P1]\nA=9\nB=2\n"},
};

// Uses EXPECT throughout, so one failing row does not hide the rows after it.
TEST(IniMerge, CarriesMineOverTheirsRecordByRecord) {
  for (const MergeCase& c : kCases) {
    // Adds the row's description to each failure in this pass; without it a differing text would
    // not tell which case it belongs to.
    SCOPED_TRACE(c.what);
    const IniMergeResult theirs_win =
        MergeIniText(c.base, c.mine, c.theirs, IniMergeWinner::Theirs, c.record);
    EXPECT_EQ(theirs_win.text, c.merged);
    EXPECT_EQ(Named(theirs_win.conflicts), c.conflicts);
    const IniMergeResult mine_win =
        MergeIniText(c.base, c.mine, c.theirs, IniMergeWinner::Mine, c.record);
    // Falls back to the shared text when the row gives none. For "no file now" the two differ:
    // theirs winning leaves nothing, mine winning brings back the changed [P1] but not [P2], which
    // mine had left as it was.
    EXPECT_EQ(mine_win.text, c.merged_mine_wins.empty() ? c.merged : c.merged_mine_wins);
    // Mine winning must still report the conflict, so a caller can tell that the other side's
    // change was dropped.
    EXPECT_EQ(Named(mine_win.conflicts), c.conflicts);
  }
}

// What a record is, file by file: one table for every merge of a save.
TEST(IniMerge, EachFileIsMergedByItsOwnRecord) {
  // Some names are close on purpose: quarzel_eib_units.ini goes by section but
  // quarzel_eib_units_name.ini by key, so matching on the beginning of a name would fail here. The
  // list also holds a numbered dialog, a file in a folder and one that is not an INI file.
  const std::pair<const char*, IniRecord> kFiles[] = {
      {"quarzel_scene.ini", IniRecord::Entry},        {"quarzel_timers.ini", IniRecord::Key},
      {"quarzel_mbus.ini", IniRecord::Key},           {"quarzel_logging.ini", IniRecord::Key},
      {"quarzel_logic_remote.ini", IniRecord::Key},   {"quarzel_users.ini", IniRecord::Key},
      {"quarzel_dlg_3.ini", IniRecord::Whole},        {"quarzel_logic_gui.ini", IniRecord::Whole},
      {"quarzel_eib_units.ini", IniRecord::Section},  {"quarzel_lua.lua", IniRecord::Whole},
      {"quarzel_eib_units_name.ini", IniRecord::Key}, {"controls/x.ini", IniRecord::Whole},
  };
  // The name is streamed because the record values alone would not show which file failed.
  for (const auto& [name, record] : kFiles) EXPECT_EQ(IniRecordOf(name), record) << name;
}

}  // namespace
