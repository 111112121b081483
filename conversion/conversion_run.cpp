#include "conversion_run.h"

#include <cstring>
#include <limits>

#include "csv_field.h"

namespace wayfold {

const char MissingNameText[] = "missing name";
const char MissingPositionText[] = "missing latitude or longitude";

void CsvOutput::AppendInPieces(const char* data, std::size_t size) {
    while (size > 0) {
        if (used_ == kRowCapacity) Flush();  // the one bounds check of the row buffer
        std::size_t room = kRowCapacity - used_;
        std::size_t take = size < room ? size : room;
        std::memcpy(row_ + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
    }
}

void CsvOutput::Flush() {
    if (!failed_ && used_ > 0 && !sink_.Write(row_, used_)) failed_ = true;
    used_ = 0;
}

namespace {

// What ends a row, and what every LF in a field becomes.
constexpr char kLineEnd[] = {kCarriageReturn, kLineFeed};

}  // namespace

void CsvOutput::Write(const char* text, std::size_t size) {
    while (const void* found = std::memchr(text, kLineFeed, size)) {
        auto lineFeed = static_cast<const char*>(found);
        Append(text, static_cast<std::size_t>(lineFeed - text));
        Append(kLineEnd, sizeof kLineEnd);
        size -= static_cast<std::size_t>(lineFeed + 1 - text);
        text = lineFeed + 1;
    }
    Append(text, size);
}

void CsvOutput::EndRow() {
    Append(kLineEnd, sizeof kLineEnd);
    Flush();
}

namespace {

// Counters stop at their largest value instead of overflowing.
void CountOne(std::int32_t& counter) {
    if (counter < std::numeric_limits<std::int32_t>::max()) ++counter;
}

// A coordinate is written as captured; only a comma or line break in it gets the
// double quotes that keep the row one record (it cannot hold a double quote).
void WriteCoordinate(CsvOutput& output, const char* value) {
    std::size_t plain = std::strcspn(value, kQuotingTriggers.bytes);
    if (value[plain] == '\0') {
        output.WriteWithoutLineFeed(value, plain);
    } else {
        output.WriteWithoutLineFeed(&kFieldQuote, 1);
        output.Write(value);
        output.WriteWithoutLineFeed(&kFieldQuote, 1);
    }
}

// A field as CsvField gives it: only a quoted one can hold a line break.
void WriteField(CsvOutput& output, char* text, FieldText form, QuotedField& quoted) {
    std::size_t length;
    const char* field = CsvField(text, quoted, length, form);
    if (field == text) {
        output.WriteWithoutLineFeed(field, length);
    } else {
        output.Write(field, length);
    }
}

void WriteSeparator(CsvOutput& output) { output.WriteWithoutLineFeed(&kFieldSeparator, 1); }

}  // namespace

ConversionResult ConvertWaypoints(GpxInput& input, CsvOutput& output, SkippedWaypointObserver* skipped,
                                  RowObserver* rows) {
    WaypointFields fields;
    TagBuffer tag;
    ConversionCounts counts;
    QuotedField quoted;  // each field is written before the next one is quoted into it
    LineCounter lines;
    if (skipped) input.CountLines(&lines);
    while (ReadNextWaypoint(input, fields, tag)) {
        bool dropped = false;
        if (!HasName(fields)) {
            CountOne(counts.skippedNoName);
            dropped = true;
        }
        if (!HasPosition(fields)) {
            CountOne(counts.skippedNoPosition);
            dropped = true;
        }
        if (dropped) {
            if (skipped) skipped->Skipped(fields, lines.MarkedLine());
            continue;
        }

        WriteCoordinate(output, fields.lon);
        WriteSeparator(output);
        WriteCoordinate(output, fields.lat);
        WriteSeparator(output);
        WriteField(output, fields.name, FormOf<&WaypointFields::name>(fields), quoted);
        if (fields.desc[0] != '\0') {  // the note: the description, else the comment
            WriteSeparator(output);
            WriteField(output, fields.desc, FormOf<&WaypointFields::desc>(fields), quoted);
        } else if (fields.cmt[0] != '\0') {
            WriteSeparator(output);
            WriteField(output, fields.cmt, FormOf<&WaypointFields::cmt>(fields), quoted);
        }
        const bool toldOfRow = rows && !output.failed();  // the row reaches the output
        output.EndRow();
        CountOne(counts.converted);
        if (toldOfRow) rows->RowWritten();
    }
    input.CountLines(nullptr);
    return {counts, input.readError(), output.failed()};
}

std::string SummaryLines(const ConversionCounts& counts) {
    std::string lines = std::to_string(counts.converted) + " waypoints converted.\n";
    if (counts.skippedNoName > 0) {
        lines += std::to_string(counts.skippedNoName) + " waypoints skipped: " + MissingNameText + ".\n";
    }
    if (counts.skippedNoPosition > 0) {
        lines += std::to_string(counts.skippedNoPosition) + " waypoints skipped: " + MissingPositionText + ".\n";
    }
    return lines;
}

}  // namespace wayfold
