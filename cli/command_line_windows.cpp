/*
 * Windows side of the command-line system layer. Wildcards are expanded through system_files,
 * missing standard descriptors are reopened on NUL, and the console is detected and switched to
 * the active code page through the console calls.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "command_line_system.h"
#include "wildcards_windows.h"

namespace wayfold {

std::vector<std::string> ExpandWildcards(const std::vector<const char*>& inputs) {
    std::vector<std::string> expanded;
    for (const char* input : inputs) {
        std::vector<std::string> names;
        if (system_files::IsPattern(input)) names = system_files::Matches(input);
        if (names.empty()) {
            expanded.push_back(input);  // no pattern, or one that matches nothing: as it is
        } else {
            expanded.insert(expanded.end(), names.begin(), names.end());
        }
    }
    return expanded;
}

void OpenClosedStandardStreams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (_get_osfhandle(descriptor) >= 0) continue;  // -1 closed, -2 never given a handle
        int opened = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        // When _open hands back another number, its NUL is duplicated onto `descriptor` and the
        // extra number is closed.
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
    // previous_ is set only when the switch succeeded, so the destructor gives back only a code
    // page that this object changed.
    if (console != 0 && console != GetACP() && SetConsoleOutputCP(GetACP())) previous_ = console;
}

ConsoleInActiveCodePage::~ConsoleInActiveCodePage() {
    if (previous_ == 0) return;
    // Output still buffered is flushed first, so it appears under the active code page before the
    // old one returns.
    std::fflush(stdout);
    std::fflush(stderr);
    SetConsoleOutputCP(previous_);
}

}  // namespace wayfold
