#include "file_handle_sink.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

namespace wayfold {
namespace {

// The errno value the C library would give for a failed WriteFile.
int ErrorNumberOf(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_INVALID_HANDLE: return EBADF;
        default: return EIO;
    }
}

// WriteFile takes a 32-bit count; larger writes go in pieces of 1 GiB.
constexpr DWORD kLargestWrite = 1u << 30;

}  // namespace

FileHandleByteSink::FileHandleByteSink(std::FILE* file) : systemHandle_(_get_osfhandle(_fileno(file))) {
    if (std::fflush(file) != 0) errorNumber_ = errno;
}

bool FileHandleByteSink::Write(const char* data, std::size_t size) {
    if (errorNumber_ != 0) return false;
    auto handle = reinterpret_cast<HANDLE>(systemHandle_);
    if (handle == INVALID_HANDLE_VALUE) {
        errorNumber_ = EBADF;
        return false;
    }
    while (size > 0) {  // a file takes all at once; a pipe may take less
        DWORD chunk = size > kLargestWrite ? kLargestWrite : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
            errorNumber_ = ErrorNumberOf(GetLastError());
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace wayfold
