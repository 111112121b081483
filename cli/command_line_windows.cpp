#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "command_line_system.h"

namespace wayfold {

namespace {

bool HasWildcard(const char* path) { return std::strpbrk(path, "*?") != nullptr; }

// Where the file-name part of `path` starts: after its last "\", "/" or drive colon.
std::size_t NameStart(const std::string& path) {
    std::size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

std::wstring Wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

bool SameLetter(wchar_t one, wchar_t other) { return CompareStringOrdinal(&one, 1, &other, 1, TRUE) == CSTR_EQUAL; }

// Whether `name` matches `pattern` ("*": any run of characters, "?": one character), in any
// letter case, as file names compare on Windows.
bool Matches(const std::wstring& pattern, const std::wstring& name) {
    std::size_t p = 0, n = 0, starAt = std::wstring::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::wstring::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<const char*>& inputs) {
    std::vector<std::string> expanded;
    for (const char* input : inputs) {
        std::string pattern = input;
        if (!HasWildcard(input) || HasWildcard(pattern.substr(0, NameStart(pattern)).c_str())) {
            expanded.push_back(pattern);  // no wildcard, or one in a folder name: as it is
            continue;
        }
        std::string folder = pattern.substr(0, NameStart(pattern));
        // The system matches the 8.3 short names too ("*.gpx" finds "c.gpxold" as "C~1.GPX"):
        // only the long name counts.
        std::wstring namePattern = Wide(pattern.substr(folder.size()));
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(input, &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0 &&
                    Matches(namePattern, Wide(found.cFileName))) {
                    names.push_back(folder + found.cFileName);
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        if (names.empty()) {
            expanded.push_back(pattern);
            continue;
        }
        std::sort(names.begin(), names.end());
        expanded.insert(expanded.end(), names.begin(), names.end());
    }
    return expanded;
}

void OpenClosedStandardStreams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (_get_osfhandle(descriptor) >= 0) continue;  // -1 closed, -2 never given a handle
        int opened = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != descriptor) {
            _dup2(opened, descriptor);
            _close(opened);
        }
    }
}

bool HasNoDescriptor(std::FILE* stream) { return _fileno(stream) < 0; }

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

ConsoleInActiveCodePage::ConsoleInActiveCodePage() {
    UINT console = GetConsoleOutputCP();  // 0 without a console
    if (console != 0 && console != GetACP() && SetConsoleOutputCP(GetACP())) previous_ = console;
}

ConsoleInActiveCodePage::~ConsoleInActiveCodePage() {
    if (previous_ == 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    SetConsoleOutputCP(previous_);
}

}  // namespace wayfold
