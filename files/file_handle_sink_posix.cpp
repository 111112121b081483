/*
 * Writes straight to the C file's descriptor after flushing its C buffer; the first error number
 * is kept, and every later write then fails.
 */
#include <unistd.h>

#include <cerrno>

#include "file_handle_sink.h"

namespace wayfold {

FileHandleByteSink::FileHandleByteSink(std::FILE* file) : systemHandle_(fileno(file)) {
    if (std::fflush(file) != 0) errorNumber_ = errno;
}

bool FileHandleByteSink::Write(const char* data, std::size_t size) {
    if (errorNumber_ != 0) return false;
    auto descriptor = static_cast<int>(systemHandle_);
    while (size > 0) {  // a file takes all at once; a pipe may take less
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes 0 bytes sets no errno, so EIO is recorded instead.
            errorNumber_ = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace wayfold
