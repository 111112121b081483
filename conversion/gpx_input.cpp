#include "gpx_input.h"

#include <cerrno>
#include <cstring>

namespace wayfold {

long long FileByteSource::Read(char* buffer, std::size_t size) {
    errno = 0;
    std::size_t count = std::fread(buffer, 1, size, file_);
    if (count == 0 && std::ferror(file_)) {
        errorNumber_ = errno;
        return -1;
    }
    return static_cast<long long>(count);
}

long long MemoryByteSource::Read(char* buffer, std::size_t size) {
    std::size_t count = size_ - offset_;
    if (count > size) count = size;
    if (count > chunk_) count = chunk_;
    std::memcpy(buffer, data_ + offset_, count);
    offset_ += count;
    return static_cast<long long>(count);
}

// Fills the block with the next characters of the input, after the input rules.
// False when no character is left.
bool GpxInput::Refill() {
    if (lineCounter_) lineCounter_->Refilling(end_, block_);
    while (!sourceDone_) {
        long long count = source_.Read(block_, blockSize_);
        if (count <= 0) {
            if (count < 0) readError_ = true;
            sourceDone_ = true;
            break;
        }
        char* end = block_ + count;
        if (char* eof = static_cast<char*>(std::memchr(block_, 0x1A, static_cast<std::size_t>(count)))) {
            end = eof;
            sourceDone_ = true;  // nothing after the first 0x1A is ever read
        }
        end = RemoveCarriageReturns(block_, end);
        classified_ = nullptr;  // nothing classified in the new bytes yet
        classifiedSize_ = 0;
        if (end > block_) {
            next_ = block_;
            end_ = end;
            return true;
        }
    }
    next_ = end_ = block_;
    return false;
}

// Classifies the stretch from the window that holds `from` (in the block) on.
void GpxInput::ClassifyStretchAt(char* from) {
    auto start = static_cast<std::size_t>(from - block_) & ~(kTagMarkWindow - 1);
    auto available = static_cast<std::size_t>(end_ - block_) - start;
    classified_ = block_ + start;
    classifiedSize_ = available < kClassifiedWindows * kTagMarkWindow ? available : kClassifiedWindows * kTagMarkWindow;
    ClassifyTagMarks(classified_, classifiedSize_, marks_);
}

namespace {

// Where the first bit of `kind` at or after `from` stands in a classified stretch of
// `size` bytes (from < size), or `size` when there is none.
std::size_t NextMark(const TagMarks* marks, std::uint64_t TagMarks::*kind, std::size_t from, std::size_t size) {
    std::size_t window = from / kTagMarkWindow;
    std::uint64_t bits = marks[window].*kind >> (from % kTagMarkWindow);
    if (bits != 0) return from + static_cast<std::size_t>(__builtin_ctzll(bits));
    std::size_t windows = (size + kTagMarkWindow - 1) / kTagMarkWindow;
    for (++window; window < windows; ++window) {
        if ((bits = marks[window].*kind) != 0) return window * kTagMarkWindow + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
    return size;
}

// Where the last bit in [from, to) of the bits that `bitsOf` takes from each window
// stands (from < to <= size), or kNoMark.
constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);
template <typename BitsOf>
std::size_t LastMark(const TagMarks* marks, BitsOf bitsOf, std::size_t from, std::size_t to) {
    std::size_t window = (to - 1) / kTagMarkWindow;
    std::size_t first = from / kTagMarkWindow;
    std::uint64_t bits = bitsOf(marks[window]);
    if (std::size_t keep = to % kTagMarkWindow) bits &= (std::uint64_t{1} << keep) - 1;
    for (;;) {
        if (window == first) bits &= ~std::uint64_t{0} << (from % kTagMarkWindow);
        if (bits != 0) return window * kTagMarkWindow + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
        if (window == first) return kNoMark;
        bits = bitsOf(marks[--window]);
    }
}
std::uint64_t OpensAndCloses(const TagMarks& marks) { return marks.opens | marks.closes; }
std::uint64_t Closes(const TagMarks& marks) { return marks.closes; }

bool IsOpen(const TagMarks* marks, std::size_t at) { return marks[at / kTagMarkWindow].opens >> (at % kTagMarkWindow) & 1; }

// Windows in a row without a ">" that [from, to) may hold while every tag that starts and
// ends in it stays shorter than kShortTag: consecutive ">" are then less than
// (kEmptyWindows + 2) * 64 bytes apart.
constexpr std::size_t kEmptyWindows = 13;
constexpr std::size_t kShortTag = (kEmptyWindows + 2) * kTagMarkWindow - 1;
bool ClosesAreDense(const TagMarks* marks, std::size_t from, std::size_t to) {
    std::size_t empty = 0;
    std::uint64_t bits = marks[from / kTagMarkWindow].closes & (~std::uint64_t{0} << (from % kTagMarkWindow));
    for (std::size_t window = from / kTagMarkWindow;;) {
        empty = bits == 0 ? empty + 1 : 0;
        if (empty > kEmptyWindows) return false;
        if (++window * kTagMarkWindow >= to) return true;
        bits = marks[window].closes;
    }
}

}  // namespace

void GpxInput::SkipTagsNotStartingWithW(std::size_t gapLimit, std::size_t tagLimit) {
    constexpr std::size_t kStretch = kClassifiedWindows * kTagMarkWindow;
    // Where the walk may hand over to the caller: after a ">" it took, or where it began.
    // A gap is counted from there, so it stays in this stretch or the one before.
    char* resume = next_;
    while (next_ != end_) {
        std::size_t at = OffsetInStretch(next_);
        if (at >= classifiedSize_) {
            ClassifyStretchAt(next_);
            at = static_cast<std::size_t>(next_ - classified_);
        }
        const std::size_t size = classifiedSize_;
        // The tag walk from `at` up to the first "<" that may open a waypoint, all at once.
        // Its end needs only the last marks before it: after a ">" the walk searches for a
        // "<" (whether it closed a tag or was passed over), and after a "<" it is inside a
        // tag. That holds while no gap between tags reaches gapLimit (two stretches are
        // shorter) and no tag reaches tagLimit: a walk shorter than tagLimit has no room for
        // such a tag, and in a longer one dense ">" marks guarantee it.
        std::size_t stop = NextMark(marks_, &TagMarks::waypointStarts, at, size);
        if (gapLimit <= 2 * kStretch || tagLimit < kShortTag ||
            (stop > at && stop - at >= tagLimit && !ClosesAreDense(marks_, at, stop))) {
            if (resume >= classified_) {
                SkipTagsOneByOne(static_cast<std::size_t>(resume - classified_), gapLimit, tagLimit);
            } else {
                next_ = resume;
            }
            return;
        }
        std::size_t lastClose = kNoMark;
        if (stop > at) {
            std::size_t last = LastMark(marks_, OpensAndCloses, at, stop);
            if (last != kNoMark && IsOpen(marks_, last)) {
                // Inside a tag at `stop`: end where that tag starts, for the caller to read it.
                std::size_t close = last > at ? LastMark(marks_, Closes, at, last) : kNoMark;
                next_ = classified_ + NextMark(marks_, &TagMarks::opens, close == kNoMark ? at : close + 1, size);
                return;
            }
            lastClose = last;
        }
        if (stop < size) {  // a "<" that may open a waypoint, with no "<" before it: the caller looks at it
            next_ = classified_ + stop;
            return;
        }
        if (lastClose == kNoMark) {  // no mark at all up to the stretch's end: the gap may grow long
            next_ = resume;
            return;
        }
        resume = classified_ + lastClose + 1;
        next_ = classified_ + size;
    }
    next_ = resume;
}

// The same walk one tag at a time, for stretches where the shortcut's conditions fail.
void GpxInput::SkipTagsOneByOne(std::size_t at, std::size_t gapLimit, std::size_t tagLimit) {
    const std::size_t size = classifiedSize_;
    while (at < size) {
        std::size_t open = NextMark(marks_, &TagMarks::opens, at, size);
        if (open == size || open - at >= gapLimit) break;
        if (marks_[open / kTagMarkWindow].waypointStarts >> (open % kTagMarkWindow) & 1) break;
        std::size_t close = open + 1 < size ? NextMark(marks_, &TagMarks::closes, open + 1, size) : size;
        if (close == size || close - (open + 1) >= tagLimit) break;
        at = close + 1;
    }
    next_ = classified_ + at;
}

char* GpxInput::FindInLaterWindows(char delimiter, std::size_t span) {
    char* from = next_;
    char* const to = next_ + span;
    while (from < to) {
        std::size_t offset = OffsetInStretch(from);
        if (offset >= classifiedSize_) {
            ClassifyStretchAt(from);
            offset = static_cast<std::size_t>(from - classified_);
        }
        std::size_t window = offset / kTagMarkWindow;
        std::size_t windows = (classifiedSize_ + kTagMarkWindow - 1) / kTagMarkWindow;
        std::uint64_t marks = MarksOf(delimiter, window) >> (offset % kTagMarkWindow);
        char* base = from;  // where bit 0 of `marks` stands
        while (marks == 0 && ++window < windows) {
            base = classified_ + window * kTagMarkWindow;
            if (base >= to) return nullptr;
            marks = MarksOf(delimiter, window);
        }
        if (marks != 0) {
            char* hit = base + __builtin_ctzll(marks);
            return hit < to ? hit : nullptr;
        }
        from = classified_ + classifiedSize_;
    }
    return nullptr;
}

void GpxInput::SkipPastAcrossBlocks(char delimiter, std::size_t limit) {
    if (atEnd_ || failed_) {
        failed_ = true;
        return;
    }
    while (limit > 0) {
        if (next_ == end_ && !Refill()) {
            atEnd_ = true;
            return;
        }
        std::size_t available = static_cast<std::size_t>(end_ - next_);
        std::size_t span = available < limit ? available : limit;
        if (char* hit = Find(delimiter, span)) {
            next_ = hit + 1;
            return;
        }
        next_ += span;
        limit -= span;
    }
}

void GpxInput::ReadUntil(char* buffer, std::size_t size, char delimiter) {
    if (atEnd_ || failed_) {
        failed_ = true;
        buffer[0] = '\0';
        return;
    }
    std::size_t capacity = size - 1;
    std::size_t stored = 0;
    while (stored < capacity) {
        if (next_ == end_ && !Refill()) {
            atEnd_ = true;
            if (stored == 0) failed_ = true;
            break;
        }
        std::size_t available = static_cast<std::size_t>(end_ - next_);
        std::size_t room = capacity - stored;
        std::size_t span = available < room ? available : room;
        char* hit = Find(delimiter, span);
        std::size_t take = hit ? static_cast<std::size_t>(hit - next_) : span;
        std::memcpy(buffer + stored, next_, take);
        stored += take;
        next_ += take;
        if (hit) {
            ++next_;  // the delimiter is consumed, not stored
            break;
        }
    }
    buffer[stored] = '\0';
}

}  // namespace wayfold
