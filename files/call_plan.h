// One call of the command-line converter, planned before anything is written: the output
// of every input is worked out first, and a call in which two inputs would write one file,
// or in which an output would be another input of the call, is refused as a whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wayfold {

// "-" as an input or output: standard input or standard output.
constexpr char kStandardStream[] = "-";

struct PlannedConversion {
    std::string input;   // as given
    std::string output;  // the named or proposed output; empty when the input's name is no GPX name
};

// Each input with its output: `output` (nullptr: none named, one proposed per input).
std::vector<PlannedConversion> PlanCall(const std::vector<std::string>& inputs, const char* output);

struct PlanConflict {
    enum class Kind {
        kSameOutput,          // the outputs of `first` and `second` are one file
        kOutputIsOtherInput,  // the output of `first` is the input `second`
    };
    Kind kind;
    std::size_t first, second;  // indexes into the plan, first < second for kSameOutput
};

// Every conflict of the plan, in the order of the outputs. Two paths are one file when they
// name one existing file (by identity: links, folders spelt otherwise) or would name one
// new file (one folder, one name); standard streams take part in none.
std::vector<PlanConflict> FindConflicts(const std::vector<PlannedConversion>& plan);

// The message for a user, naming both inputs; it belongs to the file that both would write
// (ConflictPath).
std::string ConflictText(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan);
const std::string& ConflictPath(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan);

}  // namespace wayfold
