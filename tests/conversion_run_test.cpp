// Whole runs: GPX text in, exact CSV bytes and summary out.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "test_support.h"
#include "version.h"

namespace wayfold::test {
namespace {

// Counts the rows the run tells of.
struct RowRecorder final : RowObserver {
    void RowWritten() override { ++rows; }
    int rows = 0;
};

struct RunCase {
    const char* what;
    std::string gpx;
    std::string csv;
    std::string summary;
};

TEST(ConvertWaypoints, WritesExactRowsAndSummary) {
    // In "count twice" the first waypoint lacks both name and latitude, the second lacks a name,
    // and the third has an empty latitude. An empty attribute counts as missing, so the two skip
    // counts come to 2 and 2. In the CDATA case the later name element replaces the earlier one.
    // "&am" followed by CDATA "p;" is not joined into an entity, so the output is "&amp;".
    const RunCase cases[] = {
        {"no waypoint", "<gpx><trk><trkpt lat=\"1\" lon=\"2\"/></trk></gpx>", "", "0 waypoints converted.\n"},
        {"one waypoint, three fields", "<wpt lat=\"47.1\" lon=\"8.2\"><name>Hut</name></wpt>", "8.2,47.1,Hut\r\n",
         "1 waypoints converted.\n"},
        {"description wins over comment",
         "<wpt lat=\"1\" lon=\"2\"><name>N</name><cmt>C</cmt><desc>D</desc></wpt>", "2,1,N,D\r\n",
         "1 waypoints converted.\n"},
        {"comment when the description is empty",
         "<wpt lat=\"1\" lon=\"2\"><name>N</name><desc></desc><cmt>C</cmt></wpt>", "2,1,N,C\r\n",
         "1 waypoints converted.\n"},
        {"missing name and position count twice",
         "<wpt lon=\"2\"></wpt><wpt lat=\"1\" lon=\"2\"></wpt><wpt lat=\"\" lon=\"2\"><name>X</name></wpt>", "",
         "0 waypoints converted.\n2 waypoints skipped: missing name.\n"
         "2 waypoints skipped: missing latitude or longitude.\n"},
        {"decoded and quoted fields",
         "<wpt lat=\"1\" lon=\"2\"><name>A &amp; B, &quot;C&quot;</name><desc>x &lt; y</desc></wpt>",
         "2,1,\"A & B, 'C'\",x < y\r\n", "1 waypoints converted.\n"},
        {"CDATA content is written as it stands, the plain text around it decoded once",
         "<wpt lat=\"1\" lon=\"2\"><name>x &amp;<![CDATA[ &amp; & ]]>&lt;</name><desc><![CDATA[a,\"b\"]]></desc></wpt>"
         "<wpt lat=\"1\" lon=\"2\"><name><![CDATA[A]]></name><name>B &amp;amp; C</name><cmt>&am<![CDATA[p;]]></cmt></wpt>",
         "2,1,x & &amp; & <,\"a,'b'\"\r\n2,1,B &amp; C,&amp;\r\n", "2 waypoints converted.\n"},
        {"two quoted fields in one row",
         "<wpt lat=\"1\" lon=\"2\"><name>a,b</name><desc>c,d</desc></wpt>", "2,1,\"a,b\",\"c,d\"\r\n",
         "1 waypoints converted.\n"},
        {"a line break keeps the row one quoted record with CR LF inside",
         "<wpt lat=\"1\" lon=\"2\"><name>N</name><desc>line one\r\nline two</desc></wpt>",
         "2,1,N,\"line one\r\nline two\"\r\n", "1 waypoints converted.\n"},
        {"coordinates raw, quoted only for a comma or line break",
         "<wpt lat=\"4,5\" lon=\"x\ny\"><name>N</name></wpt><wpt lat=\" 1 \" lon=\"&amp;\"><name>M</name></wpt>",
         "\"x\r\ny\",\"4,5\",N\r\n&amp;, 1 ,M\r\n", "2 waypoints converted.\n"},
        {"waypoint cut off at the end of the input", "<wpt lat=\"1\" lon=\"2\"><name>Last", "2,1,Last\r\n",
         "1 waypoints converted.\n"},
        {"rows in input order, dropped ones in between",
         "<wpt lat=\"1\" lon=\"1\"><name>a</name></wpt><wpt lat=\"2\"><name>b</name></wpt>"
         "<wpt lat=\"3\" lon=\"3\"><name>c</name></wpt>",
         "1,1,a\r\n3,3,c\r\n", "2 waypoints converted.\n1 waypoints skipped: missing latitude or longitude.\n"},
    };
    // EXPECT rather than ASSERT, so every case runs even after one fails; c.what names the failing
    // case in the message.
    for (const RunCase& c : cases) {
        RunResult run = Convert(c.gpx);
        EXPECT_EQ(run.csv, c.csv) << c.what;
        EXPECT_EQ(run.summary, c.summary) << c.what;
    }
}

// A progress display shows the rows told of as the rows written: one per write to the sink.
TEST(ConvertWaypoints, EachRowIsOneWriteAndIsToldOf) {
    // The middle waypoint has no lon, so it is skipped between two good ones, and only two rows
    // should come out.
    std::string gpx = "<wpt lat=\"1\" lon=\"2\"><name>a</name></wpt><wpt lat=\"3\"><name>-</name></wpt>"
                      "<wpt lat=\"3\" lon=\"4\"><name>b</name></wpt>";
    MemoryByteSource source(gpx.data(), gpx.size());
    char block[64];
    // The 64-byte block is shorter than this text of well over 100 bytes, so the waypoints cross
    // block boundaries.
    GpxInput input(source, block, sizeof block);
    StringSink sink;
    CsvOutput output(sink);
    RowRecorder told;
    // Only the fourth argument, the observer, is given; the third is left null.
    const ConversionResult result = ConvertWaypoints(input, output, nullptr, &told);
    // The skipped waypoint causes neither a write nor a notification, so the write count and the
    // reported row count agree at 2.
    EXPECT_EQ(sink.writes, 2);
    EXPECT_EQ(told.rows, 2);
    EXPECT_FALSE(result.writeFailed);
}

TEST(ConvertWaypoints, AFailedWriteStaysVisibleAndTheRunStillCounts) {
    std::string gpx;
    for (int i = 0; i < 3; ++i) gpx += "<wpt lat=\"1\" lon=\"2\"><name>n</name></wpt>";
    MemoryByteSource source(gpx.data(), gpx.size());
    char block[64];
    GpxInput input(source, block, sizeof block);
    StringSink sink;
    // From the second write on, the sink reports failure. Its bytes keep only the first row, but
    // the failing write still counts in sink.writes.
    sink.failFromWrite = 2;
    CsvOutput output(sink);
    RowRecorder told;
    const ConversionResult result = ConvertWaypoints(input, output, nullptr, &told);
    // Counting goes on to the end of the input after the failure: all three waypoints are counted
    // as converted although only one row reached the sink.
    EXPECT_EQ(result.counts.converted, 3);
    EXPECT_TRUE(result.writeFailed);
    EXPECT_FALSE(result.readFailed);
    EXPECT_EQ(sink.bytes, "2,1,n\r\n");
    EXPECT_EQ(sink.writes, 2);  // nothing more is tried after the failure
    EXPECT_EQ(told.rows, 2);    // the row whose write failed, none after it
}

// A read error ends the input as its end does: the rows before it are written, and the
// failure comes back with the counts.
TEST(ConvertWaypoints, AReadErrorComesBackWithTheRowsBeforeIt) {
    // The input stops in the middle of the second name, after "cut"; what FailingSource then
    // reports is a read error rather than a plain end.
    FailingSource source("<wpt lat=\"1\" lon=\"2\"><name>n</name></wpt><wpt lat=\"3\" lon=\"4\"><name>cut");
    char block[4096];
    GpxInput input(source, block, sizeof block);
    StringSink sink;
    CsvOutput output(sink);
    const ConversionResult result = ConvertWaypoints(input, output);
    EXPECT_TRUE(result.readFailed);
    EXPECT_FALSE(result.writeFailed);
    // The cut-off waypoint still counts and is written with "cut" as its name, just as a waypoint
    // cut off by the end of the input would be.
    EXPECT_EQ(result.counts.converted, 2);
    EXPECT_EQ(sink.bytes, "2,1,n\r\n4,3,cut\r\n");
}

TEST(ConvertWaypoints, LongestRowIsWrittenWhole) {
    // Both name and desc hold 1023 line feeds, and the coordinates are 49 characters each; these
    // are the sizes this test treats as the longest row.
    std::string breaks(1023, '\n');
    std::string gpx = "<wpt lat=\"" + std::string(49, '1') + "\" lon=\"" + std::string(49, '2') + "\"><name>" + breaks +
                      "</name><desc>" + breaks + "</desc></wpt>";
    MemoryByteSource source(gpx.data(), gpx.size());
    char block[4096];
    GpxInput input(source, block, sizeof block);
    StringSink sink;
    CsvOutput output(sink);
    ConvertWaypoints(input, output);
    // Builds the expected field: 2046 spaces between quotes, each of the 1023 space pairs then
    // replaced by CR LF. The index i runs over 1, 3, …, 2045, inside the 2048-byte field.
    std::string field = "\"" + std::string(1023 * 2, ' ') + "\"";
    for (std::size_t i = 1; i < field.size() - 1; i += 2) field.replace(i, 2, "\r\n");
    EXPECT_EQ(sink.bytes, std::string(49, '2') + "," + std::string(49, '1') + "," + field + "," + field + "\r\n");
    // However long, the row goes to the sink in a single write.
    EXPECT_EQ(sink.writes, 1);
}

TEST(SummaryLines, LargestCounts) {
    ConversionCounts counts;
    // The chained assignment sets all three counts to 2147483647, so each line must print the full
    // value.
    counts.converted = counts.skippedNoName = counts.skippedNoPosition = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(SummaryLines(counts),
              "2147483647 waypoints converted.\n2147483647 waypoints skipped: missing name.\n"
              "2147483647 waypoints skipped: missing latitude or longitude.\n");
}

TEST(Credit, IsTwoLinesWithoutALineEnd) {
    std::string credit = WAYFOLD_CREDIT_TEXT;
    ASSERT_EQ(std::count(credit.begin(), credit.end(), '\n'), 1);
    // rfind with start position 0 can only match at index 0, so this is a prefix test.
    EXPECT_EQ(credit.rfind("wayfold", 0), 0u);
    // Together with exactly one '\n', this makes the credit two lines with no trailing line end.
    EXPECT_NE(credit.back(), '\n');
    // The same copyright line as the version record, the license and the packages.
    EXPECT_NE(credit.find(WAYFOLD_COPYRIGHT), std::string::npos);
}

}  // namespace
}  // namespace wayfold::test
