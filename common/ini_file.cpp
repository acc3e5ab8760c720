#include "ini_file.h"

#include "atomic_file.h"
#include "descriptor.h"
#include "log.h"
#include "number_text.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Longest line piece taken at once; longer lines are read as several lines.
const size_t kMaxLine = 8191;
// Stored number texts converted by the integer getters are cut here, as the
// file format has always done.
const size_t kNumberChars = 31;

void strip_line_breaks_in_place(std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return;
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
      text.end());
}

std::string strip_line_breaks(const std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// Stored double text: "," read as ".". The whole text is converted (not only
// its first 31 characters) so that values written in full read back exactly.
double ini_text_to_double(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return text_to_double(text);
  std::string dotted(text);
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  return text_to_double(dotted);
}

std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new temporary file next to target, hidden from directory
// listings by a leading "."; returns its descriptor and name, or -1.
int create_temp_beside(const std::string& target, mode_t create_mode, std::string& temp_name) {
  static unsigned counter = 0;
  const size_t slash = target.rfind('/');
  const std::string prefix = slash == std::string::npos
                                 ? "." + target
                                 : target.substr(0, slash + 1) + "." + target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = prefix + ".tmp" + format_uint(static_cast<uint64_t>(getpid())) + "_" +
                format_uint(__atomic_fetch_add(&counter, 1u, __ATOMIC_RELAXED));
    const int fd = OpenFile(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL, create_mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Keys are held as given and escaped only in the file: a key line must not
// start like a section line ("[") or a comment (";"), and its key must not
// hold the "=" that ends it. Those characters are written as "%" and two
// hex digits ("[EG] Strom" -> "%5BEG] Strom", "a=b" -> "a%3Db"); a "%"
// that is already followed by two hex digits is written as "%25" so that it
// reads back as itself. Every other key (all plain names) is written as it
// is, and a key read from a file loses its escapes again.
bool is_ini_blank(char c) { return c == ' ' || c == '\t'; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool looks_escaped(const std::string& text, size_t i) {
  return text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
         is_hex_digit(text[i + 2]);
}

void append_escape(std::string& out, char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char u = static_cast<unsigned char>(c);
  out += '%';
  out += kDigits[u >> 4];
  out += kDigits[u & 0x0F];
}

std::string escape_key(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool first_is_special = i == 0 && (c == '[' || c == ';');
    // The reader trims blanks around a key: a key's own first or last
    // blank is escaped so that it reads back.
    const bool end_blank = (i == 0 || i + 1 == key.size()) && is_ini_blank(c);
    if (first_is_special || end_blank || c == '=' || looks_escaped(key, i)) {
      append_escape(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape_key(std::string key) {
  if (key.find('%') == std::string::npos) return key;
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    if (looks_escaped(key, i)) {
      out += static_cast<char>(hex_value(key[i + 1]) * 16 + hex_value(key[i + 2]));
      i += 2;
    } else {
      out += key[i];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- CIniSection

CIniSection::CIniSection(const std::string& name) : m_name(name) {}

size_t CIniSection::FindFirst(const std::string& key) const {
  const size_t last = m_last_found.load(std::memory_order_relaxed);
  if (last < m_keys.size() && m_keys[last] == key) return last;
  if (m_keys.size() <= kWalkedKeys) {
    for (size_t i = 0; i < m_keys.size(); ++i) {
      if (m_keys[i] != key) continue;
      m_last_found.store(i, std::memory_order_relaxed);
      return i;
    }
    return kNone;
  }
  const auto it = m_first.find(key);
  if (it == m_first.end()) return kNone;
  m_last_found.store(it->second, std::memory_order_relaxed);
  return it->second;
}

const std::string* CIniSection::Find(const std::string& key) const {
  const size_t i = FindFirst(key);
  return i == kNone ? nullptr : &m_values[i];
}

std::string CIniSection::GetValue(const std::string& key, const std::string& def) {
  if (const size_t i = FindFirst(key); i != kNone) return m_values[i];
  if (m_inserts_defaults) Add(key, def);
  return def;
}

double CIniSection::GetDouble(const std::string& key, const std::string& def_text) const {
  if (const size_t i = FindFirst(key); i != kNone) return ini_text_to_double(m_values[i]);
  return ini_text_to_double(def_text);
}

void CIniSection::SetValue(const std::string& key, const std::string& value) {
  const std::string k = strip_line_breaks(key);
  if (const size_t i = FindFirst(k); i != kNone) {
    m_values[i] = strip_line_breaks(value);
    return;
  }
  Add(k, value);
}

void CIniSection::Add(const std::string& key, const std::string& value) {
  Add(strip_line_breaks(key), strip_line_breaks(value));
}

void CIniSection::Add(std::string&& key, std::string&& value) {
  strip_line_breaks_in_place(key);
  strip_line_breaks_in_place(value);
  if (m_keys.empty()) {
    m_keys.reserve(kWalkedKeys);
    m_values.reserve(kWalkedKeys);
  }
  m_keys.push_back(std::move(key));
  m_values.push_back(std::move(value));
  IndexLastKey();
}

void CIniSection::IndexLastKey() {
  const size_t count = m_keys.size();
  if (count <= kWalkedKeys) return;
  if (count == kWalkedKeys + 1) {
    m_first.reserve(4 * kWalkedKeys);
    // An equal key already there stays the one found.
    for (size_t i = 0; i + 1 < count; ++i) m_first.try_emplace(m_keys[i], i);
  }
  m_first.try_emplace(m_keys.back(), count - 1);
}

std::string CIniSection::GetKey(int i) const {
  return i >= 0 && i < GetKeyCount() ? m_keys[static_cast<size_t>(i)] : std::string();
}

std::string CIniSection::GetValueAt(int i) const {
  return i >= 0 && i < GetKeyCount() ? m_values[static_cast<size_t>(i)] : std::string();
}

// ------------------------------------------------------------------- CIniFile

CIniFile::CIniFile() = default;

CIniFile::CIniFile(const std::string& path) { Read(std::string(), path); }

CIniFile::CIniFile(const std::string& base_dir, const std::string& config_dir,
                   const std::string& file_name) {
  Open(base_dir, config_dir, file_name);
}

CIniFile::~CIniFile() {
  if (!m_path.empty() && m_modified) Write();
  Clear();
}

int CIniFile::Open(const std::string& base_dir, const std::string& config_dir,
                   const std::string& file_name) {
  m_modified = false;
  return Read(base_dir + config_dir, file_name);
}

namespace {

// The whole content of the file at path; false when it cannot be opened.
bool read_whole(const std::string& path, std::string& content) {
  FILE* f = OpenStream(path.c_str(), "rb");
  if (!f) return false;
  // Read into one piece of memory at once.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    content.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  fclose(f);
  return true;
}

}  // namespace

int CIniFile::Read(const std::string& dir, const std::string& name) {
  m_path = dir + name;
  Clear();
  std::string content;
  if (!read_whole(m_path, content)) return 0;
  Parse(content);
  return 1;
}

void CIniFile::ReadText(const std::string& content) {
  Clear();
  Parse(content);
}

std::string CIniFile::Text() const {
  std::string text;
  for (const auto& s : m_sections) {
    text += '[' + s->GetName() + "]\n";
    for (int k = 0; k < s->GetKeyCount(); ++k)
      text += escape_key(s->GetKey(k)) + '=' + s->GetValueAt(k) + '\n';
    text += '\n';
  }
  return text;
}

bool CIniFile::SameAsFile() const { return FileHoldsText(m_path, Text()); }

bool FileHoldsText(const std::string& path, const std::string& text) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string content;
  return read_whole(path, content) && content == text;
}

void CIniFile::Parse(const std::string& content) {
  // Split into lines: a piece ends after a line feed or at kMaxLine bytes;
  // the first CR and the first LF of each piece are removed, empty pieces
  // dropped. A UTF-8 byte order mark at the start of the file (left by some
  // editors) is skipped. Blanks before a line and after a section line are
  // trimmed. A line "[name]" (name up to the last "]") starts a section; a
  // line starting with "[" without a later "]" ends the section before it,
  // so the key lines after it belong to none. Comments (";") and lines
  // without "=" are skipped. Blanks between a key and its "=" are trimmed;
  // the value is kept as written (a caption may start with a blank).
  static const std::string kBom = "\xEF\xBB\xBF";
  CIniSection* section = nullptr;
  std::string line;
  size_t pos = content.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    end = end == std::string::npos ? content.size() : end + 1;
    end = std::min(end, pos + kMaxLine);
    line.assign(content, pos, end - pos);
    pos = end;
    const size_t cr = line.find('\r');
    if (cr != std::string::npos) line.erase(cr, 1);
    const size_t lf = line.find('\n');
    if (lf != std::string::npos) line.erase(lf, 1);
    size_t first = 0;
    while (first < line.size() && is_ini_blank(line[first])) ++first;
    line.erase(0, first);
    if (line.empty()) continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      section = close == std::string::npos ? nullptr : &AddSection(line.substr(1, close - 1));
      continue;
    }
    if (section == nullptr || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    size_t key_end = eq;
    while (key_end > 0 && is_ini_blank(line[key_end - 1])) --key_end;
    section->Add(unescape_key(line.substr(0, key_end)), line.substr(eq + 1));
  }
}

void CIniFile::Clear() {
  m_last_section.store(nullptr, std::memory_order_relaxed);
  m_sections.clear();
  m_first_section.clear();
}

void CIniFile::SetInsertsDefaults(bool on) {
  m_inserts_defaults = on;
  for (auto& s : m_sections) s->SetInsertsDefaults(on);
}

CIniSection& CIniFile::AddSection(const std::string& name) {
  m_sections.push_back(std::make_unique<CIniSection>(name));
  CIniSection* added = m_sections.back().get();
  added->SetInsertsDefaults(m_inserts_defaults);
  // An equal name already there stays the one found.
  m_first_section.emplace(name, added);
  return *added;
}

int CIniFile::Write() {
  if (m_path.empty() || !WriteFileWhole(m_path, Text(), m_create_mode)) return 0;
  // The file now holds every change: the destructor has nothing to write.
  m_modified = false;
  return 1;
}

bool WriteFileWhole(const std::string& path, const std::string& text, int create_mode) {
  // A symbolic link is written through, as opening the path would do.
  std::string target = path;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }
  const bool exists = stat(target.c_str(), &st) == 0;
  // Named as the caller knows it: a link named like a file with passwords
  // leads to one.
  const int mode = FileModeFor(path, create_mode, text.data(), text.size());

  std::string temp;
  const int fd = create_temp_beside(target, TempCreateMode(mode, exists), temp);
  if (fd < 0) return false;
  if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not allowed for an ordinary user: the file gets our owner.
  }
  bool ok = GiveFinalMode(fd, mode, exists ? &st : nullptr);
  ok = ok && write_all(fd, text) && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dfd = OpenFile(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
  return true;
}

CIniSection* CIniFile::FindSection(const std::string& name) const {
  CIniSection* const last = m_last_section.load(std::memory_order_relaxed);
  if (last != nullptr && last->GetName() == name) return last;
  const auto it = m_first_section.find(name);
  if (it == m_first_section.end()) return nullptr;
  m_last_section.store(it->second, std::memory_order_relaxed);
  return it->second;
}

CIniSection* CIniFile::GetSection(int i) {
  if (i < 0 || i >= GetSectionCount()) return nullptr;
  return m_sections[static_cast<size_t>(i)].get();
}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& def) {
  CIniSection* s = FindSection(section);
  return s ? s->GetValue(key, def) : def;
}

int32_t CIniFile::GetInt(CIniSection& s, const std::string& key, int32_t def) {
  const std::string& text = s.StoredOrDefault(key, [def] { return format_int(def); });
  return text_to_int32(std::string_view(text).substr(0, kNumberChars));
}

int32_t CIniFile::GetInt(const std::string& section, const std::string& key, int32_t def) {
  CIniSection* s = FindSection(section);
  return s ? GetInt(*s, key, def) : def;  // what the default's text reads as
}

int32_t CIniFile::GetLong(const std::string& section, const std::string& key, int32_t def) {
  return GetInt(section, key, def);
}

uint32_t CIniFile::GetULong(CIniSection& s, const std::string& key, uint32_t def) {
  const std::string& text = s.StoredOrDefault(key, [def] { return format_uint(def); });
  const double v = text_to_double(std::string_view(text).substr(0, kNumberChars));
  if (!(v > 0)) return 0;  // negative, zero and NaN
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

uint32_t CIniFile::GetULong(const std::string& section, const std::string& key, uint32_t def) {
  CIniSection* s = FindSection(section);
  return s ? GetULong(*s, key, def) : def;
}

double CIniFile::DoubleAsStored(double value) {
  // A whole number up to 2^53 reads back exactly from its "%f" text.
  if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) return value;
  return ini_text_to_double(format_fixed(value));
}

double CIniFile::GetDouble(CIniSection& s, const std::string& key, double def) {
  return ini_text_to_double(s.StoredOrDefault(key, [def] { return format_fixed(def); }));
}

double CIniFile::GetDouble(const std::string& section, const std::string& key, double def) {
  CIniSection* s = FindSection(section);
  return s ? GetDouble(*s, key, def) : DoubleAsStored(def);
}

uint32_t CIniFile::GetHex(CIniSection& s, const std::string& key, uint32_t def) {
  return text_to_uint32(s.StoredOrDefault(key, [def] { return "0X" + format_hex(def); }), 16);
}

bool CIniFile::ParseGroupAddr(const std::string& text, uint8_t addr[3]) {
  constexpr int kParts = 3;
  constexpr unsigned kLargestPart = 255;
  addr[0] = addr[1] = addr[2] = 0;
  // Blanks around the address (after "= ") are no part of it.
  size_t first = 0, last = text.size();
  while (first < last && is_ini_blank(text[first])) ++first;
  while (last > first && is_ini_blank(text[last - 1])) --last;
  if (first == last) return true;
  unsigned value[kParts] = {0, 0, 0};
  int part = 0;
  size_t digits = 0;
  for (const char ch : std::string_view(text).substr(first, last - first)) {
    if (ch == ':') {
      if (digits == 0 || ++part == kParts) return false;
      digits = 0;
      continue;
    }
    if (ch < '0' || ch > '9') return false;
    value[part] = value[part] * 10 + static_cast<unsigned>(ch - '0');
    if (++digits > 3 || value[part] > kLargestPart) return false;
  }
  if (digits == 0 || part != kParts - 1) return false;
  for (int i = 0; i < kParts; ++i) addr[i] = static_cast<uint8_t>(value[i]);
  return true;
}

bool CIniFile::GetGroupAddr(CIniSection& s, const std::string& key, uint8_t addr[3]) {
  const std::string& text = s.StoredOrDefault(key, [] { return std::string(); });
  if (ParseGroupAddr(text, addr)) return true;
  write_log("CIniFile::GetGroupAddr - [%s] %s=%s is no group address, none used\n",
            s.GetName().c_str(), key.c_str(), text.c_str());
  return false;
}

uint32_t CIniFile::GetHex(const std::string& section, const std::string& key, uint32_t def) {
  CIniSection* s = FindSection(section);
  return s ? GetHex(*s, key, def) : def;
}

uint64_t CIniFile::GetInt64(const std::string& section, const std::string& key, uint64_t def) {
  CIniSection* s = FindSection(section);
  if (!s) return def;
  const std::string& text = s->StoredOrDefault(key, [def] { return format_hex(def, 16); });
  if (text.size() < 16) return def;
  uint64_t v = 0;
  for (size_t i = 0; i < 16; i += 2) {
    const uint8_t byte = static_cast<uint8_t>(text_to_int64(text.substr(i, 2), 16));
    v = (v << 8) | byte;
  }
  return v;
}

namespace {

void CopyCut(char* dest, size_t length, const std::string& text) {
  const size_t n = std::min(text.size(), length - 1);
  memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

void CIniFile::GetStringCopy(char* dest, size_t length, const std::string& section,
                             const std::string& key, const std::string& def) {
  if (!dest || length == 0) return;
  CIniSection* s = FindSection(section);
  CopyCut(dest, length, s ? s->StoredOrDefault(key, [&def] { return def; }) : def);
}

void CIniFile::GetStringCopy(char* dest, size_t length, CIniSection& s, const std::string& key,
                             const char* def) {
  if (!dest || length == 0) return;
  CopyCut(dest, length, s.StoredOrDefault(key, [def] { return std::string(def); }));
}

void CIniFile::PutString(const std::string& section, const std::string& key,
                         const std::string& value) {
  m_modified = true;
  const std::string name = strip_line_breaks(section);
  CIniSection* s = FindSection(name);
  if (!s) s = &AddSection(name);
  s->SetValue(key, value);
}

void CIniFile::PutInt(const std::string& section, const std::string& key, int32_t value) {
  PutString(section, key, format_int(value));
}

void CIniFile::PutLong(const std::string& section, const std::string& key, int32_t value) {
  PutString(section, key, format_int(value));
}

void CIniFile::PutULong(const std::string& section, const std::string& key, uint32_t value) {
  PutString(section, key, format_uint(value));
}

void CIniFile::PutDouble(const std::string& section, const std::string& key, double value) {
  PutString(section, key, format_fixed(value));
}

void CIniFile::PutHex(const std::string& section, const std::string& key, uint32_t value) {
  PutString(section, key, "0X" + format_hex(value, 8));
}

void CIniFile::PutInt64(const std::string& section, const std::string& key, uint64_t value) {
  PutString(section, key, format_hex(value, 16));
}

void CIniFile::PutText(const std::string& value, size_t /*length*/, const std::string& section,
                       const std::string& key) {
  PutString(section, key, value);
}

// ------------------------------------------------------------ file system

std::string GetCurrentDir() {
  std::string buf(256, '\0');
  while (getcwd(&buf[0], buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  buf.resize(strlen(buf.c_str()));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return buf;
}

bool FileUnreadable(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  const int fd = OpenFile(path.c_str(), O_RDONLY);
  if (fd < 0) return true;
  close(fd);
  return false;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  if (p.back() == '/' || p.back() == '\\') p.pop_back();
  if (p.empty()) p = "/";  // "/" itself
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

bool CreateDirectories(const std::string& path, bool cut_file_name) {
  if (path.empty()) return false;
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (cut_file_name) {
    const size_t last = p.rfind('/');
    // Only a file name (or a file right below "/"): nothing to create.
    if (last == std::string::npos || last == 0) return true;
    p.erase(last);
  }
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  for (size_t i = 1; i < p.size(); ++i)
    if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
  mkdir(p.c_str(), 0755);
  return true;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& list) {
  std::string d = dir;
  std::replace(d.begin(), d.end(), '\\', '/');
  DIR* h = opendir(d.c_str());
  if (!h) {
    write_log("error open dir: %s\n", d.c_str());
    return false;
  }
  while (const dirent* e = readdir(h))
    if (e->d_name[0] != '.' && !IsAtomicTempName(e->d_name)) list.emplace_back(e->d_name);
  closedir(h);
  return true;
}

double GetDiskFreeMB(const std::string& path) {
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) return 0.0;
  return static_cast<double>(vfs.f_bfree) * static_cast<double>(vfs.f_frsize) / 1048576.0;
}

double GetDiskSizeMB(const std::string& path) {
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) return 0.0;
  return static_cast<double>(vfs.f_blocks) * static_cast<double>(vfs.f_frsize) / 1048576.0;
}
