// What the command-line converter does differently on Windows: it expands wildcards
// itself (the shell does not) and speaks the active code page to the console.
#pragma once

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

#ifndef _WIN32
inline std::vector<std::string> ExpandWildcards(const std::vector<const char*>& inputs) {
    return std::vector<std::string>(inputs.begin(), inputs.end());
}
inline ConsoleInActiveCodePage::ConsoleInActiveCodePage() = default;
inline ConsoleInActiveCodePage::~ConsoleInActiveCodePage() = default;
#endif

}  // namespace wayfold
