#include "call_plan.h"

#include <map>

#include "file_conversion.h"
#include "system_files.h"

namespace wayfold {

namespace {

bool IsStream(const std::string& path) { return path == kStandardStream; }

// The key of a path that takes part in the plan; unknown for none, a standard stream, or a
// path the system cannot say anything of (it then fails in its own step).
system_files::FileKey KeyOf(const std::string& path) {
    if (path.empty() || IsStream(path)) return {};
    return system_files::KeyOf(path.c_str());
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
    // Each path is looked up once; the keys are then compared in a map, not pair by pair.
    std::map<system_files::FileKey, std::vector<std::size_t>> inputsByKey;
    for (std::size_t at = 0; at < plan.size(); ++at) {
        system_files::FileKey key = KeyOf(plan[at].input);
        if (key.known) inputsByKey[key].push_back(at);
    }
    std::map<system_files::FileKey, std::size_t> firstWriter;
    std::vector<PlanConflict> conflicts;
    for (std::size_t at = 0; at < plan.size(); ++at) {
        system_files::FileKey key = KeyOf(plan[at].output);
        if (!key.known) continue;
        auto [writer, isFirst] = firstWriter.emplace(key, at);
        if (!isFirst) conflicts.push_back({PlanConflict::Kind::kSameOutput, writer->second, at});
        auto readers = inputsByKey.find(key);
        if (readers == inputsByKey.end()) continue;
        for (std::size_t reader : readers->second) {
            // An output that is its own input: the file pair refuses it in its own step.
            if (reader != at) conflicts.push_back({PlanConflict::Kind::kOutputIsOtherInput, at, reader});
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
