// The report of skipped waypoints: the line of each one's start tag, through every block
// and read size, and the report line's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "skip_report.h"
#include "test_support.h"

namespace wayfold::test {
namespace {

using namespace std::string_literals;

// A run's report, path "t.gpx", as one text.
class ReportRecorder final : public SkippedWaypointObserver {
public:
    // Called once per skipped waypoint with its fields and the line of its start tag; each call
    // appends one formatted line, so text ends up holding every report line in call order and the
    // test compares it whole.
    void Skipped(const WaypointFields& fields, std::uint64_t line) override {
        // The path is fixed to "t.gpx" so the expected reports in LineCases can spell each line
        // out literally.
        text += SkipReportLine("t.gpx", line, fields);
    }
    // Starts empty and stays so when no waypoint is skipped, which is what the "no waypoint
    // skipped" case expects.
    std::string text;
};

// One input and the exact report it must give at every block size and read size.
struct LineCase {
    // Names the case in failure messages.
    const char* what;
    std::string gpx;
    // The whole expected report in input order, each line ending in "\n"; empty when nothing is
    // skipped.
    std::string report;
};

// A waypoint with a name and both coordinates, so it is converted and never reported; placed
// between skipped ones to show it does not shift their line numbers.
const std::string kNamed = "<wpt lat=\"1\" lon=\"2\"><name>ok</name></wpt>";

std::vector<LineCase> LineCases() {
    return {
        {"no waypoint skipped", kNamed + "\n" + kNamed, ""},
        {"'<wpt' at the very start", "<wpt lat=\"1\" lon=\"2\"></wpt>",
         "t.gpx:1: skipped: missing name (lat \"1\", lon \"2\")\n"},
        {"LF lines, converted waypoints in between",
         "<gpx>\n" + kNamed + "\n<wpt lat=\"1\" lon=\"2\">\n</wpt>\n" + kNamed + "\n\n<wpt><name>x</name></wpt>\n"
             "<wpt lon=\"3\">\n<name>B</name>\n</wpt>\n",
         "t.gpx:3: skipped: missing name (lat \"1\", lon \"2\")\n"
         "t.gpx:7: skipped: missing latitude or longitude (name \"x\")\n"
         "t.gpx:8: skipped: missing latitude or longitude (name \"B\", lon \"3\")\n"},
        {"CR LF lines count once",
         "<gpx>\r\n" + kNamed + "\r\n<wpt lat=\"1\" lon=\"2\">\r\n</wpt>\r\n\r\n<wpt lon=\"3\"><name>B</name></wpt>\r\n",
         "t.gpx:3: skipped: missing name (lat \"1\", lon \"2\")\n"
         "t.gpx:6: skipped: missing latitude or longitude (name \"B\", lon \"3\")\n"},
        {"a lone CR is no line end", "<gpx>\r\r<wpt lat=\"1\"></wpt>",
         "t.gpx:1: skipped: missing name and missing latitude or longitude (lat \"1\")\n"},
        {"the line where the start tag begins, not where it or the waypoint ends",
         "\n\n<wpt\r\n lat=\"1\" lon=\"2\">\n</wpt><wpt \nlat=\"1\"\n lon=\"2\"\n>\n<desc>\n\n</desc>\n</wpt>",
         "t.gpx:3: skipped: missing name (lat \"1\", lon \"2\")\nt.gpx:5: skipped: missing name (lat \"1\", lon \"2\")\n"},
        {"several on one line", "\n<wpt lat=\"1\"></wpt>" + kNamed + "<wpt lon=\"2\"><name>C</name></wpt>",
         "t.gpx:2: skipped: missing name and missing latitude or longitude (lat \"1\")\n"
         "t.gpx:2: skipped: missing latitude or longitude (name \"C\", lon \"2\")\n"},
        {"a waypoint cut off at the end of the input", kNamed + "\n\n<wpt lat=\"1\"\n lon=\"2\"",
         "t.gpx:3: skipped: missing name (lat \"1\", lon \"2\")\n"},
        {"the input ends right after the start tag", "\n<wpt >", "t.gpx:2: skipped: missing name and missing latitude or longitude\n"},
        {"the input ends inside the waypoint's last element", "<gpx>\n" + kNamed + "\n<wpt lat=\"1\" lon=\"2\">\n<name>",
         "t.gpx:3: skipped: missing name (lat \"1\", lon \"2\")\n"},
        {"nothing after 0x1A is reported", "\n<wpt lon=\"2\"></wpt>\n\x1A\n<wpt lat=\"1\"></wpt>",
         "t.gpx:2: skipped: missing name and missing latitude or longitude (lon \"2\")\n"},
        {"a start tag found where the skip gave up, without a '<'",
         "<gpx>" + std::string(9999, '\n') + "wpt lat=\"1\"><name>Z</name></wpt>",
         "t.gpx:10000: skipped: missing latitude or longitude (name \"Z\", lat \"1\")\n"},
        {"an empty-element waypoint", "\n<wpt lat=\"1\" lon=\"2\"/>\n" + kNamed,
         "t.gpx:2: skipped: missing name (lat \"1\", lon \"2\")\n"},
        {"waypoints ended by the start tag of the next, on the line where each starts",
         "<gpx>\n<wpt lat=\"1\" lon=\"2\">\n<name>A</name>\n\n<wpt lat=\"3\"\n lon=\"4\">\n<desc>d</desc></wpt>\n"
         "<wpt lon=\"5\">\n<wpt lat=\"6\" lon=\"7\">",
         "t.gpx:5: skipped: missing name (lat \"3\", lon \"4\")\n"
         "t.gpx:8: skipped: missing name and missing latitude or longitude (lon \"5\")\n"
         "t.gpx:9: skipped: missing name (lat \"6\", lon \"7\")\n"},
        {"many lines before, and long waypoints between",
         std::string(3000, '\n') + "<wpt lat=\"1\"><desc>" + std::string(5000, '\n') + "</desc></wpt>\n" + kNamed +
             "<wpt lat=\"2\">" + std::string(700, 'x') + "</wpt>",
         "t.gpx:3001: skipped: missing name and missing latitude or longitude (lat \"1\")\n"
         "t.gpx:8002: skipped: missing name and missing latitude or longitude (lat \"2\")\n"},
    };
}

// Block sizes and reads put the start tag, its '<' and the waypoint's end on every side
// of a block boundary: the mark's line must survive the refills between the start tag
// and the moment the waypoint is judged.
TEST(SkipReport, LineOfEachSkippedWaypointAcrossEveryBufferBoundary) {
    // From a single byte up to more than any input here, so the start tag, its '<' and the
    // waypoint's end each land before, on and after a block boundary in some run.
    const std::size_t blockSizes[] = {1, 2, 3, 5, 16, 64, 1024, 65536};
    // Read sizes of one byte, a few bytes, and the largest size_t.
    const std::size_t chunks[] = {1, 7, static_cast<std::size_t>(-1)};
    for (const LineCase& c : LineCases()) {
        // A run without an observer at the default sizes: the reference the reported runs must
        // match, so reporting may not change the CSV or the summary.
        RunResult unreported = Convert(c.gpx);
        for (std::size_t blockSize : blockSizes) {
            for (std::size_t chunk : chunks) {
                ReportRecorder report;
                // The same input, now with the given block and read sizes and the recorder
                // attached.
                RunResult reported = Convert(c.gpx, blockSize, chunk, &report);
                // Labels each failure with the case and both sizes, since one case runs 24 times.
                std::string where = std::string(c.what) + " (block " + std::to_string(blockSize) + ", chunk " +
                                    std::to_string(chunk) + ")";
                EXPECT_EQ(report.text, c.report) << where;
                // The converted output must not depend on whether skips are reported, nor on the
                // sizes.
                EXPECT_EQ(reported.csv, unreported.csv) << where;
                EXPECT_EQ(reported.summary, unreported.summary) << where;
            }
        }
    }
}

TEST(SkipReport, LineShowsWhatTheWaypointHadShortenedAndOnOneLine) {
    // Exactly 40 single-byte characters, the most a value shows whole; the case with one more is
    // cut after 40, with "..." placed after the closing quote.
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    struct Case {
        const char* what;
        std::string lat, lon, name;
        std::string shown;  // the line after "t.gpx:7: skipped: "
    } cases[] = {
        {"nothing at all", "", "", "", "missing name and missing latitude or longitude\n"},
        {"a name, no position", "", "", "Hut", "missing latitude or longitude (name \"Hut\")\n"},
        {"a name and one coordinate", "", "8.5", "Hut", "missing latitude or longitude (name \"Hut\", lon \"8.5\")\n"},
        {"raw coordinates with blanks and a comma", " 47,5 ", "x", "", "missing name (lat \" 47,5 \", lon \"x\")\n"},
        {"40 characters are shown whole", "", "", forty, "missing latitude or longitude (name \"" + forty + "\")\n"},
        {"41 are cut after 40", "", "", forty + "E", "missing latitude or longitude (name \"" + forty + "\"...)\n"},
        {"a 49-character coordinate", std::string(49, '7'), "", "",
         "missing name and missing latitude or longitude (lat \"" + std::string(40, '7') + "\"...)\n"},
        {"UTF-8 characters count as one and are never cut",
         "", "", "\xC3\xBC" + std::string(38, 'u') + "\xE2\x82\xAC\xF0\x9F\x8F\x94",
         "missing latitude or longitude (name \"\xC3\xBC" + std::string(38, 'u') + "\xE2\x82\xAC\"...)\n"},
        {"other 8-bit text byte by byte", "", "", std::string(39, 'e') + "\xE9\xE9",
         "missing latitude or longitude (name \"" + std::string(39, 'e') + "\xE9\"...)\n"},
        {"bytes F8 to FF begin no character: escaped, one each", "", "", "a\xF8\x80\x80\x80" "b\xFC\xFF\xFE",
         "missing latitude or longitude (name \"a\\xf8\x80\x80\x80" "b\\xfc\\xff\\xfe\")\n"},
        {"stray continuation bytes count one each", "", "", std::string(41, '\x80'),
         "missing latitude or longitude (name \"" + std::string(40, '\x80') + "\"...)\n"},
        {"quotes, backslashes, line breaks and tabs escaped", "", "", "a \"b\" \\c\nd\te",
         "missing latitude or longitude (name \"a \\\"b\\\" \\\\c\\nd\\te\")\n"},
        {"other control characters as hex", "", "", "\x1B[31mred\x7F\x01",
         "missing latitude or longitude (name \"\\x1b[31mred\\x7f\\x01\")\n"},
        {"C1 controls and Unicode line breaks escaped", "", "", "a\xC2\x85" "b\xC2\x9B" "c\xE2\x80\xA8" "d\xE2\x80\xA9" "e\xC2\xA0",
         "missing latitude or longitude (name \"a\\u0085b\\u009bc\\u2028d\\u2029e\xC2\xA0\")\n"},
        {"a cut escape still counts one character", "", "", std::string(39, 'q') + "\n\n",
         "missing latitude or longitude (name \"" + std::string(39, 'q') + "\\n\"...)\n"},
    };
    for (const Case& c : cases) {
        // Zero-initialised, so every field the case leaves empty starts as an empty string.
        WaypointFields fields{};
        // snprintf with sizeof copies at most one byte less than the array and always terminates
        // it, so no value can overrun its field.
        std::snprintf(fields.lat, sizeof fields.lat, "%s", c.lat.c_str());
        std::snprintf(fields.lon, sizeof fields.lon, "%s", c.lon.c_str());
        std::snprintf(fields.name, sizeof fields.name, "%s", c.name.c_str());
        EXPECT_EQ(SkipReportLine("t.gpx", 7, fields), "t.gpx:7: skipped: " + c.shown) << c.what;
    }
}

// 18446744073709551615 is the largest 64-bit unsigned value, the top of the uint64_t line that
// Skipped receives; it must print in full, with no wrap or cut.
TEST(SkipReport, LineNumbersBeyondThirtyTwoBits) {
    // Empty fields: both reasons are given and no parenthesised part follows.
    WaypointFields fields{};
    // A path holding backslashes and a colon appears exactly as passed, before the ":" and the
    // line number.
    EXPECT_EQ(SkipReportLine("C:\\maps\\big.gpx", 18446744073709551615u, fields),
              "C:\\maps\\big.gpx:18446744073709551615: skipped: missing name and missing latitude or longitude\n");
}

}  // namespace
}  // namespace wayfold::test
