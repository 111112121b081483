// The walks over a classified stretch: pure functions from the stretch's tag marks, a
// position in it and the reader's limits to a position. Each one stands for a sequence of
// the reader's one-by-one steps, SkipPast("<", gap) then SkipPast(">", tag) per tag, and
// returns a position from which the caller's next SkipPast("<", gap) ends exactly where it
// would have ended after that sequence. None of them reads outside the stretch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.h"

namespace wayfold {

// The tag marks of `size` bytes from `bytes`, one TagMarks per window of 64 bytes
// (ClassifyTagMarks). `bytes` is needed only by walks that look at the characters after a "<".
struct ClassifiedStretch {
    const char* bytes;
    const TagMarks* marks;
    std::size_t size;
};

// The limits of the two searches of one step: SkipPast("<", gap) and SkipPast(">", tag).
struct TagWalkLimits {
    std::size_t gap;
    std::size_t tag;
};

// Which marks a search looks for; they combine with |.
enum MarkKinds : unsigned { kOpenMarks = 1, kCloseMarks = 2, kWaypointStartMarks = 4 };
enum class SearchDirection { kFirst, kLast };

// The bitmap search: the first (or last) position in [from, to) that holds one of `kinds`,
// or `to` when there is none. Requires to <= stretch.size. The first window is looked at
// before the loop, as most searches end there.
inline std::size_t FindMark(const ClassifiedStretch& stretch, unsigned kinds, std::size_t from, std::size_t to,
                            SearchDirection direction = SearchDirection::kFirst) {
    if (from >= to) return to;
    const auto bitsOf = [&](std::size_t window) {
        const TagMarks& m = stretch.marks[window];
        std::uint64_t bits = 0;
        if (kinds & kOpenMarks) bits |= m.opens;
        if (kinds & kCloseMarks) bits |= m.closes;
        if (kinds & kWaypointStartMarks) bits |= m.waypointStarts;
        return bits;
    };
    const std::size_t first = from / kTagMarkWindow;
    const std::size_t last = (to - 1) / kTagMarkWindow;
    const std::uint64_t fromMask = ~std::uint64_t{0} << (from % kTagMarkWindow);
    const std::uint64_t toMask = to % kTagMarkWindow ? (std::uint64_t{1} << (to % kTagMarkWindow)) - 1 : ~std::uint64_t{0};
    const bool forward = direction == SearchDirection::kFirst;
    std::size_t window = forward ? first : last;
    for (;;) {
        std::uint64_t bits = bitsOf(window);
        if (window == first) bits &= fromMask;
        if (window == last) bits &= toMask;
        if (bits != 0) {
            return window * kTagMarkWindow +
                   static_cast<std::size_t>(forward ? __builtin_ctzll(bits) : 63 - __builtin_clzll(bits));
        }
        if (window == (forward ? last : first)) return to;
        window = forward ? window + 1 : window - 1;
    }
}

// The steps one by one, from `at`, where the caller would call SkipPast("<", gap), for as long
// as each tag's "<" cannot start a waypoint tag (no "w" or "W" after it) and each step ends
// in the stretch. A tag cut at the tag limit ends its step at the limit, as SkipPast does.
// Stops before a search for "<" that gives up, and before a step that would leave the stretch.
std::size_t WalkTagsOneByOne(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits);

// The same result class as WalkTagsOneByOne, many tags at once: up to the first "<" that may
// start a waypoint tag, from the last marks before it, when the stretch is shorter than the gap
// limit and no tag in it can reach the tag limit (else it is WalkTagsOneByOne). May stop
// before a "<" that the caller's next SkipPast("<", gap) finds.
std::size_t WalkTagsNotStartingWithW(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits);

// The steps one by one, from `at`, for as long as the `ahead` characters after each "<" lie in
// the stretch, `skippable(characters after the "<")` holds and each step ends in the stretch.
// A tag cut at the tag limit ends its step at the limit. Stops before a search for "<" that
// gives up. For the tags inside a waypoint.
template <typename TagTest>
std::size_t WalkTagsWhile(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits, std::size_t ahead,
                          TagTest skippable) {
    const std::size_t size = stretch.size;
    while (at < size) {
        const std::size_t gapEnd = size - at > limits.gap ? at + limits.gap : size;
        const std::size_t open = FindMark(stretch, kOpenMarks, at, gapEnd);
        if (open == gapEnd || size - open <= ahead || !skippable(stretch.bytes + open + 1)) break;
        const std::size_t tagEnd = size - (open + 1) > limits.tag ? open + 1 + limits.tag : size;
        const std::size_t close = FindMark(stretch, kCloseMarks, open + 1, tagEnd);
        if (close != tagEnd) {
            at = close + 1;
        } else if (tagEnd - (open + 1) == limits.tag) {
            at = tagEnd;  // a tag cut at the limit ends its step there
        } else {
            break;  // the step may end beyond the stretch
        }
    }
    return at;
}

}  // namespace wayfold
