// One call of the command-line converter, planned before anything is written: the output
// of every input is worked out first, and a call in which two inputs would write one file,
// in which an output would be another input of the call, or in which standard output or
// standard error goes into a file of the call, is refused as a whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "system_files.h"

namespace wayfold {

// "-" as an input or output: standard input or standard output.
constexpr char kStandardStream[] = "-";

struct PlannedConversion {
    std::string input;   // as given
    std::string output;  // the named or proposed output; empty when the input's name is no GPX name
    bool gpxName;        // the input passes the name check (standard input always does)
};

// The output the command line proposes for `input`, beside it: the first ".gpx" of its file
// name, in any letter case, becomes ".csv" and the rest of the name is dropped, so that a
// folder named like a GPX file (my.gpxfiles/trip.gpx) keeps the CSV inside it. On Windows
// "\\" separates folders as "/" does, and a drive ("C:trip.gpx") is no part of the name.
// Empty when the file name holds no ".gpx": the input fails the name check. The window keeps
// its own rule (file_conversion.h), since its Save dialog shows the user what it proposes.
std::string OutputBesideInput(const std::string& input);

// Each input with its output: `output` (nullptr: none named, one proposed per input).
std::vector<PlannedConversion> PlanCall(const std::vector<std::string>& inputs, const char* output);

// Standard output and standard error as destinations of the call: the keys of the files
// they write into (known only for regular files; a terminal or pipe is no file of a call).
struct StandardStreams {
    system_files::FileKey output, error;

    static StandardStreams OfThisProcess();
};

struct PlanConflict {
    enum class Kind {
        kSameOutput,          // the outputs of `first` and `second` are one file
        kOutputIsOtherInput,  // the output of `first` is the input `second`
        kStreamIsOutput,      // `stream` goes into the output of `first`
        kStreamIsInput,       // `stream` goes into the input `first`
        kOutputIsOwnInput,    // the output of `first` is its own input, and `stream` goes into it
    };
    enum class Stream { kNone, kOutput, kError };
    Kind kind;
    std::size_t first, second;  // indexes into the plan, first < second for kSameOutput
    Stream stream = Stream::kNone;
};

// Every conflict of the plan, in the order of the outputs. Two paths are one file when they
// name one existing file (by identity: links, folders spelt otherwise) or would name one
// new file (one folder, one name). An output of "-" is the file standard output goes into;
// standard output besides takes the summaries when the outputs are named, and standard error
// takes the messages: neither may go into a CSV or an input of the call, since the summary
// would take the place of the rows, or be written into the file being read. Standard output
// and standard error may be one file (`>log 2>&1`). An output that is its own input is left
// to the file pair, which refuses it in its own step; only when a stream goes into it too is
// it one conflict of the call (kOutputIsOwnInput), not one for each way into the file.
std::vector<PlanConflict> FindConflicts(const std::vector<PlannedConversion>& plan, const StandardStreams& streams);

// The message for a user, naming both inputs (or the stream and the input); it belongs to the
// file of the conflict (ConflictPath): the output, or the input a stream goes into.
std::string ConflictText(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan);
std::string ConflictPath(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan);

}  // namespace wayfold
