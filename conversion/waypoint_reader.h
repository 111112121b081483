// Waypoint reader: a small tag scanner that pulls the waypoints out of GPX text.
// It is deliberately not an XML parser; the rules below decide exactly which inputs
// convert and how, and they are the same on every system.
#pragma once

#include <cstddef>
#include <cstring>

#include "csv_field.h"
#include "gpx_input.h"
#include "reading_rules.h"

namespace wayfold {

// Working text of one run: the tag read last.
struct TagBuffer {
    char text[kTextCapacity];
    // The text is a waypoint start tag that ended the waypoint read last (which had no end
    // tag): the next waypoint starts with it.
    bool startsNextWaypoint = false;
};

// Reads the next waypoint into `fields`. False when the input holds no further
// waypoint start tag; `fields` are then unchanged.
bool ReadNextWaypoint(GpxInput& input, WaypointFields& fields, TagBuffer& tag);

// The row of kReadTags that reads into `field`.
constexpr std::size_t ReadTagOf(char (WaypointFields::*field)[kTextCapacity]) {
    std::size_t row = 0;
    while (row < kReadTagCount && kReadTags[row].field != field) ++row;
    return row;
}
// How the text of `field`, one of those of kReadTags, is held.
template <char (WaypointFields::*field)[kTextCapacity]>
FieldText FormOf(const WaypointFields& fields) {
    constexpr std::size_t kRow = ReadTagOf(field);
    static_assert(kRow < kReadTagCount, "a field that a tag is read into");
    return (fields.decodedTexts >> kRow) & 1u ? FieldText::kDecoded : FieldText::kAsInTheFile;
}

bool HasName(const WaypointFields& fields);
bool HasPosition(const WaypointFields& fields);

// Writes the value of the first occurrence of `attributeName` in `tagText` into `out`:
// the text after the next double quote, up to the following double quote, the end of
// the tag text, or outSize - 1 characters. Empty when there is no such value. The name
// (`nameLength` characters) holds no double quote.
void GetAttribute(const char* attributeName, std::size_t nameLength, const char* tagText, char* out, std::size_t outSize);
// The same, the name's length measured here, where a literal name's is known already.
inline void GetAttribute(const char* attributeName, const char* tagText, char* out, std::size_t outSize) {
    GetAttribute(attributeName, std::strlen(attributeName), tagText, out, outSize);
}

}  // namespace wayfold
