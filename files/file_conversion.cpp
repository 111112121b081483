/*
 * Holds the shared name check, the output-name proposal and one whole run from an input's blocks
 * to an output file. ConvertFile builds the file sink and, when given a buffer, gathers rows into
 * blocks in front of it. With a progress object, it wraps the input in ProgressSource, which
 * serves as both byte source and row observer, so each report pairs the bytes read with the rows
 * written. Run converts and copies the outcome; gathered blocks are flushed only after the run.
 */
#include "file_conversion.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "block_byte_sink.h"
#include "file_handle_sink.h"

namespace wayfold {

std::size_t FindGpxExtension(const char* path) {
    // Only all-lower or all-upper case count, and a lower-case match anywhere wins: in A.GPX/b.gpx
    // the later .gpx is found.
    const char* found = std::strstr(path, ".gpx");
    if (!found) found = std::strstr(path, ".GPX");
    return found ? static_cast<std::size_t>(found - path) : kNoGpxExtension;
}

std::string ProposeOutputName(const char* inputPath, std::size_t extensionAt) {
    return std::string(inputPath, extensionAt) + ".csv";
}

namespace {

// Tells the progress after each block read, with the bytes read from the file and the rows
// the run has written so far; the blocks themselves pass through unchanged.
class ProgressSource final : public ByteSource, public RowObserver {
public:
    ProgressSource(InputBlocks& input, ConversionProgress& progress) : input_(input), progress_(progress) {}
    long long Read(char* buffer, std::size_t size) override {
        long long count = input_.Read(buffer, size);
        // The rows counted are those finished before this read, so a report covers rows from
        // earlier blocks only.
        progress_.Advanced(input_.fileBytesRead(), rows_);
        return count;
    }
    void RowWritten() override { ++rows_; }

private:
    InputBlocks& input_;
    ConversionProgress& progress_;
    std::uint64_t rows_ = 0;
};

FileConversionResult Run(ByteSource& source, InputBlocks& input, ByteSink& sink, SkippedWaypointObserver* skipped,
                         RowObserver* rows) {
    GpxInput gpx(source, input.block(), InputBlocks::kBlockSize);
    CsvOutput csv(sink);
    const ConversionResult run = ConvertWaypoints(gpx, csv, skipped, rows);
    FileConversionResult result;
    result.counts = run.counts;
    result.readFailed = run.readFailed;
    result.inputIsUtf16 = input.isUtf16();
    result.gzipDamage = input.gzipDamageText();
    result.readErrorNumber = input.errorNumber();
    result.writeFailed = run.writeFailed;
    return result;
}

}  // namespace

FileConversionResult ConvertFile(InputBlocks& input, std::FILE* output, SkippedWaypointObserver* skipped,
                                 ConversionProgress* progress, RowBlocks blocks) {
    FileHandleByteSink file(output);
    std::optional<BlockByteSink> gathered;
    if (blocks.buffer) gathered.emplace(file, blocks.buffer, blocks.size);
    ByteSink& sink = gathered ? static_cast<ByteSink&>(*gathered) : file;
    FileConversionResult result;
    if (progress) {
        ProgressSource source(input, *progress);
        result = Run(source, input, sink, skipped, &source);
    } else {
        result = Run(input, input, sink, skipped, nullptr);
    }
    // The last block is flushed only when no write failed so far; a failed flush marks the write
    // as failed.
    if (gathered && !result.writeFailed && !gathered->Flush()) result.writeFailed = true;
    // Taken from the file sink either way, since both sink paths end in it.
    result.writeErrorNumber = file.errorNumber();
    return result;
}

}  // namespace wayfold
