// The plain kernel: one byte at a time, in standard C++ (kernels.h). Every build has it.
#include <algorithm>
#include <cstring>

#include "kernel_versions.h"

namespace wayfold::kernels {

// Builds each mask a bit per byte with IsOfClass, so it reads exactly `count` bytes and leaves
// bits from `count` up clear.
TagMarks ClassifyPartWindow(const char* at, std::size_t count) {
    TagMarks marks{0, 0, 0};
    std::uint64_t followers = 0;
    for (std::size_t i = 0; i < count; ++i) {
        marks.opens |= static_cast<std::uint64_t>(IsOfClass(at[i], kOpensTag)) << i;
        marks.closes |= static_cast<std::uint64_t>(IsOfClass(at[i], kClosesTag)) << i;
        followers |= static_cast<std::uint64_t>(IsOfClass(at[i], kStartsWaypointWord)) << i;
    }
    // Makes an open in the last byte count as a possible start: with count 10 and "<" at byte 9,
    // bit 10 is set here and WaypointStarts shifts it to bit 9. With a full window, bit 63 comes
    // from kUnseenNextMayStart instead.
    if (count < kTagMarkWindow) followers |= std::uint64_t{1} << count;  // the byte after them is not known
    marks.waypointStarts = WaypointStarts(marks.opens, followers, kUnseenNextMayStart);
    return marks;
}

// Each pass copies the run before the next CR to `out` and skips that CR; memmove because `out`
// may overlap the run, e.g. "ab\rc" in place keeps "ab" and moves "c" down by one.
char* MoveRunsBetweenCarriageReturns(char* out, const char* in, const char* end) {
    while (in < end) {
        auto* cr = static_cast<const char*>(std::memchr(in, kCarriageReturn, static_cast<std::size_t>(end - in)));
        const char* runEnd = cr ? cr : end;
        std::memmove(out, in, static_cast<std::size_t>(runEnd - in));
        out += runEnd - in;
        in = cr ? cr + 1 : end;
    }
    return out;
}

namespace plain {
namespace {

void ClassifyWindows(const char* at, std::size_t windows, TagMarks* marks) {
    for (std::size_t i = 0; i < windows; ++i) marks[i] = ClassifyPartWindow(at + i * kTagMarkWindow, kTagMarkWindow);
}

// One class lookup a byte; the byte after a "<" is looked at only then.
SkimmedWindows SkimWindowsPlain(const char* at, std::size_t windows) {
    const std::size_t size = windows * kTagMarkWindow;
    CloseRuns runs;
    for (std::size_t window = 0; window < windows; ++window) {
        const std::size_t windowEnd = (window + 1) * kTagMarkWindow;
        unsigned classes = 0;
        std::size_t i = window * kTagMarkWindow;
        for (; i < windowEnd; ++i) {
            const unsigned byteClass = kByteClasses.of[static_cast<unsigned char>(at[i])];
            classes |= byteClass;
            // Stops at the first "<" that may start a waypoint; in the stretch's last byte it
            // counts without reading the byte after the stretch.
            if ((byteClass & kOpensTag) && (i + 1 == size || IsOfClass(at[i + 1], kMayStartWaypointWord))) break;
        }
        const std::size_t start = i;
        // Finishes the window so its ">" after the start still decide holdsClose, as the vector
        // kernels look at the whole window.
        for (; i < windowEnd; ++i) classes |= kByteClasses.of[static_cast<unsigned char>(at[i])];  // the window's other ">"
        runs.Add((classes & kClosesTag) != 0);
        if (start < windowEnd) return {start, runs.dense()};
    }
    return {size, runs.dense()};
}

// Bytes before the first CR stay where they are; with no CR, `end` comes back unchanged.
char* RemoveCarriageReturnsPlain(char* begin, char* end) {
    auto* first = static_cast<char*>(std::memchr(begin, kCarriageReturn, static_cast<std::size_t>(end - begin)));
    return first ? MoveRunsBetweenCarriageReturns(first, first + 1, end) : end;
}

std::uint64_t CountLineFeedsPlain(const char* begin, const char* end) {
    return static_cast<std::uint64_t>(std::count(begin, end, kLineFeed));
}

const KernelFunctions kFunctions = {ClassifyWindows, SkimWindowsPlain, RemoveCarriageReturnsPlain, CountLineFeedsPlain};

}  // namespace

const KernelVersion kVersion = {&kFunctions, EveryProcessor};

}  // namespace plain
}  // namespace wayfold::kernels
