// What an input's first bytes say it is packed in, by its content, whatever its name: gzip,
// which the converter unpacks as it reads (gzip_byte_source.h), or an archive or another
// compression, which it refuses by name rather than read as text and find no waypoint in it.
#pragma once

#include <cstddef>

namespace wayfold {

enum class InputPacking { kNone, kGzip, kZip, kBzip2, kXz, kZstd };

// The most first bytes any signature needs.
constexpr std::size_t kPackingSignatureSize = 6;

// The packing whose signature starts `bytes`, the input's first `size` bytes (fewer than
// kPackingSignatureSize only when the input is that short); kNone for plain text.
InputPacking PackingOf(const char* bytes, std::size_t size);

// For a packing the reader does not unpack: the text that names it and says what to do; nullptr otherwise.
const char* RefusalText(InputPacking packing);

}  // namespace wayfold
