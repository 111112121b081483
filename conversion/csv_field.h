// Turning one captured waypoint text into one CSV field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading_rules.h"

namespace wayfold {

struct EntityRow {
    const char* entityText;   // matched byte for byte; empty text ends the table
    char character;           // what takes the entity text's place
    std::int32_t skipLength;  // characters that disappear after it: length - 1
};

extern const EntityRow EntityTable[];

// A field or a coordinate that holds one of these characters is written in double quotes,
// so that the row stays one record.
constexpr char kQuotingTriggers[] = ",\n";

// Where a quoted result goes, owned by the caller: a quote, the longest text, a quote and
// the terminator.
struct QuotedField {
    char text[1 + kTextLimit + 1 + 1];
};

// Decodes the five XML entity texts of `text` (at most kTextLimit characters) in place, in one
// pass. When the decoded text holds a comma or a line break, turns its double quotes into
// apostrophes and returns it wrapped in double quotes in `quoted`; otherwise returns `text`
// itself.
char* CsvField(char* text, QuotedField& quoted);
// The same, also giving the length of the result.
char* CsvField(char* text, QuotedField& quoted, std::size_t& length);

}  // namespace wayfold
