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

// A row of the entity table, its length taken from its text.
constexpr EntityRow Entity(const char* entityText, char character) {
    return {entityText, character, static_cast<std::int32_t>(WordLength(entityText)) - 1};
}
// The five XML entities; "&amp;" first, as EscapeLiteralText writes it.
constexpr EntityRow EntityTable[] = {
    Entity("&amp;", '&'), Entity("&apos;", '\''), Entity("&quot;", '"'), Entity("&lt;", '<'), Entity("&gt;", '>'),
    {"", 0, 0},
};
constexpr bool EntitiesStartAsTheyShould() {
    for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
        if (row->entityText[0] != kEntityStart || row->entityText[row->skipLength] != ';') return false;
    }
    return EntityTable[0].character == kEntityStart;
}
static_assert(EntitiesStartAsTheyShould(), "each entity runs from kEntityStart to ';', and the first is kEntityStart's own");

// A field or a coordinate that holds one of these characters (kQuotesField: the separator and
// the line break) is written in double quotes, so that the row stays one record.
constexpr ByteSet kQuotingTriggers = BytesOfClass(kQuotesField);
// A field that starts with this character is written in double quotes too: a CSV reader
// would take it as the start of a quoted field and run on into the rows after it. Elsewhere
// in an unquoted field it stays, as readers keep such rows apart. (A coordinate cannot hold it.)
constexpr char kQuotingLead = kFieldQuote;
// What a double quote inside a quoted field becomes.
constexpr char kQuoteInQuotedField = '\'';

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
