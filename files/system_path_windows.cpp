#include "system_path_windows.h"

#include <windows.h>

namespace wayfold::system_files {

namespace {

std::wstring Wide(const char* text) {
    int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (size <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));  // without the terminating zero
    return wide;
}

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

}  // namespace

bool IsReservedDeviceName(const char* path) {
    std::wstring wide = Wide(path);
    if (wide.empty() || StartsWith(wide, L"\\\\")) return false;
    wchar_t full[16];  // "\\.\" and a device name fit; a longer path is no device
    DWORD length = GetFullPathNameW(wide.c_str(), sizeof full / sizeof full[0], full, nullptr);
    return length > 0 && length < sizeof full / sizeof full[0] && StartsWith(full, L"\\\\.\\");
}

std::wstring SystemPath(const char* path) {
    std::wstring wide = Wide(path);
    if (wide.size() < MAX_PATH || StartsWith(wide, L"\\\\?\\")) return wide;
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return wide;
    full.resize(length);
    if (StartsWith(full, L"\\\\.\\")) return full;  // a device: no file path to lengthen
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace wayfold::system_files
