// The options of wayfold-convert, in one table that both the usage text and the parser read.
#pragma once

#include <string>
#include <vector>

namespace wayfold {

struct CommandOptions {
    bool force = false;
    bool report = false;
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

// Parses the arguments. False with `error` (a usage error) otherwise.
bool ParseCommandLine(int argc, char** argv, CommandOptions& options, std::string& error);

}  // namespace wayfold
