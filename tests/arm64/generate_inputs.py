#!/usr/bin/env python3
"""Writes GPX inputs with long stretches into FOLDER, for comparing two builds of
wayfold-convert byte for byte (scripts/test-stages/12-arm64.sh): runs of text around the
reader's limits (9,999 characters between tags, 1,023 in a tag or a text, 49 in a value),
stray "<" and ">", tags cut at a limit, runs of CR, a CR LF track with waypoints whose "<" a
CR follows, 0x1A, and all of it near the edges of the 256 KiB read blocks. The same arguments always give the same files."""
import argparse
import os
import random

WAYPOINT = b'<wpt lat="1" lon="2"><name>A</name></wpt>'

PIECES = [
    WAYPOINT, b'<WPT lon="-4.5" lat="3"><NAME>B, C</NAME><desc>d &amp; e</desc></WPT>\n',
    b'<wpt lat="5" lon="6"><cmt>only a comment</cmt></wpt>', b'<wpt lat="7">', b'</wpt>', b'<wpt ',
    b'<name>', b'</name>', b'<desc>', b'<cmt>', b'<CMT>', b'<!-- ', b' -->', b'<a>', b'</a>', b'<b x="1">',
    b'<', b'>', b'y>', b'\r', b'\r\n', b'\n', b' ', b'&lt;', b'\xff',
]


def long_stretch(rng):
    """A stretch that reaches or just misses one of the limits."""
    kind = rng.randrange(7)
    if kind == 0:
        return b'y' * rng.randint(9990, 10010)  # around the gap between tags
    if kind == 1:
        return b'y>' * rng.randint(4990, 5005)  # ">" that close no tag
    if kind == 2:
        return b'<' + b'x' * rng.randint(1015, 1030) + b'>'  # around the longest tag
    if kind == 3:
        return b'<name>' + b'n' * rng.randint(1015, 1030) + b'</name>'  # around the longest text
    if kind == 4:
        return b'<wpt lon="2" lat="' + b'7' * rng.randint(40, 60) + b'">'  # around the longest value
    if kind == 5:
        return b'\r' * rng.randint(1, 300)
    return b'<a' + b' ' * rng.randint(1000, 1040) + b'>'  # a tag cut at the limit


def generated(rng):
    parts = []
    for _ in range(rng.randint(1, 30)):
        pick = rng.randrange(10)
        parts.append(long_stretch(rng) if pick < 3 else rng.choice(PIECES))
    if rng.randrange(20) == 0:
        parts.insert(rng.randrange(len(parts) + 1), b'\x1a')
    return b''.join(parts)


def shapes():
    """The shapes of issue 15, and each behind padding that puts it across a block edge."""
    first = b'<a>' + b'y>' * 4900 + b'y' * 500 + WAYPOINT
    second = b'<gpx>' + b' ' * 200 + b'<a' + b' ' * 1029 + b'>' + b'y' * 9999 + WAYPOINT
    third = b'<' + b'x' * 1023 + b'>' + b'y' * 9998 + b'<wpt lat="1" lon="2"><name>A</name></wpt>'
    yield from (first, second, third)
    for padding in (260000, 261000, 262144 - 5000, 262144 - 1030):
        yield b'<gpx>' + b' ' * padding + third
    # A CR LF track, skimmed with its CRs, and waypoints whose "<" a CR follows, one across a
    # block edge.
    track = b'<trkpt lat="1" lon="2"><ele>3</ele></trkpt>\r\n' * 2900
    yield (b'<gpx>\r\n' + track + b'<\r\nwpt lat="0" lon="0"><name>not one</name>\r\n' +
           b'<\r\rwpt lat="1" lon="2"><name>A</name></wpt>\r\n' + track +
           b'<\rWPT lat="3" lon="4"><\r\rname>B</name></wpt>' + track + b'<\r\r')


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('folder')
    parser.add_argument('--count', type=int, default=150)
    parser.add_argument('--seed', type=int, default=20261213)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    inputs = list(shapes())
    for i in range(args.count):
        body = generated(rng)
        if i % 10 == 0:  # near a block edge
            body = b' ' * (262144 - rng.randint(0, 12000)) + body
        inputs.append(body)
    for i, data in enumerate(inputs):
        with open(os.path.join(args.folder, f'long-{i:03d}.gpx'), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
