// The tag marks of the text under a cursor (text_cursor.h), and the reader's ways over many
// tags at once. It owns every kind of mark:
//   - the classified stretch: the bitmaps of "<", ">" and possible waypoint starts of up to 64
//     windows of the cleaned characters (ClassifyTagMarks), in which Find looks for "<" and ">"
//     and the walks of tag_walks.h run;
//   - the skimmed bytes: text ahead passed over without its marks and with its CRs
//     (SkimWindows, SkimTagsNotStartingWithWOnAndOn), between waypoints only.
// And the hand-over between them: after a walk or a skim outside waypoints the reader takes a
// tag or two, and the stretches it classifies there are of a few windows only, so that the
// next skip skims again instead of walking marks it had to classify.
// Each skip moves the cursor to a place from which the cursor's next SkipPast("<", gap) ends
// where it would have ended after the reader's one-by-one steps that the skip stands for
// (SkipPast("<", gap), then SkipPast(">", tag), per tag). None of them reads a block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels.h"
#include "reading_rules.h"
#include "tag_walks.h"
#include "text_cursor.h"

namespace wayfold {

class TagSkimmer final : public TextWatcher {
public:
    // Watches `cursor`, the one every call is given: each call is handed it rather than the
    // skimmer keeping it, so that the compiler sees one cursor where the reader uses both.
    explicit TagSkimmer(TextCursor& cursor) { cursor.WatchText(this); }
    TagSkimmer(const TagSkimmer&) = delete;
    TagSkimmer& operator=(const TagSkimmer&) = delete;

    // The first `delimiter` among the `span` characters from the cursor's next (all in the
    // block), or nullptr: the cursor's `find`. The tag marks "<" and ">" are found in the
    // classified stretch, each stretch classified when the search reaches it; other delimiters
    // take memchr.
    char* Find(TextCursor& cursor, char delimiter, std::size_t span) {
        if (delimiter == kTagOpen) return FindTagMark(cursor, kOpenMarks, span);
        if (delimiter == kTagClose) return FindTagMark(cursor, kCloseMarks, span);
        return static_cast<char*>(std::memchr(cursor.next(), delimiter, span));
    }

    // Outside waypoints: skips whole tags as the walk WalkTagsNotStartingWithW (tag_walks.h)
    // does, over the classified stretch that holds the next character. Where that stretch holds
    // little ahead (a new block, or the hand-over after the last walk), the bytes ahead are
    // skimmed instead (SkimTagsNotStartingWithWOnAndOn): text that holds no waypoint is passed
    // over without its marks and with its CRs, up to the end of the block's bytes, and only the
    // few bytes where the reader goes on are cleaned of CRs and classified after it. Inline, as
    // the reader calls it once for every tag or two outside waypoints.
    void SkipTagsNotStartingWithW(TextCursor& cursor, TagWalkLimits limits);
    // Inside a waypoint: the same with WalkTagsWhile, for the tags whose `aheadLength`
    // characters after the "<" satisfy `skippable`.
    template <typename TagTest>
    void SkipTagsWhile(TextCursor& cursor, TagTest skippable, std::size_t aheadLength, TagWalkLimits limits) {
        EndHandOver(cursor);
        if (ClassifyNext(cursor)) {
            cursor.MoveTo(classified_ + WalkTagsWhile(Stretch(), Taken(cursor), limits, aheadLength, skippable));
        }
    }

    // The cursor's bytes moved or were overwritten: their marks are of other bytes now.
    void TextMoved() override {
        classified_ = nullptr;
        classifiedSize_ = 0;
    }

private:
    // Find for one kind of tag mark, the common case inline: a mark near the cursor in the
    // classified stretch (FindMarkNear). Each call names its kind, so that the choice of bits
    // is made when the program is compiled.
    char* FindTagMark(TextCursor& cursor, unsigned kind, std::size_t span) {
        const std::size_t offset = OffsetInStretch(cursor.next());
        if (offset < classifiedSize_) {
            const std::size_t markNear = FindMarkNear(Stretch(), kind, offset);
            if (markNear != kNoMarkNear) return markNear - offset < span ? classified_ + markNear : nullptr;
        }
        return FindAcrossStretches(cursor, kind, cursor.next() + span);
    }
    // Find's search from the cursor up to `to`, stretch after stretch, each classified when the
    // search reaches it.
    char* FindAcrossStretches(TextCursor& cursor, unsigned kind, char* to);
    // Where `at` lies in the classified stretch; classifiedSize_ or more when outside it. As
    // addresses, so that no stretch (nullptr) gives a large offset too.
    std::size_t OffsetInStretch(const char* at) const {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(at) -
                                        reinterpret_cast<std::uintptr_t>(classified_));
    }
    ClassifiedStretch Stretch() const { return {classified_, marks_, classifiedSize_}; }
    // Where the cursor lies in the classified stretch.
    std::size_t Taken(const TextCursor& cursor) const { return static_cast<std::size_t>(cursor.next() - classified_); }
    // Classifies the stretch at the cursor unless the classified one holds it. False when the
    // block holds no character to take.
    bool ClassifyNext(TextCursor& cursor) {
        if (cursor.next() == cursor.end()) return false;
        if (OffsetInStretch(cursor.next()) >= classifiedSize_) ClassifyStretchAt(cursor, cursor.next());
        return true;
    }
    void ClassifyStretchAt(const TextCursor& cursor, char* from);
    // The hand-over: from the end of a walk or skim outside waypoints to the next skip, the
    // stretches classified and the raw bytes cleaned are short.
    void StartHandOver(TextCursor& cursor) {
        handingOver_ = true;
        cursor.CleanInSteps(kCleanedInHandOver);
    }
    void EndHandOver(TextCursor& cursor) {
        handingOver_ = false;
        cursor.CleanInSteps(TextCursor::kCleanedAtOnce);
    }

    // How many raw bytes the cursor cleans at a time: in the hand-over, where the reader takes a
    // tag or two before the next skim, a few windows (what is left is moved to join the raw
    // bytes: at most kMostJoined); elsewhere TextCursor::kCleanedAtOnce.
    static constexpr std::size_t kCleanedInHandOver = 192;
    static constexpr std::size_t kMostJoined = 256;
    // The classified stretch: the tag marks of classifiedSize_ bytes from classified_, which
    // lies at a multiple of 64 bytes from the block's start; nullptr for none.
    static constexpr std::size_t kClassifiedWindows = 64;
    // In the hand-over the stretches classified are of a few windows, so that the walk after it
    // skims again.
    static constexpr std::size_t kHandOverWindows = 2;
    static constexpr std::size_t kClassifiedAheadToWalk = kHandOverWindows * kTagMarkWindow;
    bool handingOver_ = false;
    char* classified_ = nullptr;
    std::size_t classifiedSize_ = 0;
    TagMarks marks_[kClassifiedWindows];
};

inline void TagSkimmer::SkipTagsNotStartingWithW(TextCursor& cursor, TagWalkLimits limits) {
    EndHandOver(cursor);
    if (classifiedSize_ - std::min(OffsetInStretch(cursor.next()), classifiedSize_) < kClassifiedAheadToWalk) {
        if (static_cast<std::size_t>(cursor.end() - cursor.next()) <= kMostJoined) cursor.JoinTextAhead();
        char* next = cursor.next();
        const auto ahead = static_cast<std::size_t>(cursor.textEnd() - next);
        if (std::size_t skimmed = SkimTagsNotStartingWithWOnAndOn(next, ahead, limits)) {
            if (next + skimmed > cursor.end()) {  // past the cleaned characters: the raw bytes go on here
                cursor.PassOverRaw(next + skimmed, kCleanedInHandOver);
            } else {
                cursor.MoveTo(next + skimmed);
            }
            StartHandOver(cursor);
            return;
        }
    }
    if (static_cast<std::size_t>(cursor.end() - cursor.next()) <= kMostJoined) cursor.CleanAhead(TextCursor::kCleanedAtOnce);
    if (ClassifyNext(cursor)) cursor.MoveTo(classified_ + WalkTagsNotStartingWithW(Stretch(), Taken(cursor), limits));
    StartHandOver(cursor);
}

}  // namespace wayfold
