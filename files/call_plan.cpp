#include "call_plan.h"

#include "file_conversion.h"
#include "system_files.h"

namespace wayfold {

namespace {

bool IsStream(const std::string& path) { return path == kStandardStream; }

// True when both paths name one file, now or once it is created.
bool NameOneFile(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty() || IsStream(first) || IsStream(second)) return false;
    return system_files::SameFile(first.c_str(), second.c_str()) == system_files::Identity::kSame ||
           system_files::SameNewFile(first.c_str(), second.c_str());
}

}  // namespace

std::vector<PlannedConversion> PlanCall(const std::vector<std::string>& inputs, const char* output) {
    std::vector<PlannedConversion> plan;
    for (const std::string& input : inputs) {
        PlannedConversion planned{input, output ? output : ""};
        if (!output && !IsStream(input)) {
            std::size_t extensionAt = FindGpxExtension(input.c_str());
            if (extensionAt != kNoGpxExtension) planned.output = ProposeOutputName(input.c_str(), extensionAt);
        }
        plan.push_back(planned);
    }
    return plan;
}

std::vector<PlanConflict> FindConflicts(const std::vector<PlannedConversion>& plan) {
    std::vector<PlanConflict> conflicts;
    for (std::size_t first = 0; first < plan.size(); ++first) {
        for (std::size_t second = 0; second < plan.size(); ++second) {
            if (second == first) continue;  // an output that is its own input: the file pair refuses it
            if (second > first && NameOneFile(plan[first].output, plan[second].output)) {
                conflicts.push_back({PlanConflict::Kind::kSameOutput, first, second});
            }
            if (NameOneFile(plan[first].output, plan[second].input)) {
                conflicts.push_back({PlanConflict::Kind::kOutputIsOtherInput, first, second});
            }
        }
    }
    return conflicts;
}

std::string ConflictText(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan) {
    const std::string& first = plan[conflict.first].input;
    const std::string& second = plan[conflict.second].input;
    if (conflict.kind == PlanConflict::Kind::kSameOutput) {
        return "Both " + first + " and " + second + " would write this output file; nothing was converted.";
    }
    return "The output of " + first + " would replace this input (" + second + "); nothing was converted.";
}

const std::string& ConflictPath(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan) {
    return plan[conflict.first].output;
}

}  // namespace wayfold
