// gzip input, decompressed between the file and the blocks, and the packings refused by name:
// the text of every member whatever the reads, a damaged or cut-off stream always a failure
// that leaves the old CSV, and the real files alike plain and gzip-compressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "file_pair.h"
#include "file_texts.h"
#include "gzip_byte_source.h"
#include "gzip_text.h"
#include "input_packing.h"
#include "skip_report.h"
#include "test_random.h"
#include "test_support.h"
#include "whole_files.h"

namespace wayfold {
namespace {

namespace fs = std::filesystem;
using test::Gzip;
using test::GzipInTwoMembers;

TEST(InputPacking, TheFirstBytesTellThePacking) {
    struct Case {
        std::string start;
        InputPacking packing;
    } cases[] = {
        {"\x1F\x8B\x08\x00", InputPacking::kGzip},
        {"\x1F\x8B", InputPacking::kGzip},
        {"PK\x03\x04\x14\x00", InputPacking::kZip},
        {"BZh91AY&SY", InputPacking::kBzip2},
        {"BZh1", InputPacking::kBzip2},
        {std::string("\xFD" "7zXZ\0\0", 7), InputPacking::kXz},
        {"\x28\xB5\x2F\xFD\x24", InputPacking::kZstd},
        // Text, and signatures that the input ends inside of or that differ in one byte.
        {"<?xml version=\"1.0\"?>", InputPacking::kNone},
        {"\x1F", InputPacking::kNone},
        {"\x1F\x8C", InputPacking::kNone},
        {"PK\x05\x06", InputPacking::kNone},  // an empty ZIP archive holds no GPX file to name
        {"BZh", InputPacking::kNone},
        {"BZhello <wpt", InputPacking::kNone},
        {"\xFD" "7zXZ", InputPacking::kNone},
        {"\x28\xB5\x2F", InputPacking::kNone},
        {"", InputPacking::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackingOf(c.start.data(), c.start.size()), c.packing) << testing::PrintToString(c.start);
    }
}

// A text long enough for several reads of compressed bytes and several blocks of text.
std::string LongText() {
    test::Random random(29);
    std::string text = "<gpx>\n";
    for (int i = 0; text.size() < 3 * InputBlocks::kBlockSize; ++i) {
        text += "<wpt lat=\"" + std::to_string(random.Below(90000)) + "\" lon=\"" + std::to_string(random.Below(180000)) +
                "\"><name>P" + std::to_string(i) + "</name></wpt>\n";
    }
    return text + "</gpx>\n";
}

// A source of compressed bytes whose read fails once `failAt` bytes are handed out.
class FailingSource final : public ByteSource {
public:
    FailingSource(const std::string& bytes, std::size_t failAt) : bytes_(bytes), failAt_(failAt) {}
    long long Read(char* buffer, std::size_t size) override {
        if (offset_ >= failAt_) return -1;
        const std::size_t count = std::min(size, failAt_ - offset_);
        bytes_.copy(buffer, count, offset_);
        offset_ += count;
        return static_cast<long long>(count);
    }

private:
    const std::string& bytes_;
    std::size_t failAt_;
    std::size_t offset_ = 0;
};

struct Decompressed {
    std::string text;
    bool failed = false;
    const char* damage = nullptr;
};

// As InputBlocks hands it over: the first bytes read ahead, the rest from the source.
Decompressed Decompress(ByteSource& compressed, std::size_t readSize) {
    char head[kPackingSignatureSize];
    const long long headSize = compressed.Read(head, sizeof head);
    GzipByteSource gzip(compressed, head, static_cast<std::size_t>(headSize > 0 ? headSize : 0));
    Decompressed result;
    std::string buffer(readSize, '\0');
    for (;;) {
        const long long count = gzip.Read(&buffer[0], readSize);
        if (count <= 0) {
            result.failed = count < 0;
            break;
        }
        result.text.append(buffer, 0, static_cast<std::size_t>(count));
    }
    result.damage = gzip.damageText();
    return result;
}

// Every member's text in order, whatever the sizes of the compressed and decompressed reads;
// a stream that is damaged or ends inside a member fails with its text, after the text before.
TEST(GzipByteSource, MembersInTurnAndEveryFaultAFailure) {
    const std::string text = LongText();
    const std::string member = Gzip(text);
    const std::size_t size = member.size();
    auto changed = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case {
        std::string title;
        std::string stream;
        std::string text;  // the whole text, or the one it must start (a failure)
        const char* damage;
    };
    std::vector<Case> cases = {
        {"one member", member, text, nullptr},
        {"an empty text", Gzip(""), "", nullptr},
        {"two members", GzipInTwoMembers(text, text.size() / 3), text, nullptr},
        {"an empty member first", GzipInTwoMembers(text, 0), text, nullptr},
        {"an empty member last", GzipInTwoMembers(text, text.size()), text, nullptr},
        {"an empty member between", Gzip("<gpx>") + Gzip("") + Gzip("</gpx>"), "<gpx></gpx>", nullptr},
        {"the magic alone", "\x1F\x8B", "", file_text::kGzipCutOff},
        {"the second member's header cut", member + Gzip("x").substr(0, 5), text, file_text::kGzipCutOff},
        {"the check sum wrong", changed(member, size - 8), text, file_text::kGzipDamaged},
        {"the length wrong", changed(member, size - 1), text, file_text::kGzipDamaged},
        {"not deflate", changed(member, 2), "", file_text::kGzipDamaged},
        {"bytes after the last member", member + "trailing", text, file_text::kGzipDamaged},
        {"zero bytes after the last member", member + std::string(8, '\0'), text, file_text::kGzipDamaged},
    };
    for (std::size_t eighths = 1; eighths < 8; ++eighths) {
        cases.push_back({"cut at " + std::to_string(eighths) + "/8", member.substr(0, size * eighths / 8), text,
                         file_text::kGzipCutOff});
    }
    cases.push_back({"cut before the last byte", member.substr(0, size - 1), text, file_text::kGzipCutOff});
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{13}, GzipByteSource::kCompressedBlockSize}) {
            for (std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, InputBlocks::kBlockSize}) {
                if (chunk * readSize < 4096 && c.text.size() > 100000) continue;  // byte by byte only where short
                SCOPED_TRACE(c.title + ", compressed read " + std::to_string(chunk) + ", read " + std::to_string(readSize));
                MemoryByteSource compressed(c.stream.data(), c.stream.size(), chunk);
                const Decompressed result = Decompress(compressed, readSize);
                EXPECT_EQ(result.failed, c.damage != nullptr);
                EXPECT_STREQ(result.damage, c.damage);
                if (c.damage) {
                    EXPECT_EQ(result.text, c.text.substr(0, result.text.size())) << "the text before the fault";
                } else {
                    EXPECT_EQ(result.text, c.text);
                }
            }
        }
    }
}

// A read error of the compressed bytes is the system's: no gzip damage, the text before it kept.
TEST(GzipByteSource, AReadErrorOfTheCompressedBytesIsNoDamage) {
    const std::string text = LongText();
    const std::string member = Gzip(text);
    for (std::size_t failAt : {std::size_t{0}, std::size_t{3}, member.size() / 2, member.size()}) {
        SCOPED_TRACE(failAt);
        FailingSource compressed(member, failAt);
        const Decompressed result = Decompress(compressed, 4096);
        EXPECT_TRUE(result.failed);
        EXPECT_STREQ(result.damage, nullptr);
        EXPECT_EQ(result.text, text.substr(0, result.text.size()));
    }
}

class GzipFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique per run: several builds may test at once on one machine.
        dir_ = fs::temp_directory_path() / ("wayfold_gzip_" + std::to_string(std::random_device()()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// What a user sees of one conversion: the CSV, the summary and the report, or the failure.
struct Outcome {
    std::string csv;
    std::string summary;
    std::string report;
    std::string failure;  // the text of the failed step or read, empty for none
};

// Converts `inputPath` (nullptr: standard input) to `output`, written as `writing` says, with
// the report under the shown name "trip.gpx".
Outcome Convert(const char* inputPath, const fs::path& output, OutputWriting writing) {
    Outcome outcome;
    const std::string outputPath = output.string();
    FilePair files(inputPath);
    FileStep step = files.CheckName();
    if (step == FileStep::kDone) step = files.OpenInput();
    if (step == FileStep::kDone) step = files.OpenOutput(outputPath.c_str(), true, writing);
    if (step != FileStep::kDone) {
        outcome.failure = files.FailureText(step);
        return outcome;
    }
    const fs::path reportPath = output.string() + ".report";
    std::FILE* reportStream = std::fopen(reportPath.string().c_str(), "wb");
    if (!reportStream) {
        outcome.failure = "no report file";
        return outcome;
    }
    SkipReport report("trip.gpx", reportStream);
    const FileConversionResult result = files.Convert(&report);
    std::fclose(reportStream);
    outcome.report = test::ReadFile(reportPath);
    fs::remove(reportPath);
    if (result.readFailed) outcome.failure = ReadFailureText(result);
    if (result.writeFailed) outcome.failure += WriteFailureText(result);
    outcome.summary = SummaryLines(result.counts);
    outcome.csv = test::ReadFile(output);
    return outcome;
}

Outcome ConvertAs(const fs::path& input, const fs::path& output, OutputWriting writing) {
    return Convert(input.string().c_str(), output, writing);
}

#ifdef _WIN32
const char kNullDevice[] = "NUL";
#else
const char kNullDevice[] = "/dev/null";
#endif

// The same through standard input, reopened on `input` for the run.
Outcome ConvertThroughStandardInput(const fs::path& input, const fs::path& output, OutputWriting writing) {
    if (!std::freopen(input.string().c_str(), "rb", stdin)) return {"", "", "", "standard input not reopened"};
    const Outcome outcome = Convert(nullptr, output, writing);
    std::freopen(kNullDevice, "rb", stdin);  // Windows removes no file that is open
    return outcome;
}

// Every real file gives the same CSV, summary and report gzip-compressed as plain: in one
// member, in two, and through standard input.
TEST_F(GzipFilesTest, TheCorpusConvertsAlikeGzipCompressed) {
    const fs::path corpus = WAYFOLD_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no GPX corpus at " << corpus;
    const int files = test::ForEachGpxFile(corpus, [this](const std::string& name, const std::string& bytes) {
        SCOPED_TRACE(name);
        test::WriteFile(dir_ / "plain.gpx", bytes);
        test::WriteFile(dir_ / "one.gpx.gz", Gzip(bytes));
        test::WriteFile(dir_ / "two.gpx.gz", GzipInTwoMembers(bytes, bytes.size() / 2));
        const auto writing = OutputWriting::kInPlace;
        const Outcome plain = ConvertAs(dir_ / "plain.gpx", dir_ / "plain.csv", writing);
        ASSERT_EQ(plain.failure, "");
        struct Variant {
            const char* title;
            Outcome outcome;
        } variants[] = {
            {"one member", ConvertAs(dir_ / "one.gpx.gz", dir_ / "one.csv", writing)},
            {"two members", ConvertAs(dir_ / "two.gpx.gz", dir_ / "two.csv", writing)},
            {"standard input", ConvertThroughStandardInput(dir_ / "two.gpx.gz", dir_ / "stdin.csv", writing)},
        };
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.title);
            EXPECT_EQ(variant.outcome.failure, "");
            EXPECT_EQ(variant.outcome.csv, plain.csv);
            EXPECT_EQ(variant.outcome.summary, plain.summary);
            EXPECT_EQ(variant.outcome.report, plain.report);
        }
    });
    if (files == 0) GTEST_SKIP() << "no .gpx file in " << corpus;
}

// A stream cut anywhere or with a wrong check sum fails with its text, in the first block
// (before the output is opened) or later in the run, and the old CSV stays as it was.
TEST_F(GzipFilesTest, ADamagedStreamFailsAndLeavesTheOldCsv) {
    const std::string member = Gzip(LongText());
    std::vector<std::pair<std::string, const char*>> streams;  // the stream and its failure
    for (std::size_t eighths = 1; eighths < 8; ++eighths) {
        streams.push_back({member.substr(0, member.size() * eighths / 8), file_text::kGzipCutOff});
    }
    std::string wrongCheckSum = member;
    wrongCheckSum[member.size() - 8] = static_cast<char>(wrongCheckSum[member.size() - 8] ^ 0x01);
    streams.push_back({wrongCheckSum, file_text::kGzipDamaged});
    for (const auto& stream : streams) {
        SCOPED_TRACE(std::to_string(stream.first.size()) + " of " + std::to_string(member.size()) + " bytes");
        test::WriteFile(dir_ / "trip.gpx.gz", stream.first);
        test::WriteFile(dir_ / "trip.csv", "old");
        // Replaced whole, as the command line does.
        const Outcome outcome = ConvertAs(dir_ / "trip.gpx.gz", dir_ / "trip.csv", OutputWriting::kWhole);
        EXPECT_EQ(outcome.failure, stream.second);
        EXPECT_EQ(test::ReadFile(dir_ / "trip.csv"), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no file left behind";
    }
}

// Refused by the first block, before any output is opened: the packings that are not read,
// and UTF-16 text inside gzip, told from the text.
TEST_F(GzipFilesTest, ThePackingsNotReadAndUtf16InsideGzipAreRefusedByTheFirstBlock) {
    const std::string wide("\xFF\xFE<\0g\0p\0x\0>\0", 12);
    struct Case {
        std::string bytes;
        const char* failure;
    } cases[] = {
        {std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "trip.gpx", file_text::kZipInput},
        {"BZh91AY&SY", file_text::kBzip2Input},
        {std::string("\xFD" "7zXZ\0\0\x04", 8), file_text::kXzInput},
        {"\x28\xB5\x2F\xFD\x24\x00", file_text::kZstdInput},
        {Gzip(wide), file_text::kUtf16Input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 8)));
        test::WriteFile(dir_ / "trip.gpx", c.bytes);
        const Outcome outcome = ConvertAs(dir_ / "trip.gpx", dir_ / "trip.csv", OutputWriting::kInPlace);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_FALSE(fs::exists(dir_ / "trip.csv")) << "no output opened";
    }
}

// The progress counts the bytes of the file, compressed ones for a gzip input, so that its
// percent of the file's size ends at 100.
TEST_F(GzipFilesTest, TheProgressCountsTheBytesOfTheFile) {
    struct LastProgress final : ConversionProgress {
        std::uint64_t bytes = 0, rows = 0;
        void Advanced(std::uint64_t bytesRead, std::uint64_t waypointsWritten) override {
            EXPECT_GE(bytesRead, bytes);
            bytes = bytesRead;
            rows = waypointsWritten;
        }
    };
    const std::string text = LongText();
    for (const std::string& bytes : {text, Gzip(text), GzipInTwoMembers(text, 1000)}) {
        test::WriteFile(dir_ / "trip.gpx", bytes);
        const std::string path = (dir_ / "trip.gpx").string();
        FilePair files(path.c_str());
        ASSERT_EQ(files.CheckName(), FileStep::kDone);
        ASSERT_EQ(files.OpenInput(), FileStep::kDone);
        ASSERT_EQ(files.OpenOutput((dir_ / "trip.csv").string().c_str(), true), FileStep::kDone);
        LastProgress progress;
        const FileConversionResult result = files.Convert(nullptr, &progress);
        EXPECT_EQ(progress.bytes, bytes.size());
        EXPECT_EQ(progress.rows, static_cast<std::uint64_t>(result.counts.converted));
    }
}

}  // namespace
}  // namespace wayfold
