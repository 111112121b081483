// The file pair's system questions on Windows: the volume and file index of open handles.
// Paths are the programs' 8-bit text, given to the wide API through SystemPath (long ones too).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "system_files.h"
#include "system_path_windows.h"

namespace wayfold::system_files {

namespace {

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

bool IsDiskFile(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK; }

// The volume that holds an open file, as its volume GUID path ("\\?\Volume{...}"), which
// names one volume under every drive letter; empty when the system cannot give it.
std::wstring VolumeOf(HANDLE handle) {
    DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, VOLUME_NAME_GUID);
    if (size == 0) return L"";
    std::wstring path(size, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &path[0], size, VOLUME_NAME_GUID);
    if (length == 0 || length >= size) return L"";
    std::size_t end = path.find(L'\\', 4);  // after the "\\?\" prefix
    return end == std::wstring::npos ? L"" : path.substr(0, end);
}

// Two handles with one file index whose volume serial numbers could not both be had (a
// serial of 0 says "none": Wine gives it for handles inherited from a POSIX shell): the
// volumes are compared by their GUID paths instead, and when those cannot be had either,
// the files are taken as one, since nothing shows that they differ.
Identity CompareVolumesOfOneIndex(HANDLE first, HANDLE second) {
    std::wstring one = VolumeOf(first), other = VolumeOf(second);
    if (one.empty() || other.empty()) return Identity::kSame;
    return CompareStringOrdinal(one.c_str(), -1, other.c_str(), -1, TRUE) == CSTR_EQUAL ? Identity::kSame
                                                                                         : Identity::kDifferent;
}

// 128-bit file ids where the file system has them (ReFS; Windows 8 and later), else the
// volume serial number and 64-bit file index of both handles. Never one kind against the
// other. Different indexes are different files; one index is one file only on one volume.
Identity CompareFiles(HANDLE first, HANDLE second) {
    FILE_ID_INFO firstId{}, secondId{};
    if (GetFileInformationByHandleEx(first, FileIdInfo, &firstId, sizeof firstId) &&
        GetFileInformationByHandleEx(second, FileIdInfo, &secondId, sizeof secondId)) {
        if (std::memcmp(&firstId.FileId, &secondId.FileId, sizeof firstId.FileId) != 0) return Identity::kDifferent;
        if (firstId.VolumeSerialNumber == 0 || secondId.VolumeSerialNumber == 0) {
            return CompareVolumesOfOneIndex(first, second);
        }
        return firstId.VolumeSerialNumber == secondId.VolumeSerialNumber ? Identity::kSame : Identity::kDifferent;
    }
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    if (!GetFileInformationByHandle(first, &one) || !GetFileInformationByHandle(second, &other)) {
        return Identity::kUnknown;
    }
    if (one.nFileIndexHigh != other.nFileIndexHigh || one.nFileIndexLow != other.nFileIndexLow) {
        return Identity::kDifferent;
    }
    if (one.dwVolumeSerialNumber == 0 || other.dwVolumeSerialNumber == 0) return CompareVolumesOfOneIndex(first, second);
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber ? Identity::kSame : Identity::kDifferent;
}

bool IsMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_INVALID_DRIVE;
}

// The C library's errno for the codes that opening, emptying and identifying a file give,
// as its own fopen reports them; 0 for the rest, which fopen calls EINVAL ("Invalid
// argument" helps nobody): their text is then the system's own.
int ErrnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        default: return 0;
    }
}

SystemError ErrorOf(DWORD code) { return {ErrnoOf(code), code}; }

// A handle closed when it goes.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// True when the system finds no file for `pattern` (with "*" or "?" in it).
bool HasNoMatch(const char* pattern) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(SystemPath(pattern).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return false;
    }
    DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

HANDLE HandleOf(const UnchangedOutput& output) { return reinterpret_cast<HANDLE>(output.handle); }

}  // namespace

PathKind LookUp(const char* path, std::FILE* sameAs, bool& isSame, SystemError& error) {
    isSame = false;
    // Asks for the attributes only: neither reads nor writes, so it conflicts with no other
    // program's sharing mode; a folder opens too (FILE_FLAG_BACKUP_SEMANTICS).
    HANDLE found = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    return IsDiskFile(one) && IsDiskFile(other) && CompareFiles(one, other) != Identity::kDifferent;
}

bool OpenUnchanged(const char* path, UnchangedOutput& output, SystemError& error) {
    // Write access as fopen asks for it, plus the attributes that the file's identity needs;
    // fopen's sharing (read and write); OPEN_ALWAYS says in one step whether it was there.
    HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD code = GetLastError();
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrorOf(code);
        return false;
    }
    output.handle = reinterpret_cast<std::intptr_t>(handle);
    output.created = code != ERROR_ALREADY_EXISTS;
    output.kind = GetFileType(handle) == FILE_TYPE_DISK ? PathKind::kFile : PathKind::kOther;
    return true;
}

Identity Compare(const UnchangedOutput& output, std::FILE* file, SystemError& error) {
    HANDLE other = HandleOf(file);
    if (output.kind != PathKind::kFile || !IsDiskFile(other)) return Identity::kDifferent;
    Identity identity = CompareFiles(HandleOf(output), other);
    if (identity == Identity::kUnknown) error = ErrorOf(GetLastError());
    return identity;
}

std::FILE* EmptyAndWrap(UnchangedOutput& output, SystemError& error) {
    HANDLE handle = HandleOf(output);
    // The handle is at the file's start: its end moves there.
    if (output.kind == PathKind::kFile && !output.created && !SetEndOfFile(handle)) {
        error = ErrorOf(GetLastError());
        return nullptr;
    }
    errno = 0;
    int descriptor = _open_osfhandle(output.handle, _O_BINARY);
    if (descriptor < 0) {
        error = {errno, 0};
        return nullptr;
    }
    output.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);  // the descriptor owns it now
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file) {
        error = {errno, 0};
        _close(descriptor);
    }
    return file;
}

void Discard(UnchangedOutput& output, const char* path) {
    HANDLE handle = HandleOf(output);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    output.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (output.created && output.kind == PathKind::kFile) DeleteFileW(SystemPath(path).c_str());
}

FileKey KeyOf(const char* path) {
    auto identityOf = [](const char* existing, FileKey& key) {
        OwnedHandle owned(CreateFileW(SystemPath(existing).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (owned.get() == INVALID_HANDLE_VALUE) return GetLastError();
        HANDLE found = owned.get();
        FILE_ID_INFO id{};
        BY_HANDLE_FILE_INFORMATION information{};
        if (!IsDiskFile(found)) {
            key.known = false;
        } else if (GetFileInformationByHandleEx(found, FileIdInfo, &id, sizeof id)) {
            key.known = true;
            key.volume = id.VolumeSerialNumber;
            std::memcpy(&key.low, id.FileId.Identifier, sizeof key.low);
            std::memcpy(&key.high, id.FileId.Identifier + sizeof key.low, sizeof key.high);
        } else if (GetFileInformationByHandle(found, &information)) {
            key.known = true;
            key.volume = information.dwVolumeSerialNumber;
            key.low = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
        }
        return DWORD{ERROR_SUCCESS};
    };
    FileKey key;
    DWORD code = identityOf(path, key);
    if (code == ERROR_SUCCESS || (code != ERROR_FILE_NOT_FOUND)) return key;
    // Missing: its folder and its last name, in capitals, as the file system compares names.
    char full[MAX_PATH * 4];
    char* name = nullptr;
    DWORD length = GetFullPathNameA(path, sizeof full, full, &name);
    if (length == 0 || length >= sizeof full || !name || *name == '\0') return {};
    std::string last = name;
    *name = '\0';
    if (identityOf(full, key) != ERROR_SUCCESS || !key.known) return {};
    int wideLength = MultiByteToWideChar(CP_ACP, 0, last.c_str(), -1, nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, last.c_str(), -1, &wide[0], wideLength);
    CharUpperBuffW(&wide[0], static_cast<DWORD>(wideLength - 1));
    char upper[MAX_PATH * 4];
    int upperLength = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, upper, sizeof upper, nullptr, nullptr);
    if (upperLength <= 0) return {};
    key.name = upper;
    return key;
}

std::FILE* Open(const char* path, const char* mode, SystemError& error) {
    std::wstring wideMode(mode, mode + std::strlen(mode));
    errno = 0;
    _doserrno = 0;
    std::FILE* file = _wfopen(SystemPath(path).c_str(), wideMode.c_str());
    if (file) return file;
    error = LastLibraryError();
    if (std::strpbrk(path, "*?") && HasNoMatch(path)) {
        error = {ENOENT, ERROR_FILE_NOT_FOUND};  // a wildcard pattern that matches nothing is a missing file
    }
    return file;
}

SystemError LastLibraryError() {
    SystemError error{errno, _doserrno};
    if (error.errorNumber == EINVAL && error.systemCode != 0) error.errorNumber = ErrnoOf(error.systemCode);
    return error;
}

bool IsFileOrPipe(std::FILE* file) {
    HANDLE handle = HandleOf(file);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool NamesDevice(const char* path) { return IsReservedDeviceName(path); }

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
