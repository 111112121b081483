#include "gzip_byte_source.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "file_texts.h"

namespace wayfold {

namespace {

// zlib's window bits for a gzip wrapper only: a zlib or raw deflate stream is no gzip file.
constexpr int kGzipOnly = 16 + MAX_WBITS;

}  // namespace

GzipByteSource::GzipByteSource(ByteSource& compressed, const char* head, std::size_t headSize)
    : compressed_(compressed), stream_(new z_stream_s()), in_(new char[kCompressedBlockSize]) {
    std::memcpy(in_.get(), head, headSize);
    compressedBytesRead_ = headSize;
    stream_->next_in = reinterpret_cast<Bytef*>(in_.get());
    stream_->avail_in = static_cast<uInt>(headSize);
    ready_ = inflateInit2(stream_.get(), kGzipOnly) == Z_OK;
}

GzipByteSource::~GzipByteSource() {
    if (ready_) inflateEnd(stream_.get());
}

bool GzipByteSource::ReadCompressed() {
    if (compressedDone_) return false;
    const long long count = compressed_.Read(in_.get(), kCompressedBlockSize);
    if (count <= 0) {
        compressedDone_ = true;
        if (count < 0) failed_ = true;
        return false;
    }
    compressedBytesRead_ += static_cast<std::uint64_t>(count);
    stream_->next_in = reinterpret_cast<Bytef*>(in_.get());
    stream_->avail_in = static_cast<uInt>(count);
    return true;
}

long long GzipByteSource::Read(char* buffer, std::size_t size) {
    if (!ready_ && !failed_) {
        failed_ = true;
        errorNumber_ = ENOMEM;  // the only way zlib's set-up fails for a valid call
    }
    if (failed_ || ended_) return failed_ ? -1 : 0;
    z_stream_s& stream = *stream_;
    // zlib counts in unsigned int: a larger buffer is filled up to that much.
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(size < UINT_MAX ? size : UINT_MAX);
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0 && !ReadCompressed()) {
            if (failed_) break;
            // The input ends: between members is the end of the text, inside one a cut.
            if (betweenMembers_) {
                ended_ = true;
            } else {
                failed_ = true;
                damageText_ = file_text::kGzipCutOff;
            }
            break;
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            // Another member may follow: its header is checked as the first one's was.
            betweenMembers_ = true;
            inflateReset(&stream);
        } else if (status == Z_OK) {
            betweenMembers_ = false;  // the next member's first bytes were taken
        } else {
            failed_ = true;
            if (status == Z_MEM_ERROR) {
                errorNumber_ = ENOMEM;
            } else {
                damageText_ = file_text::kGzipDamaged;  // a wrong header, data, check sum or length
            }
            break;
        }
    }
    const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream.next_out) - buffer);
    if (produced > 0) return static_cast<long long>(produced);
    return failed_ ? -1 : 0;
}

}  // namespace wayfold
