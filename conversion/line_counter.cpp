#include "line_counter.h"

#include "kernels.h"

namespace wayfold {

void LineCounter::CountUpTo(const char* at) {
    linesBefore_ += CountLineFeeds(counted_, at);
    counted_ = at;
}

void LineCounter::ContinuesAt(const char* end, const char* at) {
    if (end) {
        if (markInBlock_) {
            markedLine_ = MarkedLine();  // its bytes are about to go
            markInBlock_ = false;
        }
        if (asideInBlock_) {  // after the mark, so counted after it
            CountUpTo(aside_);
            asideLine_ = linesBefore_ + 1;
            asideInBlock_ = false;
        }
        CountUpTo(end);
    }
    counted_ = at;
}

std::uint64_t LineCounter::MarkedLine() {
    if (!markInBlock_) return markedLine_;
    CountUpTo(mark_);
    return linesBefore_ + 1;
}

}  // namespace wayfold
