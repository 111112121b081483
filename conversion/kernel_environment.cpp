/*
 * Resolves a value of WAYFOLD_KERNEL to a kernel, ending the program with a distinct status when
 * the value names no kernel or names one that is not available. A namespace-scope initializer
 * registers the environment lookup with SetKernelRequest.
 */
#include "kernel_environment.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wayfold {

std::string UnknownKernelText(const char* value) {
    if (value == nullptr || *value == '\0' || KernelNamed(value)) return "";
    std::string names;
    // Joins the table's names, separated by commas.
    for (const KernelRow& row : EveryKernel()) names = names + (names.empty() ? "" : ", ") + row.name;
    return std::string(kKernelVariable) + "=" + value + ": no such kernel; the kernels are " + names;
}

Kernel KernelFromEnvironment(const char* value) {
    // Unset and empty mean the same: the fastest kernel.
    if (value == nullptr || *value == '\0') return FastestKernel();
    Kernel kernel = KernelNamed(value);
    if (!kernel) {
        std::fprintf(stderr, "%s\n", UnknownKernelText(value).c_str());
        std::fflush(stderr);
        std::exit(kUnknownKernelStatus);
    }
    if (!KernelAvailable(kernel)) {
        std::fprintf(stderr, "%s=%s: this program or processor has no %s kernel; stopped\n", kKernelVariable,
                     value, value);
        std::fflush(stderr);
        std::exit(kKernelUnavailableStatus);
    }
    return kernel;
}

namespace {

// Reads the variable only when it is called.
Kernel KernelAskedByEnvironment() { return KernelFromEnvironment(std::getenv(kKernelVariable)); }

// Only says where to ask: the environment is read on the first use of a kernel.
[[maybe_unused]] const bool kAsksEnvironment = (SetKernelRequest(KernelAskedByEnvironment), true);

}  // namespace
}  // namespace wayfold
