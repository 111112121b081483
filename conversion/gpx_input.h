// The input stream of a conversion run: GPX bytes read forward once in large blocks,
// with the program's own input rules applied per block, the same on every system:
//   - every CR byte (0x0D) is removed, wherever it stands;
//   - the first 0x1A byte ends the input; nothing after it is read;
//   - nothing else is translated.
// A read error of the source ends the input like its end, but is remembered
// (`readError`) so that whoever runs the conversion can report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernels.h"
#include "line_counter.h"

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
    // Inline for the common case, a delimiter inside the block: one call per tag.
    void SkipPast(char delimiter, std::size_t limit) {
        if (next_ != end_) {  // else the block is used up, or the input ended
            std::size_t available = static_cast<std::size_t>(end_ - next_);
            std::size_t span = available < limit ? available : limit;
            if (char* hit = Find(delimiter, span)) {
                next_ = hit + 1;
                return;
            }
            next_ += span;
            limit -= span;
            if (limit == 0) return;
        }
        SkipPastAcrossBlocks(delimiter, limit);
    }
    // Skips whole tags, exactly as repeating SkipPast('<', gapLimit) and SkipPast('>', tagLimit)
    // would, while the classified bytes show that the next tag cannot start with "w" or "W"
    // and that both limits hold. Stops where it started, after a tag's ">" or before a "<",
    // where the caller goes on with SkipPast('<', gapLimit) as it would have. Never reads.
    void SkipTagsNotStartingWithW(std::size_t gapLimit, std::size_t tagLimit);
    // Skips whole tags, exactly as repeating SkipPast('<', gapLimit), then, when the
    // `aheadLength` characters after the "<" are in the block and `skippable(ahead)` holds,
    // SkipPast('>', tagLimit) would, while each "<" and ">" lies within two windows of where
    // the search for it starts (then no limit can be reached). Stops before the "<" of the
    // first other tag, or where those marks end, for the caller to go on as it would have.
    // Never reads. For the tags inside a waypoint: a few bytes apart, one after the other.
    template <typename TagTest>
    void SkipNearTagsWhile(TagTest skippable, std::size_t aheadLength, std::size_t gapLimit, std::size_t tagLimit) {
        if (gapLimit <= 2 * kTagMarkWindow || tagLimit <= 2 * kTagMarkWindow) return;
        while (next_ != end_) {  // at the end of the input the marks may be stale
            char* open = MarkInTwoWindows('<', OffsetInStretch(next_));
            if (!open || static_cast<std::size_t>(end_ - open) <= aheadLength || !skippable(open + 1)) return;
            char* close = MarkInTwoWindows('>', OffsetInStretch(open + 1));
            if (!close) return;
            next_ = close + 1;
        }
    }
    // Reads up to the next `delimiter` (consumed, not stored) or until size - 1
    // characters are stored; always terminates `buffer`.
    void ReadUntil(char* buffer, std::size_t size, char delimiter);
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

    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    bool readError() const { return readError_; }

private:
    bool Refill();
    void SkipPastAcrossBlocks(char delimiter, std::size_t limit);

    // The first `delimiter` among the `span` characters from next_ (all in the block), or
    // nullptr. The tag marks "<" and ">" are found through classified stretches of the block
    // (the tag marks of 4 KiB at a time): each search after that is a few bit operations,
    // however many tags the stretch holds. Other delimiters take memchr.
    char* Find(char delimiter, std::size_t span) {
        if (delimiter != '<' && delimiter != '>') return static_cast<char*>(std::memchr(next_, delimiter, span));
        // Tags are short: the mark is nearly always in this window or the next.
        if (char* hit = MarkInTwoWindows(delimiter, OffsetInStretch(next_))) return hit < next_ + span ? hit : nullptr;
        return FindInLaterWindows(delimiter, span);
    }
    // Where `at` lies in the classified stretch; classifiedSize_ or more when outside it.
    // As addresses, so that no stretch (nullptr) gives a large offset too.
    std::size_t OffsetInStretch(const char* at) const {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(at) -
                                        reinterpret_cast<std::uintptr_t>(classified_));
    }
    std::uint64_t MarksOf(char delimiter, std::size_t window) const {
        return delimiter == '<' ? marks_[window].opens : marks_[window].closes;
    }
    // The first `delimiter` ("<" or ">") at or after `offset` in the window that holds it or
    // the next one of the classified stretch; nullptr when there is none there.
    char* MarkInTwoWindows(char delimiter, std::size_t offset) const {
        if (offset >= classifiedSize_) return nullptr;
        std::size_t window = offset / kTagMarkWindow;
        if (std::uint64_t marks = MarksOf(delimiter, window) >> (offset % kTagMarkWindow)) {
            return classified_ + offset + __builtin_ctzll(marks);
        }
        if (++window * kTagMarkWindow >= classifiedSize_) return nullptr;
        std::uint64_t marks = MarksOf(delimiter, window);
        return marks != 0 ? classified_ + window * kTagMarkWindow + __builtin_ctzll(marks) : nullptr;
    }
    char* FindInLaterWindows(char delimiter, std::size_t span);
    void ClassifyStretchAt(char* from);
    void SkipTagsOneByOne(std::size_t at, std::size_t gapLimit, std::size_t tagLimit);

    ByteSource& source_;
    char* block_;
    std::size_t blockSize_;
    char* next_ = nullptr;   // next character not yet taken
    char* end_ = nullptr;    // end of the characters in the block
    bool sourceDone_ = false;
    bool atEnd_ = false;
    bool failed_ = false;
    bool readError_ = false;
    LineCounter* lineCounter_ = nullptr;
    // The classified stretch: the tag marks of classifiedSize_ bytes from classified_, which
    // lies at a multiple of 64 bytes from the block's start; nullptr for none.
    static constexpr std::size_t kClassifiedWindows = 64;
    char* classified_ = nullptr;
    std::size_t classifiedSize_ = 0;
    TagMarks marks_[kClassifiedWindows];
};

}  // namespace wayfold
