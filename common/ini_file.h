// Ini files: one text file held in memory, typed look-ups with defaults,
// written back as a whole. Texts are Latin-1 bytes and are never converted.
//
// Format: "[name]" starts a section (the name runs to the LAST "]" of the
// line), "key=value" lines follow (split at the first "=", nothing trimmed),
// lines starting with ";" are comments. Duplicate sections and keys are kept;
// look-ups take the first. Number conversions never depend on the locale.
// Any text can be a key: in the file a key's leading "[" or ";", each "="
// and each "%" followed by two hex digits are written as "%" and two hex
// digits ("[EG] Strom" is stored as "%5BEG] Strom"), and read back as they
// were; every other key is written as it is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One section: its name and parallel lists of keys and values.
class CIniSection {
 public:
  explicit CIniSection(const std::string& name);

  const std::string& GetName() const { return m_name; }
  bool HasName(const std::string& name) const { return m_name == name; }

  // Value of the first equal key; a missing key is appended with the
  // default as its value, and the default is returned.
  std::string GetValue(const std::string& key, const std::string& def);
  // Value of the first equal key; nullptr when there is none.
  const std::string* Find(const std::string& key) const;
  // The stored value of the first equal key; a missing key is appended with
  // the text make_default() gives (made only then), and that is returned.
  // A section that inserts no defaults (SetInsertsDefaults) returns the
  // default unstored; the text returned is valid until the next look-up.
  template <typename MakeDefault>
  const std::string& StoredOrDefault(const std::string& key, MakeDefault make_default) {
    if (const std::string* value = Find(key)) return *value;
    if (!m_inserts_defaults) return m_unstored = make_default();
    Add(key, make_default());
    return m_values.back();
  }
  // Whether look-ups of missing keys insert them with their defaults (the
  // default, so that a file written later holds every key read).
  void SetInsertsDefaults(bool on) { m_inserts_defaults = on; }
  // Value of the first equal key converted to double ("," read as ".");
  // a missing key converts the default text and inserts nothing.
  double GetDouble(const std::string& key, const std::string& def_text) const;
  // Replaces the value of the first equal key, or appends key and value.
  void SetValue(const std::string& key, const std::string& value);
  // Appends key and value without looking for an equal key.
  void Add(const std::string& key, const std::string& value);
  void Add(std::string&& key, std::string&& value);

  // Keys and values in file order (index 0 .. GetKeyCount()-1; an index out
  // of range gives an empty text).
  int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
  std::string GetKey(int i) const;
  std::string GetValueAt(int i) const;

 private:
  // Index of the first key of that text (look-ups take the first); kNone
  // when there is none.
  static constexpr size_t kNone = SIZE_MAX;
  size_t FindFirst(const std::string& key) const;

  std::string m_name;
  std::vector<std::string> m_keys;
  std::vector<std::string> m_values;
  // Appends the index of the key just added to m_first (made for all keys
  // once the section outgrows kWalkedKeys).
  void IndexLastKey();
  // Sections of up to this many keys are walked by a look-up: most
  // sections are small, and a walk allocates nothing.
  static constexpr size_t kWalkedKeys = 8;
  // Key text -> index of its first occurrence, so that a look-up does not
  // walk a larger section (reading a file key by key stays linear); empty
  // while the section is walked.
  std::unordered_map<std::string, size_t> m_first;
  // The index the last look-up found (a key is often looked up several
  // times in a row); atomic, as readers may share a section.
  mutable std::atomic<size_t> m_last_found{kNone};
  bool m_inserts_defaults = true;
  std::string m_unstored;  // the last default returned without inserting it
};

// SetValue, Add and CIniFile::PutString remove every CR and LF from section
// names, keys and values, so a stored text can never start a new line (and
// so never add keys or sections to the file).

class CIniFile {
 public:
  CIniFile();
  explicit CIniFile(const std::string& path);
  // Path is the three parts joined without separator (directories end in "/").
  CIniFile(const std::string& base_dir, const std::string& config_dir,
           const std::string& file_name);
  // Writes the file when it has a path and was modified.
  ~CIniFile();

  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Joins the three parts as the constructor does, clears the modified
  // flag and reads the file; returns what Read returns.
  int Open(const std::string& base_dir, const std::string& config_dir,
           const std::string& file_name);
  // Path becomes dir + name, the object is cleared and the file read.
  // 0 when the file cannot be opened (object empty, path kept), else 1.
  // Does not change the modified flag.
  int Read(const std::string& dir, const std::string& name);
  // The object is cleared and content read as Read reads a file's text
  // (the path stays).
  void ReadText(const std::string& content);
  // Drops all sections and the current section.
  void Clear();
  // Writes the whole file: a temporary file in the same folder is written,
  // synced and renamed over the old file, so the file is never left
  // half-written. The file gets the mode set with SetFileMode, else
  // PRIVATE_FILE_MODE when it holds passwords (atomic_file.h), else a
  // replaced file keeps its mode and a new one gets the default; a
  // replaced file keeps its owner where allowed.
  // 0 on failure (nothing changed, the object stays modified), else 1; a
  // written object is no longer modified, so its destructor does not write
  // the file a second time.
  int Write();
  // The text Write writes.
  std::string Text() const;
  // True when the file at the path holds exactly that text (false when it
  // cannot be read): writing it would change nothing.
  bool SameAsFile() const;

  // Mode (e.g. 0600) of the file Write writes, new or replaced; -1 (the
  // default) leaves it to the rule above.
  void SetFileMode(int mode) { m_create_mode = mode; }

  // A file only read and then dropped need not collect the defaults its
  // look-ups give: with off, getters insert no missing keys (every section,
  // also those read or created later). Values read are the same.
  void SetInsertsDefaults(bool on);

  const std::string& GetPath() const { return m_path; }
  bool IsModified() const { return m_modified; }

  // Getters: missing section -> default, nothing created; section without
  // the key -> the key is inserted with the default text (not setting the
  // modified flag) and the default is returned. The forms taking a section
  // read a section found once (FindSection) the same way.
  std::string GetString(const std::string& section, const std::string& key, const std::string& def);
  int32_t GetInt(const std::string& section, const std::string& key, int32_t def);
  int32_t GetLong(const std::string& section, const std::string& key, int32_t def);
  // Fraction dropped, negative gives 0, too large gives 4294967295.
  uint32_t GetULong(const std::string& section, const std::string& key, uint32_t def);
  // "," in the stored text reads as ".".
  double GetDouble(const std::string& section, const std::string& key, double def);
  uint32_t GetHex(const std::string& section, const std::string& key, uint32_t def);
  // 16 hex digits, most significant byte first; a shorter text gives def.
  uint64_t GetInt64(const std::string& section, const std::string& key, uint64_t def);
  // GetString copied into dest (cut to length-1 characters, terminated).
  void GetStringCopy(char* dest, size_t length, const std::string& section, const std::string& key,
                     const std::string& def);
  static int32_t GetInt(CIniSection& section, const std::string& key, int32_t def);
  static uint32_t GetULong(CIniSection& section, const std::string& key, uint32_t def);
  static double GetDouble(CIniSection& section, const std::string& key, double def);
  // What a double stored by its default text reads back as (the getters'
  // value for a missing key).
  static double DoubleAsStored(double value);
  static uint32_t GetHex(CIniSection& section, const std::string& key, uint32_t def);
  // A group address "main:middle:sub", each part a decimal number 0 to 255,
  // into addr. A missing key or an empty text is 0:0:0 (no address). Any
  // other text gives 0:0:0 and false, and one log line names the section,
  // the key and the text: an address is never guessed from it.
  static bool GetGroupAddr(CIniSection& section, const std::string& key, uint8_t addr[3]);
  // The text alone, as GetGroupAddr reads it, without the log line.
  static bool ParseGroupAddr(const std::string& text, uint8_t addr[3]);
  static void GetStringCopy(char* dest, size_t length, CIniSection& section, const std::string& key,
                            const char* def);

  // Setters: set the modified flag, replace the first equal key or append
  // it, and create the section at the end when missing.
  void PutString(const std::string& section, const std::string& key, const std::string& value);
  void PutInt(const std::string& section, const std::string& key, int32_t value);
  void PutLong(const std::string& section, const std::string& key, int32_t value);
  void PutULong(const std::string& section, const std::string& key, uint32_t value);
  // "%f" form with "." ("1.500000"); very large values are written in full.
  void PutDouble(const std::string& section, const std::string& key, double value);
  // "0X" and 8 lower-case digits ("0X0000001f").
  void PutHex(const std::string& section, const std::string& key, uint32_t value);
  // 16 lower-case hex digits, most significant byte first.
  void PutInt64(const std::string& section, const std::string& key, uint64_t value);
  // PutString with the value first; length is not used.
  void PutText(const std::string& value, size_t length, const std::string& section,
               const std::string& key);

  // Sections in file order (then creation order); nullptr when out of range.
  int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
  CIniSection* GetSection(int i);
  // True when a section of that name exists (the getters then look at keys).
  bool HasSection(const std::string& name) const { return FindSection(name) != nullptr; }
  // The first section of that name, or nullptr.
  CIniSection* FindSection(const std::string& name) const;

 private:
  CIniSection& AddSection(const std::string& name);
  void Parse(const std::string& content);

  std::vector<std::unique_ptr<CIniSection>> m_sections;
  // Section name -> its first section, so that a look-up does not walk a
  // file of many sections.
  std::unordered_map<std::string, CIniSection*> m_first_section;
  // The section the last look-up found, tried first.
  mutable std::atomic<CIniSection*> m_last_section{nullptr};
  std::string m_path;
  bool m_modified = false;
  bool m_inserts_defaults = true;
  int m_create_mode = -1;
};

// File-system helpers.

// Replaces the file at path with text as CIniFile::Write does (a temporary
// file beside it, synced and renamed over it; the mode FileModeFor(path,
// create_mode) of atomic_file.h); false when it could not, the old file
// then left as it was.
bool WriteFileWhole(const std::string& path, const std::string& text, int create_mode = -1);

// True when the file at path can be read and holds exactly text.
bool FileHoldsText(const std::string& path, const std::string& text);

// Current working directory with "/" appended (no length limit; "/" stays
// "/"); empty when it cannot be determined.
std::string GetCurrentDir();
// True when stat succeeds for the path (one trailing "/" or "\" removed);
// false for an empty path.
bool FileExists(const std::string& path);
// True when something stands at path that cannot be read as a file: a
// folder, or a file this process may not open. False when nothing is there.
bool FileUnreadable(const std::string& path);
// Creates every level of the path with mode 0755 ("\" counts as "/"). With
// cut_file_name the text after the last separator is a file name and is not
// created. Errors of single levels (above all "exists") are ignored; false
// only for an empty path.
bool CreateDirectories(const std::string& path, bool cut_file_name);
// Appends the names of all entries not starting with "." and not left by an
// interrupted atomic write (IsAtomicTempName), no recursion, to
// list; logs and returns false when the directory cannot be opened.
bool ListDirectory(const std::string& dir, std::vector<std::string>& list);
// Free space (including the blocks reserved for root) and total size of the
// file system holding path, in MiB; 0 when statvfs fails.
double GetDiskFreeMB(const std::string& path);
double GetDiskSizeMB(const std::string& path);
