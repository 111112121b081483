#include "waypoint_reader.h"

#include <cstring>

namespace wayfold {
namespace {

// One step of the reader: the search for the next tag, then the skip over it.
constexpr TagWalkLimits kStepLimits = {kSkipLimit, kTextLimit};

// One character of a lower-case word, ASCII letter case ignored.
bool SameIgnoringCase(char c, char wordChar) {
    constexpr char kLowerCaseBit = 0x20;  // "A" | 0x20 is "a"; for letters only
    return (wordChar >= 'a' && wordChar <= 'z') ? static_cast<char>(c | kLowerCaseBit) == wordChar : c == wordChar;
}

// Whole-text comparison, ASCII letter case ignored; `word` is lower case.
bool EqualsIgnoringCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (!SameIgnoringCase(*text, *word)) return false;
    }
    return *text == '\0';
}

// True when `ahead` (kTagLookAhead characters) starts with `word` and a '>': the tag
// text that ReadUntil would give is then exactly `word`.
bool TagAheadIs(const char* ahead, const char* word) {
    for (; *word; ++ahead, ++word) {
        if (!SameIgnoringCase(*ahead, *word)) return false;
    }
    return *ahead == '>';
}

// A waypoint start tag begins with "wpt" and a blank; a tab or line break does not count.
constexpr std::size_t kWaypointStartLength = 4;
bool IsWaypointStartTag(const char* tag) {
    return SameIgnoringCase(tag[0], 'w') && SameIgnoringCase(tag[1], 'p') && SameIgnoringCase(tag[2], 't') &&
           tag[3] == ' ';
}

// False when a tag starting with these kTagKindAhead characters cannot be one of the tags read
// inside a waypoint (kReadTags and kWaypointEndTag, in any letter case).
bool MayBeReadInsideWaypoint(const char* ahead) {
    unsigned words = ~0u;
    for (std::size_t k = 0; k < kTagKindAhead; ++k) words &= kTagWordsByLetter.words[k][static_cast<unsigned char>(ahead[k])];
    return words != 0;
}

}  // namespace

bool ReadNextWaypoint(GpxInput& input, WaypointFields& fields, TagBuffer& tag) {
    // Searching for a waypoint start tag.
    for (;;) {
        input.SkipTagsNotStartingWithW(kStepLimits);  // the loop below, many tags at once
        input.SkipPast(kTagOpen, kSkipLimit);
        if (input.failed()) return false;
        // Nearly every tag is something else (track points): when its first characters
        // are in the block already, they decide, and the rest of the tag is skipped where
        // it lies instead of copied. Skipping up to the same '>' or length limit as
        // reading leaves the input in the same place.
        if (const char* ahead = input.Peek(kWaypointStartLength)) {
            if (!IsWaypointStartTag(ahead)) {
                input.SkipPast(kTagClose, kTextLimit);
                continue;
            }
        }
        input.MarkNextCharacter();  // where the waypoint starts, should a report ask
        input.ReadUntil(tag.text, sizeof tag.text, kTagClose);
        if (IsWaypointStartTag(tag.text)) break;
    }

    GetAttribute("lat", tag.text, fields.lat, sizeof fields.lat);
    GetAttribute("lon", tag.text, fields.lon, sizeof fields.lon);
    for (const ReadTag& read : kReadTags) (fields.*read.field)[0] = '\0';  // every field starts empty

    // Inside the waypoint, up to its end tag or the end of the input. An element text
    // goes straight into its field: the same bytes as reading it into the tag buffer
    // and copying it over, without the copy.
    const auto notRead = [](const char* ahead) { return !MayBeReadInsideWaypoint(ahead); };
    for (;;) {
        input.SkipTagsWhile(notRead, kTagKindAhead, kStepLimits);  // the lines below, tag after tag
        input.SkipPast(kTagOpen, kSkipLimit);
        if (input.failed()) return true;
        if (const char* ahead = input.Peek(kTagKindAhead)) {
            if (!MayBeReadInsideWaypoint(ahead)) {
                input.SkipPast(kTagClose, kTextLimit);  // as above: skipped, not copied
                continue;
            }
        }
        char* field = nullptr;
        // A tag that is one of those read, whole in the block: decided there, and its text
        // skipped (up to the same '>') instead of copied.
        if (const char* ahead = input.Peek(kTagLookAhead)) {
            bool decided = TagAheadIs(ahead, kWaypointEndTag);
            for (const ReadTag& read : kReadTags) {
                if (!decided && TagAheadIs(ahead, read.word)) {
                    decided = true;
                    field = fields.*read.field;
                }
            }
            if (decided) {
                input.SkipPast(kTagClose, kTextLimit);
                if (!field) return true;
                input.ReadUntil(field, kTextCapacity, kTagOpen);
                continue;
            }
        }
        input.ReadUntil(tag.text, sizeof tag.text, kTagClose);
        if (EqualsIgnoringCase(tag.text, kWaypointEndTag)) return true;
        for (const ReadTag& read : kReadTags) {
            if (EqualsIgnoringCase(tag.text, read.word)) field = fields.*read.field;
        }
        if (field) input.ReadUntil(field, kTextCapacity, kTagOpen);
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
    std::size_t length = 0;
    while (length < outSize - 1 && value[length] != '\0' && value[length] != '"') ++length;
    std::memcpy(out, value, length);
    out[length] = '\0';
}

}  // namespace wayfold
