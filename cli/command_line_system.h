// What the command-line converter does differently on Windows: it expands wildcards
// itself (the shell does not) and speaks the active code page to the console.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace wayfold {

// Each input holding "*" or "?" becomes the names it matches, in order, with its folder
// part kept; one that matches nothing stays as it is (and is then reported as missing).
// Elsewhere the shell has expanded them already and the inputs stay as they are.
std::vector<std::string> ExpandWildcards(const std::vector<const char*>& inputs);

// While it lives, the console shows the program's messages in the active code page (UTF-8
// under the manifest) instead of the console's own; the old code page comes back after.
class ConsoleInActiveCodePage {
public:
    ConsoleInActiveCodePage();
    ~ConsoleInActiveCodePage();
    ConsoleInActiveCodePage(const ConsoleInActiveCodePage&) = delete;
    ConsoleInActiveCodePage& operator=(const ConsoleInActiveCodePage&) = delete;

private:
    unsigned previous_ = 0;  // 0: nothing to give back
};

// Opens each of the standard descriptors 0, 1 and 2 that the caller left closed on the null
// device, so that no file the program opens takes its number (and receives its messages).
// Called first thing.
void OpenClosedStandardStreams();

// True when the C library gave `stream` no descriptor at all, which OpenClosedStandardStreams
// cannot reach: on Windows a program started without a standard handle has such a stream
// (descriptor -2). What goes there is dropped, as on the null device, and is no lost
// output. Elsewhere false: the descriptors were opened on the null device.
bool HasNoDescriptor(std::FILE* stream);

// True when `stream` is a terminal (on Windows a console; the NUL device is none).
bool IsTerminal(std::FILE* stream);

#ifndef _WIN32
inline std::vector<std::string> ExpandWildcards(const std::vector<const char*>& inputs) {
    return std::vector<std::string>(inputs.begin(), inputs.end());
}
inline ConsoleInActiveCodePage::ConsoleInActiveCodePage() = default;
inline ConsoleInActiveCodePage::~ConsoleInActiveCodePage() = default;
#endif

}  // namespace wayfold
