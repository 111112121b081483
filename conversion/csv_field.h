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
// The five XML entities.
constexpr EntityRow EntityTable[] = {
    Entity("&amp;", '&'), Entity("&apos;", '\''), Entity("&quot;", '"'), Entity("&lt;", '<'), Entity("&gt;", '>'),
    {"", 0, 0},
};
constexpr bool EntitiesStartAsTheyShould() {
    for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
        if (row->entityText[0] != kEntityStart || row->entityText[row->skipLength] != ';') return false;
    }
    return true;
}
static_assert(EntitiesStartAsTheyShould(), "each entity runs from kEntityStart to ';'");
// The longest entity text.
constexpr std::size_t LongestEntity() {
    std::size_t longest = 0;
    for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
        longest = WordLength(row->entityText) > longest ? WordLength(row->entityText) : longest;
    }
    return longest;
}
constexpr std::size_t kLongestEntity = LongestEntity();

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

// Decodes the five XML entity texts of the `end - text` characters at `text` in place, in one
// forward pass: each becomes its character, once ("&amp;lt;" gives "&lt;"), and the rest moves
// left. Returns the new end; writes no terminator.
char* DecodeEntities(char* text, char* end);

// Where an entity text that the end of a cut text begins but does not finish starts (its "&"
// and fewer of its characters than the whole, "&am" of "&amp;"): its offset, or `length` when
// the text ends on no such beginning.
std::size_t OpenEntityStart(const char* text, std::size_t length);

// The kinds of field text: as the file holds it, entities to decode; or decoded already.
enum class FieldText { kAsInTheFile, kDecoded };

// Decodes the five XML entity texts of `text` (at most kTextLimit characters) in place, unless
// it is decoded already. When the decoded text holds a comma or a line break, or starts with a
// double quote, turns its double quotes into apostrophes and returns it wrapped in double
// quotes in `quoted`; otherwise returns `text` itself.
char* CsvField(char* text, QuotedField& quoted);
// The same, also giving the length of the result.
char* CsvField(char* text, QuotedField& quoted, std::size_t& length, FieldText form = FieldText::kAsInTheFile);

}  // namespace wayfold
