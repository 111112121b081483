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

// The marks of `kinds` in one window of the stretch.
inline std::uint64_t MarkBits(const ClassifiedStretch& stretch, unsigned kinds, std::size_t window) {
    const TagMarks& marks = stretch.marks[window];
    const auto all = [kinds](unsigned kind) { return (kinds & kind) ? ~std::uint64_t{0} : 0; };  // no branch
    return (marks.opens & all(kOpenMarks)) | (marks.closes & all(kCloseMarks)) |
           (marks.waypointStarts & all(kWaypointStartMarks));
}

// The bitmap search: the first (or last) position in [from, to) that holds one of `kinds`,
// or `to` when there is none. Requires to <= stretch.size.
std::size_t SearchMarks(const ClassifiedStretch& stretch, unsigned kinds, std::size_t from, std::size_t to,
                        SearchDirection direction);

// The first mark of `kinds` at or after `from` (< stretch.size) in the window that holds
// `from` or in the next one, where tags are short enough for most searches to end; kNoMarkNear
// when neither holds one. The bits past the stretch's end are clear, so the mark found always
// lies in the stretch.
constexpr std::size_t kNoMarkNear = static_cast<std::size_t>(-1);
inline std::size_t FindMarkNear(const ClassifiedStretch& stretch, unsigned kinds, std::size_t from) {
    const std::size_t window = from / kTagMarkWindow;
    if (std::uint64_t bits = MarkBits(stretch, kinds, window) >> (from % kTagMarkWindow)) {
        return from + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
    const std::size_t next = (window + 1) * kTagMarkWindow;
    if (next >= stretch.size) return kNoMarkNear;
    if (std::uint64_t bits = MarkBits(stretch, kinds, window + 1)) {
        return next + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
    return kNoMarkNear;
}

// The first position in [from, to) that holds one of `kinds`, or `to` when there is none:
// FindMarkNear, then SearchMarks over the windows after those two. Requires to <= stretch.size.
inline std::size_t FindMark(const ClassifiedStretch& stretch, unsigned kinds, std::size_t from, std::size_t to) {
    if (from >= to) return to;
    const std::size_t markNear = FindMarkNear(stretch, kinds, from);
    if (markNear != kNoMarkNear) return markNear < to ? markNear : to;
    const std::size_t after = (from / kTagMarkWindow + 2) * kTagMarkWindow;
    return after >= to ? to : SearchMarks(stretch, kinds, after, to, SearchDirection::kFirst);
}

// Where the step over the tag whose "<" stands at `open` ends: after its ">", or at the tag
// limit for a tag cut there, as SkipPast(">", tag) does; kStepLeavesStretch when that end may
// lie beyond the stretch.
constexpr std::size_t kStepLeavesStretch = static_cast<std::size_t>(-1);
inline std::size_t StepPastTag(const ClassifiedStretch& stretch, std::size_t open, TagWalkLimits limits) {
    const std::size_t size = stretch.size;
    const std::size_t close = FindMark(stretch, kCloseMarks, open + 1, size);
    if (close - (open + 1) >= limits.tag) return size - (open + 1) < limits.tag ? kStepLeavesStretch : open + 1 + limits.tag;
    return close == size ? kStepLeavesStretch : close + 1;
}

// The steps one by one, from `at`, where the caller would call SkipPast("<", gap), for as long
// as each tag's "<" cannot start a waypoint tag (no "w" or "W" after it) and each step ends
// in the stretch. A tag cut at the tag limit ends its step at the limit, as SkipPast does.
// Stops before a search for "<" that gives up, and before a step that would leave the stretch.
std::size_t WalkTagsOneByOne(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits);

// The same result class as WalkTagsOneByOne, many tags at once: up to the first "<" that may
// start a waypoint tag, from the last marks before it, when the range up to it is shorter than
// the gap limit and no tag in it can reach the tag limit (else it is WalkTagsOneByOne). May
// stop before a "<" that the caller's next SkipPast("<", gap) finds. The same walk as
// SkimTagsNotStartingWithW's (tag_walks.cpp), over the stretch's bitmaps.
std::size_t WalkTagsNotStartingWithW(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits);

// The same result class as WalkTagsNotStartingWithW for the whole windows of the `size` bytes at
// `bytes` that stay shorter than the gap limit, walked from their start, without classifying
// them: skimmed (SkimWindows), then the last tag looked at byte by byte. A "<" followed by "w",
// "W" or a CR (kMayStartWaypointWord: skimmed bytes keep their CRs), or in the skimmed bytes'
// last byte, may start a waypoint tag. 0 when it cannot pass over any tag where
// WalkTagsNotStartingWithW would not fall back to the steps one by one; the caller then
// classifies the stretch and walks it.
std::size_t SkimTagsNotStartingWithW(const char* bytes, std::size_t size, TagWalkLimits limits);

// SkimTagsNotStartingWithW again and again over the `size` bytes at `bytes`, each skim from where
// the one before ended, for as long as each passes over a tag: the same result class, over all of
// them. From the result of one skim the caller's next SkipPast("<", gap) goes on as from the
// point after the steps it stands for, and so do the steps that follow: the next skim stands
// for those.
std::size_t SkimTagsNotStartingWithWOnAndOn(const char* bytes, std::size_t size, TagWalkLimits limits);

// The steps one by one, from `at`, for as long as the `ahead` characters after each "<" lie in
// the stretch, `skippable(characters after the "<")` holds and each step ends in the stretch:
// where the last of them ends. A tag cut at the tag limit ends its step at the limit. Stops
// before a search for "<" that gives up. For the tags inside a waypoint.
template <typename TagTest>
std::size_t WalkTagsWhileOneByOne(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits,
                                  std::size_t ahead, TagTest skippable) {
    const std::size_t size = stretch.size;
    while (at < size) {
        const std::size_t open = FindMark(stretch, kOpenMarks, at, size);
        if (open == size || open - at >= limits.gap) break;
        if (size - open <= ahead || !skippable(stretch.bytes + open + 1)) break;
        const std::size_t next = StepPastTag(stretch, open, limits);
        if (next == kStepLeavesStretch) break;
        at = next;
    }
    return at;
}

// The tag starts and ends of one window, for steps that search for "<" at its first bit when
// `inTag` is false, else for ">": bit i of `starts` for a "<" the steps find, of `ends` for a
// ">" that ends a tag. They alternate, a start first unless `inTag`.
struct WindowTags {
    std::uint64_t starts;
    std::uint64_t ends;
};
inline WindowTags TagsOfWindow(std::uint64_t opens, std::uint64_t closes, bool inTag) {
    // The steps search for "<" after every ">" that ends a tag and for ">" after every "<" that
    // starts one: a "<" starts a tag when the mark nearest before it is a ">" (or the search's
    // start), a ">" ends one when the mark nearest before it is a "<", and the marks between
    // are passed over. Each "<" (and the window's start, when in a tag) fills the bits from the
    // one after it up to and including the next mark: adding its bit to the run of non-marks
    // there carries up to that mark. The filled bits are those whose nearest mark before them
    // is a "<".
    const std::uint64_t notMarks = ~(opens | closes);
    const std::uint64_t afterOpen = (opens << 1) | static_cast<std::uint64_t>(inTag);
    const std::uint64_t afterAnOpen = (notMarks + afterOpen) ^ notMarks;
    return {opens & ~afterAnOpen, closes & afterAnOpen};
}

// The same result as WalkTagsWhileOneByOne, a window at a time: the tags of a window from its
// bits at once (TagsOfWindow), and only each tag's first characters looked at one tag at a
// time. With limits of a window or more, a tag within a window never reaches the tag limit and
// a search for "<" that starts in a window never reaches the gap limit there: only the tag
// that goes on from the window before, and the window's first search, are held to them.
// Smaller limits (the tests' short inputs) take WalkTagsWhileOneByOne.
template <typename TagTest>
std::size_t WalkTagsWhile(const ClassifiedStretch& stretch, std::size_t at, TagWalkLimits limits, std::size_t ahead,
                          TagTest skippable) {
    if (limits.tag < kTagMarkWindow || limits.gap < kTagMarkWindow) {
        return WalkTagsWhileOneByOne(stretch, at, limits, ahead, skippable);
    }
    const std::size_t size = stretch.size;
    std::size_t resume = at;  // where the last step ended: the steps search for "<" from here
    std::size_t open = 0;     // the "<" of the tag the steps are in, while in one
    bool inTag = false;
    for (;;) {
        std::uint64_t from = ~std::uint64_t{0} << (resume % kTagMarkWindow);
        for (std::size_t base = resume - resume % kTagMarkWindow; base < size; base += kTagMarkWindow) {
            const TagMarks& marks = stretch.marks[base / kTagMarkWindow];
            const WindowTags tags = TagsOfWindow(marks.opens & from, marks.closes & from, inTag);
            from = ~std::uint64_t{0};
            if (inTag) {
                if (tags.ends == 0) continue;  // the tag goes on past the window
                const std::size_t close = base + static_cast<std::size_t>(__builtin_ctzll(tags.ends));
                if (close - (open + 1) >= limits.tag) break;  // cut at the limit: see below
                resume = close + 1;
                inTag = false;
            }
            if (tags.starts == 0) continue;
            if (base + static_cast<std::size_t>(__builtin_ctzll(tags.starts)) - resume >= limits.gap) return resume;
            for (std::uint64_t starts = tags.starts; starts != 0; starts &= starts - 1) {
                const std::size_t next = base + static_cast<std::size_t>(__builtin_ctzll(starts));
                if (size - next <= ahead || !skippable(stretch.bytes + next + 1)) {
                    // The steps stand after the last ">" before this tag that ends one.
                    const std::uint64_t endsBefore = tags.ends & ((std::uint64_t{1} << (next - base)) - 1);
                    if (endsBefore == 0) return resume;
                    return base + kTagMarkWindow - static_cast<std::size_t>(__builtin_clzll(endsBefore));
                }
            }
            const std::size_t lastStart = kTagMarkWindow - 1 - static_cast<std::size_t>(__builtin_clzll(tags.starts));
            if (tags.ends != 0) resume = base + kTagMarkWindow - static_cast<std::size_t>(__builtin_clzll(tags.ends));
            inTag = base + lastStart >= resume;  // the window's last tag goes on past it
            open = base + lastStart;
        }
        // A tag that reaches the tag limit, whether its ">" comes later or not at all in the
        // stretch, ends its step at the limit, and the steps go on from there, searching for "<"
        // (rare: the windows after the cut are looked at again).
        if (!inTag || size - (open + 1) < limits.tag) return resume;
        resume = open + 1 + limits.tag;
        inTag = false;
    }
}

}  // namespace wayfold
