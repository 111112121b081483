// The reading rules' constants, each named once: the tag marks, the limits of every skip and
// read, and the capacities that follow from them. The reader, the byte kernels, the walks and
// the tests all take them from here.
#pragma once

#include <cstddef>

namespace wayfold {

// The two characters that delimit a tag.
constexpr char kTagOpen = '<';
constexpr char kTagClose = '>';

// The most characters one search for the next "<" takes before it gives up; the reader then
// reads on from where it stopped.
constexpr std::size_t kSkipLimit = 9999;
// The most characters of a tag text, an element text or a skipped tag.
constexpr std::size_t kTextLimit = 1023;
// The most characters of a lat or lon value.
constexpr std::size_t kCoordinateLimit = 49;

// Buffers that hold those texts with their terminator.
constexpr std::size_t kTextCapacity = kTextLimit + 1;
constexpr std::size_t kCoordinateCapacity = kCoordinateLimit + 1;

}  // namespace wayfold
