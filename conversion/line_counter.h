// Line numbers of marked places in the input, for reports that point into the file.
// It counts only when asked, over bytes still in the read block: from the place counted
// last up to the mark, and the rest of a block just before the block is refilled. So no
// byte is counted twice and nothing is read again. A line is the LF characters before the
// place, plus one; CRs are gone from the block already, so a CR LF line end counts once.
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
    // The block's characters end at `end` (nullptr before the first fill), and the
    // block is about to be refilled from `block` on.
    void Refilling(const char* end, const char* block);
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
