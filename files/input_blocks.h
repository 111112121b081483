// The input of one conversion read in blocks, the first of them read ahead: the first bytes
// are looked at (UTF-16, a read error) in that very block before any output is opened, and
// the reader then gets it as its first block. Nothing is read twice and nothing seeks, so
// pipes, FIFOs and a standard input that others have read from are taken as they stand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "gpx_input.h"

namespace wayfold {

// Watches the blocks of an input, in order, for UTF-16 text: a UTF-16 byte-order mark at its
// start, or zero bytes in the pattern of UTF-16 around its first "<", wherever that "<" lies
// (spaces before it, say, may fill the first block): the "<" and the character after it each
// with a zero byte on the same side ("<\0x\0" little endian, "\0<\0x" big endian). Other zero
// bytes make no verdict: a device's file cut by a power loss may start with zero bytes before
// its 8-bit "<". The reader takes 8-bit text only and would find no waypoint in UTF-16 text, so
// it is refused instead of giving an empty result: before any output is opened when the first
// block tells, as a read error of the run when a later one does. An input that ends before
// the pattern is complete stays without a verdict: it is read as 8-bit text.
class Utf16Watch {
public:
    enum class Verdict { kNotYet, kUtf16, kNotUtf16 };

    Verdict Feed(const char* bytes, std::size_t size);
    Verdict verdict() const { return verdict_; }

private:
    Verdict PatternVerdict() const;

    Verdict verdict_ = Verdict::kNotYet;
    unsigned char start_[2] = {};  // the input's first bytes, for the byte-order mark
    std::size_t startSize_ = 0;
    unsigned char lastByte_ = 1;   // of the blocks before the first "<"; none yet is no zero byte
    // The bytes around the first "<" as they come: the one before it, the "<", three after it.
    static constexpr std::size_t kPatternSize = 5;
    unsigned char pattern_[kPatternSize] = {};
    std::size_t patternSize_ = 0;  // 0 until the "<" is found
};

class InputBlocks final : public ByteSource {
public:
    // One block per run, large enough that the reads cost little next to the scan.
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // `file` is opened in binary mode and owned by the caller.
    explicit InputBlocks(std::FILE* file);

    // Reads the first block. False on a read error (errorNumber() then says which).
    bool ReadFirstBlock();
    const char* firstBytes() const { return block_.get(); }
    std::size_t firstSize() const { return firstSize_; }

    // The block the reader reads into: handing it back here takes the first block without a copy.
    char* block() { return block_.get(); }

    // The first block (once), then the rest of the file. A later block in which the input
    // shows itself as UTF-16 text ends it as a read error (isUtf16()).
    long long Read(char* buffer, std::size_t size) override;

    int errorNumber() const { return errorNumber_ != 0 ? errorNumber_ : source_.errorNumber(); }
    bool isUtf16() const { return utf16_.verdict() == Utf16Watch::Verdict::kUtf16; }

private:
    std::FILE* file_;
    FileByteSource source_;
    std::unique_ptr<char[]> block_;
    std::size_t firstSize_ = 0;
    bool firstHandedOut_ = false;
    int errorNumber_ = 0;
    Utf16Watch utf16_;
};

}  // namespace wayfold
