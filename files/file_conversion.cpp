#include "file_conversion.h"

#include <cstring>

#include "file_handle_sink.h"

namespace wayfold {

std::size_t FindGpxExtension(const char* path) {
    const char* found = std::strstr(path, ".gpx");
    if (!found) found = std::strstr(path, ".GPX");
    return found ? static_cast<std::size_t>(found - path) : kNoGpxExtension;
}

std::string ProposeOutputName(const char* inputPath, std::size_t extensionAt) {
    return std::string(inputPath, extensionAt) + ".csv";
}

bool LooksLikeUtf16(const char* start, std::size_t size) {
    auto byte = [start](std::size_t i) { return static_cast<unsigned char>(start[i]); };
    if (size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) return true;
    const void* tagOpen = std::memchr(start, '<', size);
    if (!tagOpen) return false;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(tagOpen) - start);
    return (at > 0 && byte(at - 1) == 0) || (at + 1 < size && byte(at + 1) == 0);
}

FileConversionResult ConvertFile(InputBlocks& input, std::FILE* output, WaypointFields& fields, TagBuffer& tag,
                                 SkippedWaypointObserver* skipped) {
    GpxInput gpx(input, input.block(), InputBlocks::kBlockSize);
    FileHandleByteSink sink(output);
    CsvOutput csv(sink);

    FileConversionResult result;
    result.counts = ConvertWaypoints(gpx, csv, fields, tag, skipped);
    BuildSummary(result.counts, tag);
    result.readFailed = gpx.readError();
    result.readErrorNumber = input.errorNumber();
    result.writeFailed = csv.failed();
    result.writeErrorNumber = sink.errorNumber();
    return result;
}

}  // namespace wayfold
