// The text of a gzip input, decompressed as it is read: a byte source over the compressed
// bytes of another. Members that follow each other (`cat a.gz b.gz`, as gzip reads them too)
// are read in turn. Memory stays the same however large the text: zlib's window and state and
// one buffer of compressed bytes; the text goes straight into the reader's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gpx_input.h"

struct z_stream_s;

namespace wayfold {

class GzipByteSource final : public ByteSource {
public:
    // How much compressed input is read at a time.
    static constexpr std::size_t kCompressedBlockSize = 64 * 1024;

    // `compressed` goes on after its first `headSize` bytes, `head`, which were read already
    // (to tell the input's packing) and are taken first.
    GzipByteSource(ByteSource& compressed, const char* head, std::size_t headSize);
    ~GzipByteSource();
    GzipByteSource(const GzipByteSource&) = delete;
    GzipByteSource& operator=(const GzipByteSource&) = delete;

    // Fills `buffer` unless the text ends first. A stream that is damaged or ends inside a
    // member fails (damageText()), as does a failed read of the compressed bytes (its source
    // tells why) or too little memory (errorNumber()): the text before the fault comes first,
    // then -1.
    long long Read(char* buffer, std::size_t size) override;

    // A read has failed: the text ends with the bytes it returned.
    bool failed() const { return failed_; }
    // Why the stream failed, for a user, when it was damaged or cut off; nullptr otherwise.
    const char* damageText() const { return damageText_; }
    int errorNumber() const { return errorNumber_; }
    // The compressed bytes taken so far, the head included.
    std::uint64_t compressedBytesRead() const { return compressedBytesRead_; }

private:
    // Hands the stream the next compressed bytes. False when the input has none left or its read failed.
    bool ReadCompressed();

    ByteSource& compressed_;
    std::unique_ptr<z_stream_s> stream_;
    std::unique_ptr<char[]> in_;
    bool ready_ = false;            // the stream was set up
    bool compressedDone_ = false;   // the compressed input has no bytes left
    bool betweenMembers_ = false;   // a member has ended and no byte of another was taken
    bool ended_ = false;            // the text has ended after its last member
    bool failed_ = false;
    const char* damageText_ = nullptr;
    int errorNumber_ = 0;
    std::uint64_t compressedBytesRead_ = 0;
};

}  // namespace wayfold
