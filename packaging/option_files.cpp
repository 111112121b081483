// Writes the files that follow wayfold-convert's option table (cli/command_options.cpp), at
// build time, so that none of them can fall out of step with the parser:
//
//   option_files MANUAL_TEMPLATE OUTPUT_FOLDER
//
// MANUAL_TEMPLATE is the configured manual page with the line kOptionsMarker where the
// OPTIONS list goes, and the line kExitStatusMarker where the exit statuses go. Into OUTPUT_FOLDER: wayfold-convert.1 (the manual page), and the
// completions wayfold-convert.bash (bash), _wayfold-convert (zsh), wayfold-convert.fish (fish)
// and wayfold-convert-completion.ps1 (PowerShell).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_options.h"

namespace {

using wayfold::OptionDescription;

// Each marker is a roff comment line that the rendered page never shows. ReplaceMarker matches it
// together with its newline, so it must stand alone on its own line in the template.
const char kOptionsMarker[] = ".\\\" OPTIONS";
const char kExitStatusMarker[] = ".\\\" EXIT STATUS";

// An option's help on one line: the description that completions show.
std::string Summary(const OptionDescription& option) {
    std::string help = option.help;
    // Newlines become spaces so that a help text of several lines fits one completion description.
    // No other character changes, so each shell's writer still quotes the result itself.
    for (char& c : help) c = c == '\n' ? ' ' : c;
    return help;
}

std::string Lower(std::string text) {
    // Lowercases ASCII only, and every other byte passes through unchanged. For example, an
    // argument named "OUTPUT" becomes "output" for the manual's italics and for the zsh message.
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// A name with its dashes as man(7) writes them.
std::string ManualDashes(const std::string& name) {
    std::string escaped;
    // man(7) may render a bare "-" as a hyphen, while "\-" stays a minus sign. So "--force"
    // becomes "\-\-force", which can be copied from the rendered page.
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
}

// The words a completion offers for `option`: "-f" and "--force".
std::vector<std::string> Names(const OptionDescription& option) {
    std::vector<std::string> names;
    // An empty shortName means the option has no short form, and it is then left out. The long
    // name is always pushed, and it always comes last.
    if (option.shortName[0]) names.push_back(option.shortName);
    names.push_back(option.longName);
    return names;
}

// Text in single quotes for a shell (bash, zsh, fish, PowerShell: '' in PowerShell).
std::string Quoted(const std::string& text, const std::string& quoteInside) {
    std::string quoted = "'";
    // Inside single quotes only the quote itself is special. POSIX shells close the quotes, escape
    // the quote and reopen ('\''), while PowerShell doubles it (''). For example, don't becomes
    // 'don'\''t'.
    for (char c : text) quoted += c == '\'' ? quoteInside : std::string(1, c);
    return quoted + "'";
}
std::string PosixQuoted(const std::string& text) { return Quoted(text, "'\\''"); }

std::string ManualOptions(const std::vector<OptionDescription>& table) {
    std::string list;
    for (const OptionDescription& option : table) {
        list += ".TP\n";
        const std::string shortName = ManualDashes(option.shortName), longName = ManualDashes(option.longName);
        if (option.argument) {
            // -o output, --output output, --output=output
            const std::string argument = Lower(option.argument);
            list += ".BI ";
            if (!shortName.empty()) list += shortName + " \" " + argument + "\\fR, \" ";
            // .BI alternates bold and italic between its arguments. The quoted arguments carry a
            // leading space, the argument and a \fR before the comma, so the names come out bold,
            // the arguments italic and the separators roman.
            list += longName + " \" " + argument + "\\fR, \" " + longName + "= " + argument + "\n";
        } else if (!shortName.empty()) {
            // .BR alternates bold and roman: both names come out bold, and the quoted ", " between
            // them is roman.
            list += ".BR " + shortName + " \", \" " + longName + "\n";
        } else {
            list += ".B " + longName + "\n";
        }
        // The manual text is inserted as it stands, so it must already be roff.
        list += std::string(option.manual) + "\n";
    }
    return list;
}

std::string ManualExitStatuses(const std::vector<wayfold::ExitStatusDescription>& table) {
    std::string list;
    for (const wayfold::ExitStatusDescription& exit : table) {
        std::string meaning = ManualDashes(exit.meaning);
        // Uppercases the first byte only if it is an ASCII a–z letter, and each meaning then gets
        // a closing period. For example, "the input could not be read" becomes "The input could
        // not be read." on its own line.
        meaning[0] = static_cast<char>(meaning[0] >= 'a' && meaning[0] <= 'z' ? meaning[0] - 'a' + 'A' : meaning[0]);
        list += ".TP\n.B " + std::to_string(exit.status) + "\n" + meaning + ".\n";
    }
    return list;
}

// Puts `text` in place of the line `marker`, which the template must hold once.
bool ReplaceMarker(std::string& manual, const char* marker, const std::string& text) {
    const std::string line = std::string(marker) + "\n";
    const std::size_t at = manual.find(line);
    // A second match from at + 1 means the template holds the marker twice. In both failing cases
    // the function returns false with `manual` unchanged.
    if (at == std::string::npos || manual.find(line, at + 1) != std::string::npos) return false;
    // The whole marker line, newline included, gives way to the text, whose entries each end with
    // their own newline.
    manual.replace(at, line.size(), text);
    return true;
}

std::string BashCompletion(const std::vector<OptionDescription>& table) {
    std::string words, withArgument;
    for (const OptionDescription& option : table) {
        for (const std::string& name : Names(option)) {
            // `words` is the space-separated list for compgen -W. `withArgument` joins names with
            // "|" into one bash case pattern, for example "-o|--output".
            words += (words.empty() ? "" : " ") + name;
            if (option.argument) withArgument += (withArgument.empty() ? "" : "|") + name;
        }
    }
    // After an option that takes an argument, any file name completes. A word beginning with a
    // dash completes to option names. Any other word completes to GPX files and folders.
    return "# bash completion for wayfold-convert, made from its option table.\n"
           "_wayfold_convert() {\n"
           "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           "  case \"$prev\" in\n"
           "    " + withArgument + ")\n"
           "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "      return ;;\n"
           "  esac\n"
           "  if [[ \"$cur\" == -* ]]; then\n"
           "    mapfile -t COMPREPLY < <(compgen -W " + PosixQuoted(words) + " -- \"$cur\")\n"
           "  else\n"
           "    # An input's file name holds \".gpx\" in any letter case; folders lead to more.\n"
           "    mapfile -t COMPREPLY < <(compgen -f -X '!*.[gG][pP][xX]*' -- \"$cur\"; compgen -d -- \"$cur\")\n"
           "  fi\n"
           "}\n"
           "complete -o filenames -F _wayfold_convert wayfold-convert\n";
}

std::string ZshCompletion(const std::vector<OptionDescription>& table) {
    std::string arguments;
    for (const OptionDescription& option : table) {
        std::string summary;
        for (char c : Summary(option)) {
            if (c == '[' || c == ']' || c == ':' || c == '\\') summary += '\\';
            summary += c;
        }
        std::string names;
        for (const std::string& name : Names(option)) names += (names.empty() ? "" : " ") + name;
        // --help and --version stand alone; the other options exclude only themselves.
        const std::string exclusion = option.inSynopsis ? "(" + names + ")" : "(- *)";
        for (const std::string& name : Names(option)) {
            std::string zshArgument = exclusion + name;
            // After a short name, "+" lets the argument follow in the same word or the next one.
            // After a long name, "=" allows both --name=value and --name value.
            if (option.argument) zshArgument += name.size() == 2 ? "+" : "=";
            zshArgument += "[" + summary + "]";
            if (option.argument) zshArgument += std::string(":") + Lower(option.argument) + ":_files";
            // Each spec is single-quoted and ends with a backslash continuation, so the final
            // file-argument line closes the _arguments command.
            arguments += "  " + PosixQuoted(zshArgument) + " \\\n";
        }
    }
    return "#compdef wayfold-convert\n"
           "# zsh completion for wayfold-convert, made from its option table.\n"
           "_arguments -s -S \\\n" +
           arguments + "  '*:GPX file:_files -g \"*.[gG][pP][xX]*(-.)\"'\n";
}

std::string FishCompletion(const std::vector<OptionDescription>& table) {
    std::string lines = "# fish completion for wayfold-convert, made from its option table.\n";
    for (const OptionDescription& option : table) {
        std::string line = "complete -c wayfold-convert";
        // Fish's -s and -l take names without their dashes, so the short name skips one character
        // and the long name skips two.
        if (option.shortName[0]) line += std::string(" -s ") + (option.shortName + 1);
        line += std::string(" -l ") + (option.longName + 2);
        // -r makes the option require an argument, and -F completes that argument with file names.
        if (option.argument) line += " -r -F";
        line += " -d " + PosixQuoted(Summary(option));
        lines += line + "\n";
    }
    return lines;
}

std::string PowerShellCompletion(const std::vector<OptionDescription>& table) {
    std::string options;
    for (const OptionDescription& option : table) {
        for (const std::string& name : Names(option)) {
            // Each name gets its own entry, so both the short and the long form show the same
            // help.
            options += "        @{ Name = " + Quoted(name, "''") + "; Help = " + Quoted(Summary(option), "''") + " }\n";
        }
    }
    return "# PowerShell completion for wayfold-convert, made from its option table. To have it in\r\n"
           "# every PowerShell window, add a line that runs it to your profile (notepad $PROFILE):\r\n"
           "#   . \"C:\\Program Files\\wayfold\\wayfold-convert-completion.ps1\"\r\n"
           "# Words that do not begin with a dash complete as file names, as usual.\r\n"
           "Register-ArgumentCompleter -Native -CommandName 'wayfold-convert', 'wayfold-convert.exe' -ScriptBlock {\r\n"
           "    param($wordToComplete, $commandAst, $cursorPosition)\r\n"
           "    if (-not $wordToComplete.StartsWith('-')) { return }\r\n"
           "    $options = @(\r\n" +
           [&] {
               std::string crlf;
               // The script's fixed text already uses CR LF, and this converts the generated
               // entries' LF to match. Help texts hold no newlines after Summary, so only line
               // ends change.
               for (char c : options) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
               return crlf;
           }() +
           "    )\r\n"
           "    foreach ($option in $options) {\r\n"
           "        if ($option.Name.StartsWith($wordToComplete)) {\r\n"
           "            [System.Management.Automation.CompletionResult]::new($option.Name, $option.Name, 'ParameterName', $option.Help)\r\n"
           "        }\r\n"
           "    }\r\n"
           "}\r\n";
}

bool Write(const std::string& path, const std::string& text) {
    // Binary mode writes the CR LF and LF line ends byte for byte on every platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a failed write may show in the stream state only after this
    // call. The returned state therefore covers the open, the writes and the flush.
    out.close();
    if (!out) std::cerr << "option_files: could not write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: option_files MANUAL_TEMPLATE OUTPUT_FOLDER\n";
        // A wrong call exits with 2, and a bad template or a failed write exits with 1.
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream templateText;
    templateText << in.rdbuf();
    std::string manual = templateText.str();
    const std::vector<OptionDescription> table = wayfold::OptionTable();
    // This one check covers a template that could not be read as well as a marker that is missing
    // or repeated. The || stops at the first failure, so the exit statuses are not inserted once
    // the options fail.
    if (!in || !ReplaceMarker(manual, kOptionsMarker, ManualOptions(table)) ||
        !ReplaceMarker(manual, kExitStatusMarker, ManualExitStatuses(wayfold::ExitStatusTable()))) {
        std::cerr << "option_files: " << argv[1] << " does not hold the lines " << kOptionsMarker << " and "
                  << kExitStatusMarker << " once each\n";
        return 1;
    }
    const std::string folder = std::string(argv[2]) + "/";
    // The && stops at the first failed write, so later files are not written. Write has already
    // named the path that failed.
    const bool written = Write(folder + "wayfold-convert.1", manual) &&
                         Write(folder + "wayfold-convert.bash", BashCompletion(table)) &&
                         Write(folder + "_wayfold-convert", ZshCompletion(table)) &&
                         Write(folder + "wayfold-convert.fish", FishCompletion(table)) &&
                         Write(folder + "wayfold-convert-completion.ps1", PowerShellCompletion(table));
    return written ? 0 : 1;
}
