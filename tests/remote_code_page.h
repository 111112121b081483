// The ANSI code page of another running process, asked inside that process: a thread started
// there at kernel32's GetACP ends with the code page as its exit code. GetACP takes no
// argument (the thread's is ignored), and the system's DLLs lie at one address in every
// process of a session, so this process's address of it is the other's too.
#pragma once

#include <windows.h>

namespace wayfold::test {

// 0 when the thread could not be started or did not end within `timeoutMs`.
inline UINT ActiveCodePageOf(HANDLE process, DWORD timeoutMs = 30000) {
    FARPROC getAcp = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetACP");
    if (!getAcp) return 0;
    auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(getAcp));
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, nullptr, 0, nullptr);
    if (!thread) return 0;
    DWORD codePage = 0;
    if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0 || !GetExitCodeThread(thread, &codePage)) codePage = 0;
    CloseHandle(thread);
    return codePage;
}

}  // namespace wayfold::test
