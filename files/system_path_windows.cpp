#include "system_path_windows.h"

#include <windows.h>

#include <cstring>

#include "owned_handle_windows.h"

namespace wayfold::system_files {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

// GetFullPathNameW's answer for `path`; empty when it has none.
std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return L"";
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return L"";
    full.resize(length);
    return full;
}

}  // namespace

std::wstring WideText(const char* text) {
    int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (size <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));  // without the terminating zero
    return wide;
}

std::string NarrowText(const std::wstring& text) {
    if (text.empty()) return "";
    // UTF-8 takes every character; another code page says when it had to put one in.
    bool utf8 = GetACP() == CP_UTF8;
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL replaced = FALSE;
    BOOL* replacedAny = utf8 ? nullptr : &replaced;
    int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, replacedAny);
    if (size <= 0 || replaced) return "";
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), length, &narrow[0], size, nullptr, replacedAny);
    return narrow;
}

bool SplitFolder(const std::wstring& full, std::wstring& folder, std::wstring& name) {
    std::size_t at = full.rfind(L'\\');
    if (at == std::wstring::npos || at + 1 >= full.size() || at < 4) return false;
    folder = full.substr(0, at);
    name = full.substr(at + 1);
    const std::wstring unc = L"\\\\?\\UNC\\";
    bool shareRoot = folder.rfind(unc, 0) == 0 && folder.find(L'\\', unc.size()) == folder.rfind(L'\\', folder.size());
    if (folder.back() == L':' || shareRoot) folder += L'\\';
    return true;
}

std::wstring LinkTarget(const std::wstring& path) {
    OwnedHandle link(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link.valid()) return L"";
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || tag.ReparseTag != IO_REPARSE_TAG_SYMLINK) {
        return L"";
    }
    // The reparse data of a symbolic link, as FSCTL_GET_REPARSE_POINT documents it: a
    // header, the offsets and lengths (in bytes) of its two names in the path buffer, flags.
    struct SymbolicLinkHeader {
        ULONG tag;
        USHORT dataLength, reserved;
        USHORT substituteOffset, substituteLength, printOffset, printLength;
        ULONG flags;
    };
    constexpr ULONG kRelative = 1;  // SYMLINK_FLAG_RELATIVE: the target is relative to the link's folder
    char data[16 * 1024];           // MAXIMUM_REPARSE_DATA_BUFFER_SIZE
    DWORD size = 0;
    if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &size, nullptr) ||
        size < sizeof(SymbolicLinkHeader)) {
        return L"";
    }
    SymbolicLinkHeader header;
    std::memcpy(&header, data, sizeof header);
    std::size_t end = sizeof header + header.substituteOffset + header.substituteLength;
    if (end > size) return L"";
    std::wstring target(header.substituteLength / sizeof(wchar_t), L'\0');
    std::memcpy(&target[0], data + sizeof header + header.substituteOffset, header.substituteLength);
    if (header.flags & kRelative) {
        std::wstring folder, name;
        if (!SplitFolder(path, folder, name)) return L"";
        target = folder + (folder.back() == L'\\' ? L"" : L"\\") + target;
        // Made full again without the prefix, so that ".." steps are taken.
        bool unc = target.rfind(L"\\\\?\\UNC\\", 0) == 0;
        target = unc ? L"\\\\" + target.substr(8) : target.substr(4);
    } else if (target.rfind(L"\\??\\", 0) == 0) {
        target[1] = L'\\';  // the object manager's "\??\" is the "\\?\" of a Win32 path
        return target;
    }
    return ExtendedPath(target);
}

std::wstring FinalPathOf(void* handle) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (size == 0) return L"";
    std::wstring path(size, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &path[0], size, flags);
    if (length == 0 || length >= size) return L"";
    path.resize(length);
    return path;
}

bool IsReservedDeviceName(const char* path) {
    std::wstring wide = WideText(path);
    if (wide.empty() || StartsWith(wide, L"\\\\")) return false;
    wchar_t full[16];  // "\\.\" and a device name fit; a longer path is no device
    DWORD length = GetFullPathNameW(wide.c_str(), sizeof full / sizeof full[0], full, nullptr);
    return length > 0 && length < sizeof full / sizeof full[0] && StartsWith(full, L"\\\\.\\");
}

std::wstring ExtendedPath(const std::wstring& path) {
    if (path.empty()) return L"";
    if (StartsWith(path, L"\\\\?\\")) return path;  // already full: the system takes it as it is
    std::wstring full = FullPath(path);
    if (full.empty() || StartsWith(full, L"\\\\.\\")) return full;  // a device: no file path to lengthen
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring SystemPath(const char* path) {
    std::wstring wide = WideText(path);
    if (wide.size() < MAX_PATH) return wide;
    std::wstring extended = ExtendedPath(wide);
    return extended.empty() ? wide : extended;
}

}  // namespace wayfold::system_files
