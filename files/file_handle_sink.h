// A byte sink that hands each write to the file's system descriptor with one system call
// (`write`; on Windows `WriteFile`), instead of through the C library's buffer and a flush.
// Each row reaches the file as soon as it is finished, with one call per row, which also
// costs less than the C library's buffer and a flush (bench/README.md has the figures).
// A whole replacement's rows come to it a block at a time instead (block_byte_sink.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "byte_sink.h"

namespace wayfold {

class FileHandleByteSink final : public ByteSink {
public:
    // `file` is a C file opened in binary mode, owned by the caller; what its buffer holds
    // is flushed first, so that the bytes keep their order.
    explicit FileHandleByteSink(std::FILE* file);
    bool Write(const char* data, std::size_t size) override;
    int errorNumber() const { return errorNumber_; }  // an errno value, as the C library gives

private:
    std::intptr_t systemHandle_;  // the descriptor (POSIX) or the HANDLE (Windows), taken once
    int errorNumber_ = 0;
};

}  // namespace wayfold
