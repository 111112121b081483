/*
 * Marks, for each 64-byte window of input, the bytes that are "<", the bytes that are ">", and the
 * "<" followed by "w" or "W". One window classifier is picked once during static initialization
 * (ChoosePath, then ClassifierFor) and kept in kActivePath and kClassifyWindows. ClassifyTagMarks
 * runs it over the whole windows and hands any shorter tail to the plain loop. Every path builds
 * waypointStarts through WaypointStarts, so the paths agree bit for bit, and ClassifyTagMarksWith
 * lets tests run any path directly.
 */
#include "byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define WAYFOLD_SSE2 1
#endif
// AVX2 is chosen at run time, never assumed. Not on Windows: GCC there does not keep the
// stack aligned to 32 bytes, so a spilled 32-byte register can fault (GCC bug 54412).
#if defined(WAYFOLD_SSE2) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define WAYFOLD_AVX2 1
#endif

namespace wayfold {
namespace {

constexpr char kOpen = '<';
constexpr char kClose = '>';

// The opens of `marks` that may start a "wpt" tag, from the bytes that are "w" or "W".
std::uint64_t WaypointStarts(std::uint64_t opens, std::uint64_t letterW) {
    constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;  // its next byte is not known here
    // Shifting letterW right by one lines up the "w" at byte i+1 with the "<" at byte i. For "<w"
    // at bytes 5 and 6, bit 6 moves to bit 5 and survives the AND. Bit 63 is always kept.
    return opens & ((letterW >> 1) | kLastByte);
}

TagMarks ClassifyPlain(const char* at, std::size_t count) {
    TagMarks marks{0, 0, 0};
    std::uint64_t letterW = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each comparison gives 0 or 1, shifted to bit i; every caller passes count of at most 64,
        // so the shift stays in range.
        marks.opens |= static_cast<std::uint64_t>(at[i] == kOpen) << i;
        marks.closes |= static_cast<std::uint64_t>(at[i] == kClose) << i;
        letterW |= static_cast<std::uint64_t>(at[i] == 'w' || at[i] == 'W') << i;
    }
    // A short tail ends the input here, so its last "<" is kept like the window's last byte. For
    // count 10 with "<" at byte 9, bit 10 shifts down to bit 9. count is below 64 here, so the
    // shift is defined.
    if (count < kTagMarkWindow) letterW |= std::uint64_t{1} << count;  // the byte after them is not known
    marks.waypointStarts = WaypointStarts(marks.opens, letterW);
    return marks;
}

#if defined(WAYFOLD_SSE2)
TagMarks ClassifySse2Window(const char* at) {
    const __m128i open = _mm_set1_epi8(kOpen);
    const __m128i close = _mm_set1_epi8(kClose);
    const __m128i lowerCaseBit = _mm_set1_epi8(0x20);
    const __m128i letterW = _mm_set1_epi8('w');
    TagMarks marks{0, 0, 0};
    std::uint64_t ws = 0;
    for (int part = 0; part < 4; ++part) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        auto opens = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, open)));
        auto closes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, close)));
        // ORing in 0x20 turns "W" (0x57) into "w" (0x77). Only those two bytes compare equal
        // afterwards, so one comparison finds both cases.
        auto w = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, lowerCaseBit), letterW)));
        // Each 16-byte part yields a 16-bit mask, placed in its quarter of the 64-bit word.
        marks.opens |= static_cast<std::uint64_t>(opens) << (16 * part);
        marks.closes |= static_cast<std::uint64_t>(closes) << (16 * part);
        ws |= static_cast<std::uint64_t>(w) << (16 * part);
    }
    marks.waypointStarts = WaypointStarts(marks.opens, ws);
    return marks;
}

void ClassifySse2(const char* at, std::size_t windows, TagMarks* marks) {
    for (std::size_t i = 0; i < windows; ++i) marks[i] = ClassifySse2Window(at + i * kTagMarkWindow);
}
#endif

#if defined(WAYFOLD_AVX2)
__attribute__((target("avx2"))) inline std::uint64_t Avx2Mask(__m256i low, __m256i high, __m256i byte) {
    auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)));
    auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)));
    // The low half is zero-extended and the high half is moved to bits 32 to 63, giving one bit
    // per byte of the window.
    return lowBits | static_cast<std::uint64_t>(highBits) << 32;
}

__attribute__((target("avx2"))) inline TagMarks ClassifyAvx2Window(const char* at) {
    const __m256i lowerCaseBit = _mm256_set1_epi8(0x20);
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    TagMarks marks;
    marks.opens = Avx2Mask(low, high, _mm256_set1_epi8(kOpen));
    marks.closes = Avx2Mask(low, high, _mm256_set1_epi8(kClose));
    std::uint64_t letterW = Avx2Mask(_mm256_or_si256(low, lowerCaseBit), _mm256_or_si256(high, lowerCaseBit),
                                     _mm256_set1_epi8('w'));
    marks.waypointStarts = WaypointStarts(marks.opens, letterW);
    return marks;
}

__attribute__((target("avx2"))) void ClassifyAvx2(const char* at, std::size_t windows, TagMarks* marks) {
    for (std::size_t i = 0; i < windows; ++i) marks[i] = ClassifyAvx2Window(at + i * kTagMarkWindow);
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();  // may run before the constructors that would otherwise do it
    return __builtin_cpu_supports("avx2");
}
#endif

using WindowClassifier = void (*)(const char* at, std::size_t windows, TagMarks* marks);

void ClassifyPlainWindows(const char* at, std::size_t windows, TagMarks* marks) {
    for (std::size_t i = 0; i < windows; ++i) marks[i] = ClassifyPlain(at + i * kTagMarkWindow, kTagMarkWindow);
}

WindowClassifier ClassifierFor(ClassifierPath path) {
    switch (path) {
#if defined(WAYFOLD_AVX2)
        case ClassifierPath::kAvx2: return ClassifyAvx2;
#endif
#if defined(WAYFOLD_SSE2)
        case ClassifierPath::kSse2: return ClassifySse2;
#endif
        // This also covers a path that was not compiled in, which then runs the plain loop.
        default: return ClassifyPlainWindows;
    }
}

ClassifierPath ChoosePath() {
#if defined(WAYFOLD_AVX2)
    if (ProcessorHasAvx2()) return ClassifierPath::kAvx2;
#endif
#if defined(WAYFOLD_SSE2)
    return ClassifierPath::kSse2;
#else
    return ClassifierPath::kPlain;
#endif
}

const ClassifierPath kActivePath = ChoosePath();
const WindowClassifier kClassifyWindows = ClassifierFor(kActivePath);

}  // namespace

void ClassifyTagMarks(const char* at, std::size_t size, TagMarks* marks) {
    std::size_t whole = size / kTagMarkWindow;
    kClassifyWindows(at, whole, marks);
    // The tail goes through the plain loop, so no byte past `size` is read. It needs one more
    // TagMarks entry: for size 150, windows 0 and 1 cover 128 bytes and marks[2] takes the last
    // 22.
    if (std::size_t rest = size % kTagMarkWindow) marks[whole] = ClassifyPlain(at + whole * kTagMarkWindow, rest);
}

bool ClassifierPathAvailable(ClassifierPath path) {
    switch (path) {
        case ClassifierPath::kPlain: return true;
#if defined(WAYFOLD_SSE2)
        case ClassifierPath::kSse2: return true;
#endif
#if defined(WAYFOLD_AVX2)
        // Unlike SSE2, which is fixed when the code is compiled, AVX2 depends on the processor
        // that runs the program.
        case ClassifierPath::kAvx2: return ProcessorHasAvx2();
#endif
        default: return false;
    }
}

ClassifierPath ActiveClassifierPath() { return kActivePath; }

// The processor is not checked here, and `windows` counts whole 64-byte windows only.
void ClassifyTagMarksWith(ClassifierPath path, const char* at, std::size_t windows, TagMarks* marks) {
    ClassifierFor(path)(at, windows, marks);
}

}  // namespace wayfold
