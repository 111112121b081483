// gzip members made in the tests, with zlib as gzip itself writes them.
#pragma once

#include <zlib.h>

#include <string>

namespace wayfold::test {

// `text` as one gzip member.
inline std::string Gzip(const std::string& text, int level = Z_DEFAULT_COMPRESSION) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string member(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&member[0]);
    stream.avail_out = static_cast<uInt>(member.size());
    const int status = deflate(&stream, Z_FINISH);
    member.resize(status == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return member;
}

// `text` as two members, cut at `at`, one after the other (`cat a.gz b.gz`).
inline std::string GzipInTwoMembers(const std::string& text, std::size_t at) {
    return Gzip(text.substr(0, at)) + Gzip(text.substr(at));
}

}  // namespace wayfold::test
