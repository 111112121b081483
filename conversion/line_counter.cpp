#include "line_counter.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wayfold {
namespace {

// The LFs of [begin, end). With --report every byte before the last skipped waypoint
// passes through here once, so it takes 16 bytes at a time where SSE2 is available: each
// byte lane adds up its matches (at most 255 rounds, so it cannot overflow), then the
// lanes are summed.
std::uint64_t CountLineFeeds(const char* begin, const char* end) {
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - begin >= 16) {
        std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - begin) / 16, 255);
        __m128i lanes = zero;
        for (const char* stop = begin + 16 * rounds; begin < stop; begin += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, lineFeed));  // a match is -1
        }
        __m128i sums = _mm_sad_epu8(lanes, zero);  // two sums of eight lanes each
        count += static_cast<std::uint64_t>(_mm_extract_epi16(sums, 0) + _mm_extract_epi16(sums, 4));
    }
#endif
    return count + static_cast<std::uint64_t>(std::count(begin, end, '\n'));
}

}  // namespace

void LineCounter::CountUpTo(const char* at) {
    linesBefore_ += CountLineFeeds(counted_, at);
    counted_ = at;
}

void LineCounter::Refilling(const char* end, const char* block) {
    if (end) {
        if (markInBlock_) {
            markedLine_ = MarkedLine();  // its bytes are about to go
            markInBlock_ = false;
        }
        CountUpTo(end);
    }
    counted_ = block;
}

std::uint64_t LineCounter::MarkedLine() {
    if (!markInBlock_) return markedLine_;
    CountUpTo(mark_);
    return linesBefore_ + 1;
}

}  // namespace wayfold
