// The file pair's system questions on Windows: the volume and file index of open handles.
// The 8-bit API reads every path in the active code page (UTF-8 under the manifest).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system_files.h"

namespace wayfold::system_files {

namespace {

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

bool IsDiskFile(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK; }

enum class Identity { kSame, kDifferent, kUnknown };

// 128-bit file ids where the file system has them (ReFS; Windows 8 and later), else the
// volume serial number and 64-bit file index of both handles. Never one kind against the other.
Identity CompareFiles(HANDLE first, HANDLE second) {
    FILE_ID_INFO firstId{}, secondId{};
    if (GetFileInformationByHandleEx(first, FileIdInfo, &firstId, sizeof firstId) &&
        GetFileInformationByHandleEx(second, FileIdInfo, &secondId, sizeof secondId)) {
        bool same = firstId.VolumeSerialNumber == secondId.VolumeSerialNumber &&
                    std::memcmp(&firstId.FileId, &secondId.FileId, sizeof firstId.FileId) == 0;
        return same ? Identity::kSame : Identity::kDifferent;
    }
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    if (!GetFileInformationByHandle(first, &one) || !GetFileInformationByHandle(second, &other)) {
        return Identity::kUnknown;
    }
    bool same = one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
                one.nFileIndexLow == other.nFileIndexLow;
    return same ? Identity::kSame : Identity::kDifferent;
}

bool IsMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_INVALID_DRIVE;
}

}  // namespace

PathKind LookUp(const char* path, std::FILE* sameAs, bool& isSame, SystemError& error) {
    isSame = false;
    // Asks for the attributes only: neither reads nor writes, so it conflicts with no other
    // program's sharing mode; a folder opens too (FILE_FLAG_BACKUP_SEMANTICS).
    HANDLE found = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (found == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (IsMissing(code)) return PathKind::kMissing;
        error = {0, code};
        return PathKind::kUnknown;
    }
    PathKind kind = PathKind::kOther;
    if (GetFileType(found) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(found, &information)) {
            error = {0, GetLastError()};
            CloseHandle(found);
            return PathKind::kUnknown;
        }
        kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
        if (sameAs && IsDiskFile(HandleOf(sameAs))) {
            switch (CompareFiles(found, HandleOf(sameAs))) {
                case Identity::kSame: isSame = true; break;
                case Identity::kDifferent: break;
                case Identity::kUnknown:
                    error = {0, GetLastError()};
                    kind = PathKind::kUnknown;
                    break;
            }
        }
    }
    CloseHandle(found);
    return kind;
}

bool AreSameFile(std::FILE* first, std::FILE* second) {
    HANDLE one = HandleOf(first), other = HandleOf(second);
    return IsDiskFile(one) && IsDiskFile(other) && CompareFiles(one, other) == Identity::kSame;
}

std::FILE* Open(const char* path, const char* mode, SystemError& error) {
    errno = 0;
    _doserrno = 0;
    std::FILE* file = std::fopen(path, mode);
    if (!file) error = {errno, _doserrno};
    return file;
}

void SetBinary(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

bool IsFileInUse(unsigned long code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

std::string SystemText(unsigned long code) {
    if (code == 0) return "";
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
}

}  // namespace wayfold::system_files
