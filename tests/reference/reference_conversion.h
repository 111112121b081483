// A second, deliberately plain implementation of the conversion: one character at a time
// over a string, every rule written out as it reads. It is slow and allocates freely; the
// real core is compared with it on many inputs, so that no speed-up can change a result.
#pragma once

#include <string>
#include <vector>

namespace wayfold::reference {

// A skipped waypoint: the line its start tag begins on (LFs before it, plus one) and
// its texts as captured.
struct SkippedWaypoint {
    unsigned long long line = 0;
    std::string lat, lon, name;
    bool operator==(const SkippedWaypoint& o) const {
        return line == o.line && lat == o.lat && lon == o.lon && name == o.name;
    }
};

struct Conversion {
    std::string csv;
    int converted = 0;
    int skippedNoName = 0;
    int skippedNoPosition = 0;
    std::vector<SkippedWaypoint> skipped;
};

Conversion Convert(const std::string& gpxBytes);

// The CSV text of one captured field (decoding, then quoting).
std::string CsvFieldOf(std::string text);

}  // namespace wayfold::reference
