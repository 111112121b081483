// The byte kernels: the only loops that look at every byte of the input. Each exists in a
// plain version (standard C++, what arm64 and other processors run), an SSE2 one (the
// x86-64 baseline) and an AVX2 one (x86-64 processors that have it; not in the Windows
// build). They only find and move bytes; every decision about them is the reader's, so
// every kernel gives the same results.
//   - classification: which bytes of a stretch are the tag marks "<" and ">", and which
//     "<" may open a waypoint;
//   - skimming: the first "<" of a stretch that may open a waypoint, and how far apart its
//     ">" are before it, without storing the marks (for text passed over whole, CRs and all);
//   - CR removal: every CR byte of the bytes taken goes, the others move down over the gaps;
//   - LF counting: the line numbers of --report.
// The kernel is chosen on first use: the one a test forced, else the fastest available.
// Programs that link wayfold_kernel_environment (the tests and wayfold-convert, not the
// window) let the environment variable WAYFOLD_KERNEL choose it (kernel_environment.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wayfold {

constexpr std::size_t kTagMarkWindow = 64;

// Bit i is set when byte i of the window is "<" (opens) or ">" (closes). waypointStarts
// keeps the opens that may start a "wpt" tag: those followed by a byte of
// kBytesAfterWaypointOpen ("w" or "W", reading_rules.h), and an open in the window's last
// byte, whose next byte is not looked at.
struct TagMarks {
    std::uint64_t opens;
    std::uint64_t closes;
    std::uint64_t waypointStarts;
};

// The tag marks of the `size` bytes at `at`, one TagMarks per window of 64 bytes (the
// last window may be shorter; its bits past `size` are clear). Reads no byte beyond them.
void ClassifyTagMarks(const char* at, std::size_t size, TagMarks* marks);
// What skimming `windows` whole windows from `at` tells, storing nothing:
//   waypointStart: the first "<" followed by a byte of kBytesAfterSkimmedWaypointOpen ("w",
//     "W" or a CR: skimmed bytes keep their CRs); a "<" in the last byte counts as one, as the
//     byte after it is not looked at. windows * kTagMarkWindow when there is none.
//   closesAreDense: no more than kMostWindowsWithoutClose windows in a row hold no ">", among
//     the windows up to and including the one that holds waypointStart (all of them when there
//     is none).
constexpr std::size_t kMostWindowsWithoutClose = 13;
struct SkimmedWindows {
    std::size_t waypointStart;
    bool closesAreDense;
};
SkimmedWindows SkimWindows(const char* at, std::size_t windows);
// Removes every CR of [begin, end) in place, moving the other bytes down over the gaps.
// Returns the new end. Writes no byte outside [begin, end).
char* RemoveCarriageReturns(char* begin, char* end);
// The number of LF bytes in [begin, end).
std::uint64_t CountLineFeeds(const char* begin, const char* end);

// One kernel's versions of the three loops, for tests that hold them against each other.
struct KernelFunctions {
    // Classifies `windows` whole windows from `at` into marks[0, windows).
    void (*classifyWindows)(const char* at, std::size_t windows, TagMarks* marks);
    SkimmedWindows (*skimWindows)(const char* at, std::size_t windows);
    char* (*removeCarriageReturns)(char* begin, char* end);
    std::uint64_t (*countLineFeeds)(const char* begin, const char* end);
};

// What a kernel's own file, kernels_NAME.cpp, says of it as kernels::NAME::kVersion.
struct KernelVersion {
    // This build's versions, nullptr when it has none (another processor family, or a
    // compiler that cannot build them).
    const KernelFunctions* functions;
    // Whether the processor runs them.
    bool (*processorRunsIt)();
};

// One row of the kernel table (kernels.cpp), which lists every kernel, slowest first. The
// table is made from the kernel list (WAYFOLD_KERNELS in conversion/CMakeLists.txt), from
// which the per-kernel test runs come too; the choice of the fastest and the names
// WAYFOLD_KERNEL takes come from the table. Adding a kernel is its file and its name there.
struct KernelRow {
    const char* name;
    const KernelVersion* version;
};
// A kernel is its row of the table.
using Kernel = const KernelRow*;

// The rows of the table, for `for (const KernelRow& row : EveryKernel())`.
struct KernelRows {
    const KernelRow* first;
    const KernelRow* last;
    const KernelRow* begin() const { return first; }
    const KernelRow* end() const { return last; }
};
KernelRows EveryKernel();

// Whether this program has the kernel and the processor can run it.
bool KernelAvailable(Kernel kernel);
// The kernel's functions; it must be available.
const KernelFunctions& FunctionsOf(Kernel kernel);
// The fastest kernel available: the last available row.
Kernel FastestKernel();
// The kernel that the calls above use; chooses it when none is chosen yet.
Kernel ActiveKernel();
// Test hook: the calls above use `kernel` from now on, chosen before or not. False, and
// nothing changed, when the kernel is not available.
[[nodiscard]] bool ForceKernel(Kernel kernel);

// The kernel of that name (exactly, as WAYFOLD_KERNEL takes it), or nullptr.
Kernel KernelNamed(const char* name);

// What decides the kernel on first use when no test forced one; without it, FastestKernel.
// Set before the first use (kernel_environment.cpp does it as the program starts).
using KernelRequest = Kernel (*)();
void SetKernelRequest(KernelRequest request);

}  // namespace wayfold
