#include "ini_merge.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>

#include "scene.h"

namespace {

struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n", or empty for a last line without one
  bool is_key = false;
  std::string key;    // as stored, up to the first "="
  std::string id;     // key and occurrence
  std::string value;  // after the first "="
};

struct Section {
  std::string name;
  std::string id;  // name and occurrence
  bool has_header = false;
  Line header;
  std::vector<Line> lines;
  std::unordered_map<std::string, size_t> keys;  // id -> index into lines
  bool removed = false;
  size_t entries = 0;  // numbered entries (IniRecord::Entry) as parsed

  const std::string* Value(const std::string& key_id) const {
    const auto it = keys.find(key_id);
    return it == keys.end() ? nullptr : &lines[it->second].value;
  }
  void Reindex() {
    keys.clear();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].is_key) keys.emplace(lines[i].id, i);
  }
};

struct Ini {
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> index;  // id -> index into sections
  std::string eol = "\n";                         // the line end new lines get

  const Section* Find(const std::string& id) const {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &sections[it->second];
  }
  void Reindex() {
    index.clear();
    for (size_t i = 0; i < sections.size(); ++i) index.emplace(sections[i].id, i);
  }
};

std::string Numbered(const std::string& text, int occurrence) {
  return text + '\x01' + std::to_string(occurrence);
}

Ini Parse(const std::string& text) {
  Ini ini;
  Section preamble;
  preamble.id = Numbered("", 0);
  ini.sections.push_back(preamble);
  std::unordered_map<std::string, int> section_count;
  std::unordered_map<std::string, int> key_count;
  bool eol_seen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    Line line;
    if (end == std::string::npos) {
      line.text = text.substr(pos);
      pos = text.size();
    } else {
      line.text = text.substr(pos, end - pos);
      line.eol = "\n";
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.eol = "\r\n";
      }
      pos = end + 1;
      if (!eol_seen) ini.eol = line.eol;
      eol_seen = true;
    }
    const size_t close = line.text.rfind(']');
    if (!line.text.empty() && line.text[0] == '[' && close != std::string::npos) {
      Section section;
      section.name = line.text.substr(1, close - 1);
      section.id = Numbered(section.name, section_count[section.name]++);
      section.has_header = true;
      section.header = line;
      ini.sections.push_back(std::move(section));
      key_count.clear();
      continue;
    }
    const size_t eq = line.text.find('=');
    if (!line.text.empty() && line.text[0] != ';' && eq != std::string::npos) {
      line.is_key = true;
      line.key = line.text.substr(0, eq);
      line.value = line.text.substr(eq + 1);
      line.id = Numbered(line.key, key_count[line.key]++);
    }
    ini.sections.back().lines.push_back(std::move(line));
  }
  for (Section& section : ini.sections) section.Reindex();
  ini.Reindex();
  return ini;
}

bool SameValue(const std::string* a, const std::string* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

// Whether two sections hold the same keys with the same values.
bool SameKeys(const Section& a, const Section& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (const auto& [id, i] : a.keys) {
    if (!SameValue(&a.lines[i].value, b.Value(id))) return false;
  }
  return true;
}

// Where a key added from mine goes in the result's section: after the key
// that precedes it in mine, else after the section's last key.
size_t InsertAt(const Section& result, const Section& mine, size_t mine_index) {
  for (size_t i = mine_index; i-- > 0;) {
    if (!mine.lines[i].is_key) continue;
    const auto it = result.keys.find(mine.lines[i].id);
    if (it != result.keys.end()) return it->second + 1;
  }
  for (size_t i = result.lines.size(); i-- > 0;) {
    if (result.lines[i].is_key) return i + 1;
  }
  return 0;
}

// The fields of a numbered entry (IniRecord::Entry), in the order its
// writer puts them: whether it is in use, what names it, what orders it.
const char* const kEntryFields[] = {SCENE_KEY_USE, SCENE_KEY_UNIT, SCENE_KEY_DELAY,
                                    SCENE_KEY_VALUE};
constexpr char kEntryMark = '\x02';

// A key "<field>_<n>" of an entry: its field and n.
bool EntryKey(const std::string& key, std::string& field, int& n) {
  constexpr size_t kMostDigits = 4;
  const size_t under = key.rfind('_');
  if (under == std::string::npos || key.size() - under - 1 == 0 ||
      key.size() - under - 1 > kMostDigits)
    return false;
  for (size_t i = under + 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
  }
  field = key.substr(0, under);
  if (std::find(std::begin(kEntryFields), std::end(kEntryFields), field) == std::end(kEntryFields))
    return false;
  n = std::atoi(key.c_str() + under + 1);
  return true;
}

// Names each entry's keys by the entry, not its place: an entry in use by
// what names it and its occurrence, a free one by its place among the
// free ones.
void NameEntries(Ini& ini) {
  for (Section& section : ini.sections) {
    struct Found {
      bool used = false;
      std::string name;
    };
    std::map<int, Found> found;
    std::string field;
    int n = 0;
    for (const Line& line : section.lines) {
      if (!line.is_key || !EntryKey(line.key, field, n)) continue;
      Found& entry = found[n];
      if (field == SCENE_KEY_USE) entry.used = std::atoi(line.value.c_str()) != 0;
      if (field == SCENE_KEY_UNIT) entry.name = line.value;
    }
    if (found.empty()) continue;
    std::unordered_map<int, std::string> names;
    std::unordered_map<std::string, int> used;
    int free = 0;
    for (const auto& [number, entry] : found) {
      names[number] =
          entry.used ? Numbered("u" + entry.name, used[entry.name]++) : Numbered("f", free++);
    }
    for (Line& line : section.lines) {
      if (line.is_key && EntryKey(line.key, field, n)) line.id = field + kEntryMark + names[n];
    }
    section.entries = found.size();
    section.Reindex();
  }
}

// The entries of a merged section packed and sorted as the editor writes
// them: those in use first, by their order field, then the free ones, as
// many as slots.
void PackEntries(Section& section, size_t slots, const std::string& eol) {
  struct Entry {
    bool used = false;
    long order = 0;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> index;
  std::vector<Line> others;
  size_t first = std::string::npos;
  std::string field;
  int n = 0;
  for (Line& line : section.lines) {
    const size_t mark = line.id.find(kEntryMark);
    if (!line.is_key || mark == std::string::npos || !EntryKey(line.key, field, n)) {
      others.push_back(std::move(line));
      continue;
    }
    if (first == std::string::npos) first = others.size();
    const std::string name = line.id.substr(mark + 1);
    const auto it = index.emplace(name, entries.size()).first;
    if (it->second == entries.size()) {
      entries.emplace_back();
      entries.back().used = name[0] == 'u';
    }
    Entry& entry = entries[it->second];
    entry.fields.emplace_back(field, line.value);
    if (field == SCENE_KEY_DELAY) entry.order = std::strtol(line.value.c_str(), nullptr, 10);
  }
  if (first == std::string::npos) {
    section.lines = std::move(others);
    section.Reindex();
    return;
  }
  std::stable_partition(entries.begin(), entries.end(), [](const Entry& e) { return e.used; });
  const auto free =
      std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.used; });
  std::stable_sort(entries.begin(), free,
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  while (entries.size() > slots && !entries.back().used) entries.pop_back();
  Entry blank;
  for (const char* f : kEntryFields) blank.fields.emplace_back(f, f == SCENE_KEY_UNIT ? "" : "0");
  for (const Entry& entry : entries) {
    if (!entry.used) blank = entry;
  }
  while (entries.size() < slots) entries.push_back(blank);
  const auto rank = [](const std::string& f) {
    return std::find(std::begin(kEntryFields), std::end(kEntryFields), f) -
           std::begin(kEntryFields);
  };
  std::vector<Line> packed;
  for (size_t j = 0; j < entries.size(); ++j) {
    std::stable_sort(
        entries[j].fields.begin(), entries[j].fields.end(),
        [&rank](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    for (const auto& [name, value] : entries[j].fields) {
      Line line;
      line.is_key = true;
      line.key = name + '_' + std::to_string(j);
      line.value = value;
      line.id = Numbered(line.key, 0);
      line.text = line.key + '=' + value;
      line.eol = eol;
      packed.push_back(std::move(line));
    }
  }
  others.insert(others.begin() + static_cast<std::ptrdiff_t>(first),
                std::make_move_iterator(packed.begin()), std::make_move_iterator(packed.end()));
  section.lines = std::move(others);
  section.Reindex();
}

class Merger {
 public:
  Merger(const std::string& base, const std::string& mine, const std::string& theirs,
         IniMergeWinner winner, IniRecord record)
      : m_base(Parse(base)),
        m_mine(Parse(mine)),
        m_result(Parse(theirs)),
        m_mine_wins(winner == IniMergeWinner::Mine),
        m_by_section(record == IniRecord::Section),
        m_by_entry(record == IniRecord::Entry) {
    if (theirs.empty()) m_result.eol = m_mine.eol;
    if (m_by_entry) {
      for (Ini* ini : {&m_base, &m_mine, &m_result}) NameEntries(*ini);
    }
  }

  IniMergeResult Run() {
    for (Section& section : m_result.sections) MergeSection(section);
    AddSectionsOfMine();
    if (m_by_entry) {
      for (Section& section : m_result.sections) {
        const Section* mine = m_mine.Find(section.id);
        PackEntries(section, std::max(section.entries, mine ? mine->entries : 0), m_result.eol);
      }
    }
    IniMergeResult out;
    out.text = Text();
    out.conflicts = std::move(m_conflicts);
    return out;
  }

 private:
  void Conflict(const Section& section, const std::string& key) {
    m_conflicts.push_back({section.name, key});
  }

  void MergeSection(Section& theirs) {
    const Section* base = m_base.Find(theirs.id);
    const Section* mine = m_mine.Find(theirs.id);
    if (mine == nullptr) {
      if (base == nullptr) return;
      // Removed by mine: only as theirs was at the base.
      if (SameKeys(*base, theirs)) {
        theirs.removed = true;
      } else {
        Conflict(theirs, "");
        if (m_mine_wins) theirs.removed = true;
      }
      return;
    }
    static const Section kEmpty;
    if (m_by_section) {
      MergeWhole(theirs, base ? *base : kEmpty, *mine);
    } else {
      MergeKeys(theirs, base ? *base : kEmpty, *mine);
    }
  }

  // The section as one record: theirs, or mine's keys whole.
  void MergeWhole(Section& result, const Section& base, const Section& mine) {
    if (SameKeys(mine, base) || SameKeys(mine, result)) return;
    if (!SameKeys(result, base)) {
      Conflict(result, "");
      if (!m_mine_wins) return;
    }
    result.lines = mine.lines;
    for (Line& line : result.lines) line.eol = m_result.eol;
    result.Reindex();
  }

  void MergeKeys(Section& result, const Section& base, const Section& mine) {
    std::vector<Line> kept;
    for (Line& line : result.lines) {
      if (line.is_key) {
        const std::string* b = base.Value(line.id);
        const std::string* m = mine.Value(line.id);
        const std::string* take = Take(result, line.key, b, m, &line.value);
        if (take == nullptr) continue;  // removed
        if (take != &line.value) {
          line.value = *take;
          line.text = line.key + '=' + line.value;
        }
      }
      kept.push_back(std::move(line));
    }
    result.lines = std::move(kept);
    result.Reindex();
    // Keys of mine that theirs has not.
    for (size_t i = 0; i < mine.lines.size(); ++i) {
      const Line& line = mine.lines[i];
      if (!line.is_key || result.keys.count(line.id) != 0) continue;
      const std::string* b = base.Value(line.id);
      if (Take(result, line.key, b, &line.value, nullptr) == nullptr) continue;
      const size_t at = InsertAt(result, mine, i);
      Line added = line;
      added.eol = m_result.eol;
      result.lines.insert(result.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
      result.Reindex();
    }
  }

  // The value a key takes (null: none), from its base, mine and theirs.
  const std::string* Take(const Section& section, const std::string& key, const std::string* b,
                          const std::string* m, const std::string* t) {
    if (SameValue(m, b) || SameValue(m, t)) return t;
    if (SameValue(t, b)) return m;
    Conflict(section, key);
    return m_mine_wins ? m : t;
  }

  void AddSectionsOfMine() {
    const Section* previous = nullptr;
    for (const Section& mine : m_mine.sections) {
      const Section* prev = previous;
      previous = &mine;
      if (m_result.Find(mine.id) != nullptr) continue;
      if (const Section* base = m_base.Find(mine.id)) {
        // Removed by theirs: gone, unless mine changed it.
        if (SameKeys(*base, mine)) continue;
        Conflict(mine, "");
        if (!m_mine_wins) continue;
      }
      size_t at = 0;
      if (prev != nullptr) {
        const auto it = m_result.index.find(prev->id);
        if (it != m_result.index.end()) at = it->second + 1;
      }
      Section added = mine;
      added.header.eol = m_result.eol;
      for (Line& line : added.lines) line.eol = m_result.eol;
      m_result.sections.insert(m_result.sections.begin() + static_cast<std::ptrdiff_t>(at),
                               std::move(added));
      m_result.Reindex();
    }
  }

  // A line without a line end (the last of a file) that no longer ends
  // the text gets the file's line end.
  std::string Text() const {
    std::vector<const Line*> lines;
    for (const Section& section : m_result.sections) {
      if (section.removed) continue;
      if (section.has_header) lines.push_back(&section.header);
      for (const Line& line : section.lines) lines.push_back(&line);
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      text += lines[i]->text;
      text += lines[i]->eol.empty() && i + 1 < lines.size() ? m_result.eol : lines[i]->eol;
    }
    return text;
  }

  Ini m_base;
  Ini m_mine;
  Ini m_result;
  bool m_mine_wins;
  bool m_by_section;
  bool m_by_entry;
  std::vector<IniMergeConflict> m_conflicts;
};

}  // namespace

IniMergeResult MergeIniText(const std::string& base, const std::string& mine,
                            const std::string& theirs, IniMergeWinner winner, IniRecord record) {
  return Merger(base, mine, theirs, winner, record).Run();
}

IniRecord IniRecordOf(const std::string& name) {
  struct Row {
    const char* prefix;  // the file names that start so
    IniRecord record;
  };
  static const Row kRows[] = {
      // The scene editor packs a scene's entries and sorts them by delay:
      // an entry is named by its data point, not its place.
      {"quarzel_scene.ini", IniRecord::Entry},
      // The data-point book: a section is one data point, named by its
      // name, which is all any other record refers to it by; its keys
      // together are the data point.
      {"quarzel_eib_units.ini", IniRecord::Section},
      // Pages, the logic sheet and its counters: records that refer to
      // each other by number. The book's group names
      // (quarzel_eib_units_name.ini) are keyed by their group: merged.
      {"quarzel_dlg_", IniRecord::Whole},
      {"quarzel_logic_gui", IniRecord::Whole},
  };
  const auto ends_with = [&name](const std::string& end) {
    return name.size() >= end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (!ends_with(".ini") || name.find('/') != std::string::npos) return IniRecord::Whole;
  for (const Row& row : kRows) {
    if (name.rfind(row.prefix, 0) == 0) return row.record;
  }
  // Every other file's numbered keys name fixed slots: a timer's channels,
  // a logger tab's channels, an M-Bus unit's data definitions, a remote
  // control's keys, a user's pages, a CAN node's inputs and outputs.
  return IniRecord::Key;
}
