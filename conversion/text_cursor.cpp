#include "text_cursor.h"

#include <cerrno>

#include "kernels.h"
#include "reading_rules.h"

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

bool TextCursor::Refill() {
    for (;;) {
        if (raw_ != rawEnd_) {
            CleanAhead(cleanedPerRefill_);
            if (next_ != end_) return true;
            continue;  // the bytes cleaned were all CRs
        }
        // The block is used up: the next bytes are read into it.
        if (lineCounter_) lineCounter_->ContinuesAt(end_, block_);
        TextMoved();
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

void TextCursor::CleanAhead(std::size_t count) {
    if (raw_ == rawEnd_) return;
    JoinTextAhead();
    const auto rawLeft = static_cast<std::size_t>(rawEnd_ - raw_);
    char* to = raw_ + (count < rawLeft ? count : rawLeft);
    end_ = RemoveCarriageReturns(raw_, to);  // right after the characters left, as end_ == raw_
    raw_ = to;
}

void TextCursor::JoinTextAhead() {
    if (end_ == raw_ || raw_ == rawEnd_) return;
    const auto left = static_cast<std::size_t>(end_ - next_);
    char* to = raw_ - left;
    if (lineCounter_) lineCounter_->ContinuesAt(next_, to);
    std::memmove(to, next_, left);
    TextMoved();
    next_ = run_ = to;
    end_ = raw_;
}

std::size_t TextCursor::ReadUntilMark(char* buffer, std::size_t size, const char* mark) {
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

std::size_t TextCursor::TakeMatching(const char* word) {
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
