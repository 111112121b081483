// wayfold-convert: the command-line converter over the same core as the window.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "call_plan.h"
#include "command_line_system.h"
#include "command_options.h"
#include "file_pair.h"
#include "file_texts.h"
#include "kernel_environment.h"
#include "kernels.h"
#include "progress_line.h"
#include "skip_report.h"
#include "system_files.h"
#include "version.h"

namespace {

using wayfold::CommandOptions;

static_assert(wayfold::kUnknownKernelStatus == wayfold::kExitUsage, "an unknown kernel is a usage error");
static_assert(wayfold::kKernelUnavailableStatus == wayfold::kExitKernelUnavailable, "the table shows this status");

const char kProgram[] = "wayfold-convert";

void ReportError(const char* path, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path, reason);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return wayfold::kExitUsage;
}

// The refusal of a folder as input, with the pattern of the GPX files in it (maps/*.gpx),
// which a POSIX shell expands and the program itself on Windows.
std::string FolderInputText(const std::string& folder) {
#ifdef _WIN32
    const char separator = '\\';
    const bool endsInSeparator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
#else
    const char separator = '/';
    const bool endsInSeparator = !folder.empty() && folder.back() == '/';
#endif
    return "This is a folder; to convert the GPX files in it, give " + folder +
           (endsInSeparator ? "" : std::string(1, separator)) + "*.gpx";
}

// How a path shows in messages: standard input and output by name.
const char* Shown(const char* path, const char* stream) { return path ? path : stream; }

// The size of a named regular file, for the percent of the progress line; 0 when not known.
std::uint64_t SizeForProgress(const char* path) {
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(path, error)) return 0;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Converts one input of the plan (nullptr: standard input) to `outputPath` (nullptr:
// standard output). Returns the stream its summary went to, or nullptr when the input failed.
// `summaryLost` is called, with errno still telling why, when the summary could not be written.
std::FILE* ConvertOne(const wayfold::PlannedConversion& planned, const char* inputPath, const char* outputPath,
                      const CommandOptions& options, bool nameInput, const std::function<void()>& summaryLost) {
    using namespace wayfold;
    const char* shownInput = Shown(inputPath, "standard input");
    const char* shownOutput = Shown(outputPath, "standard output");

    bool ignored = false;
    SystemError lookUpError;
    if (inputPath && system_files::LookUp(inputPath, nullptr, ignored, lookUpError) == system_files::PathKind::kFolder) {
        ReportError(shownInput, FolderInputText(inputPath).c_str());  // named like a GPX file or not
        return nullptr;
    }
    FilePair files(inputPath);
    // The plan made the name check by the command line's own rule (OutputBesideInput).
    FileStep step = planned.gpxName ? FileStep::kDone : FileStep::kNotGpx;
    if (step == FileStep::kDone) step = files.OpenInput();
    if (step == FileStep::kDone) step = files.OpenOutput(outputPath, options.force, OutputWriting::kWhole);
    if (step != FileStep::kDone) {
        ReportError(IsOutputStep(step) ? shownOutput : shownInput, files.FailureText(step).c_str());
        return nullptr;
    }

    SkipReport report(shownInput, stderr);
    SkippedWaypointObserver* skipped = options.report ? &report : nullptr;
    std::unique_ptr<ProgressLine> progress;
    std::unique_ptr<ReportBesideProgress> reportBesideProgress;
    // Never over CSV rows on a terminal, standard output or one named by -o (/dev/tty).
    if (!options.quiet && IsTerminal(stderr) && !IsTerminal(files.output())) {
        progress = std::make_unique<ProgressLine>(std::string(kProgram) + ": " + shownInput,
                                                  SizeForProgress(inputPath), stderr);
        if (skipped) skipped = (reportBesideProgress = std::make_unique<ReportBesideProgress>(report, *progress)).get();
    }
    // The summary is out before the CSV takes its target's place: one that is lost (a full
    // disk, a closed pipe) fails the run while the old CSV is still there.
    std::FILE* summaryStream = outputPath ? stdout : stderr;
    bool summaryWritten = true;
    auto writeSummary = [&](const FileConversionResult& done) {
        progress.reset();  // erased before any other line
        if (options.quiet) return true;
        if (nameInput) std::fprintf(summaryStream, "%s -> %s\n", shownInput, shownOutput);
        std::fputs(SummaryLines(done.counts).c_str(), summaryStream);
        summaryWritten = HasNoDescriptor(summaryStream) ||
                         (std::fflush(summaryStream) == 0 && !std::ferror(summaryStream));
        if (!summaryWritten && summaryStream == stdout) summaryLost();
        return summaryWritten;
    };
    FileConversionResult result = files.Convert(skipped, progress.get(), writeSummary);
    progress.reset();
    if (result.readFailed) ReportError(shownInput, ReadFailureText(result).c_str());
    if (result.writeFailed) ReportError(shownOutput, WriteFailureText(result).c_str());
    if (result.readFailed || result.writeFailed || !summaryWritten) return nullptr;
    return summaryStream;
}

}  // namespace

int main(int argc, char** argv) {
    wayfold::OpenClosedStandardStreams();  // before any file is opened
    wayfold::ConsoleInActiveCodePage console;  // names show as they are spelt
    // Unbuffered, as C has it; Windows' C library buffers it when it is redirected, and the
    // report lines would then come after every summary in one file (`>out.txt 2>&1`).
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    CommandOptions options;
    std::string usageError;
    if (!wayfold::ParseCommandLine(argc, argv, options, usageError)) return UsageError(usageError);
    if (options.help || options.version) {
        if (options.help) std::fputs(wayfold::UsageText().c_str(), stdout);
        if (options.version) std::printf("%s %s\n", kProgram, WAYFOLD_VERSION_TEXT);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? wayfold::kExitConverted : wayfold::kExitFailed;
    }
    if (options.inputs.empty()) {
        // A filter (`wayfold-convert <trip.gpx >trip.csv`), as `-o - -`; a terminal is no
        // file to convert, only someone who forgot the input.
        if (wayfold::IsTerminal(stdin)) return UsageError("no input file");
        options.inputs.push_back(wayfold::kStandardStream);
        if (!options.output) options.output = wayfold::kStandardStream;
    }
    // A kernel forced through WAYFOLD_KERNEL that does not exist is a usage error, and one that
    // cannot run here ends the program (kernel_environment.h): both now, before any output is
    // opened (and an existing one emptied).
    std::string unknownKernel = wayfold::UnknownKernelText(std::getenv(wayfold::kKernelVariable));
    if (!unknownKernel.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, unknownKernel.c_str());
        return wayfold::kExitUsage;
    }
    wayfold::ActiveKernel();

    // Windows shells hand "*.gpx" over as it is; POSIX shells have expanded it already.
    std::vector<std::string> inputs = wayfold::ExpandWildcards(options.inputs);
    if (options.output && inputs.size() > 1) return UsageError("-o allows one input file only");
    for (const std::string& input : inputs) {
        if (input == wayfold::kStandardStream && !options.output) {
            return UsageError("standard input (-) needs -o OUTPUT");
        }
    }

    // Every output is worked out before anything is written: a call in which two inputs
    // would write one file, one input's output is another input, or a standard stream goes
    // into one of its files, is refused whole.
    std::vector<wayfold::PlannedConversion> plan = wayfold::PlanCall(inputs, options.output);
    std::vector<wayfold::PlanConflict> conflicts =
        wayfold::FindConflicts(plan, wayfold::StandardStreams::OfThisProcess());
    for (const wayfold::PlanConflict& conflict : conflicts) {
        ReportError(wayfold::ConflictPath(conflict, plan).c_str(), wayfold::ConflictText(conflict, plan).c_str());
    }
    if (!conflicts.empty()) return wayfold::kExitFailed;

    bool allConverted = true;
    std::FILE* creditStream = nullptr;  // where the last summary went
    bool outputLost = false;            // a failed flush loses what it held: its error is kept for the end
    wayfold::SystemError lostOutputError;
    auto keepOutputError = [&] {
        if (!outputLost) lostOutputError = wayfold::system_files::LastLibraryError();
        outputLost = true;
    };
    for (const wayfold::PlannedConversion& planned : plan) {
        // The summaries so far go out before this input's report lines, also into one pipe.
        if (options.report && std::fflush(stdout) != 0) keepOutputError();
        const char* input = planned.input == wayfold::kStandardStream ? nullptr : planned.input.c_str();
        const char* output = planned.output == wayfold::kStandardStream ? nullptr : planned.output.c_str();
        std::FILE* summaryStream = ConvertOne(planned, input, output, options, plan.size() > 1, keepOutputError);
        if (summaryStream) {
            creditStream = summaryStream;
        } else {
            allConverted = false;
        }
    }
    // The credit lines close the summaries, once per call.
    if (creditStream && !options.quiet) std::fprintf(creditStream, "\n%s\n", WAYFOLD_CREDIT_TEXT);

    // A write that failed before (the C library may write a short summary at once) leaves
    // nothing to flush: only ferror tells.
    if (!wayfold::HasNoDescriptor(stdout) && (std::fflush(stdout) != 0 || std::ferror(stdout))) keepOutputError();
    if (outputLost) {
        ReportError("standard output", wayfold::SystemErrorText(lostOutputError, wayfold::file_text::kCannotWrite).c_str());
        allConverted = false;
    }
    // A summary or report line that standard error lost fails the run too; there is no one
    // left to tell.
    if (!wayfold::HasNoDescriptor(stderr) && (std::fflush(stderr) != 0 || std::ferror(stderr))) allConverted = false;
    return allConverted ? wayfold::kExitConverted : wayfold::kExitFailed;
}
