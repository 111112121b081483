// Inside the kernels (kernels.h): what their versions share. Each version lives in its own
// file, kernels_NAME.cpp, named in the kernel list (WAYFOLD_KERNELS in CMakeLists.txt, here
// as the generated kernel_list.inc), and defines kernels::NAME::kVersion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "reading_rules.h"

namespace wayfold::kernels {

#define WAYFOLD_KERNEL(name) namespace name { extern const KernelVersion kVersion; }
#include "kernel_list.inc"
#undef WAYFOLD_KERNEL

// A kernel file's kVersion where this build cannot have its functions.
inline bool NoProcessor() { return false; }
constexpr KernelVersion kNotInThisBuild = {nullptr, NoProcessor};
// The processor test of a kernel that every processor its build targets runs.
inline bool EveryProcessor() { return true; }

// ---- The waypoint-start rule in a kernel's terms (reading_rules.h) ----

// The opens that may start a waypoint: those followed by a byte of the rule, from the bits of
// those bytes (`followers`). The last byte's next one is not in the window; `lastMayStart` says
// whether it may follow the last byte's "<".
inline std::uint64_t WaypointStarts(std::uint64_t opens, std::uint64_t followers, bool lastMayStart) {
    return opens & ((followers >> 1) | static_cast<std::uint64_t>(lastMayStart) << 63);
}
// The classification's `lastMayStart`: a "<" whose next byte it does not look at may start one.
constexpr bool kUnseenNextMayStart = true;

// A byte list as a vector kernel tests it: a byte is on the list when, with `orBits` set, it
// equals one of the compares' `equals`. A letter listed in both cases takes one compare, with
// the case bit set (nothing else gives that letter with the case bit set).
struct ByteCompare {
    char orBits;
    char equals;
};
struct ByteCompares {
    ByteCompare compares[sizeof(ByteList{}.bytes)];
    std::size_t count;
    constexpr const ByteCompare* begin() const { return compares; }
    constexpr const ByteCompare* end() const { return compares + count; }
};
constexpr bool IsLowerCaseLetter(char c) { return c >= 'a' && c <= 'z'; }
constexpr ByteCompares ComparesOf(const ByteList& list) {
    ByteCompares compares{};
    for (char c : list) {
        const auto lower = static_cast<char>(c | kLowerCaseBit);
        const bool bothCases = IsLowerCaseLetter(lower) && list.Has(lower) && list.Has(static_cast<char>(lower & ~kLowerCaseBit));
        if (bothCases && c != lower) continue;  // the lower-case letter's compare takes it
        compares.compares[compares.count++] = bothCases ? ByteCompare{kLowerCaseBit, lower} : ByteCompare{0, c};
    }
    return compares;
}
// The classification's, over the characters the reader takes, and the skim's.
constexpr ByteCompares kComparesAfterWaypointOpen = ComparesOf(kBytesAfterWaypointOpen);
constexpr ByteCompares kComparesAfterSkimmedWaypointOpen = ComparesOf(kBytesAfterSkimmedWaypointOpen);

// For a byte shuffle that looks up the next byte's low four bits: "<" where they are those of
// a byte of kBytesAfterSkimmedWaypointOpen, 0 elsewhere. A byte that equals its entry is a "<"
// that may start a waypoint, or (rarely) one that the next byte's other bits rule out; a "<"
// that does start one always equals its entry.
constexpr unsigned kShuffleIndex = 0x0F;  // the bits of a byte that a byte shuffle looks up by
struct TagOpenLookup {
    char tagOpenAt[16];
};
constexpr TagOpenLookup MayFollowTagOpen() {
    TagOpenLookup lookup{};
    for (char c : kBytesAfterSkimmedWaypointOpen) lookup.tagOpenAt[static_cast<unsigned char>(c) & kShuffleIndex] = kTagOpen;
    return lookup;
}
constexpr TagOpenLookup kMayFollowTagOpen = MayFollowTagOpen();
constexpr bool NoneHasBit7(const ByteList& list) {
    for (char c : list) {
        if (static_cast<unsigned char>(c) & 0x80) return false;
    }
    return true;
}
static_assert(NoneHasBit7(kBytesAfterSkimmedWaypointOpen), "the shuffle gives 0 for a next byte with bit 7 set");

// ---- What the versions share ----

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
        const std::uint64_t starts = WaypointStarts(marks.opens, marks.mayStartWord, nextMayStartWord);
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

}  // namespace wayfold::kernels
