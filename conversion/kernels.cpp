// The kernel choice (kernels.h): made on the first call that needs a kernel, never while
// the program starts, so that a test's or the environment's choice is seen and nothing
// depends on the order of static constructors.
#include <atomic>
#include <cstring>

#include "kernel_versions.h"

namespace wayfold {
namespace {

constexpr const char* kKernelNames[] = {"plain", "sse2", "avx2"};

std::atomic<const KernelFunctions*> activeFunctions{nullptr};
std::atomic<Kernel> activeKernel{Kernel::kPlain};
std::atomic<KernelRequest> kernelRequest{nullptr};

void Activate(Kernel kernel) {
    activeKernel.store(kernel, std::memory_order_relaxed);
    activeFunctions.store(&FunctionsOf(kernel), std::memory_order_release);
}

// The kernel's functions, chosen on first use.
const KernelFunctions& Active() {
    if (const KernelFunctions* functions = activeFunctions.load(std::memory_order_acquire)) return *functions;
    KernelRequest request = kernelRequest.load(std::memory_order_acquire);
    Activate(request ? request() : FastestKernel());
    return *activeFunctions.load(std::memory_order_acquire);
}

}  // namespace

void ClassifyTagMarks(const char* at, std::size_t size, TagMarks* marks) {
    std::size_t whole = size / kTagMarkWindow;
    Active().classifyWindows(at, whole, marks);
    if (std::size_t rest = size % kTagMarkWindow) marks[whole] = kernels::ClassifyPartWindow(at + whole * kTagMarkWindow, rest);
}

char* RemoveCarriageReturns(char* begin, char* end) { return Active().removeCarriageReturns(begin, end); }

std::uint64_t CountLineFeeds(const char* begin, const char* end) { return Active().countLineFeeds(begin, end); }

bool KernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPlain: return true;
#if defined(WAYFOLD_HAS_SSE2)
        case Kernel::kSse2: return true;
#endif
#if defined(WAYFOLD_HAS_AVX2)
        case Kernel::kAvx2: return kernels::ProcessorHasAvx2();
#endif
        default: return false;
    }
}

const KernelFunctions& FunctionsOf(Kernel kernel) {
    switch (kernel) {
#if defined(WAYFOLD_HAS_AVX2)
        case Kernel::kAvx2: return kernels::kAvx2;
#endif
#if defined(WAYFOLD_HAS_SSE2)
        case Kernel::kSse2: return kernels::kSse2;
#endif
        default: return kernels::kPlain;
    }
}

Kernel FastestKernel() {
    if (KernelAvailable(Kernel::kAvx2)) return Kernel::kAvx2;
    if (KernelAvailable(Kernel::kSse2)) return Kernel::kSse2;
    return Kernel::kPlain;
}

Kernel ActiveKernel() {
    Active();
    return activeKernel.load(std::memory_order_relaxed);
}

bool ForceKernel(Kernel kernel) {
    if (!KernelAvailable(kernel)) return false;
    Activate(kernel);
    return true;
}

const char* KernelName(Kernel kernel) { return kKernelNames[static_cast<int>(kernel)]; }

bool KernelNamed(const char* name, Kernel* kernel) {
    for (Kernel candidate : kEveryKernel) {
        if (std::strcmp(name, KernelName(candidate)) == 0) {
            *kernel = candidate;
            return true;
        }
    }
    return false;
}

void SetKernelRequest(KernelRequest request) { kernelRequest.store(request, std::memory_order_release); }

}  // namespace wayfold
