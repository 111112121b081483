#include "input_blocks.h"

#include <cerrno>
#include <cstring>

namespace wayfold {

InputBlocks::InputBlocks(std::FILE* file) : file_(file), source_(file), block_(new char[kBlockSize]) {}

bool InputBlocks::ReadFirstBlock() {
    // The C library reads on until the block is full or the input ends, from a pipe too.
    // An error after some bytes fails the input here as well: the run would end early.
    errno = 0;
    long long count = source_.Read(block_.get(), kBlockSize);
    if (count < 0 || std::ferror(file_)) {
        if (errorNumber_ == 0) errorNumber_ = source_.errorNumber() != 0 ? source_.errorNumber() : errno;
        if (errorNumber_ == 0) errorNumber_ = EIO;
        return false;
    }
    firstSize_ = static_cast<std::size_t>(count);
    return true;
}

long long InputBlocks::Read(char* buffer, std::size_t size) {
    if (firstHandedOut_) return source_.Read(buffer, size);
    firstHandedOut_ = true;
    if (firstSize_ == 0) return source_.Read(buffer, size);
    if (size < firstSize_) {  // never: the reader reads into block() with kBlockSize
        errorNumber_ = EINVAL;
        return -1;
    }
    if (buffer != block_.get()) std::memcpy(buffer, block_.get(), firstSize_);
    return static_cast<long long>(firstSize_);
}

}  // namespace wayfold
