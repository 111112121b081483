/*
 * Works out each input's output and finds a whole call's conflicts before anything is written.
 * PlanCall proposes outputs with OutputBesideInput unless one is named. FindConflicts looks up
 * each path's file key once and indexes the inputs by key. It then walks the outputs for shared
 * outputs, streams and other inputs, and afterwards walks the inputs for streams going into them.
 * ConflictText and ConflictPath turn a conflict into a message and the file it belongs to.
 */
#include "call_plan.h"

#include <cstddef>
#include <map>

#include "file_texts.h"
#include "reading_rules.h"
#include "system_files.h"

namespace wayfold {

namespace {

bool IsStream(const std::string& path) { return path == kStandardStream; }

// The key of a path that takes part in the plan; unknown for none, a standard stream, or a
// path the system cannot say anything of (it then fails in its own step).
system_files::FileKey KeyOf(const std::string& path) {
    // These get no known key, so FindConflicts skips them as outputs and no stream can match them
    // as inputs.
    if (path.empty() || IsStream(path)) return {};
    return system_files::KeyOf(path.c_str());
}

// Where the file name of `path` starts: after its last folder separator or drive.
std::size_t FileNameStart(const std::string& path) {
#ifdef _WIN32
    std::size_t separator = path.find_last_of("\\/");
    // For C:trip.gpx there is no separator, so the name starts at 2, after the drive.
    if (separator == std::string::npos && path.size() >= 2 && path[1] == ':') return 2;
#else
    std::size_t separator = path.rfind('/');
#endif
    return separator == std::string::npos ? 0 : separator + 1;
}

constexpr const char* kGpxExtension = ".gpx";  // in any ASCII letter case
constexpr std::size_t kGpxExtensionLength = WordLength(kGpxExtension);

}  // namespace

std::string OutputBesideInput(const std::string& input) {
    // The scan starts at the file name: for my.gpxfiles/trip.gpx it starts at 12, past the
    // folder's .gpx, and gives my.gpxfiles/trip.csv.
    for (std::size_t at = FileNameStart(input); at + kGpxExtensionLength <= input.size(); ++at) {
        if (StartsWithIgnoringCase(input.c_str() + at, kGpxExtension, kGpxExtensionLength)) {
            // Whatever follows the first match is dropped, so trip.gpx.bak becomes trip.csv.
            return input.substr(0, at) + ".csv";
        }
    }
    return "";
}

std::vector<PlannedConversion> PlanCall(const std::vector<std::string>& inputs, const char* output) {
    std::vector<PlannedConversion> plan;
    for (const std::string& input : inputs) {
        // Standard input gets no proposed output yet passes the name check; a named output
        // replaces every proposal.
        std::string proposed = IsStream(input) ? "" : OutputBesideInput(input);
        plan.push_back({input, output ? output : proposed, IsStream(input) || !proposed.empty()});
    }
    return plan;
}

StandardStreams StandardStreams::OfThisProcess() {
    return {system_files::KeyOf(stdout), system_files::KeyOf(stderr)};
}

std::vector<PlanConflict> FindConflicts(const std::vector<PlannedConversion>& plan, const StandardStreams& streams) {
    using Stream = PlanConflict::Stream;
    auto goesInto = [](const system_files::FileKey& stream, const system_files::FileKey& key) {
        // One file only when the stream's key is known and neither key orders before the other.
        return stream.known && !(key < stream) && !(stream < key);
    };
    // Each path is looked up once; the keys are then compared in a map, not pair by pair.
    std::vector<system_files::FileKey> inputKeys;
    std::map<system_files::FileKey, std::vector<std::size_t>> inputsByKey;
    for (std::size_t at = 0; at < plan.size(); ++at) {
        inputKeys.push_back(KeyOf(plan[at].input));
        if (inputKeys.back().known) inputsByKey[inputKeys.back()].push_back(at);
    }
    std::map<system_files::FileKey, std::size_t> firstWriter;
    std::vector<PlanConflict> conflicts;
    std::vector<bool> refusedAsOwnInput(plan.size(), false);
    for (std::size_t at = 0; at < plan.size(); ++at) {
        bool toStandardOutput = IsStream(plan[at].output);
        system_files::FileKey key = toStandardOutput ? streams.output : KeyOf(plan[at].output);
        if (!key.known) continue;
        // The first output to claim a key keeps it; each later one conflicts with that first
        // index, so first < second.
        auto [writer, isFirst] = firstWriter.emplace(key, at);
        if (!isFirst) conflicts.push_back({PlanConflict::Kind::kSameOutput, writer->second, at});
        // `-o /dev/stdout trip.gpx >>trip.gpx`: one file, one fault.
        if (!toStandardOutput && goesInto(inputKeys[at], key) &&
            (goesInto(streams.output, key) || goesInto(streams.error, key))) {
            // When both streams go into the file, standard output is the one named.
            Stream stream = goesInto(streams.output, key) ? Stream::kOutput : Stream::kError;
            conflicts.push_back({PlanConflict::Kind::kOutputIsOwnInput, at, at, stream});
            refusedAsOwnInput[at] = true;
            // This skips the stream and input checks below, so this file yields one conflict, not
            // several.
            continue;
        }
        // An output of "-" is standard output's own file, so only a named output counts here.
        if (!toStandardOutput && goesInto(streams.output, key)) {
            conflicts.push_back({PlanConflict::Kind::kStreamIsOutput, at, at, Stream::kOutput});
        }
        if (goesInto(streams.error, key)) conflicts.push_back({PlanConflict::Kind::kStreamIsOutput, at, at, Stream::kError});
        auto readers = inputsByKey.find(key);
        // No input of the call is this file.
        if (readers == inputsByKey.end()) continue;
        for (std::size_t reader : readers->second) {
            // An output that is its own input: the file pair refuses it in its own step.
            if (reader != at) conflicts.push_back({PlanConflict::Kind::kOutputIsOtherInput, at, reader});
        }
    }
    // Inputs are checked after all outputs, so their conflicts come last.
    for (std::size_t at = 0; at < plan.size(); ++at) {
        if (refusedAsOwnInput[at]) continue;
        // Standard output that is the CSV and its own input: the file pair's step, as above.
        if (goesInto(streams.output, inputKeys[at]) && !IsStream(plan[at].output)) {
            conflicts.push_back({PlanConflict::Kind::kStreamIsInput, at, at, Stream::kOutput});
        }
        if (goesInto(streams.error, inputKeys[at])) {
            conflicts.push_back({PlanConflict::Kind::kStreamIsInput, at, at, Stream::kError});
        }
    }
    return conflicts;
}

std::string ConflictText(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan) {
    const std::string& first = plan[conflict.first].input;
    const std::string& second = plan[conflict.second].input;
    // Only the stream kinds use this; kNone would read as "Standard output".
    const char* stream = conflict.stream == PlanConflict::Stream::kError ? "Standard error" : "Standard output";
    switch (conflict.kind) {
        case PlanConflict::Kind::kSameOutput:
            return "Both " + first + " and " + second + " would write this output file; nothing was converted.";
        case PlanConflict::Kind::kOutputIsOtherInput:
            return "The output of " + first + " would replace this input (" + second + "); nothing was converted.";
        case PlanConflict::Kind::kStreamIsOutput:
            return std::string(stream) + " goes into this file, the output of " + first + "; nothing was converted.";
        case PlanConflict::Kind::kStreamIsInput:
            return std::string(stream) + " goes into this input file; nothing was converted.";
        case PlanConflict::Kind::kOutputIsOwnInput: return file_text::kOutputIsInput;
    }
    // Reached only for a value outside the enumeration.
    return "";
}

std::string ConflictPath(const PlanConflict& conflict, const std::vector<PlannedConversion>& plan) {
    // A stream going into an input belongs to that input; every other kind belongs to the output
    // of first, with "-" shown as standard output.
    if (conflict.kind == PlanConflict::Kind::kStreamIsInput) return plan[conflict.first].input;
    const std::string& output = plan[conflict.first].output;
    return IsStream(output) ? "standard output" : output;
}

}  // namespace wayfold
