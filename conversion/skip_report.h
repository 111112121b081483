// The report of skipped waypoints: one line per waypoint, in the form editors and build
// tools read as a place in a file, "PATH:LINE: skipped: REASON (WHAT IT HAD)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion_run.h"
#include "waypoint_reader.h"

namespace wayfold {

// Characters of a name or coordinate shown in a report line; a longer text is cut there.
constexpr std::size_t kReportedTextWidth = 40;

// The LF-ended report line of a skipped waypoint whose start tag begins on `line`. Its
// name, lat and lon, those it has, follow the reason as the file holds them, in double
// quotes: cut after kReportedTextWidth characters (never inside a UTF-8 sequence; "..."
// after the closing quote), with '"', '\' and control characters escaped as in C, the bytes
// F8 to FF (which no UTF-8 text holds) as \xNN, and U+0080 to U+009F, U+2028 and U+2029 as
// \uXXXX, so that the report stays one line per waypoint. The path's line breaks and other control characters are escaped the same way.
std::string SkipReportLine(const char* path, std::uint64_t line, const WaypointFields& fields);

// Writes the report line of each skipped waypoint to `stream`.
class SkipReport final : public SkippedWaypointObserver {
public:
    SkipReport(const char* path, std::FILE* stream) : path_(path), stream_(stream) {}
    void Skipped(const WaypointFields& fields, std::uint64_t line) override;

private:
    const char* path_;
    std::FILE* stream_;
};

}  // namespace wayfold
