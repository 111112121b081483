// Windows: a byte sink that hands each write to the file's system handle with one WriteFile
// call, instead of through the C library's buffer and a flush (under Wine, measured over
// 1M rows of 56 bytes: 1.6-2.1 s against 1.8-2.0 s). The rows reach the file as early
// as through FileByteSink: each Write is one system call.
#pragma once

#include <cstdio>

#include "conversion_run.h"

namespace wayfold {

class FileHandleByteSink final : public ByteSink {
public:
    // `file` is a C file opened in binary mode, owned by the caller; what its buffer holds
    // is flushed first, so that the bytes keep their order.
    explicit FileHandleByteSink(std::FILE* file);
    bool Write(const char* data, std::size_t size) override;
    int errorNumber() const { return errorNumber_; }  // an errno value, as the C library gives

private:
    void* handle_;
    int errorNumber_ = 0;
};

}  // namespace wayfold
