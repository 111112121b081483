// Wildcards in file names, as Windows programs expand them themselves (the shell does not):
// "*" is any run of characters, "?" one character, in the last name of a path only, in any
// letter case, matched against long names only. A pattern that names no file is a missing
// file, whether it is expanded or opened.
#pragma once

#include <string>
#include <vector>

namespace wayfold::system_files {

// True when `path` holds "*" or "?" in its last name and nowhere before it: a pattern that
// is expanded. One with a wildcard in a folder name is taken as it is.
bool IsPattern(const char* path);

// The files and folders whose names `pattern` (IsPattern) matches, each with the folder
// part of the pattern as it was given, in byte order; empty when none does.
std::vector<std::string> Matches(const char* pattern);

// True when `path` holds a wildcard and names no file: no match, or no folder on its way.
bool MatchesNothing(const char* path);

}  // namespace wayfold::system_files
