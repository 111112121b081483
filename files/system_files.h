// What the file pair asks of the system, answered through its file identities (volume and
// file index of a handle on Windows, device and inode elsewhere), never from path texts.
// One implementation per system: system_files_windows.cpp and system_files_posix.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "system_error.h"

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

// True when both open files are one file (standard output that is the input), and when the
// system cannot tell them apart: a file that may be the input is not written.
bool AreSameFile(std::FILE* first, std::FILE* second);

// An output opened for writing with nothing in it changed yet, so that every question about
// it is asked of the very file that will be written, not of whatever its path names later.
struct UnchangedOutput {
    std::intptr_t handle = -1;  // a descriptor (POSIX) or a HANDLE (Windows)
    bool created = false;       // nothing was there: the open made a new, empty file
    PathKind kind = PathKind::kOther;  // kFile for a regular disk file, else kOther (a device)
    bool otherLinks = false;    // the file has other hard links (names) as well
    // POSIX: the open folder that holds the file, a link at the path's end followed, and the
    // file's name in it, so that the file is replaced by name there however long the path to
    // it is; `shownFolder` spells that folder for messages ("" for the working folder).
    std::intptr_t folder = -1;
    std::string name, shownFolder;
};

// Opens `path` for writing without emptying it, creating it when nothing is there, with the
// sharing of fopen. False with the error when it cannot be opened (a folder among them):
// then nothing was created or changed. A file it creates claims the name for the run: on
// POSIX systems a terminating signal removes it from then on (signal_removal_posix.h) until
// it is handed over or discarded.
bool OpenUnchanged(const char* path, UnchangedOutput& output, SystemError& error);

enum class Identity { kSame, kDifferent, kUnknown };

// Whether the opened output is the open file `file`; kUnknown (with the error) when the
// system cannot say for a disk file.
Identity Compare(const UnchangedOutput& output, std::FILE* file, SystemError& error);

// Empties a regular file (a device such as /dev/null or NUL stays as it is) and hands the
// output over as a binary stream, which then owns it; nullptr with the error otherwise (the
// output then still needs Discard).
std::FILE* EmptyAndWrap(UnchangedOutput& output, SystemError& error);

// Closes an output that is not wanted after all, and removes the file when the open created it.
void Discard(UnchangedOutput& output, const char* path);

// What tells one file from another: the identity of the file a path names when it exists,
// else the identity of its folder and its last name (as the file system compares names),
// the file it would name once created; a link to a file not made yet is followed to the
// file it would make. `known` false when neither can be taken.
struct FileKey {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t high = 0, low = 0;  // the file (or folder) index; 128 bits where the system has them
    std::string name;                 // empty for an existing file

    bool operator<(const FileKey& other) const {
        if (volume != other.volume) return volume < other.volume;
        if (high != other.high) return high < other.high;
        if (low != other.low) return low < other.low;
        return name < other.name;
    }
};

FileKey KeyOf(const char* path);

// The key of an open stream when it writes to or reads from a regular disk file (standard
// output sent into a file); `known` false for a terminal, pipe, device or a stream without a
// descriptor, which no file of a call can be.
FileKey KeyOf(std::FILE* stream);

// Opens with fopen and, when it fails, keeps the system's error as well as errno.
std::FILE* Open(const char* path, const char* mode, SystemError& error);

// True when `file` reads as a disk file or a pipe. False for a device: on Windows a name
// such as "aux.gpx" or "nul.gpx" may open the AUX or NUL device, whose reads wait for ever or
// give nothing. Elsewhere devices have paths of their own (/dev/...), read as named: true.
bool IsFileOrPipe(std::FILE* file);

// True when `path` names a device by a reserved name (Windows: CON, AUX, NUL, COM1, also as
// "aux.gpx"), so that it is refused without being opened. Elsewhere false.
bool NamesDevice(const char* path);

// The C library's last error (errno) with the system's code behind it where the library
// keeps one (Windows), so that a code it knows no errno for gets the system's text rather
// than "Invalid argument".
SystemError LastLibraryError();

// Binary mode for standard input or output (no CR LF translation).
void SetBinary(std::FILE* stream);

// True when `code` says that another program holds the file open (a sharing or lock
// violation on Windows).
bool IsFileInUse(unsigned long code);

// The system's own text for `code`, without its line end; empty when there is none.
std::string SystemText(unsigned long code);

}  // namespace wayfold::system_files
