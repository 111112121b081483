// The file pair's system questions on Windows: the volume and file index of open handles.
// Paths are the programs' 8-bit text, given to the wide API through SystemPath (long ones
// too); a key is taken of the full path in the "\\?\" form, at any length.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "owned_handle_windows.h"
#include "system_error_windows.h"
#include "system_files.h"
#include "system_path_windows.h"
#include "wildcards_windows.h"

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

HANDLE HandleOf(const UnchangedOutput& output) { return reinterpret_cast<HANDLE>(output.handle); }

// Opens `path` (in the form the system reads) for its attributes only: neither reads nor
// writes, so it conflicts with no other program's sharing mode; a folder opens too
// (FILE_FLAG_BACKUP_SEMANTICS).
OwnedHandle OpenForAttributes(const std::wstring& path) {
    return OwnedHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The identity of an open disk file or folder, taken as CompareFiles takes it: the 128-bit id
// where the file system has one, else the volume serial number and 64-bit file index.
FileKey IdentityOf(HANDLE handle) {
    FileKey key;
    if (!IsDiskFile(handle)) return key;
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        key.known = true;
        key.volume = id.VolumeSerialNumber;
        std::memcpy(&key.low, id.FileId.Identifier, sizeof key.low);
        std::memcpy(&key.high, id.FileId.Identifier + sizeof key.low, sizeof key.high);
    } else if (GetFileInformationByHandle(handle, &information)) {
        key.known = true;
        key.volume = information.dwVolumeSerialNumber;
        key.low = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    }
    return key;
}

// The key of `full` (a full path in the "\\?\" form), reached through `linksFollowed` links.
FileKey KeyOfFullPath(const std::wstring& full, int linksFollowed) {
    if (full.empty()) return {};
    OwnedHandle found = OpenForAttributes(full);
    if (found.valid()) return IdentityOf(found.get());
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return {};
    // Missing: a link to a file that does not exist yet is known by its target, which is the
    // file that an open creates.
    std::wstring target = LinkTarget(full);
    if (!target.empty()) return linksFollowed < kMostLinks ? KeyOfFullPath(target, linksFollowed + 1) : FileKey{};
    // Else by its folder and its last name in capitals (the file system's rules for letter
    // case, not a language's), as the file system compares names.
    std::wstring folder, name;
    if (!SplitFolder(full, folder, name)) return {};
    OwnedHandle folderHandle = OpenForAttributes(folder);
    FileKey key = folderHandle.valid() ? IdentityOf(folderHandle.get()) : FileKey{};
    if (!key.known) return {};
    int length = static_cast<int>(name.size());
    std::wstring upper(name.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), length, &upper[0], length, nullptr, nullptr,
                      0) != length) {
        return {};
    }
    key.name.assign(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));  // only compared
    return key;
}

}  // namespace

PathKind LookUp(const char* path, std::FILE* sameAs, bool& isSame, SystemError& error) {
    isSame = false;
    OwnedHandle found = OpenForAttributes(SystemPath(path));
    if (!found.valid()) {
        DWORD code = GetLastError();
        if (IsMissing(code)) return PathKind::kMissing;
        error = {0, code};
        return PathKind::kUnknown;
    }
    if (GetFileType(found.get()) != FILE_TYPE_DISK) return PathKind::kOther;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(found.get(), &information)) {
        error = {0, GetLastError()};
        return PathKind::kUnknown;
    }
    PathKind kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
    if (sameAs && IsDiskFile(HandleOf(sameAs))) {
        switch (CompareFiles(found.get(), HandleOf(sameAs))) {
            case Identity::kSame: isSame = true; break;
            case Identity::kDifferent: break;
            case Identity::kUnknown:
                error = {0, GetLastError()};
                kind = PathKind::kUnknown;
                break;
        }
    }
    return kind;
}

bool AreSameFile(std::FILE* first, std::FILE* second) {
    HANDLE one = HandleOf(first), other = HandleOf(second);
    return IsDiskFile(one) && IsDiskFile(other) && CompareFiles(one, other) != Identity::kDifferent;
}

bool OpenUnchanged(const char* path, UnchangedOutput& output, SystemError& error) {
    // Write access as fopen asks for it, plus the attributes that the file's identity needs;
    // fopen's sharing (read and write); OPEN_ALWAYS says in one step whether it was there.
    OwnedHandle opened(CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD code = GetLastError();
    if (!opened.valid()) {
        error = ErrorOf(code);
        return false;
    }
    output.created = code != ERROR_ALREADY_EXISTS;
    output.kind = GetFileType(opened.get()) == FILE_TYPE_DISK ? PathKind::kFile : PathKind::kOther;
    BY_HANDLE_FILE_INFORMATION information{};
    output.otherLinks = output.kind == PathKind::kFile && GetFileInformationByHandle(opened.get(), &information) &&
                        information.nNumberOfLinks > 1;
    output.handle = reinterpret_cast<std::intptr_t>(opened.release());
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
    OwnedHandle(HandleOf(output)).reset();
    output.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (output.created && output.kind == PathKind::kFile) DeleteFileW(SystemPath(path).c_str());
}

FileKey KeyOf(const char* path) {
    std::wstring wide = WideText(path);
    return wide.empty() ? FileKey{} : KeyOfFullPath(ExtendedPath(wide), 0);
}

FileKey KeyOf(std::FILE* stream) {
    if (_fileno(stream) < 0) return {};  // no descriptor at all (-2): nothing to be the same as
    // Under Wine a handle inherited from a POSIX shell has the file index but a volume serial
    // number of 0, and no name to ask again by: its key keeps the 0.
    return IdentityOf(HandleOf(stream));
}

std::FILE* Open(const char* path, const char* mode, SystemError& error) {
    std::wstring wideMode(mode, mode + std::strlen(mode));
    errno = 0;
    _doserrno = 0;
    std::FILE* file = _wfopen(SystemPath(path).c_str(), wideMode.c_str());
    if (file) return file;
    error = LastLibraryError();
    if (MatchesNothing(path)) error = ErrorOf(ERROR_FILE_NOT_FOUND);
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
