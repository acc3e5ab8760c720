// The configuration directory named on a program's command line.
#pragma once

#include <string>

// The configuration directory a command line names ("--config DIR"), as
// PathConfig holds it: relative to the working directory, ending in "/"; a
// folder of the working directory's tree may be named absolute. Every
// configuration file is found as the base directory followed by PathConfig,
// so a folder outside that tree, or a name too long for PathConfig, gives
// an empty result with why saying so; a folder that does not exist gives
// an empty result and an empty why, as does a file of that name.
std::string ConfigDirArgument(const std::string& dir, std::string& why);
