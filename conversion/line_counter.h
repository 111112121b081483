// Line numbers of marked places in the input, for reports that point into the file.
// It counts only when asked, over bytes still in the read block: from the place counted
// last up to the mark, and the rest of the text before the place where it goes on, just
// before those bytes change. So no byte is counted twice and nothing is read again. A line
// is the LF characters before the place, plus one. Removing CRs keeps every LF, so it
// counts alike over bytes whose CRs are gone and over bytes passed over with theirs.
#pragma once

#include <cstdint>

namespace wayfold {

class LineCounter {
public:
    // Remembers `at`, a place in the block, as the mark; it replaces the previous one and
    // drops a place set aside.
    void Mark(const char* at) {
        mark_ = at;
        markInBlock_ = true;
        asideInBlock_ = false;
    }
    // Sets `at`, a place in the block after the mark, aside: it takes the mark's place later,
    // should TakeAside be called, while the mark's line stays until then. For a place that turns
    // out to be a mark only when it has been read past.
    void MarkAside(const char* at) {
        aside_ = at;
        asideInBlock_ = true;
    }
    // The place set aside last since the mark becomes the mark.
    void TakeAside() {
        mark_ = aside_;
        markInBlock_ = asideInBlock_;
        markedLine_ = asideLine_;
        asideInBlock_ = false;
    }
    // The text in the block ends at `end` (nullptr before the first fill) and goes on at
    // `at`: in the block refilled, or further on in it. The bytes from `end` on and before
    // `at` are about to change; nothing up to `end` is marked or set aside later.
    void ContinuesAt(const char* end, const char* at);
    // The line on which the mark lies.
    std::uint64_t MarkedLine();

private:
    void CountUpTo(const char* at);

    const char* counted_ = nullptr;  // LFs are counted up to here in the block
    std::uint64_t linesBefore_ = 0;  // LFs before `counted_` in the whole input
    const char* mark_ = nullptr;
    bool markInBlock_ = false;  // else the mark's line is in `markedLine_`
    std::uint64_t markedLine_ = 1;
    const char* aside_ = nullptr;
    bool asideInBlock_ = false;  // else the aside place's line is in `asideLine_`
    std::uint64_t asideLine_ = 0;
};

}  // namespace wayfold
