#include "tag_walks.h"

#include "reading_rules.h"

namespace wayfold {
namespace {

// A stretch whose ">" are dense, with no more than kMostWindowsWithoutClose (kernels.h) windows
// in a row without one, holds no tag of kShortTag characters or more: consecutive ">" are less
// than (kMostWindowsWithoutClose + 2) windows apart, and a tag is no longer than the distance
// from the ">" before it (or the walk's start) to its own.
constexpr std::size_t kShortTag = (kMostWindowsWithoutClose + 2) * kTagMarkWindow - 1;

bool ClosesAreDense(const ClassifiedStretch& stretch, std::size_t from, std::size_t to) {
    std::size_t empty = 0;
    std::size_t window = from / kTagMarkWindow;
    std::uint64_t bits = stretch.marks[window].closes & (~std::uint64_t{0} << (from % kTagMarkWindow));
    for (;;) {
        empty = bits == 0 ? empty + 1 : 0;
        if (empty > kMostWindowsWithoutClose) return false;
        if (++window * kTagMarkWindow >= to) return true;
        bits = stretch.marks[window].closes;
    }
}

// The first `c` in [from, to) of `bytes`, or `to`.
std::size_t FirstOf(const char* bytes, char c, std::size_t from, std::size_t to) {
    while (from < to && bytes[from] != c) ++from;
    return from;
}
// The last `c` in [from, to) of `bytes`, or `to`.
std::size_t LastOf(const char* bytes, char c, std::size_t from, std::size_t to) {
    for (std::size_t at = to; at > from; --at) {
        if (bytes[at - 1] == c) return at - 1;
    }
    return to;
}

}  // namespace

namespace {

template <typename BitsOf>
std::size_t SearchWindows(BitsOf bitsOf, std::size_t from, std::size_t to, SearchDirection direction) {
    std::size_t window;
    std::size_t hit;
    if (direction == SearchDirection::kFirst) {
        // The bits past the stretch's end are clear: a hit at or beyond `to` means none before.
        const std::size_t last = (to - 1) / kTagMarkWindow;
        window = from / kTagMarkWindow;
        std::uint64_t bits = bitsOf(window) & (~std::uint64_t{0} << (from % kTagMarkWindow));
        while (bits == 0) {
            if (window == last) return to;
            bits = bitsOf(++window);
        }
        hit = window * kTagMarkWindow + static_cast<std::size_t>(__builtin_ctzll(bits));
        return hit < to ? hit : to;
    }
    const std::size_t first = from / kTagMarkWindow;
    window = (to - 1) / kTagMarkWindow;
    std::uint64_t bits = bitsOf(window);
    if (to % kTagMarkWindow != 0) bits &= (std::uint64_t{1} << (to % kTagMarkWindow)) - 1;
    while (bits == 0) {
        if (window == first) return to;
        bits = bitsOf(--window);
    }
    hit = window * kTagMarkWindow + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
    return hit >= from ? hit : to;
}

}  // namespace

std::size_t SearchMarks(const ClassifiedStretch& stretch, unsigned kinds, std::size_t from, std::size_t to,
                        SearchDirection direction) {
    if (from >= to) return to;
    // One kind, as the reader searches: one load per window, at an offset the compiler knows.
    const TagMarks* marks = stretch.marks;
    switch (kinds) {
        case kOpenMarks: return SearchWindows([marks](std::size_t w) { return marks[w].opens; }, from, to, direction);
        case kCloseMarks: return SearchWindows([marks](std::size_t w) { return marks[w].closes; }, from, to, direction);
        case kWaypointStartMarks:
            return SearchWindows([marks](std::size_t w) { return marks[w].waypointStarts; }, from, to, direction);
        default: return SearchWindows([&](std::size_t w) { return MarkBits(stretch, kinds, w); }, from, to, direction);
    }
}

std::size_t WalkTagsOneByOne(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits) {
    const std::size_t size = stretch.size;
    while (at < size) {
        const std::size_t open = FindMark(stretch, kOpenMarks, at, size);
        if (open == size || open - at >= limits.gap) break;  // the search may end beyond the stretch, or gives up
        if (FindMark(stretch, kWaypointStartMarks, open, open + 1) == open) break;
        const std::size_t next = StepPastTag(stretch, open, limits);
        if (next == kStepLeavesStretch) break;
        at = next;
    }
    return at;
}

namespace {

// The walk outside waypoints, written once over where its marks come from: `Marks` finds the
// first and last "<" or ">" in a range of positions and tells whether the ">" are dense in one
// (the classified stretch's bitmaps, or the skimmed bytes themselves).
//
// From `at` up to `stop`, the first "<" that may start a waypoint tag: within that range no
// search for "<" gives up when it is shorter than the gap limit, and no tag reaches the tag
// limit when the range is shorter than it or the ">" marks are dense. Then after every ">" the
// steps search for a "<", whether that ">" closed a tag or stood between tags, and after a "<"
// they are inside a tag up to the next ">": the last tags before `stop` decide where the steps
// stand. kCannotWalk when the range does not meet those conditions.
constexpr std::size_t kCannotWalk = static_cast<std::size_t>(-1);
template <typename Marks>
std::size_t WalkUpToWaypointStart(const Marks& marks, std::size_t at, std::size_t stop, TagWalkLimits limits) {
    if (stop - at >= limits.gap) return kCannotWalk;
    if (stop - at >= limits.tag && (limits.tag < kShortTag || !marks.ClosesAreDense(at, stop))) return kCannotWalk;
    const std::size_t lastOpen = marks.Last(kTagOpen, at, stop);
    if (lastOpen == stop) return at;  // no tag before `stop`: the caller's search from `at` goes on
    // The first ">" after the last "<" closes the tag open there: the last tag that ends
    // before `stop`. After it the steps search for a "<" and find none before `stop`.
    const std::size_t close = marks.First(kTagClose, lastOpen + 1, stop);
    if (close != stop) return close + 1;
    // Inside a tag at `stop`: it starts at the first "<" after the last ">" before it, and the
    // caller's next search finds that "<".
    const std::size_t closeBefore = marks.Last(kTagClose, at, lastOpen);
    return marks.First(kTagOpen, closeBefore == lastOpen ? at : closeBefore + 1, stop);
}

// The marks of a classified stretch, from its bitmaps.
struct StretchMarks {
    const ClassifiedStretch& stretch;
    static unsigned KindOf(char mark) { return mark == kTagOpen ? kOpenMarks : kCloseMarks; }
    std::size_t First(char mark, std::size_t from, std::size_t to) const {
        return FindMark(stretch, KindOf(mark), from, to);
    }
    std::size_t Last(char mark, std::size_t from, std::size_t to) const {
        return SearchMarks(stretch, KindOf(mark), from, to, SearchDirection::kLast);
    }
    bool ClosesAreDense(std::size_t from, std::size_t to) const { return wayfold::ClosesAreDense(stretch, from, to); }
};

// The marks of skimmed bytes, looked at byte by byte near the waypoint start where the walk
// ends; whether the ">" are dense is the skim's (SkimWindows).
struct SkimmedMarks {
    const char* bytes;
    bool closesAreDense;
    std::size_t First(char mark, std::size_t from, std::size_t to) const { return FirstOf(bytes, mark, from, to); }
    std::size_t Last(char mark, std::size_t from, std::size_t to) const { return LastOf(bytes, mark, from, to); }
    bool ClosesAreDense(std::size_t, std::size_t) const { return closesAreDense; }
};

}  // namespace

std::size_t WalkTagsNotStartingWithW(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits) {
    if (at >= stretch.size) return at;
    const std::size_t stop = FindMark(stretch, kWaypointStartMarks, at, stretch.size);
    const std::size_t walked = WalkUpToWaypointStart(StretchMarks{stretch}, at, stop, limits);
    return walked == kCannotWalk ? WalkTagsOneByOne(stretch, at, limits) : walked;
}

std::size_t SkimTagsNotStartingWithW(const char* bytes, std::size_t size, TagWalkLimits limits) {
    // Every search for "<" in the windows skimmed ends before the gap limit.
    const std::size_t windows = (size < limits.gap ? size : limits.gap - 1) / kTagMarkWindow;
    if (windows == 0) return 0;
    const SkimmedWindows skimmed = SkimWindows(bytes, windows);
    const SkimmedMarks marks = {bytes, skimmed.closesAreDense};
    const std::size_t walked = WalkUpToWaypointStart(marks, 0, skimmed.waypointStart, limits);
    return walked == kCannotWalk ? 0 : walked;
}

std::size_t SkimTagsNotStartingWithWOnAndOn(const char* bytes, std::size_t size, TagWalkLimits limits) {
    std::size_t at = 0;
    while (std::size_t skimmed = SkimTagsNotStartingWithW(bytes + at, size - at, limits)) at += skimmed;
    return at;
}

}  // namespace wayfold
