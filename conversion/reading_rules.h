// The reading rules' constants, each named once: the bytes that mean something and their
// classes, the limits of every skip and read, the tags read and the capacities that follow
// from them. The reader, the byte kernels, the walks, the CSV writing and the tests all take
// them from here.
#pragma once

#include <cstddef>

namespace wayfold {

// ---- The bytes that mean something ----
// The input rules, applied to every block as it is read (text_cursor.h).
constexpr char kCarriageReturn = '\r';  // removed wherever it stands
constexpr char kInputEnd = 0x1A;        // the first one ends the input: nothing after it is read
// The two characters that delimit a tag.
constexpr char kTagOpen = '<';
constexpr char kTagClose = '>';
// An ASCII letter with this bit set is lower case: the tags are compared ignoring case.
constexpr char kLowerCaseBit = 0x20;
// A line break: counted for the report's line numbers, written CR LF in the CSV.
constexpr char kLineFeed = '\n';
// In a field's text, the character that may start an entity (csv_field.h).
constexpr char kEntityStart = '&';
// The CSV: fields are separated by commas, and quoted with double quotes.
constexpr char kFieldSeparator = ',';
constexpr char kFieldQuote = '"';

// The most characters one search for the next "<" takes before it gives up; the reader then
// reads on from where it stopped.
constexpr std::size_t kSkipLimit = 9999;
// The most characters of a tag text, an element text or a skipped tag.
constexpr std::size_t kTextLimit = 1023;
// The most characters of a lat or lon value.
constexpr std::size_t kCoordinateLimit = 49;

// Buffers that hold those texts with their terminator.
constexpr std::size_t kTextCapacity = kTextLimit + 1;
constexpr std::size_t kCoordinateCapacity = kCoordinateLimit + 1;

// The waypoint being read, as raw zero-terminated texts (not trimmed; not decoded, but for
// those that a CDATA section joined, whose content is literal text).
struct WaypointFields {
    char lat[kCoordinateCapacity];
    char lon[kCoordinateCapacity];
    char name[kTextCapacity];
    char desc[kTextCapacity];
    char cmt[kTextCapacity];
    // The texts held decoded, bit i for kReadTags[i]: those that a CDATA section joined.
    unsigned decodedTexts;
};

// The tags read inside a waypoint: a tag whose whole text is `word` (ASCII letter case
// ignored) fills `field` with the element text after it. Words are lower case and at least
// kTagKindAhead characters long. A row added here is read everywhere.
struct ReadTag {
    const char* word;
    char (WaypointFields::*field)[kTextCapacity];
};
constexpr ReadTag kReadTags[] = {
    {"name", &WaypointFields::name},
    {"desc", &WaypointFields::desc},
    {"cmt", &WaypointFields::cmt},
};
// The waypoint's element name, and the text of the tag that ends a waypoint.
constexpr const char* kWaypointName = "wpt";
constexpr const char* kWaypointEndTag = "/wpt";
// A waypoint start tag whose text ends in this character is an empty element: a whole waypoint
// with no children, returned at once.
constexpr char kEmptyElementMark = '/';

// In the text of an element read into a field, a CDATA section is character data: its content
// (between these marks, the first after the "<") is taken literally, no entity decoded, and
// joins the plain text around it, up to the first other markup. A comment or processing
// instruction ends the text as any markup does.
constexpr const char* kCdataStart = "![CDATA[";
constexpr const char* kCdataEnd = "]]>";

// The characters after a "<" that decide whether the tag may be one of those above: the
// reader passes over the others without reading them.
constexpr std::size_t kTagKindAhead = 2;

constexpr std::size_t WordLength(const char* word) {
    std::size_t length = 0;
    while (word[length] != '\0') ++length;
    return length;
}
constexpr std::size_t LongestTagWord() {
    std::size_t longest = WordLength(kWaypointEndTag) > WordLength(kWaypointName) ? WordLength(kWaypointEndTag)
                                                                                     : WordLength(kWaypointName);
    for (const ReadTag& tag : kReadTags) longest = WordLength(tag.word) > longest ? WordLength(tag.word) : longest;
    return longest;
}
constexpr bool IsTagWord(const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        if (word[i] >= 'A' && word[i] <= 'Z') return false;
    }
    return WordLength(word) >= kTagKindAhead;
}
constexpr bool AllAreTagWords() {
    for (const ReadTag& tag : kReadTags) {
        if (!IsTagWord(tag.word)) return false;
    }
    return IsTagWord(kWaypointEndTag) && IsTagWord(kWaypointName);
}
static_assert(AllAreTagWords(), "tag words are lower case and at least kTagKindAhead characters long");
// The tag words by their first kTagKindAhead letters, either case: bit i of
// words[k][c] is set when character k of word i is c (kReadTags in order, then
// kWaypointEndTag and kWaypointName). A tag may be one of the words only when every
// character ahead keeps a bit.
constexpr std::size_t kReadTagCount = sizeof kReadTags / sizeof kReadTags[0];
constexpr std::size_t kTagWords = kReadTagCount + 2;
static_assert(kTagWords <= 8, "the tag words fit the bits of a byte");
constexpr const char* TagWord(std::size_t i) {
    return i < kReadTagCount ? kReadTags[i].word : i == kReadTagCount ? kWaypointEndTag : kWaypointName;
}
struct TagWordsByLetter {
    unsigned char words[kTagKindAhead][256];
};
constexpr TagWordsByLetter MakeTagWordsByLetter() {
    TagWordsByLetter table{};
    for (std::size_t i = 0; i < kTagWords; ++i) {
        for (std::size_t k = 0; k < kTagKindAhead; ++k) {
            const char c = TagWord(i)[k];
            const auto bit = static_cast<unsigned char>(1u << i);
            table.words[k][static_cast<unsigned char>(c)] |= bit;
            if (c >= 'a' && c <= 'z') table.words[k][static_cast<unsigned char>(c - 'a' + 'A')] |= bit;
        }
    }
    return table;
}
constexpr TagWordsByLetter kTagWordsByLetter = MakeTagWordsByLetter();

// The tag words (bit i for TagWord(i)) that a tag whose first kTagKindAhead characters are
// `ahead` may be.
constexpr unsigned TagWordsAhead(const char* ahead) {
    unsigned words = ~0u;
    for (std::size_t k = 0; k < kTagKindAhead; ++k) words &= kTagWordsByLetter.words[k][static_cast<unsigned char>(ahead[k])];
    return words;
}
// False when a tag starting with these kTagKindAhead characters cannot be one of the tags read
// inside a waypoint (kReadTags, kWaypointEndTag and kWaypointName, in any letter case).
constexpr bool MayBeReadInsideWaypoint(const char* ahead) { return TagWordsAhead(ahead) != 0; }

// The characters after a "<" that decide any of those tags whole: the longest word and its ">".
constexpr std::size_t kTagLookAhead = LongestTagWord() + 1;

// ---- The waypoint's start and end tags, as XML has them ----
// The waypoint's name in any ASCII letter case, then a blank or the end of the tag. One rule
// for a tag text read whole and for the characters after a "<" that the reader decides on
// where they lie in the block: a tag text ends at its terminator (a zero byte in the input ends
// it for every comparison), the characters in the block at the ">" that closes the tag, which a
// tag text never holds.

// The blanks of XML (a CR is gone before the reader takes a character).
constexpr bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == kLineFeed; }
constexpr bool EndsTagText(char c) { return c == '\0' || c == kTagClose; }

// One character of a lower-case word, ASCII letter case ignored.
constexpr bool SameIgnoringCase(char c, char wordChar) {
    return (wordChar >= 'a' && wordChar <= 'z') ? static_cast<char>(c | kLowerCaseBit) == wordChar : c == wordChar;
}
// Whether `text` starts with `word` (lower case, `length` characters), ASCII letter case
// ignored. Looks at no character after the first that differs, so a shorter text ends the
// comparison at its end. By index over a length known where it is called, so that the
// comparison unrolls: it runs for every tag that starts with "w".
constexpr bool StartsWithIgnoringCase(const char* text, const char* word, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!SameIgnoringCase(text[i], word[i])) return false;
    }
    return true;
}

// A waypoint start tag: the name, then a blank (attributes follow), the end of the tag
// (`<wpt>`) or the empty-element mark and the end (`<wpt/>`); not `<wptx>`, `<wpt:x>` or
// `<gpx:wpt>`. Met inside a waypoint, it ends that waypoint (a missing end tag) and starts the
// next one. Looks at kWaypointStartAhead characters at most; the byte kernels find the "<"
// that may open one by the byte after it (kBytesAfterWaypointOpen below).
constexpr std::size_t kWaypointNameLength = WordLength(kWaypointName);
constexpr std::size_t kWaypointStartAhead = kWaypointNameLength + 2;
constexpr bool IsWaypointStartTag(const char* tag) {
    if (!StartsWithIgnoringCase(tag, kWaypointName, kWaypointNameLength)) return false;
    const char* after = tag + kWaypointNameLength;
    return IsXmlBlank(after[0]) || EndsTagText(after[0]) || (after[0] == kEmptyElementMark && EndsTagText(after[1]));
}
// A waypoint end tag: kWaypointEndTag, then blanks up to the end of the tag (`</wpt >`).
constexpr std::size_t kWaypointEndTagLength = WordLength(kWaypointEndTag);
constexpr bool IsWaypointEndTag(const char* tag) {
    if (!StartsWithIgnoringCase(tag, kWaypointEndTag, kWaypointEndTagLength)) return false;
    const char* after = tag + kWaypointEndTagLength;
    while (IsXmlBlank(*after)) ++after;
    return EndsTagText(*after);
}

// The bytes that may stand right after the "<" of a waypoint start tag: how the byte kernels
// pick out, before IsWaypointStartTag decides, the few "<" that may start a waypoint. The byte
// classes, the kernels' compares and their shuffle table are all made from these two lists.
//   - In the characters the reader takes: the name's first letter, in either case.
//   - In text that a skim passes over: a CR too, while skimmed text keeps its CRs (text_cursor.h),
//     as a CR after a "<" goes before the reader takes the character after it.
constexpr bool kSkimmedTextKeepsCarriageReturns = true;
struct ByteList {
    char bytes[8];
    std::size_t count;
    constexpr const char* begin() const { return bytes; }
    constexpr const char* end() const { return bytes + count; }
    constexpr bool Has(char c) const {
        for (char listed : *this) {
            if (listed == c) return true;
        }
        return false;
    }
};
constexpr ByteList BytesAfterWaypointOpen(bool textKeepsCarriageReturns) {
    ByteList after{};
    const char first = kWaypointName[0];
    after.bytes[after.count++] = first;
    if (first >= 'a' && first <= 'z') after.bytes[after.count++] = static_cast<char>(first & ~kLowerCaseBit);
    if (textKeepsCarriageReturns) after.bytes[after.count++] = kCarriageReturn;
    return after;
}
constexpr ByteList kBytesAfterWaypointOpen = BytesAfterWaypointOpen(false);
constexpr ByteList kBytesAfterSkimmedWaypointOpen = BytesAfterWaypointOpen(kSkimmedTextKeepsCarriageReturns);

// Whether `after` holds every byte after which IsWaypointStartTag finds a start tag: the name
// with any byte in its first letter's place, or any byte before the whole name.
constexpr bool HoldsEveryStartTagsFirstByte(const ByteList& after) {
    for (unsigned value = 0; value < 256; ++value) {
        char inPlace[kWaypointNameLength + 2] = {};
        char before[kWaypointNameLength + 3] = {};
        inPlace[0] = before[0] = static_cast<char>(value);
        for (std::size_t i = 0; i < kWaypointNameLength; ++i) {
            if (i > 0) inPlace[i] = kWaypointName[i];
            before[i + 1] = kWaypointName[i];
        }
        inPlace[kWaypointNameLength] = before[kWaypointNameLength + 1] = kTagClose;
        if ((IsWaypointStartTag(inPlace) || IsWaypointStartTag(before)) && !after.Has(static_cast<char>(value))) return false;
    }
    return true;
}
static_assert(HoldsEveryStartTagsFirstByte(kBytesAfterWaypointOpen) &&
                  HoldsEveryStartTagsFirstByte(kBytesAfterSkimmedWaypointOpen),
              "the byte kernels pass over no waypoint start tag");

// ---- The byte classes ----
// What each byte value is to the byte kernels and the CSV, in one table: the plain kernel
// and the CSV writing look bytes up here; the vector kernels compare with the characters
// named above and are held to the plain kernel by the tests.
enum ByteClass : unsigned char {
    kOpensTag = 1u << 0,                 // kTagOpen
    kClosesTag = 1u << 1,                // kTagClose
    kStartsWaypointWord = 1u << 2,       // kBytesAfterWaypointOpen
    kIsCarriageReturn = 1u << 3,         // kCarriageReturn
    kEndsInput = 1u << 4,                // kInputEnd
    kQuotesField = 1u << 5,              // kFieldSeparator and kLineFeed: the field is quoted
    kMayStartEntity = 1u << 6,           // kEntityStart
    kMayStartWaypointWord = 1u << 7,     // kBytesAfterSkimmedWaypointOpen
};

struct ByteClassTable {
    unsigned char of[256];
};
constexpr ByteClassTable MakeByteClasses() {
    ByteClassTable table{};
    const auto add = [&table](char c, ByteClass byteClass) { table.of[static_cast<unsigned char>(c)] |= byteClass; };
    add(kTagOpen, kOpensTag);
    add(kTagClose, kClosesTag);
    for (char c : kBytesAfterWaypointOpen) add(c, kStartsWaypointWord);
    for (char c : kBytesAfterSkimmedWaypointOpen) add(c, kMayStartWaypointWord);
    add(kCarriageReturn, kIsCarriageReturn);
    add(kInputEnd, kEndsInput);
    add(kFieldSeparator, kQuotesField);
    add(kLineFeed, kQuotesField);
    add(kEntityStart, kMayStartEntity);
    return table;
}
constexpr ByteClassTable kByteClasses = MakeByteClasses();

constexpr bool IsOfClass(char c, unsigned classes) {
    return (kByteClasses.of[static_cast<unsigned char>(c)] & classes) != 0;
}

// The bytes of any of `classes`, as a zero-terminated set for strcspn and the like.
struct ByteSet {
    char bytes[256];
};
constexpr ByteSet BytesOfClass(unsigned classes) {
    ByteSet set{};
    std::size_t count = 0;
    for (unsigned value = 1; value < 256; ++value) {
        if (kByteClasses.of[value] & classes) set.bytes[count++] = static_cast<char>(value);
    }
    return set;
}

}  // namespace wayfold
