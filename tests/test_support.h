// Small helpers shared by the core's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "conversion_run.h"
#include "gpx_input.h"
#include "waypoint_reader.h"

namespace wayfold::test {

struct ReadWaypoint {
    std::string lat, lon, name, desc, cmt;
    bool operator==(const ReadWaypoint& o) const {
        return lat == o.lat && lon == o.lon && name == o.name && desc == o.desc && cmt == o.cmt;
    }
};

// Every waypoint ReadNextWaypoint finds in `gpx`, read through a block of `blockSize`
// bytes from a source that hands out `chunk` bytes at a time. The block starts full of ">",
// as stale bytes past the characters read, so that a look beyond them shows.
inline std::vector<ReadWaypoint> ReadAll(const std::string& gpx, std::size_t blockSize = 4096,
                                         std::size_t chunk = static_cast<std::size_t>(-1)) {
    MemoryByteSource source(gpx.data(), gpx.size(), chunk);
    std::vector<char> block(blockSize, '>');
    GpxInput input(source, block.data(), block.size());
    WaypointFields fields;
    TagBuffer tag;
    std::vector<ReadWaypoint> result;
    while (ReadNextWaypoint(input, fields, tag)) {
        result.push_back({fields.lat, fields.lon, fields.name, fields.desc, fields.cmt});
    }
    return result;
}

// A sink that keeps what it is given, and can be told to fail from a given write on.
class StringSink final : public ByteSink {
public:
    bool Write(const char* data, std::size_t size) override {
        ++writes;
        if (failFromWrite != 0 && writes >= failFromWrite) return false;
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
    int writes = 0;
    int failFromWrite = 0;  // 0: never fail
};

// Keeps what the run tells of each skipped waypoint.
class SkippedRecorder final : public SkippedWaypointObserver {
public:
    struct Skip {
        std::uint64_t line;
        std::string lat, lon, name;
    };
    void Skipped(const WaypointFields& fields, std::uint64_t line) override {
        skips.push_back({line, fields.lat, fields.lon, fields.name});
    }
    std::vector<Skip> skips;
};

struct RunResult {
    std::string csv;
    std::string summary;
    ConversionCounts counts;
};

// A source that gives `first`, then fails every read after it.
class FailingSource final : public ByteSource {
public:
    explicit FailingSource(std::string first) : first_(std::move(first)) {}
    long long Read(char* buffer, std::size_t size) override {
        ++reads;
        if (reads > 1) return -1;
        std::size_t n = first_.size() < size ? first_.size() : size;
        std::memcpy(buffer, first_.data(), n);
        return static_cast<long long>(n);
    }
    int reads = 0;

private:
    std::string first_;
};

inline RunResult Convert(const std::string& gpx, std::size_t blockSize = 4096,
                         std::size_t chunk = static_cast<std::size_t>(-1), SkippedWaypointObserver* skipped = nullptr) {
    MemoryByteSource source(gpx.data(), gpx.size(), chunk);
    std::vector<char> block(blockSize);
    GpxInput input(source, block.data(), block.size());
    StringSink sink;
    CsvOutput output(sink);
    RunResult result;
    result.counts = ConvertWaypoints(input, output, skipped).counts;
    result.csv = sink.bytes;
    result.summary = SummaryLines(result.counts);
    return result;
}

// Calls `use(file name, bytes)` for each .gpx file in `folder`; how many there were.
template <typename Use>
int ForEachGpxFile(const std::filesystem::path& folder, Use use) {
    int files = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".gpx") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        use(entry.path().filename().string(), bytes.str());
        ++files;
    }
    return files;
}

}  // namespace wayfold::test
