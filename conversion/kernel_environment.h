// The environment variable WAYFOLD_KERNEL=NAME forces the kernel of that name in the kernel
// table (kernels.h: plain, sse2, avx2), so that the tests, the fuzz replays and
// wayfold-convert can be run on each one. Only programs
// that link the library wayfold_kernel_environment read it, the first time a kernel is
// needed (its one static constructor only says where to ask); the window reads no
// environment. Unset or empty, the fastest available kernel runs.
//
// It never runs another kernel than the one named:
//   - a name that is none of the kernels' prints a message and ends the program with
//     kUnknownKernelStatus, a usage error as wayfold-convert has it;
//   - a kernel that this program or processor lacks prints a message and ends the program
//     with kKernelUnavailableStatus, which CTest reports as a skipped test
//     (SKIP_RETURN_CODE in cmake/WayfoldTest.cmake).
#pragma once

#include <string>

#include "kernels.h"

namespace wayfold {

constexpr const char* kKernelVariable = "WAYFOLD_KERNEL";
constexpr int kKernelUnavailableStatus = 77;
constexpr int kUnknownKernelStatus = 2;

// The message for a value of WAYFOLD_KERNEL that names no kernel, with the names it takes;
// empty for a kernel's name, an empty value and nullptr (unset).
std::string UnknownKernelText(const char* value);

// The kernel that the value of WAYFOLD_KERNEL asks for (nullptr: unset). Ends the program
// as above when it names none, or one that is not available.
Kernel KernelFromEnvironment(const char* value);

}  // namespace wayfold
