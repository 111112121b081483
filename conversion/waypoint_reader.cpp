#include "waypoint_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "character_cut.h"
#include "csv_field.h"

namespace wayfold {
namespace {

// One step of the reader: the search for the next tag, then the skip over it.
constexpr TagWalkLimits kStepLimits = {kSkipLimit, kTextLimit};

// Whole-text comparison, ASCII letter case ignored; `word` is lower case.
bool EqualsIgnoringCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (!SameIgnoringCase(*text, *word)) return false;
    }
    return *text == '\0';
}

// A tag word and its '>' as bytes of one number, so that the characters ahead are compared
// with all of them at once: a letter with its case bit set on both sides, as SameIgnoringCase
// compares it, any other character as it stands, the bytes after the '>' not at all.
static_assert(kTagLookAhead <= sizeof(std::uint64_t), "a tag word and its '>' fit one number");
struct WordPattern {
    std::uint64_t bytes;
    std::uint64_t caseBits;
    std::uint64_t compared;
};

std::uint64_t Packed(const unsigned char (&bytes)[sizeof(std::uint64_t)]) {
    std::uint64_t packed;
    std::memcpy(&packed, bytes, sizeof packed);  // in the machine's byte order, as the characters ahead are
    return packed;
}

WordPattern PatternOf(const char* word) {
    constexpr std::size_t kBytes = sizeof(std::uint64_t);
    unsigned char bytes[kBytes] = {}, caseBits[kBytes] = {}, compared[kBytes] = {};
    const std::size_t length = std::min(WordLength(word), kTagLookAhead - 1);  // no word is longer
    for (std::size_t i = 0; i <= length; ++i) {
        const char c = i < length ? word[i] : kTagClose;
        bytes[i] = static_cast<unsigned char>(c);
        caseBits[i] = (c >= 'a' && c <= 'z') ? kLowerCaseBit : 0;
        compared[i] = 0xFF;
    }
    return {Packed(bytes), Packed(caseBits), Packed(compared)};
}

// The pattern of each tag word, in TagWord order.
struct TagWordPatterns {
    WordPattern words[kTagWords];
    TagWordPatterns() {
        for (std::size_t i = 0; i < kTagWords; ++i) words[i] = PatternOf(TagWord(i));
    }
};
const TagWordPatterns kTagWordPatterns;

// True when `ahead` (kTagLookAhead characters) starts with tag word `word` and a '>': the tag
// text that ReadUntil would give is then exactly that word.
bool TagAheadIs(const char* ahead, std::size_t word) {
    std::uint64_t characters = 0;
    std::memcpy(&characters, ahead, kTagLookAhead);
    const WordPattern& pattern = kTagWordPatterns.words[word];
    return ((characters | pattern.caseBits) & pattern.compared) == pattern.bytes;
}

// The words a tag inside a waypoint is decided by when whole in the block: kReadTags and
// kWaypointEndTag in their bare form. A waypoint start tag mostly has attributes, so it is read
// and decided by its text, and so is an end tag with blanks.
constexpr unsigned kWordsDecidedAhead = (1u << (kReadTagCount + 1)) - 1;

// An empty-element tag: its text ends in "/" (up to a zero byte, which ends it for this
// comparison as for every other).
bool IsEmptyElement(const char* tag) {
    const std::size_t length = std::strlen(tag);
    return length > 0 && tag[length - 1] == kEmptyElementMark;
}

static_assert(WordLength(kCdataEnd) <= GpxInput::kMarkLimit, "the end of a CDATA section is a mark ReadUntilMark takes");

// A text cut at kTextLimit in the input ends on a whole character: the continuation bytes of
// a UTF-8 sequence that the cut left open are looked for after it, and when they are there,
// the text ends before that sequence. Those bytes are taken (none is a "<"): returns how many,
// which the caller's next search for "<" counts as taken already.
std::size_t EndCutTextOnWholeCharacter(GpxInput& input, char* field) {
    const OpenSequence open = SequenceOpenAtEnd(field, kTextLimit);
    if (open.missing == 0) return 0;  // nearly always
    const std::size_t continuations = input.TakeWhile(IsContinuationByte, open.missing);
    field[WholeCharactersLength(field, kTextLimit, continuations)] = '\0';
    return continuations;
}

// Adds the content of a CDATA section, whose start is taken, to the `stored` characters of
// `field`. False when the content is cut at kTextLimit, which ends the text (the section is
// passed over whole all the same): on a whole character, as any cut text, the bytes after the
// cut being the content's own, read beyond the limit to see them.
bool AddCdataContent(GpxInput& input, char* field, std::size_t& stored) {
    const std::size_t room = kTextLimit - stored;
    char content[kTextCapacity + kMostContinuationBytes];
    const std::size_t read = input.ReadUntilMark(content, room + kMostContinuationBytes + 1, kCdataEnd);
    const std::size_t escaped = EscapeLiteralText(content, read, room + kMostContinuationBytes);  // kept literal by the decoding
    std::memcpy(field + stored, content, std::min(escaped, room));
    if (escaped <= room) {
        stored += escaped;
        return true;
    }
    std::size_t continuations = 0;
    while (continuations < escaped - room && IsContinuationByte(content[room + continuations])) ++continuations;
    stored = WholeCharactersLength(field, kTextLimit, continuations);
    return false;
}

// The rest of ReadElementText, from a text of `stored` characters that ended at a "<": the
// CDATA sections there and the plain text after each.
std::size_t JoinCdataSections(GpxInput& input, char* field, std::size_t stored) {
    for (;;) {
        if (input.atEnd() || input.failed()) return 0;
        const std::size_t taken = input.TakeMatching(kCdataStart);
        if (kCdataStart[taken] != '\0') return taken;
        const bool whole = AddCdataContent(input, field, stored);
        field[stored] = '\0';
        if (!whole || stored == kTextLimit || input.atEnd()) return 0;
        stored += input.ReadUntil(field + stored, kTextCapacity - stored, kTagOpen);
        if (stored == kTextLimit) return EndCutTextOnWholeCharacter(input, field);
    }
}

// Reads the text of an element into `field`: the plain text up to the first markup, joined
// with the content of each CDATA section met there (its "&" written "&amp;", so that the
// decoding leaves it as it stands), at most kTextLimit characters. A text cut at the limit
// ends on a whole character and is left as any cut text, once the rest of a CDATA section it
// was cut in is passed over. The "<" of the markup that ends the text is taken, as after any
// text, and so may be the first characters of "![CDATA[" that follow it, or the continuation
// bytes after a cut: returns how many, which the caller's next search for "<" counts as taken
// already.
std::size_t ReadElementText(GpxInput& input, char* field) {
    const std::size_t stored = input.ReadUntil(field, kTextCapacity, kTagOpen);
    if (stored == kTextLimit) return EndCutTextOnWholeCharacter(input, field);
    const char* ahead = input.Peek(1);
    if (ahead && *ahead != kCdataStart[0]) return 0;  // nearly always: an end tag
    return JoinCdataSections(input, field, stored);
}

}  // namespace

bool ReadNextWaypoint(GpxInput& input, WaypointFields& fields, TagBuffer& tag) {
    if (tag.startsNextWaypoint) {  // read already, as the end of the waypoint before
        tag.startsNextWaypoint = false;
        input.TakeAsideMark();
    } else {
        // Searching for a waypoint start tag.
        for (;;) {
            input.SkipTagsNotStartingWithW(kStepLimits);  // the loop below, many tags at once
            input.SkipPast(kTagOpen, kSkipLimit);
            if (input.failed()) return false;
            // Nearly every tag is something else (track points): when its first characters
            // are in the block already, they decide, and the rest of the tag is skipped where
            // it lies instead of copied. Skipping up to the same '>' or length limit as
            // reading leaves the input in the same place.
            if (const char* ahead = input.Peek(kWaypointStartAhead)) {
                if (!IsWaypointStartTag(ahead)) {
                    input.SkipPast(kTagClose, kTextLimit);
                    continue;
                }
            }
            input.MarkNextCharacter();  // where the waypoint starts, should a report ask
            input.ReadUntil(tag.text, sizeof tag.text, kTagClose);
            if (IsWaypointStartTag(tag.text)) break;
        }
    }

    GetAttribute("lat", tag.text, fields.lat, sizeof fields.lat);
    GetAttribute("lon", tag.text, fields.lon, sizeof fields.lon);
    for (const ReadTag& read : kReadTags) (fields.*read.field)[0] = '\0';  // every field starts empty
    if (IsEmptyElement(tag.text)) return true;

    // Inside the waypoint, up to its end tag, the next waypoint's start tag or the end of the
    // input. An element text goes straight into its field: the same bytes as reading it into
    // the tag buffer and copying it over, without the copy.
    const auto notRead = [](const char* ahead) { return !MayBeReadInsideWaypoint(ahead); };
    std::size_t gapTaken = 0;  // characters of the next search for "<" taken already
    for (;;) {
        if (gapTaken == 0) input.SkipTagsWhile(notRead, kTagKindAhead, kStepLimits);  // the lines below, tag after tag
        input.SkipPast(kTagOpen, kSkipLimit - gapTaken);
        gapTaken = 0;
        if (input.failed()) return true;
        unsigned candidates = kWordsDecidedAhead;
        if (const char* ahead = input.Peek(kTagKindAhead)) {
            candidates = TagWordsAhead(ahead);
            if (candidates == 0) {  // MayBeReadInsideWaypoint is false
                input.SkipPast(kTagClose, kTextLimit);  // as above: skipped, not copied
                continue;
            }
        }
        char* field = nullptr;
        bool decided = false;
        // A tag that is one of those read, whole in the block: decided there, and its text
        // skipped (up to the same '>') instead of copied. Only the words its first characters
        // allow are compared (the words are different, so at most one matches).
        if (const char* ahead = input.Peek(kTagLookAhead)) {
            for (unsigned words = candidates & kWordsDecidedAhead; words != 0 && !decided; words &= words - 1) {
                const auto word = static_cast<std::size_t>(__builtin_ctz(words));
                if (TagAheadIs(ahead, word)) {
                    decided = true;
                    if (word < kReadTagCount) field = fields.*kReadTags[word].field;
                }
            }
            if (decided) {
                input.SkipPast(kTagClose, kTextLimit);
                if (!field) return true;
            }
        }
        if (!decided) {
            input.MarkNextCharacterAside();  // where the next waypoint starts, should this tag start it
            input.ReadUntil(tag.text, sizeof tag.text, kTagClose);
            if (IsWaypointEndTag(tag.text)) return true;
            if (IsWaypointStartTag(tag.text)) {
                tag.startsNextWaypoint = true;
                return true;
            }
            for (const ReadTag& read : kReadTags) {
                if (EqualsIgnoringCase(tag.text, read.word)) field = fields.*read.field;
            }
        }
        if (field) gapTaken = ReadElementText(input, field);
    }
}

bool HasName(const WaypointFields& fields) { return fields.name[0] != '\0'; }

bool HasPosition(const WaypointFields& fields) {
    return fields.lat[0] != '\0' && fields.lon[0] != '\0';
}

void GetAttribute(const char* attributeName, const char* tagText, char* out, std::size_t outSize) {
    out[0] = '\0';
    const char* found = std::strstr(tagText, attributeName);
    if (!found) return;
    const char* quote = std::strchr(found, '"');
    if (!quote) return;
    const char* value = quote + 1;
    const char* closing = std::strchr(value, '"');  // one before the end of the text, or none
    const std::size_t whole = closing ? static_cast<std::size_t>(closing - value) : std::strlen(value);
    const std::size_t length = std::min(whole, outSize - 1);
    std::memcpy(out, value, length);
    out[length] = '\0';
}

}  // namespace wayfold
