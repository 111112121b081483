// Inputs that reach the reader's limits: the three shapes that once converted differently
// at different block sizes, and a generator of long stretches around every limit (the gap
// between tags, the longest tag or text, the longest value), with stray "<" and ">", tags
// cut at a limit, CR and 0x1A. Deterministic: the same seed gives the same inputs everywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "reading_rules.h"
#include "test_random.h"

namespace wayfold::test {

const std::string kShortWaypoint = "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>";

struct NamedInput {
    const char* name;
    std::string text;
};

// A ">" that closes no tag restarts no count: after "<a>", the gap up to the waypoint is
// longer than the skip limit although no stretch between two ">" is.
inline std::string StrayClosesBeforeAWaypoint() {
    std::string text = "<a>";
    for (int i = 0; i < 4900; ++i) text += "y>";
    return text + std::string(500, 'y') + kShortWaypoint;
}
// A tag cut at the text limit: its ">" comes after the cut and closes nothing; the next
// search starts at the cut, and the waypoint's "<" is the last character it takes.
inline std::string TagCutAtTheLimitBeforeAWaypoint() {
    const std::size_t blanks = kTextLimit + 6;  // "<a" and 1,029 blanks: 7 blanks after the cut
    const std::size_t afterCut = blanks - (kTextLimit - 1) + 1;  // the blanks and the ">"
    return "<gpx>" + std::string(200, ' ') + "<a" + std::string(blanks, ' ') + ">" +
           std::string(kSkipLimit - 1 - afterCut, 'y') + kShortWaypoint;
}
// A tag of exactly the text limit: its ">" is the first character after the cut.
inline std::string TagOfTheLimitBeforeAWaypoint() {
    return std::string(1, kTagOpen) + std::string(kTextLimit, 'x') + kTagClose + std::string(kSkipLimit - 1, 'y') +
           kShortWaypoint;
}

// CDATA sections in texts that reach the text limit: cut inside a section (whose rest, "<"
// and all, is passed over), a section that fills the text exactly (the next "<" is a tag), and
// "&" written out at the cut.
inline std::string CdataTextsAtTheLimit() {
    const std::string point = "<wpt lat=\"1\" lon=\"2\">\n";
    return point + "<name>" + std::string(kTextLimit - 23, 'n') + "<![CDATA[" + std::string(40, 'c') +
           "<desc>X</desc>]]></name>\n</wpt>\n" + point + "<name>" + std::string(kTextLimit - 23, 'n') +
           "<![CDATA[" + std::string(23, 'c') + "]]><desc>D</desc>\n</wpt>\n" + point + "<name>A</name><cmt><![CDATA[" +
           std::string(kTextLimit - 2, 'c') + "&&]]>t</cmt></wpt>\n" + point + "<desc>D<![CDAT" +
           std::string(kSkipLimit - 6, 'b') + "name>Z</name></wpt>\n";
}
// Waypoints that end without their end tag: empty elements, and a start tag inside a
// waypoint, each on lines of its own so that their report lines show.
inline std::string WaypointsWithoutEndTags() {
    return "<gpx>\n<wpt lat=\"1\" lon=\"2\"/>\n<wpt lat=\"3\" lon=\"4\">\n<name>A</name>\n<wpt\nx><wpt lat=\"5\"\n"
           "lon=\"6\">\n<desc>d</desc>\n<WPT lat=\"7\" lon=\"8\" />\n<wpt lat=\"9\" lon=\"10\"><name>B</name></wpt>\n";
}

// `text` with a CR before every LF and a run of `run` CRs before every `every`-th byte (none
// for 0): the same characters once the CRs are gone, in more bytes.
inline std::string WithCarriageReturns(const std::string& text, std::size_t every, std::size_t run) {
    std::string raw;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (every != 0 && i % every == every - 1) raw += std::string(run, kCarriageReturn);
        if (text[i] == kLineFeed) raw += kCarriageReturn;
        raw += text[i];
    }
    return raw;
}

// `raw` without its CRs: the characters the reader sees.
inline std::string WithoutCarriageReturns(const std::string& raw) {
    std::string characters;
    std::remove_copy(raw.begin(), raw.end(), std::back_inserter(characters), kCarriageReturn);
    return characters;
}

// A track of CR LF lines, long enough to be skimmed, with waypoints behind it whose start tags
// have CRs between the "<" and the "w" (the reader sees "<wpt " once they are gone; a CR LF
// there leaves an LF, and no waypoint), a "<" and CRs at its very end, and a tag and a gap of
// exactly the limits in characters, more in bytes.
inline std::string TrackWithWaypointsBehindCarriageReturns(std::size_t points) {
    std::string track;
    for (std::size_t i = 0; i < points; ++i) track += "<trkpt lat=\"1." + std::to_string(i) + "\" lon=\"2\"><ele>3</ele></trkpt>\r\n";
    std::string limitTag = std::string(1, kTagOpen) + std::string(kTextLimit, 'x') + kTagClose;
    limitTag.insert(kTextLimit / 2, 70, kCarriageReturn);
    std::string limitGap = std::string(kSkipLimit - 1, 'y');
    limitGap.insert(kSkipLimit / 3, 130, kCarriageReturn);
    return "<gpx>\r\n" + track + "<\r\nwpt lat=\"0\" lon=\"0\"><name>not one</name>\r\n" +
           "<\r\rwpt lat=\"1\" lon=\"2\">\r\n<name>A</name></wpt>\r\n" + track +
           "<\rWPT lat=\"3\" lon=\"4\"><\r\r\rname>B</name><\r/wpt>" + track + limitTag + limitGap + kShortWaypoint + track +
           limitTag + "<\r\r\r\rwpt lat=\"5\" lon=\"6\"/>" + track + "<\r\r";
}

// Waypoint start and end tags as XML has them, each on lines of its own so that their report
// lines show: blanks of every kind after the name, bare and empty start tags (no position), end
// tags with blanks, and names that only begin like the waypoint's.
inline std::string StartAndEndTagsAsXmlHasThem() {
    return "<gpx>\n<wpt\tlat=\"1\" lon=\"2\"><name>A</name></wpt >\n<trk><name>T</name></trk>\n<wpt\n    lat=\"3\"\n"
           "    lon=\"4\"><name>B</name></WPT\t\n>\n<wpt><name>C</name></wpt>\n<WPT/>\n<wptx lat=\"5\" lon=\"6\"><name>D</name>\n"
           "<wpt lat=\"7\" lon=\"8\"><name>E</name>\n<wpt\nlat=\"9\" lon=\"10\"/>\n<gpx:wpt lat=\"1\"><wpt/>\n<wpt:x><wpt";
}
// Texts cut at the text limit inside UTF-8 characters of 2, 3 and 4 bytes, plain and in CDATA
// sections, and 8-bit text whose bytes at the cut begin no sequence.
inline std::string Utf8TextsAtTheLimit() {
    std::string text = "<gpx>\n";
    const char* const characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE9"};
    for (const char* character : characters) {
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string content(shift, 'n');
            while (content.size() < kTextLimit + 4) content += character;
            text += "<wpt lat=\"1\" lon=\"2\"><name>" + content + "</name>\n<desc><![CDATA[" + content + "]]></desc>\n</wpt>\n";
        }
    }
    return text;
}

inline std::vector<NamedInput> LimitShapes() {
    return {
        {"stray '>' before a waypoint", StrayClosesBeforeAWaypoint()},
        {"a tag cut at the text limit before a waypoint", TagCutAtTheLimitBeforeAWaypoint()},
        {"a tag of the text limit before a waypoint", TagOfTheLimitBeforeAWaypoint()},
        {"CDATA sections in texts at the text limit", CdataTextsAtTheLimit()},
        {"waypoints without end tags", WaypointsWithoutEndTags()},
        {"start and end tags as XML has them", StartAndEndTagsAsXmlHasThem()},
        {"UTF-8 texts at the text limit", Utf8TextsAtTheLimit()},
    };
}


// A stretch that reaches, just misses or passes one of the limits: the reader's own, or smaller
// ones (`gap`, `text`, at least 16) for tests that look at every position of short inputs.
inline std::string LongStretch(Random& random, std::size_t gap = kSkipLimit, std::size_t text = kTextLimit) {
    switch (random.Below(13)) {
        case 0: return std::string(random.Around(gap, 8), 'y');  // around the gap between tags
        case 1: {                                                   // ">" that close no tag
            std::string pairs;
            for (std::size_t i = random.Around(gap / 2, 8); i > 0; --i) pairs += "y>";
            return pairs;
        }
        case 2: {  // CR, which the line count leaves out, scattered over the gap
            std::string run(random.Around(gap, 8), 'y');
            for (std::size_t i = random.Below(30); i > 0; --i) run.insert(random.Below(run.size() + 1), 1, '\r');
            return run;
        }
        case 3: return kTagOpen + std::string(random.Around(text, 8), 'x') + kTagClose;  // around the longest tag
        case 4: return "<name>" + std::string(random.Around(text, 8), 'n') + "</name>";  // around the longest text
        case 5: {  // a text read into a field, its tags in either case, plain or with a CDATA section
            static const char* const fields[] = {"name", "desc", "cmt", "CMT"};
            const std::string field = fields[random.Below(4)];
            std::string content(random.Around(text, 4), 'n');
            if (random.Below(2) == 0) {
                const std::size_t split = random.Below(content.size());
                std::string section = content.substr(split);
                section[random.Below(section.size())] = random.Below(2) == 0 ? '&' : kTagOpen;
                content = content.substr(0, split) + "<![CDATA[" + section + "]]>" + std::string(random.Below(3), 't');
            } else if (random.Below(2) == 0) {  // an entity text, or one that only begins like it, across the cut
                static const char* const entities[] = {"&amp;", "&apos;", "&lt;", "&quot;", "&apx", "&"};
                content.insert(std::min(content.size(), text - 1 - random.Below(6)), entities[random.Below(6)]);
            }
            return kTagOpen + field + kTagClose + content + "</" + field + kTagClose;
        }
        case 6: return "<wpt lon=\"2\" lat=\"" + std::string(random.Around(kCoordinateLimit, 8), '7') + "\">";
        case 7: return std::string(1 + random.Below(300), '\r');
        case 8: return "<w" + std::string(random.Around(text, 8), ' ') + kTagClose;  // a tag cut at the limit
        case 9: {  // a CDATA section around the longest text, its "&" written out there
            std::string content(random.Around(text, 8), 'c');
            content[random.Below(content.size())] = '&';
            return "<desc><![CDATA[" + content + "]]></desc>";
        }
        case 10:  // a run of stray "<", or of CR, up to about a tag's length
            return std::string(1 + random.Below(random.Around(text, 4)), random.Below(2) == 0 ? kTagOpen : '\r');
        case 11: {  // UTF-8 characters of one length around the longest text, plain or in a CDATA section, or
                    // bytes that begin sequences they do not finish (8-bit text, a broken character)
            static const char* const characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE9", "\xF0\x9F"};
            const std::string character = characters[random.Below(std::size(characters))];
            const std::size_t length = random.Around(text, 8);
            std::string content(random.Below(4), 'n');
            while (content.size() < length) content += character;
            if (random.Below(3) == 0) content = "<![CDATA[" + content + "]]>";
            return "<desc>" + content + "</desc>";
        }
        default: return "<a" + std::string(random.Around(text, 8), ' ') + kTagClose;
    }
}

// Short pieces the rules treat specially.
inline const std::vector<std::string>& SpecialPieces() {
    static const std::vector<std::string> pieces = {
        kShortWaypoint, "<WPT lon=\"-4.5\" lat=\"3\"><NAME>B, C</NAME><desc>d &amp; e</desc></WPT>\n",
        "<wpt lat=\"5\" lon=\"6\"><cmt>only a comment</cmt></wpt>", "<wpt lat=\"7\">", "</wpt>", "<wpt ",
        "<name>", "</name>", "<desc>", "<cmt>", "<CMT>", "<!-- ", " -->", "<a>", "</a>", "<b x=\"1\">",
        "<w>", "<", ">", "y>", "\r", "\r\n", "\n", " ", "&lt;", "\xFF", "<trkpt lat=\"5\" lon=\"6\"><ele>1</ele></trkpt>",
        "<wpt lat=\"8\" lon=\"9\"/>", "<wpt lat=\"1\" lon=\"2\"><name><![CDATA[M & <1>]]]></name>", "<![CDATA[", "]]>",
        "<desc>a<![CDATA[b]]>c<!-- d --></desc>", "<name>&quot;Q</name>",
        "<wpt\tlat=\"1\"\n  lon=\"2\">", "<wpt>", "<WPT/>", "</wpt >", "<wpt:x lat=\"1\" lon=\"2\">", "\xC3\xA9", "\xF0\x9F",
    };
    return pieces;
}

// An input of pieces and long stretches, sometimes with a 0x1A somewhere in it.
inline std::string InputAtTheLimits(Random& random, std::size_t gap = kSkipLimit, std::size_t text = kTextLimit) {
    std::vector<std::string> parts;
    for (std::size_t count = 1 + random.Below(30); count > 0; --count) {
        const auto& pieces = SpecialPieces();
        parts.push_back(random.Below(10) < 3 ? LongStretch(random, gap, text) : pieces[random.Below(pieces.size())]);
    }
    if (random.Below(20) == 0) parts.insert(parts.begin() + static_cast<long>(random.Below(parts.size() + 1)), "\x1A");
    std::string input;
    for (const std::string& part : parts) input += part;
    return input;
}

}  // namespace wayfold::test
