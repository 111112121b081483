// The programs' paths and texts as the wide-character Windows API takes them: the one place
// where 8-bit text (the active code page: UTF-8 under the manifest) becomes UTF-16 and back.
#pragma once

#include <string>

namespace wayfold::system_files {

// `text` in the active code page as UTF-16; empty when it does not convert.
std::wstring WideText(const char* text);

// UTF-16 `text` in the active code page; empty when a character has no place in it (then
// no path built from it could name the same file).
std::string NarrowText(const std::wstring& text);

// `path` in UTF-16 as the system reads it. A path of MAX_PATH characters or more is made
// full and given the "\\?\" form ("\\?\UNC\" for a share), the one that the system reads
// past MAX_PATH; shorter paths stay as they are, so that device names (NUL) and relative
// names keep their meaning. Empty when the text does not convert.
std::wstring SystemPath(const char* path);

// `path` made full, in the "\\?\" form whatever its length, so that a folder and a name can
// be taken apart from it and put together again at any length. A device path ("\\.\NUL")
// stays as it is; empty when the path does not convert or cannot be made full.
std::wstring ExtendedPath(const std::wstring& path);

// The path of the file that `handle` (a HANDLE) is open on, every link on the way resolved,
// in the "\\?\" form; empty when the system cannot give it.
std::wstring FinalPathOf(void* handle);

// A full path in the "\\?\" form taken apart: its folder (a root keeps its "\", without
// which "\\?\C:" would be the volume itself) and its last name. False when it has none.
bool SplitFolder(const std::wstring& full, std::wstring& folder, std::wstring& name);

// Where a symbolic link at `path` (full, "\\?\" form) points, as a full path in the same
// form; empty when `path` is no symbolic link or its target cannot be read. The target need
// not exist.
std::wstring LinkTarget(const std::wstring& path);

// Windows follows at most 63 links on one path; past that the path names nothing.
constexpr int kMostLinks = 63;

// True when the system takes `path` for a device by its name alone: CON, AUX, NUL, COM1 and
// the like, in any folder and, before Windows 11, with any extension ("aux.gpx"). A path
// spelt as a device path ("\\.\...") is not such a name.
bool IsReservedDeviceName(const char* path);

}  // namespace wayfold::system_files
