// Fuzzes a whole run, bytes to CSV and summary, through blocks and reads of sizes taken
// from the input, and checks what must hold for every input:
//   - each row reaches the sink in one write, ends in CR LF and holds no lone CR or LF;
//   - one row per converted waypoint, and no more waypoints than "<" in the input;
//   - the summary has its fixed shape;
//   - the result (CSV bytes, counts, summary and the skipped waypoints a report is told of)
//     is that of a run that reads in blocks of 1 byte, and (the report aside) that of a run
//     that reads all in one block: it does not depend on where block and read boundaries fall;
//   - a failing sink stays failed and receives nothing after its failure;
//   - the CSV and counts are those of the plain reference implementation in tests/reference,
//     which reads one character at a time (so shortcuts taken for speed cannot change them),
//     and so are the lines and texts of the skipped waypoints a report is told of;
//   - counting lines for that report changes nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "reference/reference_conversion.h"
#include "gpx_input.h"
#include "waypoint_reader.h"

namespace {

using namespace wayfold;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class CheckingSink final : public ByteSink {
public:
    explicit CheckingSink(std::size_t failAtWrite = 0) : failAtWrite_(failAtWrite) {}

    bool Write(const char* data, std::size_t size) override {
        Require(!failed_, "no write after a failed one");
        ++writes;
        if (failAtWrite_ != 0 && writes >= failAtWrite_) {
            failed_ = true;
            return false;
        }
        Require(size >= 2 && data[size - 2] == '\r' && data[size - 1] == '\n', "a row ends in CR LF");
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\r') Require(i + 1 < size && data[i + 1] == '\n', "no lone CR");
            if (data[i] == '\n') Require(i > 0 && data[i - 1] == '\r', "no lone LF");
        }
        bytes.append(data, size);
        return true;
    }

    std::string bytes;
    std::size_t writes = 0;

private:
    std::size_t failAtWrite_;
    bool failed_ = false;
};

// Keeps what a report is told of each skipped waypoint, in the reference's terms.
class SkippedRecorder final : public SkippedWaypointObserver {
public:
    void Skipped(const WaypointFields& fields, std::uint64_t line) override {
        skipped.push_back({line, fields.lat, fields.lon, fields.name});
    }
    std::vector<reference::SkippedWaypoint> skipped;
};

struct Run {
    std::string csv;
    ConversionCounts counts;
    std::string summary;
    bool outputFailed;
    std::size_t writes;
    bool reported;
    std::vector<reference::SkippedWaypoint> skipped;  // only when reported
};

Run ConvertBytes(const char* data, std::size_t size, std::size_t blockSize, std::size_t chunk,
                 std::size_t failAtWrite = 0, bool report = false) {
    MemoryByteSource source(data, size, chunk);
    // Exactly blockSize bytes on the heap, so that any step past the block is caught.
    std::unique_ptr<char[]> block(new char[blockSize]);
    GpxInput input(source, block.get(), blockSize);
    CheckingSink sink(failAtWrite);
    CsvOutput output(sink);
    Run run;
    SkippedRecorder recorder;
    const ConversionResult result = ConvertWaypoints(input, output, report ? &recorder : nullptr);
    run.counts = result.counts;
    run.csv = sink.bytes;
    run.summary = SummaryLines(run.counts);
    run.outputFailed = result.writeFailed;
    run.writes = sink.writes;
    run.reported = report;
    run.skipped = recorder.skipped;
    return run;
}

// Two runs of the same bytes give the same result (the skipped waypoints when both reported
// them). `what` names the second run.
void RequireSameResult(const Run& run, const Run& other, const char* what) {
    const char* differs;
    if (run.csv != other.csv) {
        differs = "CSV";
    } else if (run.summary != other.summary) {  // the counts, each in its line
        differs = "counts";
    } else if (run.reported && other.reported && run.skipped != other.skipped) {
        differs = "skipped waypoints";
    } else {
        return;
    }
    std::fprintf(stderr, "%s differ from %s: %d/%d/%d waypoints against %d/%d/%d\n", differs, what,
                 run.counts.converted, run.counts.skippedNoName, run.counts.skippedNoPosition, other.counts.converted,
                 other.counts.skippedNoName, other.counts.skippedNoPosition);
    Require(false, "a result independent of block and read boundaries");
}

// Block sizes from 1 to 97 put boundaries everywhere; the wider ones keep the reader's longest
// stretches (a 1,023-character tag, a 9,999-character gap) in one or a few blocks.
std::size_t BlockSizeOf(std::uint8_t choice) {
    static const std::size_t wide[] = {128, 1024, 4096, 10000, 65536};
    return choice < 200 ? 1 + choice % 97 : wide[choice % 5];
}

// A block is refilled by one read: reads of 1 to 13 bytes leave it nearly empty, and the
// others fill it.
std::size_t ReadSizeOf(std::uint8_t choice) { return choice < 200 ? 1 + choice % 13 : static_cast<std::size_t>(-1); }

// The run must give what the plain reference implementation of the rules gives.
void RequireReferenceResult(const Run& run, const char* data, std::size_t size) {
    reference::Conversion expected = reference::Convert(std::string(data, size));
    Require(run.csv == expected.csv, "the same CSV as the reference");
    Require(run.counts.converted == expected.converted && run.counts.skippedNoName == expected.skippedNoName &&
                run.counts.skippedNoPosition == expected.skippedNoPosition,
            "the same counts as the reference");
    Require(run.skipped == expected.skipped, "the same skipped waypoints and lines as the reference");
}

std::string ExpectedSummary(const ConversionCounts& counts) {
    std::string text = std::to_string(counts.converted) + " waypoints converted.\n";
    if (counts.skippedNoName > 0) text += std::to_string(counts.skippedNoName) + " waypoints skipped: missing name.\n";
    if (counts.skippedNoPosition > 0) {
        text += std::to_string(counts.skippedNoPosition) + " waypoints skipped: missing latitude or longitude.\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 3) return 0;
    // The first three bytes choose the block size, the read size and a write to fail;
    // the rest is the file.
    std::size_t blockSize = BlockSizeOf(bytes[0]);
    std::size_t chunk = ReadSizeOf(bytes[1]);
    std::size_t failAtWrite = 1 + bytes[2] % 4;
    const char* data = reinterpret_cast<const char*>(bytes + 3);
    size -= 3;

    Run run = ConvertBytes(data, size, blockSize, chunk, 0, true);
    Require(!run.outputFailed, "a sink that never fails leaves the output good");
    Require(run.counts.converted >= 0 && run.counts.skippedNoName >= 0 && run.counts.skippedNoPosition >= 0,
            "counts are not negative");
    Require(run.writes == static_cast<std::size_t>(run.counts.converted), "one write per converted waypoint");
    std::size_t opens = 0;
    for (std::size_t i = 0; i < size; ++i) opens += data[i] == '<';
    std::size_t skipped = static_cast<std::size_t>(run.counts.skippedNoName > run.counts.skippedNoPosition
                                                       ? run.counts.skippedNoName
                                                       : run.counts.skippedNoPosition);
    Require(static_cast<std::size_t>(run.counts.converted) + skipped <= opens, "each waypoint takes a '<'");
    Require(run.summary == ExpectedSummary(run.counts), "summary shape");
    Require(run.csv.empty() == (run.counts.converted == 0), "an empty CSV iff nothing converted");

    // The same bytes read one at a time, and in one piece without a report, give the same result.
    RequireSameResult(run, ConvertBytes(data, size, 1, 1, 0, true), "a run in 1-byte blocks");
    RequireSameResult(run, ConvertBytes(data, size, size + 1, size + 1), "a run in one block without a report");

    RequireReferenceResult(run, data, size);

    // A sink failing at one write: the failure is seen and nothing follows it.
    Run failing = ConvertBytes(data, size, blockSize, chunk, failAtWrite);
    Require(failing.outputFailed == (static_cast<std::size_t>(run.counts.converted) >= failAtWrite),
            "a failed write is reported");
    Require(failing.summary == run.summary, "a failed write does not change the counts");
    Require(run.csv.compare(0, failing.csv.size(), failing.csv) == 0, "what was written before the failure is right");
    return 0;
}
