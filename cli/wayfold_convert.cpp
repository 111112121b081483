// wayfold-convert: the command-line converter over the same core as the window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line_system.h"
#include "file_pair.h"
#include "system_files.h"
#include "kernels.h"
#include "skip_report.h"
#include "version.h"

namespace {

const char kProgram[] = "wayfold-convert";

const char kUsage[] =
    "Usage: wayfold-convert [-f|--force] [-r|--report] [-o OUTPUT|--output OUTPUT] INPUT...\n"
    "Converts the waypoints of each GPX file INPUT to a CSV file (longitude, latitude,\n"
    "name, description or comment; CR LF line ends) and prints a summary.\n"
    "\n"
    "The output of INPUT is INPUT with its \".gpx\" (else \".GPX\") turned into \".csv\"\n"
    "and the rest of the path dropped, unless -o names it. An INPUT of - reads standard\n"
    "input; its output must then be named with -o.\n"
    "\n"
    "  -o, --output OUTPUT  write the CSV to OUTPUT (one INPUT only; - for standard output)\n"
    "  -f, --force          replace an existing output file\n"
    "  -r, --report         name each skipped waypoint and the line where it starts,\n"
    "                       as PATH:LINE: skipped: REASON, on standard error\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every input was converted, 1 when any failed, 2 for a usage error.\n";

struct Options {
    bool force = false;
    bool report = false;
    const char* output = nullptr;
    std::vector<const char*> inputs;
};

void ReportError(const char* path, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path, reason);
}

int UsageError(const char* message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message, kProgram);
    return 2;
}

// Parses the arguments; returns -1 to go on, else the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.inputs.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("%s %s\n", kProgram, WAYFOLD_VERSION_TEXT);
            return 0;
        } else if (std::strcmp(argument, "-f") == 0 || std::strcmp(argument, "--force") == 0) {
            options.force = true;
        } else if (std::strcmp(argument, "-r") == 0 || std::strcmp(argument, "--report") == 0) {
            options.report = true;
        } else if (std::strcmp(argument, "-o") == 0 || std::strcmp(argument, "--output") == 0) {
            if (i + 1 == argc) return UsageError("option requires an argument: -o");
            if (options.output) return UsageError("only one -o is allowed");
            options.output = argv[++i];
        } else if (std::strncmp(argument, "--output=", 9) == 0) {
            if (options.output) return UsageError("only one -o is allowed");
            options.output = argument + 9;
        } else {
            std::string message = std::string("unknown option: ") + argument;
            return UsageError(message.c_str());
        }
    }
    if (options.inputs.empty()) return UsageError("no input file");
    if (options.output && !*options.output) return UsageError("the output file name is empty");
    if (options.output && options.inputs.size() > 1) return UsageError("-o allows one input file only");
    return -1;
}

// How a path shows in messages: standard input and output by name.
const char* Shown(const char* path, const char* stream) { return path ? path : stream; }

// Converts one input (nullptr: standard input). Returns true on success.
bool ConvertOne(const char* inputPath, const Options& options, bool nameInput) {
    using namespace wayfold;
    std::size_t extensionAt = 0;
    if (inputPath) {
        extensionAt = FindGpxExtension(inputPath);
        if (extensionAt == kNoGpxExtension) {
            ReportError(inputPath, "This is not a GPX file.");
            return false;
        }
    }
    const char* shownInput = Shown(inputPath, "standard input");

    FilePair files;
    switch (files.OpenInput(inputPath)) {
        case FileStep::kDone: break;
        case FileStep::kInputIsUtf16: ReportError(shownInput, kUtf16InputText); return false;
        case FileStep::kInputIsDevice: ReportError(shownInput, kInputIsDeviceText); return false;
        default: ReportError(shownInput, SystemErrorText(files.error(), "Could not open the file.").c_str()); return false;
    }

    std::string outputName = options.output ? options.output : ProposeOutputName(inputPath, extensionAt);
    const char* outputPath = outputName == "-" ? nullptr : outputName.c_str();
    const char* shownOutput = Shown(outputPath, "standard output");
    switch (files.OpenOutput(outputPath, options.force)) {
        case FileStep::kDone: break;
        case FileStep::kOutputIsInput: ReportError(shownOutput, "The output file is the input file."); return false;
        case FileStep::kOutputExists:
            ReportError(shownOutput, "The output file already exists (use --force to replace it).");
            return false;
        default:
            ReportError(shownOutput, SystemErrorText(files.error(), "Could not open the output file.").c_str());
            return false;
    }

    WaypointFields fields;
    TagBuffer tag;
    SkipReport report(shownInput, stderr);
    FileConversionResult result = files.Convert(fields, tag, options.report ? &report : nullptr);

    bool ok = true;
    if (result.readFailed) {
        ReportError(shownInput, result.readErrorNumber ? std::strerror(result.readErrorNumber) : "Could not read the file.");
        ok = false;
    }
    if (result.writeFailed) {
        ReportError(shownOutput,
                    result.writeErrorNumber ? std::strerror(result.writeErrorNumber) : "Could not write the output file.");
        ok = false;
    }
    if (!ok) return false;

    std::FILE* summaryStream = outputPath ? stdout : stderr;
    if (nameInput) std::fprintf(summaryStream, "%s -> %s\n", shownInput, shownOutput);
    std::fprintf(summaryStream, "%s\n", tag.text);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    wayfold::ConsoleInActiveCodePage console;  // names show as they are spelt
    // Unbuffered, as C has it; Windows' C library buffers it when it is redirected, and the
    // report lines would then come after every summary in one file (`>out.txt 2>&1`).
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    Options options;
    int status = ParseArguments(argc, argv, options);
    if (status >= 0) return status;
    // A kernel forced through WAYFOLD_KERNEL that does not exist or cannot run here ends the
    // program now, before any output is opened (and an existing one emptied).
    wayfold::ActiveKernel();

    // Windows shells hand "*.gpx" over as it is; POSIX shells have expanded it already.
    std::vector<std::string> inputs = wayfold::ExpandWildcards(options.inputs);
    if (options.output && inputs.size() > 1) return UsageError("-o allows one input file only");
    for (const std::string& input : inputs) {
        if (input == "-" && !options.output) return UsageError("standard input (-) needs -o OUTPUT");
    }

    bool allConverted = true;
    bool outputLost = false;  // a failed flush loses what it held: its error is kept for the end
    wayfold::SystemError lostOutputError;
    auto keepOutputError = [&] {
        if (!outputLost) lostOutputError = wayfold::system_files::LastLibraryError();
        outputLost = true;
    };
    for (const std::string& input : inputs) {
        // The summaries so far go out before this input's report lines, also into one pipe.
        if (options.report && std::fflush(stdout) != 0) keepOutputError();
        const char* path = input == "-" ? nullptr : input.c_str();
        if (!ConvertOne(path, options, inputs.size() > 1)) allConverted = false;
    }
    // A write that failed before (the C library may write a short summary at once) leaves
    // nothing to flush: only ferror tells.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) keepOutputError();
    if (outputLost) {
        ReportError("standard output", wayfold::SystemErrorText(lostOutputError, "Could not write the output.").c_str());
        allConverted = false;
    }
    return allConverted ? 0 : 1;
}
