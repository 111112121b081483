// The real core against the plain reference implementation: generated adversarial inputs,
// each at several block and read sizes, and, when present beside the project, the real-world
// GPX corpus. Same bytes, same counts, same skipped waypoints, whatever the block and read sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "csv_field.h"
#include "long_stretches.h"
#include "reference/reference_conversion.h"
#include "test_random.h"
#include "test_support.h"

namespace wayfold::reference {
void PrintTo(const SkippedWaypoint& skipped, std::ostream* out) {
    *out << "line " << skipped.line << " lat " << testing::PrintToString(skipped.lat) << " lon "
         << testing::PrintToString(skipped.lon) << " name " << testing::PrintToString(skipped.name);
}
}  // namespace wayfold::reference

namespace wayfold::test {
namespace {

// Also with lines counted for a report of the skipped waypoints: the same result, and
// each skipped waypoint's line and texts as the reference finds them.
void ExpectSameAsReference(const std::string& gpx, const reference::Conversion& expected, std::size_t blockSize,
                           std::size_t chunk, const std::string& input) {
    std::string what = input + " (block " + std::to_string(blockSize) + ", chunk " +
                       (chunk == static_cast<std::size_t>(-1) ? "all" : std::to_string(chunk)) + ")";
    SkippedRecorder recorder;
    SkippedWaypointObserver* observers[] = {nullptr, &recorder};
    for (SkippedWaypointObserver* skipped : observers) {
        RunResult actual = Convert(gpx, blockSize, chunk, skipped);
        EXPECT_EQ(actual.csv, expected.csv) << what;
        EXPECT_EQ(actual.counts.converted, expected.converted) << what;
        EXPECT_EQ(actual.counts.skippedNoName, expected.skippedNoName) << what;
        EXPECT_EQ(actual.counts.skippedNoPosition, expected.skippedNoPosition) << what;
    }
    std::vector<reference::SkippedWaypoint> reported;
    for (const SkippedRecorder::Skip& skip : recorder.skips) reported.push_back({skip.line, skip.lat, skip.lon, skip.name});
    EXPECT_EQ(reported, expected.skipped) << what;
}

// Pieces that the reader's rules treat specially, long stretches at the reader's limits between them,
// and now and then an end of the input anywhere, inside a tag or a stretch.
std::string GeneratedGpx(Random& random) {
    static const std::vector<std::string> pieces = {
        "<wpt lat=\"1\" lon=\"2\">", "<WPT lon=\"-4.5\" lat=\"3\">", "<wpt ", "<wpt>", "<wpt\tlat=\"1\" lon=\"2\">",
        "<wpt lat=\"1\" lon=\"2\"/>", "<wpt lat='1' lon=\"2\">", "<wpt plateau=\"9\" lon=\"2\">", "</wpt>", "</WpT>",
        "</wpt >", "<name>", "</name>", "<NAME>", "<Name>", "<desc>", "</desc>", "<DESC>", "</DESC>", "<cmt>", "</cmt>",
        "<CMT>", "</CMT>", "<gpx:name>", "<name x=\"1\">", "<name/>", "<!-- ", " -->", "<![CDATA[", "]]>",
        "<?xml version=\"1.0\"?>", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&amp;lt;", "&AMP;", "&#44;", "&", ",",
        "\"", "'", "\n", "\r\n", "\r", " ", "\t", "<", ">", "<<", ">>", "y>", "<a>", "lat=\"", "lon=\"", "Hut",
        "A, B", std::string(1, '\0'), "\x1A", "\xFF", "<trkpt lat=\"5\" lon=\"6\">",
        "<wpt lat=\"3\" lon=\"4\" />", "<WPT lat=\"5\" lon=\"6\"/", "<name><![CDATA[", "<desc><![CDATA[", "]]]>", "]]",
        "<![CD", "<!", "<cmt>x<![CDATA[&amp;<b>]]>y</cmt>", "\"Hut", "&quot;Hut",
        "<wpt\n", "<wpt\nlat=\"1\"\n  lon=\"2\">", "<wpt/>", "<WPT>", "<wpt", "<wpt/", "</wpt\t>", "</WPT \n>",
        "<wptx lat=\"1\" lon=\"2\">", "<wpt:x lat=\"1\" lon=\"2\">", "<gpx:wpt lat=\"1\" lon=\"2\">",
        "\xC3\xA9", "\xC3", "\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80",
    };
    std::string gpx;
    std::size_t count = 1 + random.Below(40);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t pick = random.Below(pieces.size() + 12);
        gpx += pick < pieces.size() ? pieces[pick] : LongStretch(random);
    }
    if (random.Below(4) == 0) gpx.resize(random.Below(gpx.size() + 1));
    return gpx;
}

TEST(Differential, GeneratedInputsGiveTheReferenceResult) {
    // Each input in blocks of 1 byte and at three other block and read sizes.
    const std::size_t blockSizes[] = {2, 3, 7, 64, 1000, 1024, 4096, 65536, 256 * 1024};
    const std::size_t chunks[] = {1, 5, 4093, static_cast<std::size_t>(-1)};
    Random random(20261211);
    for (int i = 0; i < 3000; ++i) {
        std::string gpx = GeneratedGpx(random);
        std::string what = "generated input " + std::to_string(i);
        reference::Conversion expected = reference::Convert(gpx);
        ExpectSameAsReference(gpx, expected, 1, 1, what);
        for (int run = 0; run < 3; ++run) {
            ExpectSameAsReference(gpx, expected, blockSizes[random.Below(std::size(blockSizes))],
                                  chunks[random.Below(std::size(chunks))], what);
        }
        if (HasFailure()) return;  // one well-described failure is enough
    }
}

// The reader skims with their CRs the bytes it does not take: generated inputs behind a track
// long enough to be skimmed, with runs of CRs put anywhere, between a "<" and its "w" too.
TEST(Differential, GeneratedInputsWithCarriageReturnsGiveTheReferenceResult) {
    const std::size_t blockSizes[] = {64, 4096, 256 * 1024};
    Random random(20261214);
    for (int i = 0; i < 600; ++i) {
        std::string gpx = TrackWithWaypointsBehindCarriageReturns(random.Below(60)) + GeneratedGpx(random);
        for (std::size_t runs = 1 + random.Below(12); runs > 0; --runs) {
            gpx.insert(random.Below(gpx.size() + 1), 1 + random.Below(random.Below(2) == 0 ? 3 : 70), '\r');
        }
        const std::string what = "generated input with CRs " + std::to_string(i);
        const reference::Conversion expected = reference::Convert(gpx);
        ExpectSameAsReference(gpx, expected, blockSizes[random.Below(std::size(blockSizes))], static_cast<std::size_t>(-1),
                              what);
        if (HasFailure()) return;  // one well-described failure is enough
    }
}

TEST(Differential, CorpusFilesGiveTheReferenceResult) {
    namespace fs = std::filesystem;
    fs::path corpus = WAYFOLD_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no GPX corpus at " << corpus;
    const int files = ForEachGpxFile(corpus, [](const std::string& name, const std::string& bytes) {
        reference::Conversion expected = reference::Convert(bytes);
        ExpectSameAsReference(bytes, expected, 4096, static_cast<std::size_t>(-1), name);
        ExpectSameAsReference(bytes, expected, 7, 3, name);
    });
    EXPECT_GT(files, 0);
}

TEST(Differential, CsvFieldMatchesTheReference) {
    const char* texts[] = {"&amp;lt;", "&&amp;",    "a,b \"c\"", "x\ny", "&quot;,&quot;", "&lt;&gt;&apos;", "plain",
                           "\"Hut",   "&quot;Hut", "Hut \"A\""};
    for (const char* text : texts) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        QuotedField quoted;
        EXPECT_EQ(std::string(CsvField(buffer, quoted)), reference::CsvFieldOf(text)) << text;
    }
}

}  // namespace
}  // namespace wayfold::test
