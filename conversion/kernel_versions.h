// Inside the kernels (kernels.h): which versions this build has, and what they share.
// Each version lives in its own file: kernels_plain.cpp, kernels_sse2.cpp, kernels_avx2.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "reading_rules.h"

#if defined(__SSE2__)
#define WAYFOLD_HAS_SSE2 1
#endif
// AVX2 is chosen at run time, never assumed. Not on Windows: GCC there does not keep the
// stack aligned to 32 bytes, so a spilled 32-byte register can fault (GCC bug 54412).
#if defined(WAYFOLD_HAS_SSE2) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define WAYFOLD_HAS_AVX2 1
#endif

namespace wayfold::kernels {

// The opens that may start a "wpt" tag, from the bytes that are "w" or "W".
inline std::uint64_t WaypointStarts(std::uint64_t opens, std::uint64_t letterW) {
    constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;  // its next byte is not known here
    return opens & ((letterW >> 1) | kLastByte);
}

// For a byte shuffle that looks up the next byte's low four bits: "<" where they are those of
// "w", "W" or CR, 0 elsewhere. A byte that equals its entry is a "<" that may start a waypoint,
// or (rarely) one that the next byte's other bits rule out; a "<" that does start one always
// equals its entry.
constexpr unsigned kShuffleIndex = 0x0F;  // the bits of a byte that a byte shuffle looks up by
struct TagOpenLookup {
    char tagOpenAt[16];
};
constexpr TagOpenLookup MayFollowTagOpen() {
    TagOpenLookup lookup{};
    lookup.tagOpenAt[kWaypointLetter & kShuffleIndex] = kTagOpen;
    lookup.tagOpenAt[kCarriageReturn & kShuffleIndex] = kTagOpen;
    return lookup;
}
constexpr TagOpenLookup kMayFollowTagOpen = MayFollowTagOpen();
static_assert(((kWaypointLetter & ~kLowerCaseBit) & kShuffleIndex) == (kWaypointLetter & kShuffleIndex),
              "the upper-case letter has the lower-case one's entry");
static_assert((kWaypointLetter & 0x80) == 0 && (kCarriageReturn & 0x80) == 0,
              "the shuffle gives 0 for a next byte with bit 7 set");

// One window's bytes as the skim needs them: bit i of `opens` when byte i is "<", of
// `mayStartWord` when it is of kMayStartWaypointWord.
struct SkimmedWindowMarks {
    std::uint64_t opens;
    std::uint64_t mayStartWord;
    bool holdsClose;
};

// The run of windows without ">" that a skim keeps count of as it goes. A lone window without
// one may go uncounted (the AVX2 kernel's rounds): the longest run counts only past
// kMostWindowsWithoutClose.
struct CloseRuns {
    std::size_t current = 0;
    std::size_t most = 0;
    void Add(bool windowHoldsClose) {
        current = windowHoldsClose ? 0 : current + 1;
        most = current > most ? current : most;
    }
    bool dense() const { return most <= kMostWindowsWithoutClose; }
};

// The skim window by window from window `first` on, each window's marks from `marksOf(its
// bytes)`: the vector kernels' skim from the windows where a waypoint may start, and over the
// last window, whose next byte is not looked at.
template <typename MarksOf>
SkimmedWindows SkimWindowByWindow(const char* at, std::size_t first, std::size_t windows, CloseRuns runs,
                                  MarksOf marksOf) {
    for (std::size_t window = first; window < windows; ++window) {
        const char* bytes = at + window * kTagMarkWindow;
        const SkimmedWindowMarks marks = marksOf(bytes);
        runs.Add(marks.holdsClose);
        const bool nextMayStartWord = window + 1 == windows || IsOfClass(bytes[kTagMarkWindow], kMayStartWaypointWord);
        const std::uint64_t starts =
            marks.opens & ((marks.mayStartWord >> 1) | static_cast<std::uint64_t>(nextMayStartWord) << 63);
        if (starts != 0) return {window * kTagMarkWindow + static_cast<std::size_t>(__builtin_ctzll(starts)), runs.dense()};
    }
    return {windows * kTagMarkWindow, runs.dense()};
}

// The tag marks of the `count` (at most 64) bytes at `at`, one at a time: the plain
// kernel's classification, and every kernel's for a stretch's last, shorter window.
TagMarks ClassifyPartWindow(const char* at, std::size_t count);
// CR removal from `in` on, where `out` (<= in) is where the next kept byte goes: the
// runs between CRs moved down with memmove. Returns the new end.
char* MoveRunsBetweenCarriageReturns(char* out, const char* in, const char* end);

// Each version's functions where this build has them, else nullptr: the kernel table's
// `functions` column (kernels.cpp).
extern const KernelFunctions kPlain;
constexpr const KernelFunctions* kPlainIfBuilt = &kPlain;
#if defined(WAYFOLD_HAS_SSE2)
extern const KernelFunctions kSse2;
constexpr const KernelFunctions* kSse2IfBuilt = &kSse2;
#else
constexpr const KernelFunctions* kSse2IfBuilt = nullptr;
#endif
#if defined(WAYFOLD_HAS_AVX2)
extern const KernelFunctions kAvx2;
constexpr const KernelFunctions* kAvx2IfBuilt = &kAvx2;
#else
constexpr const KernelFunctions* kAvx2IfBuilt = nullptr;
#endif

// The processor tests of the table's `processorRunsIt` column.
inline bool EveryProcessor() { return true; }  // the plain kernel, and SSE2 where it is built (the x86-64 baseline)
bool ProcessorHasAvx2();  // false where AVX2 is not built

}  // namespace wayfold::kernels
