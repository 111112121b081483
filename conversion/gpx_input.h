// The input stream of a conversion run, as the waypoint reader takes it: a cursor over the
// cleaned text of the block (text_cursor.h: the reading, the input rules, the line marks) and
// a skimmer that owns the tag marks and passes over many tags at once (tag_skimmer.h). The
// reader's one-by-one steps are the cursor's; the cursor finds "<" and ">" in the skimmer's
// marks.
#pragma once

#include <cstddef>

#include "line_counter.h"
#include "tag_skimmer.h"
#include "tag_walks.h"
#include "text_cursor.h"

namespace wayfold {

class GpxInput {
public:
    // `block` is the caller's read buffer; its size sets how much is read at a time.
    GpxInput(ByteSource& source, char* block, std::size_t blockSize)
        : cursor_(source, block, blockSize), skimmer_(cursor_) {}
    GpxInput(const GpxInput&) = delete;
    GpxInput& operator=(const GpxInput&) = delete;

    // Skips up to and including the next `delimiter`, giving up after `limit` characters.
    void SkipPast(char delimiter, std::size_t limit) { cursor_.SkipPast(delimiter, limit, Finder()); }
    // Skips whole tags outside waypoints, many at once (TagSkimmer::SkipTagsNotStartingWithW):
    // the caller then goes on with SkipPast("<", limits.gap) as it would have after the steps
    // it stands for. Never reads.
    void SkipTagsNotStartingWithW(TagWalkLimits limits) { skimmer_.SkipTagsNotStartingWithW(cursor_, limits); }
    // The same inside a waypoint, for the tags whose `aheadLength` characters after the "<"
    // satisfy `skippable` (TagSkimmer::SkipTagsWhile).
    template <typename TagTest>
    void SkipTagsWhile(TagTest skippable, std::size_t aheadLength, TagWalkLimits limits) {
        skimmer_.SkipTagsWhile(cursor_, skippable, aheadLength, limits);
    }
    // Reads up to the next `delimiter` (consumed, not stored) or until size - 1
    // characters are stored; always terminates `buffer`. Returns the characters stored.
    std::size_t ReadUntil(char* buffer, std::size_t size, char delimiter) {
        return cursor_.ReadUntil(buffer, size, delimiter, Finder());
    }
    // TextCursor::ReadUntilMark, TakeMatching, TakeWhile and Peek.
    static constexpr std::size_t kMarkLimit = TextCursor::kMarkLimit;
    std::size_t ReadUntilMark(char* buffer, std::size_t size, const char* mark) {
        return cursor_.ReadUntilMark(buffer, size, mark);
    }
    std::size_t TakeMatching(const char* word) { return cursor_.TakeMatching(word); }
    template <typename CharacterTest>
    std::size_t TakeWhile(CharacterTest test, std::size_t most) {
        return cursor_.TakeWhile(test, most);
    }
    const char* Peek(std::size_t count) const { return cursor_.Peek(count); }

    // Line numbers for reports (TextCursor's).
    void CountLines(LineCounter* counter) { cursor_.CountLines(counter); }
    void MarkNextCharacter() { cursor_.MarkNextCharacter(); }
    void MarkNextCharacterAside() { cursor_.MarkNextCharacterAside(); }
    void TakeAsideMark() { cursor_.TakeAsideMark(); }

    bool atEnd() const { return cursor_.atEnd(); }
    bool failed() const { return cursor_.failed(); }
    bool readError() const { return cursor_.readError(); }

private:
    // The cursor's `find`: in the skimmer's marks.
    struct FindInMarks {
        GpxInput& input;
        char* operator()(char delimiter, std::size_t span) const {
            return input.skimmer_.Find(input.cursor_, delimiter, span);
        }
    };
    FindInMarks Finder() { return {*this}; }

    TextCursor cursor_;
    TagSkimmer skimmer_;
};

}  // namespace wayfold
