// What the file pair asks of the system, answered through its file identities (volume and
// file index of a handle on Windows, device and inode elsewhere), never from path texts.
// One implementation per system: system_files_windows.cpp and system_files_posix.cpp.
#pragma once

#include <cstdio>
#include <string>

#include "file_pair.h"

namespace wayfold::system_files {

enum class PathKind {
    kMissing,  // nothing there (or no folder on the way)
    kFolder,
    kFile,     // a regular file
    kOther,    // a device, pipe or the like
    kUnknown,  // the system could not say (error)
};

// What `path` is, asked without opening it for reading or writing. `sameAs` (may be nullptr):
// `isSame` tells whether the path is that open file. A file or folder whose identity cannot
// be taken is kUnknown, so that no caller guesses.
PathKind LookUp(const char* path, std::FILE* sameAs, bool& isSame, SystemError& error);

// True when both open files are one file (standard output that is the input).
bool AreSameFile(std::FILE* first, std::FILE* second);

// Opens with fopen and, when it fails, keeps the system's error as well as errno.
std::FILE* Open(const char* path, const char* mode, SystemError& error);

// Binary mode for standard input or output (no CR LF translation).
void SetBinary(std::FILE* stream);

// True when `code` says that another program holds the file open (a sharing or lock
// violation on Windows).
bool IsFileInUse(unsigned long code);

// The system's own text for `code`, without its line end; empty when there is none.
std::string SystemText(unsigned long code);

}  // namespace wayfold::system_files
