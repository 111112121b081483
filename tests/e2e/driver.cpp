/*
 * Drives another process's Win32 windows from outside for end-to-end tests. Top-level windows are
 * found by owning thread, owner, class and caption, and child controls by class and style. Text is
 * read through timed messages, and clicks and keys are posted so the caller never blocks on the
 * program's handlers. Every wait is WaitUntil polling every 10 ms, and a dialog (class #32770) is
 * taken only once the controls the caller needs exist. AppProcess starts the program and waits for
 * its "wayfold" frame and inner dialog; icons are checked by comparing screen captures with system
 * icons drawn over the same background.
 */
#include "driver.h"

#include <dlgs.h>

#include <vector>

namespace wayfold::e2e {
namespace {

// Control ids of the explorer-style file dialogs and their overwrite question.
constexpr int kFileNameField = cmb13;  // a ComboBoxEx32
constexpr int kFileTypeList = cmb1;

// A null className or title accepts any; found stays null when no window matches.
struct TopWindowQuery {
    HWND owner;
    const char* className;
    const char* title;
    HWND found;
};

// Returning FALSE stops the enumeration at the first visible window with the wanted owner, class
// and title; a null owner matches only unowned windows, since GW_OWNER gives null for those.
BOOL CALLBACK MatchTopWindow(HWND window, LPARAM parameter) {
    auto* query = reinterpret_cast<TopWindowQuery*>(parameter);
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != query->owner) return TRUE;
    if (query->className && ClassName(window) != query->className) return TRUE;
    if (query->title && WindowText(window) != query->title) return TRUE;
    query->found = window;
    return FALSE;
}

// Only the style bits in styleMask are compared, so a mask and style of 0 accept any style.
struct ChildQuery {
    const char* className;
    LONG styleMask;
    LONG style;
    HWND found;
};

// EnumChildWindows also visits grandchildren, so the first visible match at any depth is taken.
BOOL CALLBACK MatchChild(HWND window, LPARAM parameter) {
    auto* query = reinterpret_cast<ChildQuery*>(parameter);
    if (!IsWindowVisible(window) || ClassName(window) != query->className) return TRUE;
    if ((GetWindowLongA(window, GWL_STYLE) & query->styleMask) != query->style) return TRUE;
    query->found = window;
    return FALSE;
}

// Collects every visible Button child, hidden ones left out, so the caller can tell which buttons
// a message box shows.
BOOL CALLBACK CountVisibleButtons(HWND window, LPARAM parameter) {
    auto* buttons = reinterpret_cast<std::vector<HWND>*>(parameter);
    if (IsWindowVisible(window) && ClassName(window) == "Button") buttons->push_back(window);
    return TRUE;
}

// The pixels of `bitmap` as 0x00RRGGBB, top row first; then releases the three objects.
std::vector<DWORD> ReadPixelsAndRelease(HDC screen, HDC memory, HBITMAP bitmap, int width, int height) {
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down DIB, so row 0 is the top row; 32 bits per pixel fills
    // one DWORD each.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The pixels of a screen rectangle, as 32-bit values.
std::vector<DWORD> CaptureScreen(const RECT& rect) {
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // The bitmap is taken back out of the memory DC before GetDIBits reads it, which requires a
    // bitmap not selected into a DC.
    SelectObject(memory, old);
    return ReadPixelsAndRelease(screen, memory, bitmap, width, height);
}

// `icon` drawn over `background`, at `width` by `height`.
std::vector<DWORD> DrawIconOver(HICON icon, int width, int height, DWORD background) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Background given as 0x00RRGGBB (the DIB order); a COLORREF is 0x00BBGGRR.
    HBRUSH brush = CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    SelectObject(memory, old);
    return ReadPixelsAndRelease(screen, memory, bitmap, width, height);
}

// Another process's icon cannot be read from here, so compare what is on screen with the
// system's stop icon drawn over the same background.
bool ShowsStopIcon(HWND iconControl) {
    if (!iconControl) return false;
    RECT rect;
    GetWindowRect(iconControl, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    return WaitUntil(
        [&] {
            std::vector<DWORD> shown = CaptureScreen(rect);
            // The captured top-left pixel stands for the background behind the icon. Requiring the
            // exclamation icon to differ rejects a capture that both icons would match, such as
            // one where nothing distinct is drawn.
            DWORD background = shown[0] & 0xFFFFFF;
            return shown == DrawIconOver(LoadIconA(nullptr, IDI_HAND), width, height, background) &&
                   shown != DrawIconOver(LoadIconA(nullptr, IDI_EXCLAMATION), width, height, background);
        },
        kTimeoutMs);
}

}  // namespace

// Slides a size by size window over every position in area and matches where each opaque icon
// pixel equals the captured one; transparent pixels are ignored. For a 40 by 40 area and a 32
// pixel icon, 9 times 9, so 81 positions, are tried.
bool ShowsIcon(const RECT& area, HICON icon, int size) {
    // The icon's opaque pixels are those that come out the same over black and over white.
    std::vector<DWORD> overBlack = DrawIconOver(icon, size, size, 0x000000);
    std::vector<DWORD> overWhite = DrawIconOver(icon, size, size, 0xFFFFFF);
    std::vector<size_t> opaque;
    for (size_t i = 0; i < overBlack.size(); ++i) {
        // Partly transparent edge pixels blend differently over black and white, so they drop out
        // of the comparison.
        if ((overBlack[i] & 0xFFFFFF) == (overWhite[i] & 0xFFFFFF)) opaque.push_back(i);
    }
    if (opaque.empty()) return false;
    const int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<DWORD> shown = CaptureScreen(area);
    for (int y = 0; y + size <= height; ++y) {
        for (int x = 0; x + size <= width; ++x) {
            bool match = true;
            for (size_t i : opaque) {
                size_t row = i / static_cast<size_t>(size), column = i % static_cast<size_t>(size);
                // Both vectors are row-major, top row first: icon pixel i sits at row i / size,
                // column i % size of the window at (x, y).
                DWORD pixel = shown[(static_cast<size_t>(y) + row) * static_cast<size_t>(width) + static_cast<size_t>(x) + column];
                if ((pixel & 0xFFFFFF) != (overBlack[i] & 0xFFFFFF)) {
                    match = false;
                    break;
                }
            }
            if (match) return true;
        }
    }
    return false;
}

// SMTO_ABORTIFHUNG with kTimeoutMs makes a hung program yield "<no answer>" instead of blocking
// the test. The length sent back counts the characters copied, at most 4096 including the
// terminator, and is converted to UTF-8 in two passes: size, then fill.
std::string WindowText(HWND window) {
    wchar_t text[4096] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, kTimeoutMs, &length)) {
        return "<no answer>";
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// Same two-pass conversion: the first call sizes the buffer, the second fills it; an empty string
// gives an empty result.
std::wstring Utf16(const std::string& utf8) {
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
    return wide;
}

std::string ClassName(HWND window) {
    char name[256] = {};
    int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// The condition is checked before the deadline, so it gets at least one check even with a zero
// timeout. The unsigned subtraction stays right when the 32-bit tick count wraps around.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
}

HWND FindTopWindow(DWORD threadId, HWND owner, const char* className, const char* title) {
    TopWindowQuery query = {owner, className, title, nullptr};
    EnumThreadWindows(threadId, MatchTopWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

HWND WaitForTopWindow(DWORD threadId, HWND owner, const char* className, const char* title, DWORD timeoutMs) {
    HWND found = nullptr;
    // The assignment inside the condition keeps the last search result; it is null when the wait
    // times out.
    WaitUntil([&] { return (found = FindTopWindow(threadId, owner, className, title)) != nullptr; }, timeoutMs);
    return found;
}

namespace {

// Only visible Static and Button children are listed, with their control ids and texts, for
// failure reports.
BOOL CALLBACK DescribeChild(HWND window, LPARAM parameter) {
    auto* out = reinterpret_cast<std::string*>(parameter);
    if (IsWindowVisible(window) && (ClassName(window) == "Static" || ClassName(window) == "Button")) {
        *out += "    " + ClassName(window) + " " + std::to_string(GetDlgCtrlID(window)) + " \"" + WindowText(window) + "\"\n";
    }
    return TRUE;
}

BOOL CALLBACK DescribeTopWindow(HWND window, LPARAM parameter) {
    auto* out = reinterpret_cast<std::string*>(parameter);
    if (!IsWindowVisible(window)) return TRUE;
    char owner[32];
    // The owner handle is printed so that a dialog can be traced to the window that owns it.
    wsprintfA(owner, "%p", static_cast<void*>(GetWindow(window, GW_OWNER)));
    *out += "  " + ClassName(window) + " \"" + WindowText(window) + "\" owner " + owner + "\n";
    EnumChildWindows(window, DescribeChild, parameter);
    return TRUE;
}

}  // namespace

std::string DescribeWindows(DWORD threadId) {
    std::string out = "windows of the program:\n";
    EnumThreadWindows(threadId, DescribeTopWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

HWND FindChild(HWND parent, const char* className, LONG styleMask, LONG style) {
    ChildQuery query = {className, styleMask, style, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// Builds the WM_COMMAND a button sends when clicked, with the button's handle as lParam. Posting
// it keeps the caller from waiting while the handler runs, for example while it shows a modal
// dialog.
void PostClick(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PostKey(HWND window, UINT virtualKey) {
    UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    // lParam holds a repeat count of 1 in the low word and the scan code from bit 16 up.
    PostMessageA(window, WM_KEYDOWN, virtualKey, static_cast<LPARAM>(1 | (scan << 16)));
    // Key up: bit 30 (the key was down) and bit 31 (it is being released), the high word's flags.
    constexpr LPARAM kReleased = static_cast<LPARAM>(static_cast<DWORD>(KF_REPEAT | KF_UP) << 16);
    PostMessageA(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(1 | (scan << 16)) | kReleased);
}

MessageBoxSeen WaitForMessageBox(DWORD threadId, HWND owner) {
    MessageBoxSeen seen;
    // A message box is a #32770 with a static text of id 0xFFFF; wait until it has its text.
    WaitUntil([&] {
        HWND box = FindTopWindow(threadId, owner, "#32770", nullptr);
        if (!box || !GetDlgItem(box, 0xFFFF)) return false;
        seen.window = box;
        return true;
    });
    // If no message box came in time, the result keeps its default fields with a null window.
    if (!seen.window) return seen;
    seen.text = WindowText(GetDlgItem(seen.window, 0xFFFF));
    seen.caption = WindowText(seen.window);
    std::vector<HWND> buttons;
    EnumChildWindows(seen.window, CountVisibleButtons, reinterpret_cast<LPARAM>(&buttons));
    // True only when exactly one visible button remains and its id is IDOK.
    seen.onlyOk = buttons.size() == 1 && GetDlgCtrlID(buttons[0]) == IDOK;
    seen.stopIcon = ShowsStopIcon(FindChild(seen.window, "Static", SS_TYPEMASK, SS_ICON));
    return seen;
}

std::string FileDialog::fileName() const { return WindowText(GetDlgItem(window, kFileNameField)); }

std::string FileDialog::fileType() const {
    // The window text of a drop-down list is its selected entry.
    return WindowText(GetDlgItem(window, kFileTypeList));
}

// WM_SETTEXT is sent and waited for, so the name is in the field before the posted OK click is
// handled; the UTF-16 form keeps names outside ASCII intact.
void FileDialog::Choose(const std::string& name) const {
    HWND field = GetDlgItem(window, kFileNameField);
    DWORD_PTR ignored = 0;
    std::wstring wide = Utf16(name);
    SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, kTimeoutMs,
                        &ignored);
    PostClick(window, IDOK);
}

void FileDialog::Cancel() const { PostClick(window, IDCANCEL); }

FileDialog WaitForFileDialog(DWORD threadId, HWND owner, const char* title) {
    FileDialog dialog;
    // Visible before its controls are all there: wait for the file-name field too.
    WaitUntil([&] {
        HWND found = FindTopWindow(threadId, owner, "#32770", title);
        if (!found || !IsWindowVisible(GetDlgItem(found, kFileNameField))) return false;
        dialog.window = found;
        return true;
    });
    return dialog;
}

bool AnswerReplaceQuestion(DWORD threadId, HWND saveDialog, bool replace, std::string* text) {
    HWND question = nullptr;
    WaitUntil([&] {
        question = FindTopWindow(threadId, saveDialog, "#32770", nullptr);
        // The question is a #32770 owned by the save dialog and told apart by having both Yes and
        // No buttons; its text is read from the static control with id 0xFFFF.
        return question && GetDlgItem(question, IDYES) && GetDlgItem(question, IDNO);
    });
    if (!question) return false;
    if (text) *text = WindowText(GetDlgItem(question, 0xFFFF));
    PostClick(question, replace ? IDYES : IDNO);
    return true;
}

AppProcess::~AppProcess() {
    // A handle of zero means Start never created a process, so there is nothing to end or close.
    if (!info_.hProcess) return;
    if (running()) {
        // A program still running is ended with code 99, and the wait is bounded so a process that
        // will not die cannot hang the test.
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, kTimeoutMs);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool AppProcess::Start(const std::string& exe, const std::string& directory, int showCommand, std::string* reason) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // A negative showCommand leaves the show state to the program's defaults.
    if (showCommand >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }
    // The quoted path keeps an executable path with spaces as one argument; CreateProcessA takes a
    // writable command-line buffer, hence &commandLine[0].
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                        &startup, &info_)) {
        if (reason) *reason = "CreateProcess failed with error " + std::to_string(GetLastError());
        return false;
    }
    // Waiting for input idle first gives the program time to create its windows before the
    // searches start.
    WaitForInputIdle(info_.hProcess, kTimeoutMs);
    frame_ = WaitForTopWindow(info_.dwThreadId, nullptr, nullptr, "wayfold");
    if (!frame_) {
        if (reason) *reason = "no window captioned \"wayfold\"";
        return false;
    }
    // The program's dialog is the first #32770 child of the frame; it is accepted once it has an
    // OK button and is visible.
    WaitUntil([&] {
        client_ = FindChild(frame_, "#32770", 0, 0);
        return client_ && GetDlgItem(client_, IDOK) && IsWindowVisible(client_);
    });
    if (!client_) {
        if (reason) *reason = "no dialog inside the window";
        return false;
    }
    return true;
}

// Returns false on timeout or failure, in which case exitCode is left unset.
bool AppProcess::WaitForExit(DWORD* exitCode, DWORD timeoutMs) {
    if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(info_.hProcess, exitCode);
    return true;
}

// A zero timeout only polls: WAIT_TIMEOUT means the process has not yet ended.
bool AppProcess::running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

std::string AppProcess::status() const { return WindowText(control(101)); }

HWND AppProcess::focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // Null when the thread's GUI information cannot be read.
    if (!GetGUIThreadInfo(info_.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
}

}  // namespace wayfold::e2e
