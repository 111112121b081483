#include "gpx_input.h"

#include <cerrno>
#include <cstring>

namespace wayfold {

long long FileByteSource::Read(char* buffer, std::size_t size) {
    errno = 0;
    std::size_t count = std::fread(buffer, 1, size, file_);
    // An error after some bytes shows in the read that returns them; the next read then
    // fails at once, with errno untouched.
    if (std::ferror(file_) && errorNumber_ == 0) errorNumber_ = errno;
    if (count == 0 && std::ferror(file_)) return -1;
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

bool GpxInput::Refill() {
    for (;;) {
        if (raw_ != rawEnd_) {
            CleanAhead(handingOver_ ? kCleanedInHandOver : kCleanedAtOnce);
            if (next_ != end_) return true;
            continue;  // the bytes cleaned were all CRs
        }
        // The block is used up: the next bytes are read into it.
        if (lineCounter_) lineCounter_->ContinuesAt(end_, block_);
        classified_ = nullptr;  // the marks are of bytes about to be overwritten
        classifiedSize_ = 0;
        next_ = end_ = raw_ = rawEnd_ = run_ = block_;
        if (sourceDone_) return false;
        const long long count = source_.Read(block_, blockSize_);
        if (count <= 0) {
            if (count < 0) readError_ = true;
            sourceDone_ = true;
            return false;
        }
        rawEnd_ = block_ + count;
        if (char* eof = static_cast<char*>(std::memchr(block_, kInputEnd, static_cast<std::size_t>(count)))) {
            rawEnd_ = eof;
            sourceDone_ = true;  // nothing after the first kInputEnd is ever read
        }
    }
}

void GpxInput::CleanAhead(std::size_t count) {
    if (raw_ == rawEnd_) return;
    JoinTextAhead();
    const auto rawLeft = static_cast<std::size_t>(rawEnd_ - raw_);
    char* to = raw_ + (count < rawLeft ? count : rawLeft);
    end_ = RemoveCarriageReturns(raw_, to);  // right after the characters left, as end_ == raw_
    raw_ = to;
}

void GpxInput::JoinTextAhead() {
    if (end_ == raw_ || raw_ == rawEnd_) return;
    const auto left = static_cast<std::size_t>(end_ - next_);
    char* to = raw_ - left;
    if (lineCounter_) lineCounter_->ContinuesAt(next_, to);
    std::memmove(to, next_, left);
    classified_ = nullptr;  // the marks are of bytes that moved
    classifiedSize_ = 0;
    next_ = run_ = to;
    end_ = raw_;
}

// Classifies the stretch from the window that holds `from` (in the block) on, or from the
// start of the characters cleaned last: the bytes before them are no part of the text.
void GpxInput::ClassifyStretchAt(char* from) {
    auto start = static_cast<std::size_t>(from - block_) & ~(kTagMarkWindow - 1);
    start = std::max(start, static_cast<std::size_t>(run_ - block_));
    auto available = static_cast<std::size_t>(end_ - block_) - start;
    classified_ = block_ + start;
    const std::size_t most = (handingOver_ ? kHandOverWindows : kClassifiedWindows) * kTagMarkWindow;
    classifiedSize_ = available < most ? available : most;
    ClassifyTagMarks(classified_, classifiedSize_, marks_);
}

char* GpxInput::FindAcrossStretches(unsigned kind, char* to) {
    for (char* from = next_; from < to;) {
        std::size_t offset = OffsetInStretch(from);
        if (offset >= classifiedSize_) {
            ClassifyStretchAt(from);
            offset = static_cast<std::size_t>(from - classified_);
        }
        const auto left = static_cast<std::size_t>(to - from);
        const std::size_t end = classifiedSize_ - offset < left ? classifiedSize_ : offset + left;
        const std::size_t hit = FindMark(Stretch(), kind, offset, end);
        if (hit < end) return classified_ + hit;
        from = classified_ + end;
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
        const std::size_t span = SpanInBlock(limit);
        if (char* hit = Find(delimiter, span)) {
            next_ = hit + 1;
            return;
        }
        next_ += span;
        limit -= span;
    }
}

std::size_t GpxInput::ReadUntil(char* buffer, std::size_t size, char delimiter) {
    if (atEnd_ || failed_) {
        failed_ = true;
        buffer[0] = '\0';
        return 0;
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
    return stored;
}

std::size_t GpxInput::ReadUntilMark(char* buffer, std::size_t size, const char* mark) {
    if (atEnd_ || failed_) {
        failed_ = true;
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t markLength = std::strlen(mark);
    std::size_t stored = 0;
    const auto store = [&](const char* from, std::size_t count) {
        const std::size_t room = size - 1 - stored;
        const std::size_t take = count < room ? count : room;
        std::memcpy(buffer + stored, from, take);
        stored += take;
    };
    // The characters taken last that begin the mark: stored only once they turn out to be text.
    char begun[kMarkLimit];
    std::size_t begunLength = 0;
    for (;;) {
        if (next_ == end_ && !Refill()) {
            atEnd_ = true;
            store(begun, begunLength);
            break;
        }
        if (begunLength == 0) {  // the text up to the mark's first character in one piece
            char* first = static_cast<char*>(std::memchr(next_, mark[0], static_cast<std::size_t>(end_ - next_)));
            char* to = first ? first : end_;
            store(next_, static_cast<std::size_t>(to - next_));
            next_ = to;
            if (!first) continue;
        }
        begun[begunLength++] = *next_++;
        if (begunLength == markLength && std::memcmp(begun, mark, markLength) == 0) break;
        // Keep the longest end of what was begun that still begins the mark; the rest is text.
        std::size_t text = 0;
        while (text < begunLength && std::memcmp(begun + text, mark, begunLength - text) != 0) ++text;
        store(begun, text);
        std::memmove(begun, begun + text, begunLength - text);
        begunLength -= text;
    }
    buffer[stored] = '\0';
    return stored;
}

std::size_t GpxInput::TakeMatching(const char* word) {
    std::size_t taken = 0;
    if (atEnd_ || failed_) return taken;
    for (; word[taken] != '\0'; ++taken, ++next_) {
        if (next_ == end_ && !Refill()) {
            atEnd_ = true;
            break;
        }
        if (*next_ != word[taken]) break;
    }
    return taken;
}

}  // namespace wayfold
