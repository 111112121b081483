/*
 * Keeps one table of the converter's options and one of its exit statuses, and builds the usage
 * text, the tables for the manual page and the command-line parser from them. Each Option carries
 * its spellings, whether it takes an argument, its help and manual text, and a setter that writes
 * into CommandOptions. A row added to kOptions therefore appears in the help, in OptionTable and
 * in the parser. ParseCommandLine walks argv once. It matches long names exactly or by a unique
 * prefix and short letters one at a time, and it stops at the first error, leaving a message in
 * `error`.
 */
#include "command_options.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace wayfold {
namespace {

// One row of kOptions; a non-empty shortName is a dash and one letter, and FindShort reads only
// that letter.
struct Option {
    const char* shortName;  // "" for none
    const char* longName;
    const char* argument;   // the name of its argument, nullptr for none
    bool inSynopsis;        // shown in the usage line (the options of a conversion)
    const char* help;       // its lines in the usage text, LF between them
    // Writes the option into CommandOptions; `argument` is nullptr for an option that takes none.
    void (*set)(CommandOptions&, const char* argument);
    const char* manual;     // its description in the manual page, in man(7) markup
};

// The usage line, the option list, OptionTable and the prefix search all walk these rows in this
// order.
const Option kOptions[] = {
    {"-f", "--force", nullptr, true, "replace an existing output file",
     [](CommandOptions& o, const char*) { o.force = true; },
     "Replace an existing output file.\nWithout it an existing output file is an error."},
    {"-r", "--report", nullptr, true,
     "name each skipped waypoint and the line where it starts,\nas PATH:LINE: skipped: REASON, on standard error",
     [](CommandOptions& o, const char*) { o.report = true; },
     "Name every waypoint that the summary counts as skipped, one line each on\n"
     "standard error, in input order and before the summary of its input:\n"
     ".RS\n.PP\n.IB path : line :\nskipped:\n.I reason\n.RI ( fields )\n.PP\n"
     ".I line\nis the line on which the waypoint's\n.B <wpt\nstarts.\n"
     ".I fields\nare what the waypoint has of its name,\n.B lat\nand\n.BR l\\&on ,\n"
     "each in double quotes as the file holds them, cut after 40 characters\n"
     "(marked \\(lq...\\(rq) and with double quotes, backslashes and control\n"
     "characters escaped, so that each waypoint stays one line.\n"
     "The CSV, the summary and the exit status are the same with and without it.\n.RE"},
    {"-q", "--quiet", nullptr, true, "print errors only: no summary, no progress line",
     [](CommandOptions& o, const char*) { o.quiet = true; },
     "Print errors only: no summaries, credit lines or progress line.\n"
     "Failures and refusals are reported as always, the exit status is the same,\n"
     "and the lines that\n.B \\-\\-report\nasks for are written."},
    {"-o", "--output", "OUTPUT", true, "write the CSV to OUTPUT (one INPUT only; - for standard output)",
     [](CommandOptions& o, const char* argument) { o.output = argument; },
     "Write the CSV to\n.I output\ninstead (one\n.I input\nonly).\nWith\n.BR \"\\-o \\-\" ,\n"
     "the CSV goes to standard output and the summary to standard error."},
    {"-h", "--help", nullptr, false, "show this help and exit", [](CommandOptions& o, const char*) { o.help = true; },
     "Show a short help and exit."},
    {"", "--version", nullptr, false, "show the version and exit",
     [](CommandOptions& o, const char*) { o.version = true; },
     "Show the version and exit."},
};

// Where the help of each option starts in its line.
constexpr std::size_t kHelpColumn = 23;

// The exit statuses in the order the usage text lists them; a meaning may span lines, which
// Indented aligns.
const ExitStatusDescription kExitStatuses[] = {
    {kExitConverted, "every input was converted"},
    {kExitFailed,
     "an input failed, and its message says why: nothing of it was written,\n"
     "and its existing CSV stays as it was (one written in place, a device or\n"
     "a file with other hard links, may be incomplete); or a summary was lost"},
    {kExitUsage, "a usage error (also WAYFOLD_KERNEL naming no kernel):\nnothing was read or written"},
    {kExitKernelUnavailable, "the kernel that WAYFOLD_KERNEL names cannot run on this processor"},
};

// Where the meaning of each exit status starts in its line.
constexpr std::size_t kStatusColumn = 6;

// `text` with each of its line breaks followed by `indent` blanks.
std::string Indented(const char* text, std::size_t indent) {
    // For "a\nb" with an indent of 6 it gives "a\n      b"; a trailing line break is also followed
    // by the blanks.
    std::string indented;
    for (const char* c = text; *c; ++c) {
        indented += *c;
        if (*c == '\n') indented += std::string(indent, ' ');
    }
    return indented;
}

}  // namespace

std::string UsageText() {
    std::string synopsis;
    // Only rows marked inSynopsis enter the usage line, each as [short ARG|long ARG], e.g. [-o
    // OUTPUT|--output OUTPUT]; -h and --version stay out.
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
        // A row without a short name gets four blanks in place of "-x, ", so all long names start
        // in the same column.
        line += option.shortName[0] ? std::string(option.shortName) + ", " : "    ";
        line += option.longName;
        if (option.argument) line += std::string("=") + option.argument;
        // Pads, or cuts, the spellings to 22 characters, so that after the blank the help starts
        // at column 23, where its later lines are indented too.
        line.resize(kHelpColumn - 1, ' ');
        line += ' ' + Indented(option.help, kHelpColumn);
        list += line + "\n";
    }
    // The end-of-options marker has no row, so it is added by hand with "--" under the long names
    // and its help at the same column.
    std::string endOfOptions = "      --";
    endOfOptions.resize(kHelpColumn, ' ');
    list += endOfOptions + "end the options: every argument after it is an INPUT\n";
    std::string statuses;
    for (const ExitStatusDescription& exit : kExitStatuses) {
        // Each status number follows two blanks and is padded to column 6, where its meaning and
        // that meaning's later lines start.
        std::string line = "  " + std::to_string(exit.status);
        line.resize(kStatusColumn, ' ');
        statuses += line + Indented(exit.meaning, kStatusColumn) + "\n";
    }
    return "Usage: wayfold-convert" + synopsis +
           " [INPUT...]\n"
           "Converts the waypoints of each GPX file INPUT to a CSV file (longitude, latitude,\n"
           "name, description or comment; CR LF line ends) and prints a summary.\n"
           "\n"
           "The file name of INPUT must hold \".gpx\" in any letter case. The output is written\n"
           "beside INPUT: the first \".gpx\" of its file name turned into \".csv\" and the rest\n"
           "of the name dropped, unless -o names it. An INPUT of - reads standard input; its\n"
           "output must then be named with -o. Without INPUT, standard input (not a terminal)\n"
           "is read and the CSV written to standard output, as -o - - does.\n"
           "\n" +
           list +
           "\n"
           "Short options may be grouped (-fr) and take their argument attached (-oOUTPUT);\n"
           "a long option may be shortened while it stays unambiguous (--rep).\n"
           "\n"
           "Exit status:\n" +
           statuses;
}

std::vector<OptionDescription> OptionTable() {
    std::vector<OptionDescription> table;
    for (const Option& option : kOptions) {
        // Hands out every row, -h and --version included, with its manual text but without its
        // setter.
        table.push_back({option.shortName, option.longName, option.argument, option.inSynopsis, option.help,
                         option.manual});
    }
    return table;
}

std::vector<ExitStatusDescription> ExitStatusTable() {
    return std::vector<ExitStatusDescription>(std::begin(kExitStatuses), std::end(kExitStatuses));
}

namespace {

// The option whose long name `name` is, or begins (an unambiguous prefix, as getopt_long
// takes it: --rep for --report). nullptr with `error` otherwise.
const Option* FindLong(const std::string& name, std::string& error) {
    std::vector<const Option*> prefixed;
    for (const Option& option : kOptions) {
        // An exact name is taken at once, even when it is also the start of a longer long name.
        if (name == option.longName) return &option;
        // A name of only two characters matches nothing by prefix, so "--=x" is reported as
        // unknown.
        if (name.size() > 2 && std::strncmp(option.longName, name.c_str(), name.size()) == 0) prefixed.push_back(&option);
    }
    // E.g. --rep begins only --report and is taken, and --v only --version.
    if (prefixed.size() == 1) return prefixed.front();
    if (prefixed.empty()) {
        error = "unknown option: " + name;
        return nullptr;
    }
    // The candidates are listed in table order, joined as "a, b or c".
    error = "ambiguous option: " + name + " could be";
    for (std::size_t at = 0; at < prefixed.size(); ++at) {
        error += std::string(at == 0 ? " " : at + 1 == prefixed.size() ? " or " : ", ") + prefixed[at]->longName;
    }
    return nullptr;
}

const Option* FindShort(char letter) {
    for (const Option& option : kOptions) {
        // Rows with an empty shortName are skipped, so --version has no short form.
        if (option.shortName[0] && option.shortName[1] == letter) return &option;
    }
    return nullptr;
}

// The spellings of --help that Windows users type.
bool IsWindowsHelp(const char* argument) {
#ifdef _WIN32
    for (const char* help : {"/?", "-?", "/h", "/H"}) {
        if (std::strcmp(argument, help) == 0) return true;
    }
#else
    (void)argument;
#endif
    return false;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandOptions& options, std::string& error) {
    bool optionsEnded = false;
    std::vector<const Option*> given;
    // Takes `option`, with `value` (nullptr: none given with it; the next argument then is its
    // argument when it takes one). `shown` is how the user wrote it, for the messages.
    auto take = [&](const Option& option, const char* value, int& i, const std::string& shown) {
        // A value attached to an option that takes none is refused, e.g. --force=yes.
        if (!option.argument && value) {
            error = "option takes no argument: " + shown + "=" + value;
            return false;
        }
        // Without an attached value the next argument is taken even when it starts with a dash: -o
        // -f writes to a file named -f.
        if (option.argument && !value) {
            if (i + 1 == argc) {
                error = "option requires an argument: " + shown;
                return false;
            }
            value = argv[++i];
        }
        // An empty argument, as in --output= or -o "", is refused.
        if (option.argument && *value == '\0') {
            error = "empty argument of " + shown;
            return false;
        }
        // Only options with an argument are recorded, so -f -f passes while a second -o or
        // --output fails; the message always names the short form.
        if (option.argument) {  // an option with an argument is given once
            for (const Option* earlier : given) {
                if (earlier == &option) {
                    error = std::string("only one ") + option.shortName + " is allowed";
                    return false;
                }
            }
            given.push_back(&option);
        }
        option.set(options, value);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A Windows help spelling ends parsing at once with help set, whatever arguments follow
        // it.
        if (!optionsEnded && IsWindowsHelp(argument)) {
            options.help = true;
            return true;
        }
        // Arguments that do not start with a dash, a lone "-", and every argument after "--" are
        // inputs, kept in order.
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.inputs.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // The name is what precedes the first "=", and the value is everything after it; the
        // messages show the name as typed, e.g. --rep.
        if (argument[1] == '-') {  // --name or --name=value
            const char* equals = std::strchr(argument, '=');
            std::string name = equals ? std::string(argument, equals) : std::string(argument);
            const Option* option = FindLong(name, error);
            if (!option || !take(*option, equals ? equals + 1 : nullptr, i, name)) return false;
        } else {  // -f, grouped -fr, with an attached argument -ox.csv
            for (const char* letter = argument + 1; *letter; ++letter) {
                const Option* option = FindShort(*letter);
                if (!option) {
                    error = std::string("unknown option: -") + *letter;
                    // In a group the whole argument is named, e.g. unknown option: -x (in -fx).
                    if (argument[2]) error += std::string(" (in ") + argument + ")";
                    return false;
                }
                // An option that takes an argument takes the rest of the group as it: -oout.csv
                // gives out.csv, while -fo takes the next argument.
                const char* attached = option->argument && letter[1] ? letter + 1 : nullptr;
                if (!take(*option, attached, i, option->shortName)) return false;
                // After help, version or an option that took an argument, the rest of the group is
                // not read as letters.
                if (options.help || options.version || option->argument) break;
            }
        }
        // Once help or version is set, later arguments, even wrong ones, are not checked.
        if (options.help || options.version) return true;  // the rest is not looked at
    }
    return true;
}

}  // namespace wayfold
