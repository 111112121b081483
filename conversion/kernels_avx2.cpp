// The AVX2 kernel: 32 bytes at a time, for x86-64 processors that have AVX2 (kernels.h).
// Only these functions use AVX2 instructions (the target attribute), so the rest of the
// program runs on any x86-64 processor.
#include "kernel_versions.h"

// Chosen at run time, never assumed. Not on Windows: GCC there does not keep the stack aligned
// to 32 bytes, so a spilled 32-byte register can fault (GCC bug 54412).
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#define WAYFOLD_AVX2_FUNCTION __attribute__((target("avx2")))

namespace wayfold::kernels::avx2 {
namespace {

// Bit i set where byte i of the 64 bytes in `low` and `high` is 0xFF.
WAYFOLD_AVX2_FUNCTION inline std::uint64_t Bits(__m256i low, __m256i high) {
    auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
    auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
    return lowBits | static_cast<std::uint64_t>(highBits) << 32;
}

WAYFOLD_AVX2_FUNCTION inline std::uint64_t Matches(__m256i low, __m256i high, __m256i byte) {
    return Bits(_mm256_cmpeq_epi8(low, byte), _mm256_cmpeq_epi8(high, byte));
}

// The bytes on the list of `compares`, as 0xFF bytes.
WAYFOLD_AVX2_FUNCTION inline __m256i BytesOf(const ByteCompares& compares, __m256i bytes) {
    __m256i listed = _mm256_setzero_si256();
    for (const ByteCompare& compare : compares) {
        listed = _mm256_or_si256(listed, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(compare.orBits)),
                                                            _mm256_set1_epi8(compare.equals)));
    }
    return listed;
}

WAYFOLD_AVX2_FUNCTION inline TagMarks ClassifyWindow(const char* at) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    TagMarks marks;
    marks.opens = Matches(low, high, _mm256_set1_epi8(kTagOpen));
    marks.closes = Matches(low, high, _mm256_set1_epi8(kTagClose));
    const std::uint64_t followers =
        Bits(BytesOf(kComparesAfterWaypointOpen, low), BytesOf(kComparesAfterWaypointOpen, high));
    marks.waypointStarts = WaypointStarts(marks.opens, followers, kUnseenNextMayStart);
    return marks;
}

WAYFOLD_AVX2_FUNCTION void ClassifyWindows(const char* at, std::size_t windows, TagMarks* marks) {
    for (std::size_t i = 0; i < windows; ++i) marks[i] = ClassifyWindow(at + i * kTagMarkWindow);
}

// The bytes of kMayStartWaypointWord, as 0xFF bytes.
WAYFOLD_AVX2_FUNCTION inline __m256i MayStartWordBytes(__m256i bytes) {
    return BytesOf(kComparesAfterSkimmedWaypointOpen, bytes);
}

// The "<" of `bytes` that may start a waypoint, as 0xFF bytes: `next` holds the bytes one
// further on.
WAYFOLD_AVX2_FUNCTION inline __m256i WaypointStartBytes(__m256i bytes, __m256i next) {
    return _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kTagOpen)), MayStartWordBytes(next));
}

WAYFOLD_AVX2_FUNCTION SkimmedWindowMarks SkimmedMarks(const char* at) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    return {Matches(low, high, _mm256_set1_epi8(kTagOpen)), Bits(MayStartWordBytes(low), MayStartWordBytes(high)),
            Matches(low, high, _mm256_set1_epi8(kTagClose)) != 0};
}

WAYFOLD_AVX2_FUNCTION inline bool HoldsClose(__m256i low, __m256i high, __m256i close) {
    const __m256i closes = _mm256_or_si256(_mm256_cmpeq_epi8(low, close), _mm256_cmpeq_epi8(high, close));
    return !_mm256_testz_si256(closes, closes);
}

WAYFOLD_AVX2_FUNCTION inline bool WindowHoldsClose(const char* at, __m256i close) {
    return HoldsClose(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), close);
}

// A superset of WaypointStartBytes in two steps where it takes six: a "<" whose next byte
// (in `next`) has the low four bits of a byte of kBytesAfterSkimmedWaypointOpen ("w", "W" or
// CR) and bit 7 clear, looked up in `mayFollow` (kernel_versions.h). Of the bytes that may
// follow a "<" in GPX, "g" and "m" pass it too ("<gpxtpx:hr>", "<magvar>"); text between
// waypoints mostly holds neither.
WAYFOLD_AVX2_FUNCTION inline __m256i MaybeWaypointStartBytes(__m256i bytes, __m256i next, __m256i mayFollow) {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(mayFollow, next), bytes);
}

// Two windows a round, in registers, while the byte after them is one of those skimmed (the
// next bytes are loaded one byte further on): a round where no "<" passes the quick test
// holds no waypoint start; one where some does is looked at by the exact rule. From a round
// that may hold a waypoint start, and for the last windows, window by window.
WAYFOLD_AVX2_FUNCTION SkimmedWindows SkimWindowsAvx2(const char* at, std::size_t windows) {
    const __m256i close = _mm256_set1_epi8(kTagClose);
    const __m256i mayFollow = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMayFollowTagOpen.tagOpenAt)));
    CloseRuns runs;
    bool lastSecondUnseen = false;  // the last round's second window, not looked at for ">"
    std::size_t window = 0;
    for (; window + 2 < windows; window += 2) {
        const char* bytes = at + window * kTagMarkWindow;
        __m256i chunks[4];
        __m256i nexts[4];
        __m256i maybeStarts = _mm256_setzero_si256();
        for (int part = 0; part < 4; ++part) {
            chunks[part] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
            nexts[part] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part + 1));
            maybeStarts = _mm256_or_si256(maybeStarts, MaybeWaypointStartBytes(chunks[part], nexts[part], mayFollow));
        }
        if (!_mm256_testz_si256(maybeStarts, maybeStarts)) {
            __m256i starts = _mm256_setzero_si256();
            for (int part = 0; part < 4; ++part) starts = _mm256_or_si256(starts, WaypointStartBytes(chunks[part], nexts[part]));
            if (!_mm256_testz_si256(starts, starts)) break;
        }
        if (HoldsClose(chunks[0], chunks[1], close)) {
            // The second window counts only in a run that goes on into the next round's first:
            // it is looked at then (a lone window without ">" may go uncounted).
            runs.current = 0;
            lastSecondUnseen = true;
        } else {
            if (lastSecondUnseen) runs.Add(WindowHoldsClose(bytes - kTagMarkWindow, close));
            runs.Add(false);
            runs.Add(HoldsClose(chunks[2], chunks[3], close));
            lastSecondUnseen = false;
        }
    }
    // A run from the last round's second window, if unseen, ends within the two windows left,
    // or within the round that holds the waypoint start: it is too short to count.
    return SkimWindowByWindow(at, window, windows, runs, SkimmedMarks);
}

// Byte i of the result is byte i + 1 of `bytes`; the last is 0. (A byte shift of a
// 32-byte register works within its 16-byte halves; the high half's first byte is
// brought down first.)
WAYFOLD_AVX2_FUNCTION inline __m256i ShiftDownOneByte(__m256i bytes) {
    __m256i highHalfDown = _mm256_permute2x128_si256(bytes, bytes, 0x81);
    return _mm256_alignr_epi8(highHalfDown, bytes, 1);
}

// As the SSE2 kernel does it, 32 bytes per chunk: each CR in a chunk moves the bytes after
// it down by one, and the chunk is stored whole (never past the chunk just loaded, as
// out <= in). Half the chunks, and a cheaper step per CR (bench/README.md has the figures).
WAYFOLD_AVX2_FUNCTION char* RemoveCarriageReturnsAvx2(char* begin, char* end) {
    char* out = static_cast<char*>(std::memchr(begin, kCarriageReturn, static_cast<std::size_t>(end - begin)));
    if (!out) return end;
    char* in = out;
    const __m256i carriageReturn = _mm256_set1_epi8(kCarriageReturn);
    const __m256i position = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                              20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    for (; end - in >= 32; in += 32) {
        __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        auto crs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, carriageReturn)));
        if (crs == 0xFFFFFFFF) continue;
        int kept = 32;
        for (; crs != 0; crs &= crs - 1) {
            int at = __builtin_ctz(crs) - (32 - kept);  // earlier CRs have moved it down
            __m256i before = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(at)), position);
            chunk = _mm256_blendv_epi8(ShiftDownOneByte(chunk), chunk, before);
            --kept;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chunk);
        out += kept;
    }
    return MoveRunsBetweenCarriageReturns(out, in, end);
}

// Each byte lane adds up its matches (at most 255 rounds, so it cannot overflow), then
// the lanes are summed.
WAYFOLD_AVX2_FUNCTION std::uint64_t CountLineFeedsAvx2(const char* begin, const char* end) {
    std::uint64_t count = 0;
    const __m256i lineFeed = _mm256_set1_epi8(kLineFeed);
    const __m256i zero = _mm256_setzero_si256();
    while (end - begin >= 32) {
        std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - begin) / 32, 255);
        __m256i lanes = zero;
        for (const char* stop = begin + 32 * rounds; begin < stop; begin += 32) {
            __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(chunk, lineFeed));  // a match is -1
        }
        __m256i sums = _mm256_sad_epu8(lanes, zero);  // four sums of eight lanes each
        count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    return count + static_cast<std::uint64_t>(std::count(begin, end, kLineFeed));
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();  // may run before the constructors that would otherwise do it
    return __builtin_cpu_supports("avx2");
}

const KernelFunctions kFunctions = {ClassifyWindows, SkimWindowsAvx2, RemoveCarriageReturnsAvx2, CountLineFeedsAvx2};

}  // namespace

const KernelVersion kVersion = {&kFunctions, ProcessorHasAvx2};

}  // namespace wayfold::kernels::avx2
#else
const wayfold::KernelVersion wayfold::kernels::avx2::kVersion = wayfold::kernels::kNotInThisBuild;
#endif
