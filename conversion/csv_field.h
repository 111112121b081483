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
// A field that starts with this character is written in double quotes too: a CSV reader
// would take it as the start of a quoted field and run on into the rows after it. Elsewhere
// in an unquoted field it stays, as readers keep such rows apart. (A coordinate cannot hold it.)
constexpr char kQuotingLead = '"';

// Where a quoted result goes, owned by the caller: a quote, the longest text, a quote and
// the terminator.
struct QuotedField {
    char text[1 + kTextLimit + 1 + 1];
};

// Writes the `count` characters at `text`, which are literal (the content of a CDATA section),
// in the form that decoding gives back: each "&" as "&amp;". In place, in a buffer of at least
// `room` characters, keeping the first `room` of the result; returns how many it kept.
std::size_t EscapeLiteralText(char* text, std::size_t count, std::size_t room);

// Decodes the five XML entity texts of `text` (at most kTextLimit characters) in place, in one
// pass. When the decoded text holds a comma or a line break, or starts with a double quote,
// turns its double quotes into apostrophes and returns it wrapped in double quotes in `quoted`;
// otherwise returns `text` itself.
char* CsvField(char* text, QuotedField& quoted);
// The same, also giving the length of the result.
char* CsvField(char* text, QuotedField& quoted, std::size_t& length);

}  // namespace wayfold
