/*
 * Maps Windows error codes to C library errno values in one switch, so each failing file step can
 * report both the errno and the system's own code.
 */
#include "system_error_windows.h"

#include <windows.h>

#include <cerrno>

namespace wayfold::system_files {

int ErrnoOf(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        // Sharing and lock violations become EACCES here, but the raw code that ErrorOf keeps
        // still lets IsFileInUse tell them apart.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_BROKEN_PIPE: return EPIPE;
        case ERROR_INVALID_HANDLE: return EBADF;
        default: return 0;
    }
}

// The raw code is kept even when ErrnoOf gives 0, so such an error still has the system's code to
// take its text from.
SystemError ErrorOf(unsigned long code) { return {ErrnoOf(code), code}; }

}  // namespace wayfold::system_files
