// The conversion run: waypoints in, CSV rows out, counts and the summary lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "byte_sink.h"
#include "gpx_input.h"
#include "waypoint_reader.h"

namespace wayfold {

struct ConversionCounts {
    std::int32_t converted = 0;
    std::int32_t skippedNoName = 0;
    std::int32_t skippedNoPosition = 0;
};

// Why a waypoint is skipped, as the summary and the report of skipped waypoints say it.
extern const char MissingNameText[];
extern const char MissingPositionText[];

// The CSV output stream. A row is collected in a fixed buffer and handed to the sink
// in one write at its line end. Every LF becomes CR LF. After a failed write all later
// output is discarded, and `failed` stays set for the caller to report.
class CsvOutput {
public:
    explicit CsvOutput(ByteSink& sink) : sink_(sink) {}

    void Write(const char* text) { Write(text, std::strlen(text)); }  // a zero-terminated text
    void Write(const char* text, std::size_t size);
    // For a text the caller knows to hold no LF: the same bytes as Write, without the search.
    void WriteWithoutLineFeed(const char* text, std::size_t size) { Append(text, size); }
    void EndRow();                  // CR LF, then the row goes to the sink

    bool failed() const { return failed_; }

private:
    void Append(const char* data, std::size_t size) {
        if (size <= kRowCapacity - used_) {  // always, but for a row longer than the buffer
            std::memcpy(row_ + used_, data, size);
            used_ += size;
        } else {
            AppendInPieces(data, size);
        }
    }
    void AppendInPieces(const char* data, std::size_t size);
    void Flush();

    // Room for the longest possible row, so a row is always one write: two quoted
    // coordinates and two quoted texts made only of line breaks (each one CR LF here), three
    // commas and the row's CR LF.
    static constexpr std::size_t kRowCapacity = 8192;
    static constexpr std::size_t kLongestRow = 2 * (2 * kCoordinateLimit + 2) + 2 * (2 * kTextLimit + 2) + 3 + 2;
    static_assert(kLongestRow <= kRowCapacity, "a row always fits the row buffer");
    ByteSink& sink_;
    char row_[kRowCapacity];
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Told of each waypoint the run skips, in input order: its fields and the line of the
// input on which its start tag begins.
class SkippedWaypointObserver {
public:
    virtual void Skipped(const WaypointFields& fields, std::uint64_t line) = 0;

protected:
    ~SkippedWaypointObserver() = default;
};

// Told of each CSV row as the run hands it to the output, for a display of how far it has
// come. After a failed write no row reaches the output, and none is told.
class RowObserver {
public:
    virtual void RowWritten() = 0;

protected:
    ~RowObserver() = default;
};

// What a run gives back: its counts, and whether reading the input or writing the CSV failed
// on the way (the run goes on to the end of the input either way, so the counts are whole).
struct ConversionResult {
    ConversionCounts counts;
    bool readFailed = false;
    bool writeFailed = false;
};

// Converts every waypoint of `input`, reading each into the run's own fields. With a
// skipped-waypoint observer, lines are counted for it too (`input` must not have been read
// yet); without one the run does no counting at all.
ConversionResult ConvertWaypoints(GpxInput& input, CsvOutput& output, SkippedWaypointObserver* skipped = nullptr,
                                  RowObserver* rows = nullptr);

// The summary of a run, made from its counts: the waypoints converted, then one line for each
// reason that skipped any, each line ended by LF. The programs add their credit after it.
std::string SummaryLines(const ConversionCounts& counts);

}  // namespace wayfold
