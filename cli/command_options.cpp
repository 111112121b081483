#include "command_options.h"

#include <cstddef>
#include <cstring>

namespace wayfold {
namespace {

struct Option {
    const char* shortName;  // "" for none
    const char* longName;
    const char* argument;   // the name of its argument, nullptr for none
    bool inSynopsis;        // shown in the usage line (the options of a conversion)
    const char* help;       // its lines in the usage text, LF between them
    void (*set)(CommandOptions&, const char* argument);
};

const Option kOptions[] = {
    {"-f", "--force", nullptr, true, "replace an existing output file",
     [](CommandOptions& o, const char*) { o.force = true; }},
    {"-r", "--report", nullptr, true,
     "name each skipped waypoint and the line where it starts,\nas PATH:LINE: skipped: REASON, on standard error",
     [](CommandOptions& o, const char*) { o.report = true; }},
    {"-o", "--output", "OUTPUT", true, "write the CSV to OUTPUT (one INPUT only; - for standard output)",
     [](CommandOptions& o, const char* argument) { o.output = argument; }},
    {"-h", "--help", nullptr, false, "show this help and exit", [](CommandOptions& o, const char*) { o.help = true; }},
    {"", "--version", nullptr, false, "show the version and exit",
     [](CommandOptions& o, const char*) { o.version = true; }},
};

// Where the help of each option starts in its line.
constexpr std::size_t kHelpColumn = 23;

}  // namespace

std::string UsageText() {
    std::string synopsis;
    for (const Option& option : kOptions) {
        if (!option.inSynopsis) continue;
        std::string shortForm = option.shortName, longForm = option.longName;
        if (option.argument) {
            shortForm += std::string(" ") + option.argument;
            longForm += std::string(" ") + option.argument;
        }
        synopsis += " [" + shortForm + "|" + longForm + "]";
    }
    std::string list;
    for (const Option& option : kOptions) {
        std::string line = "  ";
        line += option.shortName[0] ? std::string(option.shortName) + ", " : "    ";
        line += option.longName;
        if (option.argument) line += std::string(" ") + option.argument;
        line.resize(kHelpColumn - 1, ' ');
        line += ' ';
        for (const char* help = option.help; *help; ++help) {
            line += *help;
            if (*help == '\n') line += std::string(kHelpColumn, ' ');
        }
        list += line + "\n";
    }
    return "Usage: wayfold-convert" + synopsis +
           " INPUT...\n"
           "Converts the waypoints of each GPX file INPUT to a CSV file (longitude, latitude,\n"
           "name, description or comment; CR LF line ends) and prints a summary.\n"
           "\n"
           "The output of INPUT is INPUT with its \".gpx\" (else \".GPX\") turned into \".csv\"\n"
           "and the rest of the path dropped, unless -o names it. An INPUT of - reads standard\n"
           "input; its output must then be named with -o.\n"
           "\n" +
           list +
           "\n"
           "Exit status: 0 when every input was converted, 1 when any failed, 2 for a usage error.\n";
}

bool ParseCommandLine(int argc, char** argv, CommandOptions& options, std::string& error) {
    bool optionsEnded = false;
    std::vector<const Option*> given;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.inputs.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        const Option* found = nullptr;
        const char* value = nullptr;  // an argument given as --long=value
        for (const Option& option : kOptions) {
            std::size_t longLength = std::strlen(option.longName);
            if (std::strcmp(argument, option.shortName) == 0 || std::strcmp(argument, option.longName) == 0) {
                found = &option;
            } else if (std::strncmp(argument, option.longName, longLength) == 0 && argument[longLength] == '=') {
                found = &option;
                value = argument + longLength + 1;
            }
            if (found) break;
        }
        if (!found) {
            error = std::string("unknown option: ") + argument;
            return false;
        }
        if (!found->argument && value) {
            error = std::string("option takes no argument: ") + argument;
            return false;
        }
        if (found->argument && !value) {
            if (i + 1 == argc) {
                error = std::string("option requires an argument: ") + argument;
                return false;
            }
            value = argv[++i];
        }
        if (found->argument && *value == '\0') {
            error = std::string("empty argument of ") + (argument[std::strlen(argument) - 1] == '=' ? found->longName : argument);
            return false;
        }
        if (found->argument) {  // an option with an argument is given once
            for (const Option* earlier : given) {
                if (earlier == found) {
                    error = std::string("only one ") + found->shortName + " is allowed";
                    return false;
                }
            }
            given.push_back(found);
        }
        found->set(options, value);
        if (options.help || options.version) return true;  // the rest is not looked at
    }
    return true;
}

}  // namespace wayfold
