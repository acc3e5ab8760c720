// Three-way merge of the text of an ini file, record by record.
//
// Two panels may edit one configuration file at the same time: each starts
// from the file as it loaded it (base), one writes its file (mine) while
// the other has already saved (theirs, the file as it is now). The merge
// carries the changes from base to mine over theirs: a section, or a key
// within a section, that only mine changed takes mine; one that only
// theirs changed keeps theirs; one both changed alike takes that; one both
// changed differently is a conflict, named by its section and key. A
// removal is a change like any other: removing a section or key that
// theirs changed is a conflict, and a section removed in theirs whose keys
// mine changed is one too.
//
// The text keeps the stored format: it is theirs with mine's changes
// applied, line by line (order, comments, Latin-1 bytes and line ends as
// theirs has them); a key added by mine follows the key it follows in
// mine, a section added by mine the section it follows there. A key is
// named by its text as stored; a key or section that occurs more than
// once is told apart by its occurrence. Lines before the first section
// form a section with an empty name.
#pragma once

#include <string>
#include <vector>

struct IniMergeConflict {
  std::string section;
  // Empty when the section as a whole is in conflict (removed by one,
  // changed by the other).
  std::string key;
};

// Which copy a conflicting record takes in the text.
enum class IniMergeWinner {
  Theirs,
  Mine,
};

// What the merge takes as one record of a file.
enum class IniRecord {
  // A key of a section: its name, numbered or not, names the same thing in
  // every copy (a timer's channel 2, an M-Bus unit's data definition 3).
  Key,
  // A whole section: its keys form a numbered table whose numbers are
  // places, not names (the editor packs and sorts the entries at each
  // save, so entry 1 of one copy may be entry 0 of another), or together
  // they are one thing (a data point of the book). A section
  // only one side changed takes that side's whole; one both changed
  // differently is a conflict named by the section alone.
  Section,
  // An entry of a section's numbered table (a scene's entries): the keys
  // <field>_<n> of one n form entry n; an entry in use is named by the
  // data point it names and its occurrence among the section's entries
  // of that data point, a free one by its place among the free ones. The
  // editor packs the entries in use and sorts them by their delay at each
  // save, so n is a place. Each field of an entry is a record, as a key:
  // one only one side changed takes that side's, one both changed
  // differently is a conflict named by its key; an entry one side added
  // or removed is added or removed. The merged table is packed and sorted
  // as the editor does, as many entries as the file had. The section's
  // other keys are records of their own.
  Entry,
  // The whole file: its records refer to each other by number (a page's
  // controls, a logic sheet's wires), or it is no ini file. It is not merged; a save over another
  // panel's is
  // put to the installer whole.
  Whole,
};

// The one table of what a record is in each file of a configuration
// folder, by the file's name (relative to the folder). Every merge of a
// save asks here: the editors' saves (CEditorSave) and the saves kept
// offline (the unsent list).
IniRecord IniRecordOf(const std::string& name);

struct IniMergeResult {
  std::string text;
  std::vector<IniMergeConflict> conflicts;
};

IniMergeResult MergeIniText(const std::string& base, const std::string& mine,
                            const std::string& theirs,
                            IniMergeWinner winner = IniMergeWinner::Theirs,
                            IniRecord record = IniRecord::Key);
