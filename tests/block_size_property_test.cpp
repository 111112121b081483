// Whole runs of the core: the same input gives the same CSV bytes, counts and report lines
// whatever the block size and wherever the input falls in the block.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "long_stretches.h"
#include "test_support.h"

namespace wayfold::test {
namespace {

constexpr std::size_t kDefaultBlockSize = 256 * 1024;  // what the programs read with
const std::size_t kBlockSizes[] = {1, 7, 64, 4096, kDefaultBlockSize};

struct WholeRun {
    RunResult result;
    std::vector<std::string> reportLines;
};

WholeRun RunAt(const std::string& gpx, std::size_t blockSize) {
    SkippedRecorder recorder;
    WholeRun run{Convert(gpx, blockSize, static_cast<std::size_t>(-1), &recorder), {}};
    for (const SkippedRecorder::Skip& skip : recorder.skips) {
        run.reportLines.push_back(std::to_string(skip.line) + " " + skip.lat + " " + skip.lon + " " + skip.name);
    }
    return run;
}

void ExpectSameAtEveryBlockSize(const std::string& gpx, const std::string& what) {
    const WholeRun first = RunAt(gpx, kBlockSizes[0]);
    for (std::size_t blockSize : kBlockSizes) {
        const WholeRun run = RunAt(gpx, blockSize);
        const std::string where = what + " (block " + std::to_string(blockSize) + " against 1)";
        EXPECT_EQ(run.result.csv, first.result.csv) << where;
        EXPECT_EQ(run.result.summary, first.result.summary) << where;
        EXPECT_EQ(run.reportLines, first.reportLines) << where;
    }
}

// Padding moves the input across the default block's edge.
TEST(BlockSizeProperty, TheLimitShapesConvertAlikeAtEveryBlockSizeAndPlace) {
    const std::size_t paddings[] = {0, 1, 63, 4095, kDefaultBlockSize - 12000, kDefaultBlockSize - 5000,
                                    kDefaultBlockSize - 1030};
    for (const NamedInput& shape : LimitShapes()) {
        for (std::size_t padding : paddings) {
            ExpectSameAtEveryBlockSize("<gpx>" + std::string(padding, ' ') + shape.text,
                                       std::string(shape.name) + " behind " + std::to_string(padding));
        }
    }
}

// The reader removes CRs only from the bytes it takes and skims over the rest with theirs: CR LF
// text, CR runs, waypoint start tags with CRs after the "<", and a tag and a gap of exactly the
// limits in characters, each across the edges of blocks, skims and the stretches cleaned.
TEST(BlockSizeProperty, TextWithCarriageReturnsConvertsAlikeAtEveryBlockSizeAndPlace) {
    const std::size_t paddings[] = {0, 1, 63, 4095, kDefaultBlockSize - 12000, kDefaultBlockSize - 5000,
                                    kDefaultBlockSize - 1030};
    std::vector<NamedInput> inputs = {{"a track with waypoints behind CRs", TrackWithWaypointsBehindCarriageReturns(300)}};
    for (const NamedInput& shape : LimitShapes()) {
        inputs.push_back({shape.name, WithCarriageReturns(shape.text, 0, 0)});
        inputs.push_back({shape.name, WithCarriageReturns(shape.text, 7, 1)});
        inputs.push_back({shape.name, WithCarriageReturns(shape.text, 61, 67)});
    }
    for (const NamedInput& input : inputs) {
        for (std::size_t padding : paddings) {
            ExpectSameAtEveryBlockSize("<gpx>\r\n" + WithCarriageReturns(std::string(padding, ' '), 40, 1) + input.text,
                                       std::string(input.name) + " with CRs behind " + std::to_string(padding));
            if (HasFailure()) return;
        }
    }
}

TEST(BlockSizeProperty, GeneratedInputsAtTheLimitsConvertAlikeAtEveryBlockSize) {
    Random random(20261213);
    for (int i = 0; i < 300 && !HasFailure(); ++i) {
        ExpectSameAtEveryBlockSize(InputAtTheLimits(random), "generated input " + std::to_string(i));
    }
}

TEST(BlockSizeProperty, CorpusFilesConvertAlikeAtEveryBlockSize) {
    namespace fs = std::filesystem;
    const fs::path corpus = WAYFOLD_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no GPX corpus at " << corpus;
    const int files = ForEachGpxFile(corpus, [](const std::string& name, const std::string& bytes) {
        ExpectSameAtEveryBlockSize(bytes, name);
    });
    if (files == 0) GTEST_SKIP() << "no .gpx file in " << corpus;
}

}  // namespace
}  // namespace wayfold::test
