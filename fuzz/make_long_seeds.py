#!/usr/bin/env python3
"""Writes the long-stretch seeds of the conversion fuzzer into FOLDER: inputs that reach,
just miss or pass each of the reader's limits (9,999 characters before the next "<", 1,023 in a
tag or a text, CDATA sections included, 49 in a value), with ">" that close no tag, stray "<",
tags cut at the limit, CR inside the counted stretches and after a waypoint's "<", 0x1A and the
end of the input inside a stretch.

Each input is written several times, behind the three bytes that choose the fuzzer's block
size, read size and failing write: in blocks of 64 bytes, read 5 at a time or filled, and in
filled blocks of 1,024 and 4,096 bytes (see BlockSizeOf and ReadSizeOf in
conversion_fuzzer.cpp). The same call always writes the same files."""
import os
import sys

WAYPOINT = b'<wpt lat="1" lon="2"><name>A</name></wpt>'
GAP = 9999       # characters skipped in search of the next "<"
TEXT = 1023      # characters kept of a tag or a text
VALUE = 49       # characters kept of an attribute value
AROUND = (-2, -1, 0, 1, 2)

PREFIXES = {
    'b64-r5': bytes([63, 4, 1]),  # blocks of 64 bytes, reads of 5
    'b64': bytes([63, 200, 2]),   # blocks of 64 bytes, each filled
    'b1024': bytes([201, 200, 1]),
    'b4096': bytes([202, 200, 3]),
}


def shapes():
    """(name, GPX bytes) of every seed."""
    for d in AROUND:
        # A waypoint behind GAP + d characters after the ">" of a tag (found for d < 0), the
        # stretch made of "y>" pairs whose ">" close no tag, or of plain "y".
        pairs = b'y>' * ((GAP - 500) // 2)
        yield f'stray-gt{d:+d}', b'<a>' + pairs + b'y' * (GAP - len(pairs) + d) + WAYPOINT
        yield f'gap{d:+d}', b'<a>' + b'y' * (GAP + d) + WAYPOINT
        yield f'one-stray-gt{d:+d}', b'<a>y>' + b'y' * (GAP - 2 + d) + WAYPOINT
        # A tag of TEXT + d characters, then a waypoint just within or past the gap.
        yield f'long-tag{d:+d}', b'<' + b'x' * (TEXT + d) + b'>' + b'y' * (GAP - 1) + WAYPOINT
        # A tag cut at the limit: the rest of it (blanks, then ">") is skipped in the gap that
        # follows, which ends with a waypoint GAP + d characters after the cut.
        cut_tag = b'<gpx>' + b' ' * 200 + b'<a' + b' ' * 1029 + b'>'
        rest = 1 + 1029 + 1 - TEXT  # the characters of the tag after the cut
        yield f'cut-tag{d:+d}', cut_tag + b'y' * (GAP + d - rest) + WAYPOINT
        # The same with the gap counted from the ">" that closed no tag.
        yield f'cut-tag-gt{d:+d}', cut_tag + b'y' * (GAP + d) + WAYPOINT
        # CR is removed before counting: the stretch is GAP + d characters without them.
        yield f'cr{d:+d}', b'<a>' + (b'y' * 99 + b'\r') * ((GAP + d) // 99) + b'y' * ((GAP + d) % 99) + WAYPOINT
        # Texts and values around their limits, each followed by another waypoint.
        yield f'long-name{d:+d}', (b'<wpt lat="1" lon="2"><name>' + b'n' * (TEXT + d) + b'</name></wpt>' +
                                   WAYPOINT)
        yield f'long-value{d:+d}', b'<wpt lon="2" lat="' + b'7' * (VALUE + d) + b'"><name>V</name></wpt>' + WAYPOINT
        # A CDATA section that ends around the text limit, an "&" in it (written as five
        # characters) at the cut, and the rest of the section, "<" and all, passed over.
        yield f'long-cdata{d:+d}', (b'<wpt lat="1" lon="2"><name>' + b'n' * 500 + b'<![CDATA[' +
                                    b'c' * (TEXT - 503 + d) + b'&<desc>X</desc>]]></name></wpt>' + WAYPOINT)
        # UTF-8 characters of 2, 3 and 4 bytes that the text limit cuts, plain and in a CDATA
        # section: the text ends before the character, whose continuation bytes count towards
        # the gap; a Latin-1 "\xe9" at the cut is cut as it stands.
        yield f'utf8-cut{d:+d}', (b'<wpt lat="1" lon="2"><name>' + b'n' * (TEXT - 3 + d) + '\u00e9\u20ac'.encode() +
                                  b'</name><desc><![CDATA[' + b'c' * (TEXT - 3 + d) + '\U0001F600'.encode() +
                                  b']]></desc><cmt>' + b't' * (TEXT - 1 + d) + b'\xe9\xe9</cmt></wpt>' + WAYPOINT)
        # The characters after a text's "<" looked at for a CDATA section count towards the gap.
        yield f'cdata-prefix-gap{d:+d}', (b'<wpt lat="1" lon="2"><desc>D<![CDAT' + b'b' * (GAP - 6 + d) +
                                          b'name>Z</name></wpt>' + WAYPOINT)
    # A CR LF track, long enough to be skimmed with its CRs, then waypoints whose "<" a CR
    # follows, and a tag and a gap of the limits in characters that hold CRs.
    track = b'<trkpt lat="1" lon="2"><ele>3</ele></trkpt>\r\n' * 150
    half = b'x' * (TEXT // 2)
    yield 'crlf-track', (b'<gpx>\r\n' + track + b'<\r\nwpt lat="0" lon="0"><name>not one</name>\r\n' +
                         b'<\r\rwpt lat="1" lon="2"><name>A</name></wpt>\r\n' + track +
                         b'<\rWPT lat="3" lon="4"><\r\rname>B</name><\r/wpt>' + track + b'<' + half + b'\r' * 70 +
                         b'x' * (TEXT - len(half)) + b'>' + b'y' * (GAP // 2) + b'\r' * 130 +
                         b'y' * (GAP - 1 - GAP // 2) + WAYPOINT + track + b'<\r\r')
    # Stray "<" between and inside waypoints, and a run of them longer than a tag.
    yield 'stray-lt', (b'<<wpt lat="1" lon="2"><<name>A</name><</wpt>' + b'<' * (TEXT + 5) + WAYPOINT +
                       b'<' + b'x' * (TEXT - 1) + b'<' + WAYPOINT)
    # 0x1A ends the input, here inside a long stretch before a waypoint.
    yield 'eof-byte', WAYPOINT + b'<a>' + b'y' * 5000 + b'\x1a' + b'y' * 100 + WAYPOINT
    # The input ends inside a long stretch, inside a tag cut at the limit, inside a waypoint.
    yield 'end-in-gap', WAYPOINT + b'<b>' + b'y' * (GAP + 1)
    yield 'end-in-cut-tag', WAYPOINT + b'<' + b'x' * (TEXT + 7)
    yield 'end-in-waypoint', b'<wpt lat="1" lon="2"><name>' + b'n' * (TEXT + 3)


def main():
    if len(sys.argv) != 2:
        sys.exit(f'usage: {sys.argv[0]} FOLDER')
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, gpx in shapes():
        for block, prefix in PREFIXES.items():
            with open(os.path.join(folder, f'{name}-{block}'), 'wb') as out:
                out.write(prefix + gpx)


if __name__ == '__main__':
    main()
