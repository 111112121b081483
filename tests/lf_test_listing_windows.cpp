// A Windows test program lists its cases (--gtest_list_tests) with LF line ends, as on other
// systems: CTest reads that list through Wine to register each case as a test of its own,
// and the CR that Windows' C library writes in text mode would end up in every suite's name.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

struct StandardOutputInBinaryMode {
    StandardOutputInBinaryMode() { _setmode(_fileno(stdout), _O_BINARY); }
} standardOutputInBinaryMode;  // before main

}  // namespace
