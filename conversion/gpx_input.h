// The input stream of a conversion run: GPX bytes read forward once in large blocks,
// with the program's own input rules, the same on every system:
//   - every CR byte (0x0D) is removed, wherever it stands;
//   - the first 0x1A byte ends the input; nothing after it is read;
//   - nothing else is translated.
// The 0x1A end is found as each block is read. CRs are removed only from the bytes the reader
// takes, a stretch at a time as it reaches them: text that a skim passes over keeps its CRs,
// which the skim's rules allow for (tag_walks.h).
// A read error of the source ends the input like its end, but is remembered
// (`readError`) so that whoever runs the conversion can report it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernels.h"
#include "line_counter.h"
#include "reading_rules.h"
#include "tag_walks.h"

namespace wayfold {

// Where the input bytes come from. Read returns the number of bytes stored (0 at the
// end of the source) or -1 on a read error.
class ByteSource {
public:
    virtual long long Read(char* buffer, std::size_t size) = 0;

protected:
    ~ByteSource() = default;
};

// A byte source over a C file opened in binary mode. The caller owns the file.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(std::FILE* file) : file_(file) {}
    long long Read(char* buffer, std::size_t size) override;
    int errorNumber() const { return errorNumber_; }

private:
    std::FILE* file_;
    int errorNumber_ = 0;
};

// A byte source over bytes in memory, handed out at most `chunk` bytes per read
// (tests use small chunks to put block boundaries everywhere).
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const char* data, std::size_t size, std::size_t chunk = static_cast<std::size_t>(-1))
        : data_(data), size_(size), chunk_(chunk == 0 ? 1 : chunk) {}
    long long Read(char* buffer, std::size_t size) override;

private:
    const char* data_;
    std::size_t size_;
    std::size_t chunk_;
    std::size_t offset_ = 0;
};

class GpxInput {
public:
    // `block` is the caller's read buffer; its size sets how much is read at a time.
    GpxInput(ByteSource& source, char* block, std::size_t blockSize)
        : source_(source), block_(block), blockSize_(blockSize) {}

    // Skips up to and including the next `delimiter`, giving up after `limit` characters.
    // Inline for the common case, a delimiter inside the block: one call per tag. The rest
    // (the block used up, the limit reached) is SkipPastAcrossBlocks, which searches again
    // from next_.
    void SkipPast(char delimiter, std::size_t limit) {
        if (char* hit = Find(delimiter, SpanInBlock(limit))) {
            next_ = hit + 1;
            return;
        }
        SkipPastAcrossBlocks(delimiter, limit);
    }
    // Skips whole tags as the walk WalkTagsNotStartingWithW (tag_walks.h) does, over the
    // classified stretch that holds the next character: the caller then goes on with
    // SkipPast("<", limits.gap) as it would have after the steps it stands for. Never reads.
    // Where the classified stretch holds little ahead (a new block, or the hand-over after the
    // last walk), the bytes ahead are skimmed instead (SkimTagsNotStartingWithWOnAndOn): text
    // that holds no waypoint is passed over without its marks and with its CRs, up to the end of
    // the block's bytes, and only the few bytes where the reader goes on are cleaned of CRs and
    // classified after it.
    void SkipTagsNotStartingWithW(TagWalkLimits limits) {
        handingOver_ = false;
        if (classifiedSize_ - std::min(OffsetInStretch(next_), classifiedSize_) < kClassifiedAheadToWalk) {
            if (static_cast<std::size_t>(end_ - next_) <= kMostJoined) JoinTextAhead();
            char* textEnd = end_ == raw_ ? rawEnd_ : end_;
            if (std::size_t skimmed = SkimTagsNotStartingWithWOnAndOn(next_, static_cast<std::size_t>(textEnd - next_), limits)) {
                next_ += skimmed;
                handingOver_ = true;
                if (next_ > end_) {  // past the cleaned characters: the raw bytes go on here
                    end_ = raw_ = run_ = next_;
                    CleanAhead(kCleanedInHandOver);
                }
                return;
            }
        }
        if (static_cast<std::size_t>(end_ - next_) <= kMostJoined) CleanAhead(kCleanedAtOnce);
        if (ClassifyNext()) next_ = classified_ + WalkTagsNotStartingWithW(Stretch(), Taken(), limits);
        handingOver_ = true;
    }
    // The same with WalkTagsWhile: the tags whose `aheadLength` characters after the "<"
    // satisfy `skippable`. For the tags inside a waypoint.
    template <typename TagTest>
    void SkipTagsWhile(TagTest skippable, std::size_t aheadLength, TagWalkLimits limits) {
        handingOver_ = false;
        if (ClassifyNext()) next_ = classified_ + WalkTagsWhile(Stretch(), Taken(), limits, aheadLength, skippable);
    }
    // Reads up to the next `delimiter` (consumed, not stored) or until size - 1
    // characters are stored; always terminates `buffer`. Returns the characters stored.
    std::size_t ReadUntil(char* buffer, std::size_t size, char delimiter);
    // Reads up to and including the next occurrence of `mark` (a text of at most kMarkLimit
    // characters; consumed, not stored), storing the characters before it while fewer than
    // size - 1 are stored and passing over the rest; always terminates `buffer`. Returns the
    // characters stored. The input may end first: then atEnd, and the characters of a mark
    // begun but not finished are stored as text.
    static constexpr std::size_t kMarkLimit = 8;
    std::size_t ReadUntilMark(char* buffer, std::size_t size, const char* mark);
    // Takes the next characters for as long as they are those of `word`, in order, and
    // returns how many it took; the first one that differs stays. The end of the input met
    // before `word` ends sets atEnd, as it would for SkipPast.
    std::size_t TakeMatching(const char* word);
    // Takes the next characters for as long as `test` holds for each, at most `most` of them,
    // and returns how many it took; the first one that fails stays. The end of the input met
    // first sets atEnd, as it would for SkipPast.
    template <typename CharacterTest>
    std::size_t TakeWhile(CharacterTest test, std::size_t most) {
        std::size_t taken = 0;
        if (atEnd_ || failed_) return taken;
        for (; taken < most; ++taken, ++next_) {
            if (next_ == end_ && !Refill()) {
                atEnd_ = true;
                break;
            }
            if (!test(*next_)) break;
        }
        return taken;
    }
    // The next `count` characters when the block holds them already, without taking
    // them; nullptr otherwise (never reads).
    const char* Peek(std::size_t count) const {
        return static_cast<std::size_t>(end_ - next_) >= count ? next_ : nullptr;
    }

    // Line numbers for reports, off unless a counter is attached (before the first read):
    // it hears of every refill, and MarkNextCharacter marks the next character for it.
    void CountLines(LineCounter* counter) { lineCounter_ = counter; }
    void MarkNextCharacter() {
        if (lineCounter_) lineCounter_->Mark(next_);
    }
    // The same for a place that may become the mark later (LineCounter::MarkAside), and
    // the step that makes it the mark.
    void MarkNextCharacterAside() {
        if (lineCounter_) lineCounter_->MarkAside(next_);
    }
    void TakeAsideMark() {
        if (lineCounter_) lineCounter_->TakeAside();
    }

    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    bool readError() const { return readError_; }

private:
    // Makes characters follow next_ in [next_, end_), CRs removed: the next raw bytes of the
    // block cleaned, or the next block read. False when no character is left.
    bool Refill();
    // Cleans the next `count` raw bytes (or all that are left) of CRs so that their characters
    // follow those of [next_, end_).
    void CleanAhead(std::size_t count);
    // Makes the text ahead one run of bytes from next_: the characters left in [next_, end_)
    // move up to the raw bytes, over the gap that removing CRs left; then end_ == raw_.
    void JoinTextAhead();
    void SkipPastAcrossBlocks(char delimiter, std::size_t limit);

    // How many of the next `limit` characters the block holds.
    std::size_t SpanInBlock(std::size_t limit) const {
        const auto available = static_cast<std::size_t>(end_ - next_);
        return available < limit ? available : limit;
    }
    // The first `delimiter` among the `span` characters from next_ (all in the block), or
    // nullptr. The tag marks "<" and ">" are found with FindMark in classified stretches of
    // the block (the tag marks of 4 KiB at a time), each stretch classified when the search
    // reaches it; other delimiters take memchr.
    char* Find(char delimiter, std::size_t span) {
        if (delimiter == kTagOpen) return FindTagMark(kOpenMarks, span);
        if (delimiter == kTagClose) return FindTagMark(kCloseMarks, span);
        return static_cast<char*>(std::memchr(next_, delimiter, span));
    }
    // Find for one kind of tag mark, the common case inline: a mark near next_ in the
    // classified stretch (FindMarkNear). Each call names its kind, so that the choice of bits
    // is made when the program is compiled.
    char* FindTagMark(unsigned kind, std::size_t span) {
        const std::size_t offset = OffsetInStretch(next_);
        if (offset < classifiedSize_) {
            const std::size_t markNear = FindMarkNear(Stretch(), kind, offset);
            if (markNear != kNoMarkNear) return markNear - offset < span ? classified_ + markNear : nullptr;
        }
        return FindAcrossStretches(kind, next_ + span);
    }
    // Find's search from next_ up to `to`, stretch after stretch, each classified when the
    // search reaches it.
    char* FindAcrossStretches(unsigned kind, char* to);
    // Where `at` lies in the classified stretch; classifiedSize_ or more when outside it.
    // As addresses, so that no stretch (nullptr) gives a large offset too.
    std::size_t OffsetInStretch(const char* at) const {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(at) -
                                        reinterpret_cast<std::uintptr_t>(classified_));
    }
    ClassifiedStretch Stretch() const { return {classified_, marks_, classifiedSize_}; }
    // Where next_ lies in the classified stretch.
    std::size_t Taken() const { return static_cast<std::size_t>(next_ - classified_); }
    // Classifies the stretch at next_ unless the classified one holds it. False when the
    // block holds no character to take.
    bool ClassifyNext() {
        if (next_ == end_) return false;
        if (OffsetInStretch(next_) >= classifiedSize_) ClassifyStretchAt(next_);
        return true;
    }
    void ClassifyStretchAt(char* from);

    ByteSource& source_;
    char* block_;
    std::size_t blockSize_;
    // The text ahead is the characters [next_, end_), their CRs removed, then the raw bytes
    // [raw_, rawEnd_) as read (up to the first 0x1A), CRs and all. Removing CRs in place
    // leaves a gap [end_, raw_) of bytes that belong to no text. The characters cleaned since
    // the text last went on somewhere else (a new block, a skim past them, a join) start at run_.
    char* next_ = nullptr;   // next character not yet taken
    char* end_ = nullptr;    // end of the characters cleaned of CRs
    char* raw_ = nullptr;
    char* rawEnd_ = nullptr;
    char* run_ = nullptr;
    // How many raw bytes a refill cleans: in the hand-over, where the reader takes a tag or
    // two before the next skim, a few windows (what is left is moved to join the raw bytes:
    // at most kMostJoined); elsewhere enough for a whole classified stretch and more.
    static constexpr std::size_t kCleanedInHandOver = 192;
    static constexpr std::size_t kMostJoined = 256;
    static constexpr std::size_t kCleanedAtOnce = 16 * 1024;
    bool sourceDone_ = false;
    bool atEnd_ = false;
    bool failed_ = false;
    bool readError_ = false;
    LineCounter* lineCounter_ = nullptr;
    // The classified stretch: the tag marks of classifiedSize_ bytes from classified_, which
    // lies at a multiple of 64 bytes from the block's start; nullptr for none.
    static constexpr std::size_t kClassifiedWindows = 64;
    // After a walk or a skim outside waypoints the reader takes a tag or two, the hand-over:
    // the stretches it classifies are of a few windows, so that the walk after it skims again.
    static constexpr std::size_t kHandOverWindows = 2;
    static constexpr std::size_t kClassifiedAheadToWalk = kHandOverWindows * kTagMarkWindow;
    bool handingOver_ = false;  // from the end of a walk outside waypoints to the next walk
    char* classified_ = nullptr;
    std::size_t classifiedSize_ = 0;
    TagMarks marks_[kClassifiedWindows];
};

}  // namespace wayfold
