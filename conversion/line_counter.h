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
    // Remembers `at`, a place in the block, as the mark; it replaces the previous one.
    void Mark(const char* at) {
        mark_ = at;
        markInBlock_ = true;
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
};

}  // namespace wayfold
