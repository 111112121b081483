// The reader's rules, as tables of GPX text and the waypoints it yields. Every case is
// read through many block and chunk sizes, so that each rule also holds across every
// buffer boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "long_stretches.h"
#include "tag_kind.h"
#include "test_support.h"

namespace wayfold::test {
namespace {

using W = ReadWaypoint;

}  // namespace

// Prints a ReadWaypoint field by field, each value quoted and escaped by googletest, so a failing
// EXPECT_EQ on waypoint vectors shows which field differs and any zero or high byte in it. It is
// declared in wayfold::test, the namespace of ReadWaypoint, because googletest finds PrintTo
// through the argument's namespace; inside the anonymous namespace it would not be found.
void PrintTo(const ReadWaypoint& w, std::ostream* out) {
    *out << "{lat " << testing::PrintToString(w.lat) << ", lon " << testing::PrintToString(w.lon) << ", name "
         << testing::PrintToString(w.name) << ", desc " << testing::PrintToString(w.desc) << ", cmt "
         << testing::PrintToString(w.cmt) << "}";
}

namespace {

using namespace std::string_literals;

// One row of the reader table. The description is only printed with a failure, the GPX text is fed
// to ReadAll, and the expected waypoints must match in number and in order.
struct ReaderCase {
    const char* what;
    // Held as std::string rather than const char* so that cases built with the ""s literal keep
    // their zero bytes and everything after them.
    std::string gpx;
    // Each W lists lat, lon, name, desc, cmt in ReadWaypoint's field order, so the fourth value is
    // always desc and the fifth cmt, whatever order the elements have in the GPX.
    std::vector<W> expected;
};

// The char overload fills n copies; the string overload joins n copies, so Repeat("&amp;", 100) is
// 500 characters. Either gives an empty string for n of 0.
std::string Repeat(char c, std::size_t n) { return std::string(n, c); }
// Used for multi-byte pieces such as a two-byte UTF-8 character or a whole entity, where the char
// overload cannot help.
std::string Repeat(const std::string& text, std::size_t n) {
    std::string result;
    for (std::size_t i = 0; i < n; ++i) result += text;
    return result;
}

// A start tag whose position reads back as lat "1" and lon "2". Rows that begin with {"1", "2",
// ...} come from this prefix, and its 21 bytes shift later content across block boundaries.
const std::string kPoint = "<wpt lat=\"1\" lon=\"2\">";

// Builds the table on each call, so the long concatenated inputs are made at run time. The limits
// the cases probe (texts of 1023 characters, attribute values of 49, a skip that gives up after
// 9999 characters without '<') are checked only through the waypoints each case expects.
std::vector<ReaderCase> ReaderCases() {
    // Case names state the rule under test, so a failure message reads as the broken rule. Where
    // an expected value is surprising, the input explains it. In "first occurrence wins",
    // "plateau" contains "lat", so lat reads "9". In "single-quoted lat", the first double-quoted
    // value after "lat" is lon's, so lat reads "2".
    return {
        {"empty input", "", {}},
        {"text without any tag", "no tags here\n", {}},
        {"full waypoint",
         "<?xml version=\"1.0\"?><gpx><wpt lat=\"47.5\" lon=\"8.25\"><ele>3</ele><name>A</name>"
         "<cmt>C</cmt><desc>D</desc></wpt></gpx>",
         {{"47.5", "8.25", "A", "D", "C"}}},
        {"fields start empty for every waypoint",
         kPoint + "<name>A</name><desc>D</desc></wpt><wpt lat=\"3\" lon=\"4\"><cmt>C</cmt></wpt>",
         {{"1", "2", "A", "D", ""}, {"3", "4", "", "", "C"}}},
        {"any XML blank after the element name: tab, line breaks, space",
         "<wpt\tlat=\"1\" lon=\"2\"><name>A</name></wpt>\n<wpt\n    lat=\"3\"\n    lon=\"4\"><name>B</name></wpt>\n"
         "<wpt lat=\"5\" lon=\"6\"><name>C</name></wpt>",
         {{"1", "2", "A", "", ""}, {"3", "4", "B", "", ""}, {"5", "6", "C", "", ""}}},
        {"a bare start tag is a waypoint without a position, and so is an empty one",
         "<wpt><name>A</name></wpt><WPT/><name>X</name><Wpt\n/><wpt\t\n>",
         {{"", "", "A", "", ""}, {"", "", "", "", ""}, {"", "", "", "", ""}, {"", "", "", "", ""}}},
        {"only the XML blanks, '>' and '/>' end the name: not the bytes one letter-case bit away, nor other spaces",
         "<wpt\x1E lat=\"1\"><wpt) lat=\"1\"><wpt* lat=\"1\"><wpt\x0B lat=\"1\"><wpt\x0C lat=\"1\">"
         "<wpt\xA0 lat=\"1\"><wpt/ ><wpt/x><wpt// lat=\"1\"><wpt\x0F>",
         {}},
        {"names that only begin like the waypoint's, or with a prefix, start none",
         "<wptx lat=\"1\" lon=\"2\"><wpt:x lat=\"1\" lon=\"2\"><gpx:wpt lat=\"1\" lon=\"2\"><wp lat=\"1\"><name>A</name></wpt>",
         {}},
        {"a start tag ended by a zero byte, the end of the input, 0x1A or the text limit is decided on what came before",
         "<wpt\0 lat=\"1\" lon=\"2\"><name>A</name></wpt><wpt/\0x><name>B</name></wpt><wpt/"s + Repeat('x', 1100) +
             "><name>C</name></wpt><wpt\t" + Repeat(' ', 1100) + "lat=\"1\"><name>D</name></wpt><wpt\x1A lat=\"1\">"s,
         {{"", "", "A", "", ""}, {"", "", "", "", ""}, {"", "", "D", "", ""}, {"", "", "", "", ""}}},
        {"a bare start tag cut off by the end of the input", kPoint + "</wpt><WPT", {{"1", "2", "", "", ""}, {"", "", "", "", ""}}},
        {"an empty start tag cut off by the end of the input", kPoint + "</wpt><wpT/", {{"1", "2", "", "", ""}, {"", "", "", "", ""}}},
        {"a CR after the element name vanishes before the scan",
         "<wpt\r lat=\"1\" lon=\"2\"><name>A</name></wpt>", {{"1", "2", "A", "", ""}}},
        {"a comment tag in capitals is read like any other letter case",
         kPoint + "<CMT>C</CMT><DESC>D</DESC></WPT>", {{"1", "2", "", "D", "C"}}},
        {"element names in any letter case",
         "<WPT lat=\"1\" lon=\"2\"><NAME>A</NAME><Desc>d</Desc><cMT>c</cMT></WpT><wpt lat=\"5\" lon=\"6\"></wpt>",
         {{"1", "2", "A", "d", "c"}, {"5", "6", "", "", ""}}},
        {"attribute names are case-sensitive", "<wpt LAT=\"1\" lon=\"2\"></wpt>", {{"", "2", "", "", ""}}},
        {"an empty-element waypoint is whole at once, and the search goes on",
         "<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"><name>B</name></wpt>"
         "<WPT lat=\"5\" lon=\"6\" /><name>N</name><wpt lat=\"7\" lon=\"8\"><name>C</name></wpt>",
         {{"1", "2", "", "", ""}, {"3", "4", "B", "", ""}, {"5", "6", "", "", ""}, {"7", "8", "C", "", ""}}},
        {"an empty-element waypoint cut off by the end of the input", "<wpt lat=\"1\" lon=\"2\"/",
         {{"1", "2", "", "", ""}}},
        {"a start tag whose text is cut at 1023 characters on a '/' is an empty element",
         "<wpt lat=\"1\" lon=\"2\"" + Repeat(' ', 1003) + "/x><name>A</name></wpt>", {{"1", "2", "", "", ""}}},
        {"a waypoint start tag inside a waypoint ends it and starts the next",
         kPoint + "<name>A</name><desc>D</desc><Wpt lat=\"3\" lon=\"4\"><name>B</name></wpt>"
         "<wpt lat=\"5\" lon=\"6\"><wpt lat=\"7\" lon=\"8\"/><cmt>C</cmt></wpt>",
         {{"1", "2", "A", "D", ""}, {"3", "4", "B", "", ""}, {"5", "6", "", "", ""}, {"7", "8", "", "", ""}}},
        {"every form of the start tag inside a waypoint ends it and starts the next",
         kPoint + "<name>A</name><wpt><name>B</name><wpt\tlat=\"3\" lon=\"4\"><wpt\nlat=\"5\" lon=\"6\"/><WPT/><desc>D</desc></wpt>",
         {{"1", "2", "A", "", ""}, {"", "", "B", "", ""}, {"3", "4", "", "", ""}, {"5", "6", "", "", ""}, {"", "", "", "", ""}}},
        {"inside a waypoint, tags that only begin like a start tag do not end it",
         kPoint + "<wptx lat=\"3\"><wp lat=\"3\"><wpt:x lat=\"3\"><gpx:wpt lat=\"3\"><wpt/x><name>A</name></wpt>",
         {{"1", "2", "A", "", ""}}},
        {"waypoint cut off by the end of the input", kPoint + "<name>A</name><desc>D", {{"1", "2", "A", "D", ""}}},
        {"waypoint cut off inside a text, with a line before it", "\n" + kPoint + "<ele>1</ele><desc>D",
         {{"1", "2", "", "D", ""}}},
        {"input ends inside the start tag", "<wpt lat=\"1\" lon=\"2\"", {{"1", "2", "", "", ""}}},
        {"input ends right after the start tag", kPoint, {{"1", "2", "", "", ""}}},
        {"an end tag with blanks before its '>' ends the waypoint: a track's name after it is no waypoint's",
         kPoint + "<name>A</name></wpt ><trk><name>T</name></trk>" + kPoint + "<name>B</name></WPT\t\n ><desc>D</desc>",
         {{"1", "2", "A", "", ""}, {"1", "2", "B", "", ""}}},
        {"end tags that only begin like the waypoint's do not end it",
         kPoint + "<name>A</name></wpt x></wptx></wpt/></wpt\x1E></gpx:wpt><desc>D</desc></wpt\0 x><cmt>C</cmt>"s,
         {{"1", "2", "A", "D", ""}}},
        {"name tags with attribute, prefix or empty-element form are ignored",
         kPoint + "<name>A</name><name x=\"1\">B</name><gpx:name>C</gpx:name><name/><name >D</name></wpt>",
         {{"1", "2", "A", "", ""}}},
        {"a tag cut at the end of a read is decided from the next one, not from stale bytes after it",
         kPoint + "<ele>12345</ele><name" + "s>X</names></wpt>", {{"1", "2", "", "", ""}}},  // 7 reads of 7 to "name"
        {"tags that only begin like the ones read are passed over",
         kPoint + "<n>X</n><names>Y</names><dd>Z</dd><c x=\"1\">W</c></w></wp></wptx></><name>A</name></wpt>",
         {{"1", "2", "A", "", ""}}},
        {"a start tag of the element name and a blank alone starts the next waypoint, without a position",
         kPoint + "<name>A</name><wpt ><name>B</name></wpt>", {{"1", "2", "A", "", ""}, {"", "", "B", "", ""}}},
        {"after a word, only '>' ends it: not the byte one letter-case bit away (0x1E)",
         kPoint + "<name\x1E>X</name><DESC\x1E>Y</DESC></wpt\x1E><cmt>C</cmt></wpt>", {{"1", "2", "", "", "C"}}},
        {"the last element wins, an empty one too",
         kPoint + "<name>A</name><name>B</name><desc>D</desc><desc></desc></wpt>", {{"1", "2", "B", "", ""}}},
        {"text up to nested markup", kPoint + "<name>A<b>B</b>C</name></wpt>", {{"1", "2", "A", "", ""}}},
        {"a CDATA section is text, joined with the text around it",
         kPoint + "<name><![CDATA[Marker 1]]></name><desc> a <![CDATA[b]]><![CDATA[]]> c\n</desc>"
         "<cmt>x<![CDATA[y]]>z<b>B</b></cmt></wpt>",
         {{"1", "2", "Marker 1", " a b c\n", "xyz"}}},
        {"a CDATA section is literal: markup and entities in it are text, the plain text around it decoded",
         kPoint + "<name><![CDATA[<b>&amp; ]] > ]]]]></name><desc><![CDATA[</wpt><name>X</name>]]></desc>"
         "<cmt>&lt;<![CDATA[&lt;]]>&amp;</cmt></wpt>",
         {{"1", "2", "<b>&amp; ]] > ]]", "</wpt><name>X</name>", "<&lt;&"}}},
        {"an entity is not made of plain text and CDATA content",
         kPoint + "<name>&am<![CDATA[p;]]></name><desc><![CDATA[&am]]>p;</desc></wpt>", {{"1", "2", "&amp;", "&amp;", ""}}},
        {"markup that only begins like a CDATA section ends the text",
         kPoint + "<name>A<![CDATA B]]></name><desc>D<!-- c -->E</desc><cmt>C<![cdata[x]]></cmt></wpt>",
         {{"1", "2", "A", "D", "C"}}},
        {"a CDATA section outside a read element is scanned like any markup",
         kPoint + "<sym><![CDATA[ > <name>N</name> ]]></sym></wpt>", {{"1", "2", "N", "", ""}}},
        {"a CDATA section cut off by the end of the input", kPoint + "<name>A<![CDATA[B]]", {{"1", "2", "AB]]", "", ""}}},
        {"a text with CDATA cut at 1023 characters: the rest of the section is passed over",
         kPoint + "<name>" + Repeat('n', 1000) + "<![CDATA[" + Repeat('c', 30) + "<desc>X</desc>]]></name>"
         "<cmt><![CDATA[" + Repeat('c', 1020) + "&]]>" + Repeat('t', 20) + "</cmt></wpt>",
         {{"1", "2", Repeat('n', 1000) + Repeat('c', 23), "", Repeat('c', 1020) + "&tt"}}},
        {"a '&' of a CDATA section counts one character towards the limit, entities of the plain text as written",
         kPoint + "<name><![CDATA[" + Repeat('n', 1022) + "&]]></name><desc><![CDATA[" + Repeat("&", 1023) +
             "]]></desc><cmt>" + Repeat("&amp;", 100) + "<![CDATA[" + Repeat('c', 600) + "]]></cmt></wpt>",
         {{"1", "2", Repeat('n', 1022) + "&", Repeat("&", 1023), Repeat("&", 100) + Repeat('c', 523)}}},
        {"a plain text cut inside an entity ends before it when its rest follows the cut",
         kPoint + "<name>" + Repeat('n', 1020) + "&amp;</name><desc>" + Repeat('d', 1021) + "&apos;</desc><cmt>" +
             Repeat('c', 1022) + "&lt;</cmt></wpt>" + kPoint + "<name>" + Repeat('n', 1020) + "&amx</name><desc>" +
             Repeat('d', 1022) + "&apx</desc><cmt>" + Repeat('c', 1000) + "<![CDATA[x]]>" + Repeat('c', 18) + "&quot;</cmt></wpt>",
         {{"1", "2", Repeat('n', 1020), Repeat('d', 1021), Repeat('c', 1022)},
          {"1", "2", Repeat('n', 1020) + "&am", Repeat('d', 1022) + "&", Repeat('c', 1000) + "x" + Repeat('c', 18)}}},
        {"the rest of an entity after a cut counts towards the next search for '<', which gives up",
         kPoint + "<desc>" + Repeat('a', 1020) + "&amp;" + Repeat('b', 9997) + "name>Z</name></wpt>",
         {{"1", "2", "Z", Repeat('a', 1020), ""}}},
        {"the rest of an entity after a cut: one 'b' fewer, and the search takes one more",
         kPoint + "<desc>" + Repeat('a', 1020) + "&amp;" + Repeat('b', 9996) + "name>Z</name></wpt>",
         {{"1", "2", "", Repeat('a', 1020), ""}}},
        {"a text with CDATA of exactly 1023 characters: the next '<' is a tag",
         kPoint + "<name>" + Repeat('n', 1000) + "<![CDATA[" + Repeat('c', 23) + "]]><desc>D</desc></name></wpt>",
         {{"1", "2", Repeat('n', 1000) + Repeat('c', 23), "D", ""}}},
        {"'<!' after a text: its characters count towards the next search for '<', which gives up",
         kPoint + "<desc>D<![CDAT" + Repeat('b', 9993) + "name>Z</name></wpt>", {{"1", "2", "Z", "D", ""}}},
        {"'<!' after a text: one character fewer, and the search takes one more",
         kPoint + "<desc>D<![CDAT" + Repeat('b', 9992) + "name>Z</name></wpt>", {{"1", "2", "", "D", ""}}},
        {"line breaks kept as LF, blanks kept", kPoint + "<name> A\r\nB \r</name></wpt>", {{"1", "2", " A\nB ", "", ""}}},
        {"element texts count at any depth",
         kPoint + "<extensions><x><cmt>E</cmt></x></extensions></wpt>", {{"1", "2", "", "", "E"}}},
        {"names and end tags outside a waypoint are passed over",
         "<name>N</name></wpt>" + kPoint + "</wpt><name>M</name>", {{"1", "2", "", "", ""}}},
        {"route and track points are passed over",
         "<rte><rtept lat=\"1\" lon=\"2\"><name>R</name></rtept></rte><trkpt lat=\"1\" lon=\"2\"><name>T</name></trkpt>",
         {}},
        {"waypoint start tag inside a comment, no '>' before it",
         "<!-- <wpt lat=\"1\" lon=\"2\"><name>C</name></wpt> -->", {}},
        {"waypoint start tag inside a comment after a '>'",
         "<!-- x > <wpt lat=\"1\" lon=\"2\"><name>C</name></wpt> -->", {{"1", "2", "C", "", ""}}},
        {"single-quoted lat takes the next double-quoted value", "<wpt lat='1' lon=\"2\"></wpt>",
         {{"2", "2", "", "", ""}}},
        {"single-quoted values only", "<wpt lat='1' lon='2'></wpt>", {{"", "", "", "", ""}}},
        {"first occurrence wins, inside another attribute's name", "<wpt plateau=\"9\" lat=\"1\" lon=\"2\"></wpt>",
         {{"9", "2", "", "", ""}}},
        {"blanks around '=' and inside quotes", "<wpt lat = \"1\" lon= \" 2 \"></wpt>", {{"1", " 2 ", "", "", ""}}},
        {"value without closing quote runs to the end of the tag", "<wpt lon=\"2\" lat=\"1.5></wpt>",
         {{"1.5", "2", "", "", ""}}},
        {"'>' inside a value ends the tag", "<wpt lat=\"1>2\" lon=\"3\"></wpt>", {{"1", "", "", "", ""}}},
        {"long value cut to 49 characters",
         "<wpt lat=\"" + Repeat('7', 60) + "\" lon=\"2\"></wpt>", {{Repeat('7', 49), "2", "", "", ""}}},
        {"element text cut to 1023 characters, the rest passed over",
         kPoint + "<name>" + Repeat('n', 1100) + "</name><desc>D</desc></wpt>", {{"1", "2", Repeat('n', 1023), "D", ""}}},
        {"element text of exactly 1023 characters",
         kPoint + "<name>" + Repeat('n', 1023) + "</name></wpt>", {{"1", "2", Repeat('n', 1023), "", ""}}},
        {"a text cut at 1023 characters ends before a UTF-8 character the cut would split",
         kPoint + "<name>" + Repeat("\xC3\xA9", 600) + "</name><desc>" + Repeat('d', 1021) + "\xE2\x82\xACx</desc><cmt>" +
             Repeat('c', 1020) + "\xF0\x9F\x98\x80</cmt></wpt>" + kPoint + "<name>" + Repeat('n', 1021) +
             "\xF0\x9F\x98\x80</name><desc>" + Repeat('d', 1022) + "\xF0\x9F\x98\x80</desc><cmt>" + Repeat('c', 1022) +
             "\xE2\x82\xAC</cmt></wpt>",
         {{"1", "2", Repeat("\xC3\xA9", 511), Repeat('d', 1021), Repeat('c', 1020)},
          {"1", "2", Repeat('n', 1021), Repeat('d', 1022), Repeat('c', 1022)}}},
        {"a cut between whole characters, and a text of exactly 1023 characters, stay as they are",
         kPoint + "<name>" + Repeat('n', 1020) + "\xE2\x82\xACx</name><desc>" + Repeat('d', 1021) + "\xC3\xA9</desc><cmt>" +
             Repeat('c', 1022) + "\xC3</cmt></wpt>",
         {{"1", "2", Repeat('n', 1020) + "\xE2\x82\xAC", Repeat('d', 1021) + "\xC3\xA9", Repeat('c', 1022) + "\xC3"}}},
        {"bytes that begin no UTF-8 sequence at the cut are cut where the limit falls (8-bit code pages)",
         kPoint + "<name>" + Repeat('n', 1022) + "\xE9t</name><desc>" + Repeat('d', 1022) + "\xE9\xA0t</desc><cmt>" +
             Repeat('c', 1022) + "\xC0\x80</cmt></wpt>" + kPoint + "<name>" + Repeat('n', 1021) + "\xC3\xA9\xA9</name></wpt>",
         {{"1", "2", Repeat('n', 1022) + "\xE9", Repeat('d', 1022) + "\xE9", Repeat('c', 1022) + "\xC0"},
          {"1", "2", Repeat('n', 1021) + "\xC3\xA9", "", ""}}},
        {"a text cut in or after a CDATA section ends on a whole character too",
         kPoint + "<name><![CDATA[" + Repeat("\xC3\xA9", 600) + "]]></name><desc>" + Repeat('d', 1000) + "<![CDATA[" +
             Repeat("\xC3\xA9", 20) + "]]></desc><cmt><![CDATA[xy]]>" + Repeat("\xC3\xA9", 600) + "</cmt></wpt>" + kPoint +
             "<name>" + Repeat('n', 1020) + "\xF0<![CDATA[\x9F\x98\x80]]></name><desc><![CDATA[&&" +
             Repeat("\xC3\xA9", 600) + "]]></desc></wpt>",
         {{"1", "2", Repeat("\xC3\xA9", 511), Repeat('d', 1000) + Repeat("\xC3\xA9", 11), "xy" + Repeat("\xC3\xA9", 510)},
          {"1", "2", Repeat('n', 1020), "&&" + Repeat("\xC3\xA9", 510), ""}}},
        {"the bytes after a cut that complete its character count towards the next search for '<', which gives up",
         kPoint + "<desc>" + Repeat('a', 1022) + "\xC3\xA9" + Repeat('b', 9998) + "name>Z</name></wpt>",
         {{"1", "2", "Z", Repeat('a', 1022), ""}}},
        {"the bytes after a cut that complete its character: one 'b' fewer, and the search takes one more",
         kPoint + "<desc>" + Repeat('a', 1022) + "\xC3\xA9" + Repeat('b', 9997) + "name>Z</name></wpt>",
         {{"1", "2", "", Repeat('a', 1022), ""}}},
        {"tag text cut to 1023 characters hides later attributes",
         "<wpt " + Repeat(' ', 1100) + "lat=\"1\" lon=\"2\"><name>A</name></wpt>", {{"", "", "A", "", ""}}},
        {"'<wpt' within the first 1023 characters of another tag is part of that tag",
         "<x" + Repeat(' ', 1020) + kPoint + "<name>A</name></wpt>", {}},
        {"'<wpt' after the first 1023 characters of another tag starts a waypoint",
         "<x" + Repeat(' ', 1022) + kPoint + "<name>A</name></wpt>", {{"1", "2", "A", "", ""}}},
        {"9999 characters without '<': the skip gives up and reads on from there",
         kPoint + "<desc>" + Repeat('a', 1023) + Repeat('b', 9999) + "name>Z</name></wpt>",
         {{"1", "2", "Z", Repeat('a', 1023), ""}}},
        {"9998 characters without '<': the skip takes one more",
         kPoint + "<desc>" + Repeat('a', 1023) + Repeat('b', 9998) + "name>Z</name></wpt>",
         {{"1", "2", "", Repeat('a', 1023), ""}}},
        {"many tags inside a waypoint around the ones read, up to the end of the input",
         kPoint + Repeat("<ele>1</ele>\n", 300) + "<name>A</name>" + Repeat("<sym>s</sym>", 300) + "<Desc>D</Desc>" +
             Repeat("<x/>", 200) + "</wpt>" + kPoint + Repeat("<e>", 100),
         {{"1", "2", "A", "D", ""}, {"1", "2", "", "", ""}}},
        {"'<name>' within the first 1023 characters of a tag inside a waypoint is part of that tag",
         kPoint + "<ele>1</ele><x" + Repeat(' ', 1020) + "<name>A</name></wpt>", {{"1", "2", "", "", ""}}},
        {"'<name>' after the first 1023 characters of a tag inside a waypoint is read",
         kPoint + "<ele>1</ele><x" + Repeat(' ', 1022) + "<name>A</name></wpt>", {{"1", "2", "A", "", ""}}},
        {"UTF-16 text yields nothing",
         "<\0w\0p\0t\0 \0l\0a\0t\0=\0\"\0001\0\"\0 \0l\0o\0n\0=\0\"\0002\0\"\0>\0<\0/\0w\0p\0t\0>\0"s, {}},
        {"0x1A ends the input",
         kPoint + "<name>A</name></wpt>\x1A<wpt lat=\"3\" lon=\"4\"><name>B</name></wpt>", {{"1", "2", "A", "", ""}}},
        {"0x1A inside a waypoint ends it", kPoint + "<name>A\x1A</name></wpt>", {{"1", "2", "A", "", ""}}},
        {"0xFF is an ordinary byte", "\xFF" + kPoint + "<name>\xFF" "A</name></wpt>", {{"1", "2", "\xFF" "A", "", ""}}},
        {"a zero byte ends a text", kPoint + "<name>A\0B</name></wpt>"s, {{"1", "2", "A", "", ""}}},
        {"a zero byte ends a tag for the comparison", kPoint + "<name\0x>A</name></wpt>"s, {{"1", "2", "A", "", ""}}},
        {"a zero byte ends a start tag for the empty-element test too",
         "<wpt lat=\"1\" lon=\"2\"/\0x><name>A</name></wpt>"s, {{"1", "2", "", "", ""}}},
        {"empty attribute value", "<wpt lat=\"\" lon=\"2\"><name>A</name></wpt>", {{"", "2", "A", "", ""}}},
        {"'>' that close no tag restart no count: the search gives up before the waypoint",
         "<gpx>" + StrayClosesBeforeAWaypoint(), {}},
        {"a tag cut at the text limit: the search from the cut takes the waypoint's '<' last",
         TagCutAtTheLimitBeforeAWaypoint(), {{"1", "2", "A", "", ""}}},
        {"a tag of exactly the text limit: its '>' starts the next search, which gives up at the waypoint",
         "<gpx>" + TagOfTheLimitBeforeAWaypoint(), {}},
    };
}

// Each case is read 21 times: 7 block sizes times 3 chunk sizes. A block of 1 makes every byte a
// refill of its own. Chunks of 1 and 7 make the source return short reads inside tags, entities
// and CDATA markers. Every combination must yield the same waypoints.
TEST(WaypointReader, FollowsTheScannerRulesAcrossEveryBufferBoundary) {
    // Sizes 1, 2, 3 and 5 put block edges inside every short token. 1024 sits near the
    // 1023-character text limit. 65536 holds every input in a single fill.
    const std::size_t blockSizes[] = {1, 2, 3, 5, 64, 1024, 65536};
    // The largest size_t places no cap on a read, so the source hands over as much as the block
    // takes.
    const std::size_t chunks[] = {1, 7, static_cast<std::size_t>(-1)};
    for (const ReaderCase& c : ReaderCases()) {
        for (std::size_t blockSize : blockSizes) {
            for (std::size_t chunk : chunks) {
                // The message names the case, block and chunk, so one failing combination can be
                // rerun alone.
                EXPECT_EQ(ReadAll(c.gpx, blockSize, chunk), c.expected)
                    << c.what << " (block " << blockSize << ", chunk " << chunk << ")";
            }
        }
    }
}

// The expected waypoint differs from the plain text only by its missing CRs. The CRs stand inside
// names, values and between '<' and the tag name, so removal must happen before any scanning.
TEST(WaypointReader, CrAnywhereIsRemovedAndAnEndOfFileByteStopsReading) {
    // A CR before every byte, including inside tag names and values, then a 0x1A: the waypoint
    // after it is never read.
    std::string plain = "<wpt lat=\"1\" lon=\"2\"><name>A B</name><desc>x\ny</desc></wpt>";
    // Copies plain with a "\r" before each byte, doubling its length; the "\n" in desc keeps its
    // own CR in front.
    std::string withCr;
    for (char c : plain) withCr += "\r"s + c;
    // A last CR, then 0x1A, then a whole waypoint. That waypoint must not appear, which shows
    // reading stops at the end-of-file byte.
    withCr += "\r\x1A" + kPoint + "<name>after</name></wpt>";
    // One waypoint only: "A B" keeps its blank and "x\ny" its LF, with all CRs gone.
    const std::vector<W> expected = {{"1", "2", "A B", "x\ny", ""}};
    // Only the block size varies here; ReadAll's default chunk gives the whole input per read.
    const std::size_t blockSizes[] = {1, 3, 64, 4096};
    for (std::size_t blockSize : blockSizes) EXPECT_EQ(ReadAll(withCr, blockSize), expected) << "block " << blockSize;
}

// Checks what happens after the last waypoint: repeated calls return false and do not reset the
// fields.
TEST(WaypointReader, AfterTheLastWaypointEveryCallReturnsFalseAndLeavesTheFields) {
    std::string gpx = kPoint + "<name>A</name></wpt>";
    MemoryByteSource source(gpx.data(), gpx.size());
    // A 16-byte block is smaller than the 41-byte input, so the single waypoint needs several
    // refills.
    char block[16];
    GpxInput input(source, block, sizeof block);
    WaypointFields fields;
    TagBuffer tag;
    ASSERT_TRUE(ReadNextWaypoint(input, fields, tag));
    // The read past the last waypoint meets the end of the input, so it returns false.
    EXPECT_FALSE(ReadNextWaypoint(input, fields, tag));
    // A second call at the end must also return false, not loop or yield an empty waypoint.
    EXPECT_FALSE(ReadNextWaypoint(input, fields, tag));
    // The false returns left the last waypoint's name in place, so callers must not read fields
    // after a false return as a new waypoint.
    EXPECT_STREQ(fields.name, "A");
    // By now a read was attempted with nothing left, which the GpxInput tests below show is the
    // condition failed() reports.
    EXPECT_TRUE(input.failed());
}

// One rule for a tag text read whole and for the characters after its "<" in the block (the
// text, its ">" and whatever follows): the same kind, but for an end tag with blanks, which the
// characters ahead leave to the text.
TEST(ClassifyTag, GivesOneKindForTheTextAndTheCharactersAhead) {
    // Short names for the four decided kinds, so the table rows fit on a few lines.
    constexpr auto kOther = TagKind::kOther, kField = TagKind::kField, kEnd = TagKind::kWaypointEnd,
                   kStart = TagKind::kWaypointStart;
    // Each row gives the tag text between '<' and '>', the kind expected from it, and for field
    // tags the index of the field.
    const struct {
        std::string text;
        TagKind::Kind kind;
        // Compared only for kField: the rows give name 0, desc 1 and cmt 2, in any letter case.
        std::size_t readTag;
        // Set only for end tags followed by blanks ("/wpt \t\n" and "/wpt x"). Their kind depends
        // on what comes after the blanks, which the characters ahead do not settle, so the view
        // ahead must answer kUndecided.
        bool undecidedAhead;
    } cases[] = {
        {"name", kField, 0, false},  {"NaMe", kField, 0, false},    {"desc", kField, 1, false},
        {"CMT", kField, 2, false},   {"names", kOther, 0, false},   {"name x=\"1\"", kOther, 0, false},
        {"nam", kOther, 0, false},   {"name/", kOther, 0, false},   {"gpx:name", kOther, 0, false},
        {"name\0x"s, kField, 0, false}, {"/wpt", kEnd, 0, false},  {"/WpT", kEnd, 0, false},
        {"/wpt \t\n", kEnd, 0, true},   {"/wpt x", kOther, 0, true},  {"/wptx", kOther, 0, false},
        {"/wpt/", kOther, 0, false}, {"wpt", kStart, 0, false},     {"WPT lat=\"1\"", kStart, 0, false},
        {"wpt\tx", kStart, 0, false}, {"wpt/", kStart, 0, false},    {"wpt/x", kOther, 0, false},
        {"wptx", kOther, 0, false},  {"wp", kOther, 0, false},      {"n", kOther, 0, false},
        {"", kOther, 0, false},      {"/w", kOther, 0, false},      {"x", kOther, 0, false},
    };
    // Every row is classified twice, once from the whole tag text and once from the raw characters
    // after its '<'. Both must agree except where undecidedAhead is set.
    for (const auto& c : cases) {
        // Zero-filled to kTextCapacity, so the copy is zero-terminated. For "name\0x"s the zero
        // byte copied inside it ends the comparison and the row still expects kField.
        char text[kTextCapacity] = {};
        std::memcpy(text, c.text.data(), c.text.size());
        const TagKind fromText = ClassifyTag(text, TagCharacters::kWholeText);
        EXPECT_EQ(fromText.kind, c.kind) << c.text;
        if (c.kind == kField) {
            EXPECT_EQ(fromText.readTag, c.readTag) << c.text;
        }
        // Appends the tag's '>' and some 'z' bytes standing for whatever follows the tag in the
        // block. Cuts to at least the text plus its '>', or to kTagClassifiedAhead if that is
        // longer. For "n", the cut keeps max(2, kTagClassifiedAhead) characters of "n>zzzzzzzz".
        // The trailing bytes must not change the kind.
        const std::string ahead = (c.text + ">zzzzzzzz").substr(0, std::max(c.text.size() + 1, kTagClassifiedAhead));
        const TagKind fromAhead = ClassifyTag(ahead.data(), TagCharacters::kAhead);
        // The ahead view may decline where the whole text decides, and only for the rows flagged
        // undecidedAhead. Everywhere else it must give the same kind.
        EXPECT_EQ(fromAhead.kind, c.undecidedAhead ? TagKind::kUndecided : c.kind) << c.text;
        if (c.kind == kField) {
            EXPECT_EQ(fromAhead.readTag, c.readTag) << c.text;
        }
    }
}

// Value-initialized, so every field starts as an empty string and neither test holds.
TEST(WaypointReader, HasNameAndHasPosition) {
    WaypointFields f{};
    EXPECT_FALSE(HasName(f));
    EXPECT_FALSE(HasPosition(f));
    // A single blank counts as a name, so HasName checks for a non-empty string, not for visible
    // characters.
    std::snprintf(f.name, sizeof f.name, " ");
    // Only lat is set, and HasPosition stays false: a position needs both coordinates.
    std::snprintf(f.lat, sizeof f.lat, "x");
    EXPECT_TRUE(HasName(f));
    EXPECT_FALSE(HasPosition(f));
    // With lon set as well HasPosition holds, even though neither value is a number.
    std::snprintf(f.lon, sizeof f.lon, "y");
    EXPECT_TRUE(HasPosition(f));
}

// Each case gives an attribute name, the tag text, the output size passed in, and the string
// expected back.
TEST(GetAttribute, FindsTheFirstOccurrenceAndTheTextBetweenQuotes) {
    // Together the cases show the rule. The name is found as a plain substring, first match only,
    // so "relation" matches "lat". The value is the text between the next two double quotes after
    // it, so `x="lat" lat="1"` yields " lat=". With no opening quote the result is empty; with no
    // closing quote it runs to the end of the tag.
    struct Case {
        const char* name;
        const char* tag;
        // Includes the terminator: a size of 4 keeps "abc" of "abcdef", and 3 keeps "ab" whole.
        std::size_t outSize;
        const char* expected;
    } cases[] = {
        {"lat", "wpt lat=\"1.5\" lon=\"2\"", 50, "1.5"},
        {"lat", "wpt lat=\"\" lon=\"2\"", 50, ""},
        {"lat", "wpt lat=x\"3\"", 50, "3"},
        {"lat", "wpt lat =\"3\"", 50, "3"},
        {"lon", "wpt lat=\"1.5\" lon=\"2\"", 50, "2"},
        {"lat", "wpt lon=\"2\"", 50, ""},
        {"lat", "wpt lat=1", 50, ""},
        {"lat", "wpt lat=\"", 50, ""},
        {"lat", "wpt lat=\"abc", 50, "abc"},
        {"lat", "wpt lat=\"abcdef\"", 4, "abc"},
        {"lat", "wpt lat=\"ab\"", 3, "ab"},
        {"lat", "wpt relation=\"3\" lat=\"1\"", 50, "3"},
        {"lat", "wpt x=\"lat\" lat=\"1\"", 50, " lat="},
        {"lat", "", 50, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // Prefilled with a non-empty string, so cases that expect "" prove GetAttribute writes an
        // empty result when it finds nothing, rather than leaving the buffer as it was.
        std::snprintf(out, sizeof out, "garbage");
        GetAttribute(c.name, c.tag, out, c.outSize);
        EXPECT_STREQ(out, c.expected) << c.name << " in " << c.tag;
    }
}

// The two read primitives at their limits, and the stream's two conditions.
TEST(GpxInput, ReadUntilStopsAtTheDelimiterOrAFullBuffer) {
    // A 3-byte block and a 4-byte buffer (three characters and the terminator), so "abc" fills the
    // buffer exactly when the first block is used up.
    std::string text = "abc>def>";
    MemoryByteSource source(text.data(), text.size());
    char block[3];
    GpxInput input(source, block, sizeof block);
    char buffer[4];
    input.ReadUntil(buffer, sizeof buffer, '>');  // exactly full: the '>' stays unread
    EXPECT_STREQ(buffer, "abc");
    input.ReadUntil(buffer, sizeof buffer, '>');  // delimiter at once: empty, no condition
    EXPECT_STREQ(buffer, "");
    // Meeting the delimiter consumes it, so the next call starts at 'd'.
    EXPECT_FALSE(input.atEnd() || input.failed());
    input.ReadUntil(buffer, sizeof buffer, '>');
    EXPECT_STREQ(buffer, "def");
    // This call only consumes the '>' that the full buffer left behind.
    input.ReadUntil(buffer, sizeof buffer, '>');
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(input.atEnd());  // the full buffer did not look at the '>'
    input.ReadUntil(buffer, sizeof buffer, '>');  // nothing stored before the end
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(input.atEnd());
    // A call that stores nothing and meets the end sets both conditions; the earlier calls that
    // stored text set neither.
    EXPECT_TRUE(input.failed());
}

// Without any '>', the first call stores everything and then meets the end.
TEST(GpxInput, ReadUntilThatStoredSomethingSetsOnlyAtEnd) {
    std::string text = "ab";
    MemoryByteSource source(text.data(), text.size());
    char block[8];
    GpxInput input(source, block, sizeof block);
    char buffer[8];
    input.ReadUntil(buffer, sizeof buffer, '>');
    EXPECT_STREQ(buffer, "ab");
    EXPECT_TRUE(input.atEnd());
    // The end was met but something was stored, so this is not a failure.
    EXPECT_FALSE(input.failed());
    // Set to "x" so the expected "" proves the second call overwrites the buffer with an empty
    // string at the end.
    std::snprintf(buffer, sizeof buffer, "x");
    input.ReadUntil(buffer, sizeof buffer, '>');
    EXPECT_STREQ(buffer, "");
    // Only the call that starts at the end and stores nothing is marked failed.
    EXPECT_TRUE(input.failed());
}

// SkipPast with no '<' in the text: the limit or the end stops it, and only a skip that starts at
// the end fails.
TEST(GpxInput, SkipPastGivesUpAfterItsLimitWithoutACondition) {
    std::string text = "abcd";
    MemoryByteSource source(text.data(), text.size());
    // A 2-byte block means the four bytes arrive in two fills.
    char block[2];
    GpxInput input(source, block, sizeof block);
    input.SkipPast('<', 4);  // consumes all four, meets the end only on the next take
    EXPECT_FALSE(input.atEnd() || input.failed());
    // This skip meets the end at once: atEnd is set, failed is not.
    input.SkipPast('<', 4);
    EXPECT_TRUE(input.atEnd());
    EXPECT_FALSE(input.failed());
    // A further skip at the end is what sets failed.
    input.SkipPast('<', 4);
    EXPECT_TRUE(input.failed());
}

// Block and chunk of 1 put each byte in its own read, so the delimiter is found across refills.
TEST(GpxInput, SkipPastConsumesTheDelimiter) {
    std::string text = "ab<c";
    MemoryByteSource source(text.data(), text.size(), 1);
    char block[1];
    GpxInput input(source, block, sizeof block);
    // The limit of 3 covers "ab" and the '<'.
    input.SkipPast('<', 3);
    char buffer[8];
    input.ReadUntil(buffer, sizeof buffer, '>');
    // The following read starts after the '<', showing SkipPast consumed it.
    EXPECT_STREQ(buffer, "c");
}

// The first read gives a start tag and a name with no end tag, and the read after it returns -1.
TEST(GpxInput, ReadErrorEndsTheInputAndIsRemembered) {
    // FailingSource returns this text on its first read and -1 on every later one.
    FailingSource source(kPoint + "<name>A</name>");
    char block[4096];
    GpxInput input(source, block, sizeof block);
    WaypointFields fields;
    TagBuffer tag;
    // The error ends the waypoint the way the end of input would, so the waypoint read so far is
    // still returned.
    ASSERT_TRUE(ReadNextWaypoint(input, fields, tag));
    EXPECT_STREQ(fields.name, "A");
    EXPECT_FALSE(ReadNextWaypoint(input, fields, tag));
    // The error is reported apart from a plain end of input, so a caller can tell the two apart.
    EXPECT_TRUE(input.readError());
    // The second call to ReadNextWaypoint attempted no new read after the -1.
    EXPECT_EQ(source.reads, 2);  // the error is not retried
}

// CRs single, paired and in long runs, at every offset of a block and of the 16-byte
// chunks the removal may work in: what remains must be the other bytes, in order.
TEST(GpxInput, EveryCrIsRemovedWhereverItStandsInTheBlock) {
    // Builds 3000 letters with runs of CRs mixed in. At i = 0 and 11 there is 1 CR, since i*7 is a
    // multiple of 11. At i = 17 there are 2, since 221 is 13 times 17. At i = 401 there are 40,
    // since neither earlier rule holds. These runs land at scattered offsets of every block size.
    std::string text;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        int crs = (i * 7) % 11 == 0 ? 1 : (i * 13) % 17 == 0 ? 2 : i % 401 == 0 ? 40 : 0;
        text += std::string(static_cast<std::size_t>(crs), '\r') + c;
        expected += c;
    }
    // 33 trailing CRs span more than two 16-byte chunks and leave nothing after them; they must
    // vanish without adding bytes.
    text += std::string(33, '\r');
    // 15, 16 and 17, and 31 and 64, put block edges just before, on and just after 16-byte
    // boundaries.
    const std::size_t blockSizes[] = {1, 15, 16, 17, 31, 64, 100, 4096};
    for (std::size_t blockSize : blockSizes) {
        MemoryByteSource source(text.data(), text.size());
        std::vector<char> block(blockSize);
        GpxInput input(source, block.data(), block.size());
        // One byte more than the whole text, and the text has no '<', so the read can only stop at
        // the end of the input.
        std::vector<char> buffer(text.size() + 1);
        input.ReadUntil(buffer.data(), buffer.size(), '<');
        EXPECT_EQ(std::string(buffer.data()), expected) << "block " << blockSize;
        // The read ran to the end, so every CR up to and including the trailing run was handled.
        EXPECT_TRUE(input.atEnd());
    }
}

// 0x1A is the third byte and each source read gives 3, so the first read already holds it.
TEST(GpxInput, NothingAfterTheEndOfFileByteIsRead) {
    std::string text = "ab\x1A" + std::string(100, 'x');
    MemoryByteSource inner(text.data(), text.size(), 3);
    // Forwards each read to the inner source and counts the calls.
    struct CountingSource final : ByteSource {
        explicit CountingSource(ByteSource& s) : source(s) {}
        long long Read(char* b, std::size_t n) override {
            ++reads;
            return source.Read(b, n);
        }
        ByteSource& source;
        int reads = 0;
    } counting(inner);
    char block[64];
    GpxInput input(counting, block, sizeof block);
    char buffer[128];
    input.ReadUntil(buffer, sizeof buffer, '<');
    EXPECT_STREQ(buffer, "ab");
    // One read only: reading stopped at 0x1A although 100 bytes remained in the source.
    EXPECT_EQ(counting.reads, 1);
    // An end-of-file byte ends the input without counting as a read error.
    EXPECT_FALSE(input.readError());
}

}  // namespace
}  // namespace wayfold::test
