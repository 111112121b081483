#include "input_blocks.h"

#include <cerrno>
#include <cstring>

namespace wayfold {

Utf16Watch::Verdict Utf16Watch::Feed(const char* bytes, std::size_t size) {
    if (verdict_ != Verdict::kNotYet || size == 0) return verdict_;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    if (startSize_ < 2) {
        for (std::size_t at = 0; at < size && startSize_ < 2; ++at) start_[startSize_++] = in[at];
        const bool mark = startSize_ == 2 && ((start_[0] == 0xFF && start_[1] == 0xFE) || (start_[0] == 0xFE && start_[1] == 0xFF));
        if (mark) return verdict_ = Verdict::kUtf16;
    }
    std::size_t from = 0;
    if (patternSize_ == 0) {
        const void* tagOpen = std::memchr(in, '<', size);
        if (!tagOpen) {
            lastByte_ = in[size - 1];
            return verdict_;
        }
        const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(tagOpen) - in);
        pattern_[patternSize_++] = at > 0 ? in[at - 1] : lastByte_;
        pattern_[patternSize_++] = '<';
        from = at + 1;
    }
    while (patternSize_ < kPatternSize && from < size) pattern_[patternSize_++] = in[from++];
    return verdict_ = PatternVerdict();
}

// pattern_[1] is the "<": its zero byte is the one after it (little endian) or before it (big
// endian), and the next character's zero byte stands on the same side.
Utf16Watch::Verdict Utf16Watch::PatternVerdict() const {
    if (patternSize_ < 3) return Verdict::kNotYet;
    if (pattern_[2] != 0) return Verdict::kNotUtf16;
    if (pattern_[0] == 0) return Verdict::kUtf16;  // "\0<\0x"
    if (patternSize_ < 5) return Verdict::kNotYet;
    return pattern_[4] == 0 ? Verdict::kUtf16 : Verdict::kNotUtf16;  // "<\0x\0"
}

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
    utf16_.Feed(block_.get(), firstSize_);
    return true;
}

long long InputBlocks::Read(char* buffer, std::size_t size) {
    if (firstHandedOut_) {
        long long count = source_.Read(buffer, size);
        // Until the first "<": its neighbours are looked at in the block that holds them.
        if (count > 0 && utf16_.verdict() == Utf16Watch::Verdict::kNotYet &&
            utf16_.Feed(buffer, static_cast<std::size_t>(count)) == Utf16Watch::Verdict::kUtf16) {
            return -1;
        }
        return count;
    }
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
