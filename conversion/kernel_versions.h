// Inside the kernels (kernels.h): which versions this build has, and what they share.
// Each version lives in its own file: kernels_plain.cpp, kernels_sse2.cpp, kernels_avx2.cpp.
#pragma once

#include <cstdint>

#include "kernels.h"
#include "reading_rules.h"

#if defined(__SSE2__)
#define WAYFOLD_HAS_SSE2 1
#endif
// AVX2 is chosen at run time, never assumed. Not on Windows: GCC there does not keep the
// stack aligned to 32 bytes, so a spilled 32-byte register can fault (GCC bug 54412).
#if defined(WAYFOLD_HAS_SSE2) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define WAYFOLD_HAS_AVX2 1
#endif

namespace wayfold::kernels {

// The opens that may start a "wpt" tag, from the bytes that are "w" or "W".
inline std::uint64_t WaypointStarts(std::uint64_t opens, std::uint64_t letterW) {
    constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;  // its next byte is not known here
    return opens & ((letterW >> 1) | kLastByte);
}

// The tag marks of the `count` (at most 64) bytes at `at`, one at a time: the plain
// kernel's classification, and every kernel's for a stretch's last, shorter window.
TagMarks ClassifyPartWindow(const char* at, std::size_t count);
// CR removal from `in` on, where `out` (<= in) is where the next kept byte goes: the
// runs between CRs moved down with memmove. Returns the new end.
char* MoveRunsBetweenCarriageReturns(char* out, const char* in, const char* end);

// Each version's functions where this build has them, else nullptr: the kernel table's
// `functions` column (kernels.cpp).
extern const KernelFunctions kPlain;
constexpr const KernelFunctions* kPlainIfBuilt = &kPlain;
#if defined(WAYFOLD_HAS_SSE2)
extern const KernelFunctions kSse2;
constexpr const KernelFunctions* kSse2IfBuilt = &kSse2;
#else
constexpr const KernelFunctions* kSse2IfBuilt = nullptr;
#endif
#if defined(WAYFOLD_HAS_AVX2)
extern const KernelFunctions kAvx2;
constexpr const KernelFunctions* kAvx2IfBuilt = &kAvx2;
#else
constexpr const KernelFunctions* kAvx2IfBuilt = nullptr;
#endif

// The processor tests of the table's `processorRunsIt` column.
inline bool EveryProcessor() { return true; }  // the plain kernel, and SSE2 where it is built (the x86-64 baseline)
bool ProcessorHasAvx2();  // false where AVX2 is not built

}  // namespace wayfold::kernels
