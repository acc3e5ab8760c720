// Files that logic blocks keep in the configuration directory: CSV logs and
// scene files named after a block, the counter file and the summer/winter
// file.
//
// The blocks do not see the configuration object, so the directory is a
// process-wide setting: the logic services set it (CConfig::GetConfigDir())
// before every load of the logic; tests point it at a temporary folder.
// Until it is set, the files lie in the working directory.
#pragma once

#include <string>

#include "logic_record.h"
#include "settings_files.h"

// Counter file of the counting blocks, in the configuration directory.
constexpr const char* LOGIC_COUNTER_FILE_NAME = SettingsFileName(SETTINGS_FILE_LOGIC_GUI_COUNTER);

// The directory every block file lies in; dir ends in "/" (or is empty for
// the working directory). Safe from every thread.
void SetLogicFileDir(const std::string& dir);
std::string GetLogicFileDir();

// A block name that may name a file of its own: not empty, not "." or "..",
// no "/", no "\", no control character (blanks, umlauts and dots stay). A name that breaks this
// would put the file outside the configuration directory (or nowhere).
bool logic_block_file_name_ok(const char* name);

// Path of the file named after a block: the configuration directory + name.
// False (path empty) for a name that logic_block_file_name_ok refuses.
bool logic_block_file_path(const char* name, std::string& path);

// A block without a name is filed as "page_<Page>_id_<ID>"; the name is
// written into the record in memory only.
void logic_default_block_name(_logic_gui_control& rec);

// The block's total in section "Actual" of the counter file, 0 when the
// file, the section or the key is missing.
double logic_counter_load_actual(const char* name);
// Reads the whole counter file, puts the total under the block name and
// rewrites it; other blocks' entries stay.
void logic_counter_save_actual(const char* name, double value);
