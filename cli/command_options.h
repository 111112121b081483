// The options of wayfold-convert, in one table that both the usage text and the parser read.
#pragma once

#include <string>
#include <vector>

namespace wayfold {

struct CommandOptions {
    bool force = false;
    bool report = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    const char* output = nullptr;
    std::vector<const char*> inputs;
};

// The help text, its option list made from the table.
std::string UsageText();

// An option as the table describes it, for the files made from it at build time (the shell
// completions and the manual page's OPTIONS, packaging/option_files.cpp).
struct OptionDescription {
    const char* shortName;  // "" for none
    const char* longName;
    const char* argument;   // the name of its argument, nullptr for none
    bool inSynopsis;        // an option of a conversion; the others (--help, --version) stand alone
    const char* help;       // its lines in the usage text, LF between them
    const char* manual;     // its description in the manual page, in man(7) markup
};
std::vector<OptionDescription> OptionTable();

// The exit statuses, in one table that the usage text and the manual page show (and the
// README copies).
enum ExitStatus : int {
    kExitConverted = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitKernelUnavailable = 77,  // kernel_environment.h's, for the tests that force a kernel
};
struct ExitStatusDescription {
    int status;
    const char* meaning;  // LF between its lines in the usage text; plain text
};
std::vector<ExitStatusDescription> ExitStatusTable();

// Parses the arguments. False with `error` (a usage error) otherwise.
bool ParseCommandLine(int argc, char** argv, CommandOptions& options, std::string& error);

}  // namespace wayfold
