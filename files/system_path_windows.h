// A path of the programs' 8-bit text as the wide-character Windows API takes it.
#pragma once

#include <string>

namespace wayfold::system_files {

// `path` (in the active code page: UTF-8 under the manifest) in UTF-16. A path of MAX_PATH
// characters or more is made full and given the "\\?\" form ("\\?\UNC\" for a share), the
// one that the system reads past MAX_PATH; shorter paths stay as they are, so that device
// names (NUL) and relative names keep their meaning. Empty when the text does not convert.
std::wstring SystemPath(const char* path);

// True when the system takes `path` for a device by its name alone: CON, AUX, NUL, COM1 and
// the like, in any folder and, before Windows 11, with any extension ("aux.gpx"). A path
// spelt as a device path ("\\.\...") is not such a name.
bool IsReservedDeviceName(const char* path);

}  // namespace wayfold::system_files
