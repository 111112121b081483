// Byte classification for the input's fast path: which bytes of a stretch of input are
// the tag marks "<" and ">", and which "<" may open a waypoint. Everything here only finds
// bytes; what to do with them is decided by GpxInput, so every path takes the same decisions.
// On x86-64 the bytes are compared 16 (SSE2, the baseline) or 32 at a time (AVX2, chosen
// at run time where the processor has it); other processors take a plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wayfold {

constexpr std::size_t kTagMarkWindow = 64;

// Bit i is set when byte i of the window is "<" (opens) or ">" (closes). waypointStarts
// keeps the opens that may start a "wpt" tag: those followed by "w" or "W", and an open
// in the window's last byte, whose next byte is not looked at.
struct TagMarks {
    std::uint64_t opens;
    std::uint64_t closes;
    std::uint64_t waypointStarts;
};

// The tag marks of the `size` bytes at `at`, one TagMarks per window of 64 bytes (the
// last window may be shorter; its bits past `size` are clear). Reads no byte beyond them.
void ClassifyTagMarks(const char* at, std::size_t size, TagMarks* marks);

// The ways of classifying a whole window, for tests that hold them against each other.
enum class ClassifierPath { kPlain, kSse2, kAvx2 };
bool ClassifierPathAvailable(ClassifierPath path);
ClassifierPath ActiveClassifierPath();
// Classifies `windows` whole windows from `at` the given way.
void ClassifyTagMarksWith(ClassifierPath path, const char* at, std::size_t windows, TagMarks* marks);

}  // namespace wayfold
