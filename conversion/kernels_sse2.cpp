// The SSE2 kernel: 16 bytes at a time, the x86-64 baseline (kernels.h).
#include "kernel_versions.h"

// Built wherever the compiler targets SSE2: on every x86-64 processor.
#if defined(__SSE2__)
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace wayfold::kernels::sse2 {
namespace {

// The bytes on the list of `compares`, as 0xFF bytes.
inline __m128i BytesOf(const ByteCompares& compares, __m128i bytes) {
    __m128i listed = _mm_setzero_si128();
    for (const ByteCompare& compare : compares) {
        listed = _mm_or_si128(listed, _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(compare.orBits)),
                                                      _mm_set1_epi8(compare.equals)));
    }
    return listed;
}

TagMarks ClassifyWindow(const char* at) {
    const __m128i open = _mm_set1_epi8(kTagOpen);
    const __m128i close = _mm_set1_epi8(kTagClose);
    TagMarks marks{0, 0, 0};
    std::uint64_t followers = 0;
    for (int part = 0; part < 4; ++part) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        auto opens = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, open)));
        auto closes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, close)));
        auto follows = static_cast<std::uint32_t>(_mm_movemask_epi8(BytesOf(kComparesAfterWaypointOpen, bytes)));
        marks.opens |= static_cast<std::uint64_t>(opens) << (16 * part);
        marks.closes |= static_cast<std::uint64_t>(closes) << (16 * part);
        followers |= static_cast<std::uint64_t>(follows) << (16 * part);
    }
    marks.waypointStarts = WaypointStarts(marks.opens, followers, kUnseenNextMayStart);
    return marks;
}

void ClassifyWindows(const char* at, std::size_t windows, TagMarks* marks) {
    for (std::size_t i = 0; i < windows; ++i) marks[i] = ClassifyWindow(at + i * kTagMarkWindow);
}

// The bytes of kMayStartWaypointWord, as 0xFF bytes.
inline __m128i MayStartWordBytes(__m128i bytes) { return BytesOf(kComparesAfterSkimmedWaypointOpen, bytes); }

SkimmedWindowMarks SkimmedMarks(const char* at) {
    SkimmedWindowMarks marks{0, 0, false};
    std::uint32_t closes = 0;
    for (int part = 0; part < 4; ++part) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        __m128i mayStartWord = MayStartWordBytes(bytes);
        marks.opens |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                           _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kTagOpen)))))
                       << (16 * part);
        marks.mayStartWord |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(mayStartWord)))
                              << (16 * part);
        closes |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kTagClose))));
    }
    marks.holdsClose = closes != 0;
    return marks;
}

// As the AVX2 kernel does it, 16 bytes at a time and a window per round.
SkimmedWindows SkimWindowsSse2(const char* at, std::size_t windows) {
    const __m128i open = _mm_set1_epi8(kTagOpen);
    const __m128i close = _mm_set1_epi8(kTagClose);
    CloseRuns runs;
    std::size_t window = 0;
    for (; window + 1 < windows; ++window) {
        const char* bytes = at + window * kTagMarkWindow;
        __m128i closes = _mm_setzero_si128();
        __m128i starts = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part + 1));
            closes = _mm_or_si128(closes, _mm_cmpeq_epi8(chunk, close));
            starts = _mm_or_si128(starts, _mm_and_si128(_mm_cmpeq_epi8(chunk, open), MayStartWordBytes(next)));
        }
        if (_mm_movemask_epi8(starts) != 0) break;
        runs.Add(_mm_movemask_epi8(closes) != 0);
    }
    return SkimWindowByWindow(at, window, windows, runs, SkimmedMarks);
}

// With CR LF text nearly every 16 bytes hold a CR, too many for a call per run: each chunk
// is compacted in a register instead (the bytes after a CR move down by one) and stored
// whole. The store never reaches past the chunk just loaded, as out <= in.
char* RemoveCarriageReturnsSse2(char* begin, char* end) {
    char* out = static_cast<char*>(std::memchr(begin, kCarriageReturn, static_cast<std::size_t>(end - begin)));
    if (!out) return end;
    char* in = out;
    const __m128i carriageReturn = _mm_set1_epi8(kCarriageReturn);
    const __m128i position = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (; end - in >= 16; in += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriageReturn)));
        if (crs == 0xFFFF) continue;
        int kept = 16;
        for (; crs != 0; crs &= crs - 1) {
            int at = __builtin_ctz(crs) - (16 - kept);  // earlier CRs have moved it down
            __m128i before = _mm_cmplt_epi8(position, _mm_set1_epi8(static_cast<char>(at)));
            chunk = _mm_or_si128(_mm_and_si128(before, chunk), _mm_andnot_si128(before, _mm_srli_si128(chunk, 1)));
            --kept;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
        out += kept;
    }
    return MoveRunsBetweenCarriageReturns(out, in, end);
}

// Each byte lane adds up its matches (at most 255 rounds, so it cannot overflow), then
// the lanes are summed.
std::uint64_t CountLineFeedsSse2(const char* begin, const char* end) {
    std::uint64_t count = 0;
    const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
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
    return count + static_cast<std::uint64_t>(std::count(begin, end, kLineFeed));
}

const KernelFunctions kFunctions = {ClassifyWindows, SkimWindowsSse2, RemoveCarriageReturnsSse2, CountLineFeedsSse2};

}  // namespace

const KernelVersion kVersion = {&kFunctions, EveryProcessor};

}  // namespace wayfold::kernels::sse2
#else
const wayfold::KernelVersion wayfold::kernels::sse2::kVersion = wayfold::kernels::kNotInThisBuild;
#endif
