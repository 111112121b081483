// Each walk over a classified stretch against the reader's one-by-one steps it stands for:
// SkipPast("<", gap), then SkipPast(">", tag), done character by character on the same bytes.
// Stretches start at every offset of a window and have every size up to a few windows, with
// small limits that the inputs reach and pass; then whole stretches with the reader's limits.
// Walks start at every position of the first window and at intervals after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "long_stretches.h"
#include "reading_rules.h"
#include "tag_walks.h"

namespace wayfold::test {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kStretchLimit = 64 * kTagMarkWindow;  // the reader classifies 4 KiB at a time

// The bytes after a "<" that may start a waypoint tag, by the reader's one rule: in classified
// text, and in skimmed text (which keeps its CRs).
bool MayFollowWaypointOpen(char c) { return IsOfClass(c, kStartsWaypointWord); }
bool MayFollowSkimmedWaypointOpen(char c) { return IsOfClass(c, kMayStartWaypointWord); }

// Which tags a walk may pass over, by the characters after their "<".
struct TagRule {
    std::size_t ahead;  // characters after "<" that the rule looks at
    bool (*skippable)(const std::string& stretch, std::size_t afterOpen);
};
// Outside a waypoint: a "<" that no "w" or "W" follows. The classification does not look past
// a window, so a "<" in a window's last byte counts as one that may start a waypoint tag.
const TagRule kNotStartingWithW = {1, [](const std::string& stretch, std::size_t afterOpen) {
    return afterOpen % kTagMarkWindow != 0 && !MayFollowWaypointOpen(stretch[afterOpen]);
}};
// Skimmed: a "<" that no "w" or "W" follows; the next byte is looked at across windows, and
// a "<" in the last byte skimmed counts as one that may start a waypoint tag.
const TagRule kNotStartingWithWSkimmed = {1, [](const std::string& stretch, std::size_t afterOpen) {
    return !MayFollowSkimmedWaypointOpen(stretch[afterOpen]);
}};
// Inside a waypoint: a tag that cannot be one of those read, by the reader's own rule.
const TagRule kNotReadInsideWaypoint = {kTagKindAhead, [](const std::string& stretch, std::size_t afterOpen) {
    return !MayBeReadInsideWaypoint(stretch.data() + afterOpen);
}};

// One SkipPast over the stretch, character by character: the position after it, or kNone
// when it would take a character beyond the stretch.
std::size_t PlainSkipPast(const std::string& stretch, std::size_t at, char delimiter, std::size_t limit) {
    for (std::size_t taken = 0; taken < limit; ++taken) {
        if (at == stretch.size()) return kNone;
        if (stretch[at++] == delimiter) return at;
    }
    return at;
}

// Where the one-by-one steps go on from, starting at `at`: after each step whose tag `rule`
// lets pass, for as long as every character a step looks at lies in the stretch. A search for
// "<" that gives up ends the list: the reader reads a tag from there.
std::vector<std::size_t> PlainResumePoints(const std::string& stretch, std::size_t at, TagWalkLimits limits,
                                           const TagRule& rule) {
    std::vector<std::size_t> points = {at};
    for (;;) {
        std::size_t afterOpen = PlainSkipPast(stretch, at, kTagOpen, limits.gap);
        if (afterOpen == kNone || stretch[afterOpen - 1] != kTagOpen) return points;
        if (stretch.size() - afterOpen < rule.ahead || !rule.skippable(stretch, afterOpen)) return points;
        at = PlainSkipPast(stretch, afterOpen, kTagClose, limits.tag);
        if (at == kNone) return points;
        points.push_back(at);
    }
}

// True when the caller's next SkipPast("<", gap) from `result` ends where it ends from one of
// the resume points: `result` is one of them, or the "<" that the search from one finds.
bool GoesOnAsThePlainSteps(const std::string& stretch, std::size_t result, const std::vector<std::size_t>& points,
                           TagWalkLimits limits) {
    for (std::size_t point : points) {
        if (result == point) return true;
        if (result > point && stretch[result] == kTagOpen && result - point < limits.gap &&
            stretch.find(kTagOpen, point) == result) {
            return true;
        }
    }
    return false;
}

// The walks and skims see their bytes in a buffer of exactly their size, so that a look one byte
// past the end is a read past the buffer (which the sanitizer build reports), not the string's zero.
std::unique_ptr<char[]> ExactCopy(const std::string& bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    bytes.copy(copy.get(), bytes.size());
    return copy;
}
struct Classified {
    std::unique_ptr<char[]> bytes;
    std::vector<TagMarks> marks;
    ClassifiedStretch stretch;
};
Classified Classify(const std::string& bytes) {
    Classified c{ExactCopy(bytes), std::vector<TagMarks>(bytes.size() / kTagMarkWindow + 1), {}};
    ClassifyTagMarks(c.bytes.get(), bytes.size(), c.marks.data());
    c.stretch = {c.bytes.get(), c.marks.data(), bytes.size()};
    return c;
}

std::string Describe(const std::string& what, std::size_t base, std::size_t size, std::size_t at) {
    return what + ": stretch of " + std::to_string(size) + " from " + std::to_string(base) + ", walk from " +
           std::to_string(at);
}

// The bytes that one skim of `size` bytes looks at: its whole windows that stay shorter than the
// gap limit. The skim is given exactly those, so that a look beyond them is a read past the buffer.
std::size_t SkimmedSize(std::size_t size, TagWalkLimits limits) {
    return std::min(size, limits.gap - 1) / kTagMarkWindow * kTagMarkWindow;
}

// Every walk from `at` on `bytes`: the one-by-one walks end exactly where the steps they stand
// for end, the many-at-once walk where the caller goes on as after them.
void ExpectEveryWalkFollowsThePlainSteps(const std::string& bytes, const Classified& c, std::size_t at,
                                         TagWalkLimits limits, const std::string& where) {
    const std::vector<std::size_t> outside = PlainResumePoints(bytes, at, limits, kNotStartingWithW);
    EXPECT_EQ(WalkTagsOneByOne(c.stretch, at, limits), outside.back()) << where;
    const std::size_t many = WalkTagsNotStartingWithW(c.stretch, at, limits);
    EXPECT_TRUE(GoesOnAsThePlainSteps(bytes, many, outside, limits)) << where << ": many at once gave " << many;
    const std::size_t skimmedSize = SkimmedSize(bytes.size() - at, limits);
    const std::string skimmedBytes = bytes.substr(at, skimmedSize);
    const std::unique_ptr<char[]> exact = ExactCopy(skimmedBytes);
    const std::size_t skimmed = SkimTagsNotStartingWithW(exact.get(), skimmedSize, limits);
    EXPECT_TRUE(GoesOnAsThePlainSteps(skimmedBytes, skimmed,
                                      PlainResumePoints(skimmedBytes, 0, limits, kNotStartingWithWSkimmed), limits))
        << where << ": skimmed " << skimmed;
    // Chained, the skims see all the bytes from `at`.
    const std::string rest = bytes.substr(at);
    const std::size_t chained = SkimTagsNotStartingWithWOnAndOn(ExactCopy(rest).get(), rest.size(), limits);
    EXPECT_TRUE(GoesOnAsThePlainSteps(rest, chained, PlainResumePoints(rest, 0, limits, kNotStartingWithWSkimmed), limits))
        << where << ": skims chained gave " << chained;
    const std::vector<std::size_t> inside = PlainResumePoints(bytes, at, limits, kNotReadInsideWaypoint);
    EXPECT_EQ(WalkTagsWhile(c.stretch, at, limits, kNotReadInsideWaypoint.ahead,
                            [](const char* ahead) { return !MayBeReadInsideWaypoint(ahead); }),
              inside.back())
        << where << " (inside a waypoint)";
}

// Small limits that short inputs reach and pass: each walk's one-by-one rule exhaustively. The
// walk inside a waypoint takes its steps one by one below limits of a window, and a window at a
// time from there on: both sets of limits.
constexpr TagWalkLimits kSmallLimits = {40, 20};
constexpr TagWalkLimits kSmallestWindowLimits = {kTagMarkWindow + 6, kTagMarkWindow};

std::vector<NamedInput> ShortInputs(TagWalkLimits limits) {
    const auto run = [](std::size_t length, char c) { return std::string(length, c); };
    const std::size_t tag = limits.tag;
    const std::size_t gap = limits.gap;
    std::vector<NamedInput> inputs = {
        {"tags of every length around the limit", "<a><" + run(tag, 'x') + "><" + run(tag + 1, 'x') + "><" +
                                                      run(tag - 1, 'x') + "><" + run(tag - 2, 'x') + "><b>"},
        {"gaps around the limit", "<a>" + run(gap - 2, 'y') + "<b>" + run(gap - 1, 'y') + "<c>" + run(gap, 'y') + "<d>" +
                                      run(gap + 1, 'y') + "<e>"},
        {"stray marks", "<a>y>y>y><<b>>><c <d>>y<w>z<W><x/wpt><name><desc></w><ne>"},
        {"a tag cut at the limit, its '>' later",
         "<a" + run(tag + 10, ' ') + "><b><wpt " + run(tag + 5, ' ') + "><c" + run(tag - 1, '<') + "><d>"},
        {"stray '>' over the gap limit", "<a>" + [&] {
             std::string pairs;
             while (pairs.size() < gap + 10) pairs += "y>";
             return pairs;
         }() + "<b>"},
        {"no mark at all", run(150, 'z')},
        {"CR, 0x1A and zero bytes in tags", std::string("<a\r>\x1A<\r\n>\0<b\0>\n<c>", 18)},
    };
    Random random(1213);
    for (int i = 0; i < 3; ++i) {
        std::string text;
        while (text.size() < 200) text += InputAtTheLimits(random, gap, tag).substr(0, 60);
        inputs.push_back({"generated", text.substr(0, 200)});
    }
    return inputs;
}

TEST(TagWalks, FollowThePlainStepsFromEveryPositionOfEveryShortStretch) {
    const std::size_t kLargestStretch = 2 * kTagMarkWindow + 2;
    for (const TagWalkLimits limits : {kSmallLimits, kSmallestWindowLimits}) {
        for (const NamedInput& input : ShortInputs(limits)) {
            for (std::size_t base = 0; base < kTagMarkWindow && base < input.text.size(); ++base) {
                for (std::size_t size = 1; size <= kLargestStretch && base + size <= input.text.size(); ++size) {
                    const std::string bytes = input.text.substr(base, size);
                    const Classified c = Classify(bytes);
                    for (std::size_t at = 0; at < size; at += at < kTagMarkWindow ? 1 : 5) {
                        ExpectEveryWalkFollowsThePlainSteps(bytes, c, at, limits,
                                                            Describe(input.name, base, size, at) + " at limits " +
                                                                std::to_string(limits.gap) + "/" + std::to_string(limits.tag));
                        if (HasFailure()) return;  // one well-described failure is enough
                    }
                }
            }
        }
    }
}

// Whole stretches: the shapes that once broke the many-at-once walk and generated inputs at the
// reader's limits, cut into stretches at every window of the input, from every offset of the
// first window, and later after ">" and at intervals.
void ExpectEveryWalkFollowsThePlainStepsOnWholeStretches(TagWalkLimits limits) {
    std::vector<NamedInput> inputs = LimitShapes();
    inputs.push_back({"tags of the limit, dense '>' before them",
                      std::string(600, '>') + "<" + std::string(kTextLimit, 'x') + "><" + std::string(kTextLimit - 1, 'x') +
                          "><a>" + std::string(kTextLimit + 1, 'x') + "><b>"});
    Random random(20261213);
    for (int i = 0; i < 6; ++i) inputs.push_back({"generated", InputAtTheLimits(random)});
    for (const NamedInput& input : inputs) {
        const std::string& text = input.text;
        for (std::size_t base = 0; base < text.size(); base += 3 * kTagMarkWindow + 1) {  // every offset in turn
            const std::size_t sizes[] = {text.size() - base < kStretchLimit ? text.size() - base : kStretchLimit,
                                         1 + (base * 7) % kStretchLimit};
            for (std::size_t size : sizes) {
                if (base + size > text.size()) continue;
                const std::string bytes = text.substr(base, size);
                const Classified c = Classify(bytes);
                for (std::size_t at = 0; at < size; ++at) {
                    bool afterClose = at > 0 && bytes[at - 1] == kTagClose;
                    if (at >= kTagMarkWindow && !(afterClose && at % 29 == 0) && at % 61 != 0) continue;
                    ExpectEveryWalkFollowsThePlainSteps(bytes, c, at, limits, Describe(input.name, base, size, at));
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// The reader's own limits, and a gap limit shorter than a stretch, which the walk outside
// waypoints holds its range to.
TEST(TagWalks, FollowThePlainStepsOnWholeStretchesAtTheReadersLimits) {
    constexpr TagWalkLimits kGapShorterThanAStretch = {300, kTextLimit};
    for (const TagWalkLimits limits : {TagWalkLimits{kSkipLimit, kTextLimit}, kGapShorterThanAStretch}) {
        ExpectEveryWalkFollowsThePlainStepsOnWholeStretches(limits);
        if (HasFailure()) return;
    }
}

// ---- The skim over text that keeps its CRs ----

// The skim passes over bytes whose CRs the reader has not removed: from where it ends, the
// reader's next SkipPast("<", gap) over the characters (the bytes without their CRs) must end
// where it ends after the one-by-one steps over those characters. Skims start at every offset of
// the first window and at intervals after it, over as many whole windows as the skim takes.
// The skims chained (SkimTagsNotStartingWithWOnAndOn) are held to the steps over all the
// characters from there, less often.
void ExpectTheSkimOverRawBytesGoesOnAsThePlainSteps(const std::string& raw, TagWalkLimits limits, const std::string& what) {
    for (std::size_t at = 0; at < raw.size(); at += at < kTagMarkWindow ? 1 : 23) {
        const bool chained = at % 7 == 0;
        const std::size_t size = chained ? raw.size() - at : SkimmedSize(raw.size() - at, limits);
        const std::string skimmedRaw = raw.substr(at, size);
        const std::unique_ptr<char[]> exact = ExactCopy(skimmedRaw);
        const std::size_t skimmed = chained ? SkimTagsNotStartingWithWOnAndOn(exact.get(), size, limits)
                                            : SkimTagsNotStartingWithW(exact.get(), size, limits);
        const std::string characters = WithoutCarriageReturns(skimmedRaw);
        const std::size_t result = skimmed - static_cast<std::size_t>(std::count(skimmedRaw.begin(), skimmedRaw.begin() +
                                                                                     static_cast<long>(skimmed), kCarriageReturn));
        ASSERT_TRUE(GoesOnAsThePlainSteps(characters, result,
                                          PlainResumePoints(characters, 0, limits, kNotStartingWithWSkimmed), limits))
            << what << ": " << (chained ? "skims" : "skim") << " from " << at << " over " << size << " bytes gave "
            << skimmed << " (character " << result << ")";
    }
}

// A "<" that a CR follows may open a waypoint once the CR is gone: the skim stops there, on
// either side of every window edge and in the last byte; CRs around the other tags, in runs
// across window edges, count in the raw distances but never in the characters'.
TEST(TagWalks, TheSkimOverBytesWithTheirCarriageReturnsFollowsThePlainStepsOverTheCharacters) {
    const TagWalkLimits readers = {kSkipLimit, kTextLimit};
    std::string filler;
    while (filler.size() < 3 * kTagMarkWindow) filler += "<trkpt lat=\"1\" lon=\"2\"><ele>3</ele></trkpt>\r\n";
    for (const char* start : {"<\r\nwpt lat=\"1\" lon=\"2\">", "<\rw", "<\r\r\rW", "<\r", "<\r\n<wpt "}) {
        for (std::size_t cut = 2 * kTagMarkWindow - 8; cut <= 2 * kTagMarkWindow + 8; ++cut) {
            ExpectTheSkimOverRawBytesGoesOnAsThePlainSteps(filler.substr(0, cut) + start + filler, readers,
                                                           "a possible waypoint start behind " + std::to_string(cut));
        }
    }
    // Tags and runs without ">" of exactly the limits in characters, longer in bytes. Below the
    // smallest tag limit that dense ">" vouch for, a skim passes over no more than the limit.
    constexpr std::size_t kSmallestTagLimitWalked = 15 * kTagMarkWindow - 1;
    for (std::size_t tag : {std::size_t{100}, kSmallestTagLimitWalked - 1, kSmallestTagLimitWalked, kTextLimit}) {
        const TagWalkLimits limits = {kSkipLimit, tag};
        for (std::size_t crs : {0u, 1u, 64u, 65u}) {
            for (std::size_t length : {tag - 1, tag, tag + 1}) {
                std::string longTag = std::string(1, kTagOpen) + std::string(length - 1, 'x') + kTagClose;
                longTag.insert(1 + (length / 2), crs, kCarriageReturn);
                ExpectTheSkimOverRawBytesGoesOnAsThePlainSteps("<a>y\r\n" + longTag + "\r\n<b>" + longTag + filler, limits,
                                                               "a tag of " + std::to_string(length) + " with " +
                                                                   std::to_string(crs) + " CRs, tag limit " + std::to_string(tag));
            }
        }
        const std::string noClose = std::string(14 * kTagMarkWindow - 2, 'y');
        ExpectTheSkimOverRawBytesGoesOnAsThePlainSteps(filler + WithCarriageReturns(noClose, 50, 3) + filler, limits,
                                                       "14 windows without '>' with CRs, tag limit " + std::to_string(tag));
    }
    // Gap limits a few windows long, which cut the skims short, and tag limits below and at the
    // smallest one dense ">" vouch for: generated inputs around those limits.
    for (const TagWalkLimits limits : {TagWalkLimits{300, kTextLimit}, TagWalkLimits{300, 100},
                                       TagWalkLimits{1000, kSmallestTagLimitWalked - 1}}) {
        Random random(20261215);
        for (int i = 0; i < 4; ++i) {
            ExpectTheSkimOverRawBytesGoesOnAsThePlainSteps(WithCarriageReturns(InputAtTheLimits(random, limits.gap, limits.tag), 7, 2),
                                                           limits, "generated at a gap limit of " + std::to_string(limits.gap));
        }
    }
    std::vector<NamedInput> inputs = LimitShapes();
    inputs.push_back({"a track with waypoints behind CRs", TrackWithWaypointsBehindCarriageReturns(40)});
    Random random(20261214);
    for (int i = 0; i < 6; ++i) inputs.push_back({"generated", InputAtTheLimits(random)});
    for (const NamedInput& input : inputs) {
        for (std::size_t every : {0u, 7u, 64u}) {
            ExpectTheSkimOverRawBytesGoesOnAsThePlainSteps(WithCarriageReturns(input.text, every, 1 + every % 5), readers,
                                                           std::string(input.name) + " with CRs every " + std::to_string(every));
        }
    }
}

// The search that every walk and every SkipPast of "<" and ">" runs on.
TEST(TagWalks, TheSearchFindsTheFirstAndLastMarkInEveryRange) {
    std::string bytes;
    for (std::size_t i = 0; i < 3 * kTagMarkWindow + 5; ++i) bytes += i % 37 == 3 ? kTagOpen : i % 29 == 0 ? kTagClose : 'x';
    const Classified c = Classify(bytes);
    for (std::size_t from = 0; from <= bytes.size(); ++from) {
        for (std::size_t to = from; to <= bytes.size(); ++to) {
            std::size_t first = bytes.find_first_of("<>", from);
            first = first < to ? first : to;
            std::size_t last = to;
            for (std::size_t i = from; i < to; ++i) {
                if (bytes[i] == kTagOpen || bytes[i] == kTagClose) last = i;
            }
            ASSERT_EQ(FindMark(c.stretch, kOpenMarks | kCloseMarks, from, to), first) << from << ".." << to;
            ASSERT_EQ(SearchMarks(c.stretch, kOpenMarks | kCloseMarks, from, to, SearchDirection::kFirst), first)
                << from << ".." << to;
            ASSERT_EQ(SearchMarks(c.stretch, kOpenMarks | kCloseMarks, from, to, SearchDirection::kLast), last)
                << from << ".." << to;
        }
    }
}

}  // namespace
}  // namespace wayfold::test
