#include "tag_walks.h"

namespace wayfold {
namespace {

// Windows in a row without a ">" that a stretch may hold while every tag in it stays shorter
// than kShortTag: consecutive ">" are then less than (kEmptyWindows + 2) windows apart, and a
// tag is no longer than the distance from the ">" before it (or the walk's start) to its own.
constexpr std::size_t kEmptyWindows = 13;
constexpr std::size_t kShortTag = (kEmptyWindows + 2) * kTagMarkWindow - 1;

bool ClosesAreDense(const ClassifiedStretch& stretch, std::size_t from, std::size_t to) {
    std::size_t empty = 0;
    std::size_t window = from / kTagMarkWindow;
    std::uint64_t bits = stretch.marks[window].closes & (~std::uint64_t{0} << (from % kTagMarkWindow));
    for (;;) {
        empty = bits == 0 ? empty + 1 : 0;
        if (empty > kEmptyWindows) return false;
        if (++window * kTagMarkWindow >= to) return true;
        bits = stretch.marks[window].closes;
    }
}

}  // namespace

std::size_t WalkTagsOneByOne(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits) {
    const std::size_t size = stretch.size;
    while (at < size) {
        const std::size_t gapEnd = size - at > limits.gap ? at + limits.gap : size;
        const std::size_t open = FindMark(stretch, kOpenMarks, at, gapEnd);
        if (open == gapEnd) break;  // the search gives up here, or may end beyond the stretch
        if (FindMark(stretch, kWaypointStartMarks, open, open + 1) == open) break;
        if (size - (open + 1) < limits.tag) {  // the step may end beyond the stretch unless its ">" is in it
            const std::size_t close = FindMark(stretch, kCloseMarks, open + 1, size);
            if (close == size) break;
            at = close + 1;
            continue;
        }
        const std::size_t tagEnd = open + 1 + limits.tag;
        const std::size_t close = FindMark(stretch, kCloseMarks, open + 1, tagEnd);
        at = close == tagEnd ? tagEnd : close + 1;  // a tag cut at the limit ends its step there
    }
    return at;
}

std::size_t WalkTagsNotStartingWithW(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits) {
    const std::size_t size = stretch.size;
    if (at >= size) return at;
    // Within the stretch no search for "<" can give up, and no tag reaches the tag limit when
    // the walk is shorter than it or the ">" marks are dense. Then after every ">" the steps
    // search for a "<", whether that ">" closed a tag or stood between tags, and after a "<"
    // they are inside a tag up to the next ">".
    const std::size_t stop = FindMark(stretch, kWaypointStartMarks, at, size);
    if (limits.gap <= size || limits.tag < kShortTag ||
        (stop - at >= limits.tag && !ClosesAreDense(stretch, at, stop))) {
        return WalkTagsOneByOne(stretch, at, limits);
    }
    const std::size_t lastOpen = FindMark(stretch, kOpenMarks, at, stop, SearchDirection::kLast);
    if (lastOpen == stop) return at;  // no tag before `stop`: the caller's search from `at` goes on
    // The first ">" after the last "<" closes the tag open there: the last tag that ends
    // before `stop`. After it the steps search for a "<" and find none before `stop`.
    const std::size_t close = FindMark(stretch, kCloseMarks, lastOpen + 1, stop);
    if (close != stop) return close + 1;
    // Inside a tag at `stop`: it starts at the first "<" after the last ">" before it, and the
    // caller's next search finds that "<".
    const std::size_t closeBefore = FindMark(stretch, kCloseMarks, at, lastOpen, SearchDirection::kLast);
    return FindMark(stretch, kOpenMarks, closeBefore == lastOpen ? at : closeBefore + 1, stop);
}

}  // namespace wayfold
