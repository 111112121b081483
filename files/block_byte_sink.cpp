/*
 * Gathers writes into the caller's buffer and hands each full block below; after one failed
 * hand-over, every later write and flush fails.
 */
#include "block_byte_sink.h"

#include <cstring>

namespace wayfold {

bool BlockByteSink::Write(const char* data, std::size_t size) {
    while (size > 0 && !failed_) {
        // With 10 bytes to write and 4 free, 4 are taken and the block is flushed, and the other 6
        // go on.
        std::size_t take = size < size_ - used_ ? size : size_ - used_;
        std::memcpy(buffer_ + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
        if (used_ == size_) failed_ = !Flush();  // every block but the last is full
    }
    return !failed_;
}

bool BlockByteSink::Flush() {
    if (!failed_ && used_ > 0) failed_ = !sink_.Write(buffer_, used_);
    used_ = 0;
    return !failed_;
}

}  // namespace wayfold
