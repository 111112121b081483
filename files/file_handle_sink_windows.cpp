#include "file_handle_sink.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "system_error_windows.h"

namespace wayfold {
namespace {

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
            // Only an errno goes on from here: a code without one is an input/output error.
            int mapped = system_files::ErrnoOf(GetLastError());
            errorNumber_ = mapped != 0 ? mapped : EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace wayfold
