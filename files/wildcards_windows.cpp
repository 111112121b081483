#include "wildcards_windows.h"

#include <windows.h>

#include <algorithm>

#include "owned_handle_windows.h"
#include "system_path_windows.h"

namespace wayfold::system_files {

namespace {

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Where the last name of `path` starts: after its last "\", "/" or drive colon.
std::size_t NameStart(const std::string& path) {
    std::size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

bool SameLetter(wchar_t one, wchar_t other) { return CompareStringOrdinal(&one, 1, &other, 1, TRUE) == CSTR_EQUAL; }

// Whether `name` matches `pattern` in any letter case, as the file system compares names.
bool NameMatches(const std::wstring& pattern, const std::wstring& name) {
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

// `name` in the program's code page. One that the code page cannot spell (only without the
// manifest's UTF-8) keeps a "?" for each character it lacks: it then fails to open, with
// its message, instead of vanishing from the call or naming another file, as a best-fit
// spelling could.
std::string Spelling(const std::wstring& name) {
    std::string narrow = NarrowText(name);
    if (!narrow.empty()) return narrow;
    int length = static_cast<int>(name.size());
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), length, nullptr, 0, "?", nullptr);
    if (size <= 0) return std::string(name.size(), '?');
    narrow.assign(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), length, &narrow[0], size, "?", nullptr);
    return narrow;
}

}  // namespace

bool IsPattern(const char* path) {
    std::string text = path;
    std::size_t nameAt = NameStart(text);
    return HasWildcard(text.substr(nameAt)) && !HasWildcard(text.substr(0, nameAt));
}

std::vector<std::string> Matches(const char* pattern) {
    std::string text = pattern;
    std::string folder = text.substr(0, NameStart(text));
    std::wstring namePattern = WideText(text.c_str() + folder.size());
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    OwnedSearch search(FindFirstFileW(SystemPath(pattern).c_str(), &found));
    if (!search.valid()) return names;
    do {
        // The system matches the 8.3 short names too ("*.gpx" finds "c.gpxold" as
        // "C~1.GPX"): only the long name counts.
        std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || !NameMatches(namePattern, name)) continue;
        names.push_back(folder + Spelling(name));
    } while (FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

bool MatchesNothing(const char* path) {
    if (!HasWildcard(path)) return false;
    if (IsPattern(path)) return Matches(path).empty();
    // A wildcard in a folder name: no such folder is a missing file too.
    WIN32_FIND_DATAW found;
    OwnedSearch search(FindFirstFileW(SystemPath(path).c_str(), &found));
    if (search.valid()) return false;
    DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

}  // namespace wayfold::system_files
