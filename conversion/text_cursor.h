// The text of a conversion run's input and the reader's place in it: GPX bytes read forward
// once in large blocks, with the program's own input rules, the same on every system:
//   - every CR byte (0x0D) is removed, wherever it stands;
//   - the first 0x1A byte ends the input; nothing after it is read;
//   - nothing else is translated.
// The 0x1A end is found as each block is read. CRs are removed only from the bytes the reader
// takes, a stretch at a time as it reaches them: text that a skim passes over (tag_skimmer.h)
// keeps its CRs, which the skim's rules allow for (tag_walks.h). So a "<" that a CR follows
// counts as a possible waypoint start in the skim kernel: once the CR is gone a "w" may stand
// right after the "<". Removing every CR of a block as it is read would spare the kernels that
// rule, but on CR LF text it costs about one instruction a byte, twice the skim's: with it, a
// CR LF track file took 2.1 times the instructions of the same file with LF line ends; without
// it, 1.03 times (bench/README.md).
// A read error of the source ends the input like its end, but is remembered (`readError`) so
// that whoever runs the conversion can report it.
//
// The cursor takes characters one way or another (Peek, TakeWhile, TakeMatching, SkipPast,
// ReadUntil, ReadUntilMark); SkipPast and ReadUntil find their delimiter with the caller's
// `find`, so that the tag marks can come from where they are kept (tag_skimmer.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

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

// Whoever keeps something of the block's bytes (their tag marks) hears when those bytes move
// or are overwritten.
class TextWatcher {
public:
    virtual void TextMoved() = 0;

protected:
    ~TextWatcher() = default;
};

class TextCursor {
public:
    // `block` is the caller's read buffer; its size sets how much is read at a time.
    TextCursor(ByteSource& source, char* block, std::size_t blockSize)
        : source_(source), block_(block), blockSize_(blockSize) {}
    TextCursor(const TextCursor&) = delete;
    TextCursor& operator=(const TextCursor&) = delete;

    // ---- Taking characters ----
    // A `find(delimiter, span)` gives the first `delimiter` among the `span` characters from
    // next() (all in the block), or nullptr.

    // Skips up to and including the next `delimiter`, giving up after `limit` characters.
    // Inline for the common case, a delimiter inside the block: one call per tag.
    template <typename Find>
    void SkipPast(char delimiter, std::size_t limit, Find find) {
        if (char* hit = find(delimiter, SpanInBlock(limit))) {
            next_ = hit + 1;
            return;
        }
        SkipPastAcrossBlocks(delimiter, limit, find);
    }
    // Reads up to the next `delimiter` (consumed, not stored) or until size - 1 characters are
    // stored; always terminates `buffer`. Returns the characters stored.
    template <typename Find>
    std::size_t ReadUntil(char* buffer, std::size_t size, char delimiter, Find find);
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
    // The next `count` characters when the block holds them already, without taking them;
    // nullptr otherwise (never reads).
    const char* Peek(std::size_t count) const {
        return static_cast<std::size_t>(end_ - next_) >= count ? next_ : nullptr;
    }

    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    bool readError() const { return readError_; }

    // ---- Line numbers for reports ----
    // Off unless a counter is attached (before the first read): it hears of every refill and
    // every move of the text, and MarkNextCharacter marks the next character for it.
    void CountLines(LineCounter* counter) { lineCounter_ = counter; }
    void MarkNextCharacter() {
        if (lineCounter_) lineCounter_->Mark(next_);
    }
    // The same for a place that may become the mark later (LineCounter::MarkAside), and the
    // step that makes it the mark.
    void MarkNextCharacterAside() {
        if (lineCounter_) lineCounter_->MarkAside(next_);
    }
    void TakeAsideMark() {
        if (lineCounter_) lineCounter_->TakeAside();
    }

    // ---- For whoever skims the text (tag_skimmer.h) ----
    // The text ahead is the characters [next(), end()), their CRs removed, then the raw bytes
    // [raw, rawEnd) as read (up to the first 0x1A), CRs and all. Removing CRs in place leaves a
    // gap [end(), raw) of bytes that belong to no text. The characters cleaned since the text
    // last went on somewhere else (a new block, a skim past them, a join) start at runStart().
    char* next() const { return next_; }
    char* end() const { return end_; }
    char* block() const { return block_; }
    char* runStart() const { return run_; }
    // The end of the bytes ahead when they are one run (after JoinTextAhead, or with no raw
    // bytes left): end() with no raw bytes, else the raw bytes' end.
    char* textEnd() const { return end_ == raw_ ? rawEnd_ : end_; }
    // Takes the characters up to `at`, which lies in [next(), end()].
    void MoveTo(char* at) { next_ = at; }
    // Takes the bytes ahead up to `at`, in (end(), textEnd()] after JoinTextAhead: a skim passed
    // over them, CRs and all. The raw bytes go on there, and a few of them are cleaned.
    void PassOverRaw(char* at, std::size_t cleaned) {
        end_ = raw_ = run_ = next_ = at;
        CleanAhead(cleaned);
    }
    // Cleans the next `count` raw bytes (or all that are left) of CRs so that their characters
    // follow those of [next(), end()).
    void CleanAhead(std::size_t count);
    // Makes the text ahead one run of bytes from next(): the characters left in [next(), end())
    // move up to the raw bytes, over the gap that removing CRs left; then end() is where the
    // raw bytes start. The watcher hears of it when characters moved.
    void JoinTextAhead();
    // How many raw bytes a refill cleans from now on; at first kCleanedAtOnce, enough for a
    // whole classified stretch and more.
    static constexpr std::size_t kCleanedAtOnce = 16 * 1024;
    void CleanInSteps(std::size_t count) { cleanedPerRefill_ = count; }
    // The one who hears when the bytes of the block move or are overwritten.
    void WatchText(TextWatcher* watcher) { watcher_ = watcher; }

private:
    // Makes characters follow next_ in [next_, end_), CRs removed: the next raw bytes of the
    // block cleaned, or the next block read. False when no character is left.
    bool Refill();
    template <typename Find>
    void SkipPastAcrossBlocks(char delimiter, std::size_t limit, Find find);
    // How many of the next `limit` characters the block holds.
    std::size_t SpanInBlock(std::size_t limit) const {
        const auto available = static_cast<std::size_t>(end_ - next_);
        return available < limit ? available : limit;
    }
    void TextMoved() {
        if (watcher_) watcher_->TextMoved();
    }

    ByteSource& source_;
    char* block_;
    std::size_t blockSize_;
    char* next_ = nullptr;  // next character not yet taken
    char* end_ = nullptr;   // end of the characters cleaned of CRs
    char* raw_ = nullptr;
    char* rawEnd_ = nullptr;
    char* run_ = nullptr;
    std::size_t cleanedPerRefill_ = kCleanedAtOnce;
    bool sourceDone_ = false;
    bool atEnd_ = false;
    bool failed_ = false;
    bool readError_ = false;
    LineCounter* lineCounter_ = nullptr;
    TextWatcher* watcher_ = nullptr;
};

template <typename Find>
void TextCursor::SkipPastAcrossBlocks(char delimiter, std::size_t limit, Find find) {
    if (atEnd_ || failed_) {
        failed_ = true;
        return;
    }
    while (limit > 0) {
        if (next_ == end_ && !Refill()) {
            atEnd_ = true;
            return;
        }
        const std::size_t span = SpanInBlock(limit);
        if (char* hit = find(delimiter, span)) {
            next_ = hit + 1;
            return;
        }
        next_ += span;
        limit -= span;
    }
}

template <typename Find>
std::size_t TextCursor::ReadUntil(char* buffer, std::size_t size, char delimiter, Find find) {
    if (atEnd_ || failed_) {
        failed_ = true;
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t capacity = size - 1;
    std::size_t stored = 0;
    while (stored < capacity) {
        if (next_ == end_ && !Refill()) {
            atEnd_ = true;
            if (stored == 0) failed_ = true;
            break;
        }
        const std::size_t span = SpanInBlock(capacity - stored);
        char* hit = find(delimiter, span);
        const std::size_t take = hit ? static_cast<std::size_t>(hit - next_) : span;
        std::memcpy(buffer + stored, next_, take);
        stored += take;
        next_ += take;
        if (hit) {
            ++next_;  // the delimiter is consumed, not stored
            break;
        }
    }
    buffer[stored] = '\0';
    return stored;
}

}  // namespace wayfold
