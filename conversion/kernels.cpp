// The kernel table and the choice from it (kernels.h). The choice is made on the first call
// that needs a kernel, never while the program starts, so that a test's or the environment's
// choice is seen and nothing depends on the order of static constructors.
#include <atomic>
#include <cstring>
#include <iterator>

#include "kernel_versions.h"

namespace wayfold {
namespace {

// The kernels of the kernel list, slowest first; each row points to what its file says of it.
constexpr KernelRow kKernels[] = {
#define WAYFOLD_KERNEL(name) {#name, &kernels::name::kVersion},
#include "kernel_list.inc"
#undef WAYFOLD_KERNEL
};

std::atomic<Kernel> activeKernel{nullptr};
std::atomic<KernelRequest> kernelRequest{nullptr};

// The active kernel, chosen on first use.
Kernel Active() {
    if (Kernel kernel = activeKernel.load(std::memory_order_acquire)) return kernel;
    KernelRequest request = kernelRequest.load(std::memory_order_acquire);
    activeKernel.store(request ? request() : FastestKernel(), std::memory_order_release);
    return activeKernel.load(std::memory_order_acquire);
}

const KernelFunctions& ActiveFunctions() { return FunctionsOf(Active()); }

}  // namespace

void ClassifyTagMarks(const char* at, std::size_t size, TagMarks* marks) {
    std::size_t whole = size / kTagMarkWindow;
    ActiveFunctions().classifyWindows(at, whole, marks);
    if (std::size_t rest = size % kTagMarkWindow) marks[whole] = kernels::ClassifyPartWindow(at + whole * kTagMarkWindow, rest);
}

SkimmedWindows SkimWindows(const char* at, std::size_t windows) { return ActiveFunctions().skimWindows(at, windows); }

char* RemoveCarriageReturns(char* begin, char* end) { return ActiveFunctions().removeCarriageReturns(begin, end); }

std::uint64_t CountLineFeeds(const char* begin, const char* end) { return ActiveFunctions().countLineFeeds(begin, end); }

KernelRows EveryKernel() { return {std::begin(kKernels), std::end(kKernels)}; }

bool KernelAvailable(Kernel kernel) {
    return kernel->version->functions != nullptr && kernel->version->processorRunsIt();
}

const KernelFunctions& FunctionsOf(Kernel kernel) { return *kernel->version->functions; }

Kernel FastestKernel() {
    Kernel fastest = &kKernels[0];
    for (const KernelRow& row : EveryKernel()) {
        if (KernelAvailable(&row)) fastest = &row;
    }
    return fastest;
}

Kernel ActiveKernel() { return Active(); }

bool ForceKernel(Kernel kernel) {
    if (!KernelAvailable(kernel)) return false;
    activeKernel.store(kernel, std::memory_order_release);
    return true;
}

Kernel KernelNamed(const char* name) {
    for (const KernelRow& row : EveryKernel()) {
        if (std::strcmp(name, row.name) == 0) return &row;
    }
    return nullptr;
}

void SetKernelRequest(KernelRequest request) { kernelRequest.store(request, std::memory_order_release); }

}  // namespace wayfold
