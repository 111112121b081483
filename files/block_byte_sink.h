// A byte sink that gathers what is written into blocks, in a buffer the caller owns, and hands
// each full block to the sink below in one write; Flush hands over the last, partial block.
// Meant for a file that no one sees until it is whole (whole_replacement.h): there a row
// need not reach the file before the next waypoint is read, and a write per block instead of
// one per row spares the system calls (bench/README.md has the figures).
#pragma once

#include <cstddef>

#include "byte_sink.h"

namespace wayfold {

class BlockByteSink final : public ByteSink {
public:
    // `buffer` (`size` bytes, more than 0) is the caller's and outlives this sink.
    BlockByteSink(ByteSink& sink, char* buffer, std::size_t size) : sink_(sink), buffer_(buffer), size_(size) {}

    // False once a block could not be written; what comes after it is discarded.
    bool Write(const char* data, std::size_t size) override;

    // Hands over what the buffer still holds. False when that or an earlier block failed.
    bool Flush();

private:
    ByteSink& sink_;
    char* buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace wayfold
