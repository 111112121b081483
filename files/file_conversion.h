// What the window's Convert command and the command-line converter share: the name
// check, the proposed output name and a whole run over two files (file_pair.h opens them).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "conversion_progress.h"
#include "conversion_run.h"
#include "input_blocks.h"

namespace wayfold {

constexpr std::size_t kNoGpxExtension = static_cast<std::size_t>(-1);

// Where the path holds ".gpx" (first occurrence, anywhere in the path), else where it
// holds ".GPX"; kNoGpxExtension when it holds neither. Other letter cases do not count.
std::size_t FindGpxExtension(const char* path);

// The path with the found occurrence turned into ".csv" and everything after it dropped.
std::string ProposeOutputName(const char* inputPath, std::size_t extensionAt);

struct FileConversionResult {
    ConversionCounts counts;
    bool readFailed = false;   // a read error ended the input early
    int readErrorNumber = 0;   // errno of that error, 0 when unknown
    bool inputIsUtf16 = false;  // the input ended early as UTF-16 text, its first "<" past the first block
    const char* gzipDamage = nullptr;  // the text of a damaged or cut-off gzip stream that ended the input early
    bool writeFailed = false;  // some output was lost
    int writeErrorNumber = 0;
    std::string rowsKeptIn;    // the target changed meanwhile and was left, or is incomplete: where the new rows are
    bool targetIncomplete = false;  // the rows could not be copied back whole into the target
};

// A buffer the caller owns, in which the rows gather into blocks before they are written:
// given to ConvertFile, it writes them a block at a time, the last one before it returns.
struct RowBlocks {
    char* buffer = nullptr;  // nullptr: each row is written as soon as it is finished
    std::size_t size = 0;
};

// Converts from an input, its first block read already, to an output file opened for
// binary writing, in a run that holds its own field and tag buffers. Neither file is closed.
// `skipped`, when given, is told of each skipped waypoint.
// `progress`, when given, is told how far the run has come after each block read, in bytes
// of the file (of a gzip input: compressed bytes, as its size counts them).
FileConversionResult ConvertFile(InputBlocks& input, std::FILE* output, SkippedWaypointObserver* skipped = nullptr,
                                 ConversionProgress* progress = nullptr, RowBlocks blocks = {});

}  // namespace wayfold
