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

// Parses the arguments. False with `error` (a usage error) otherwise.
bool ParseCommandLine(int argc, char** argv, CommandOptions& options, std::string& error);

}  // namespace wayfold
