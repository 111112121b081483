/*
 * Turns one captured text into one CSV field. CsvField first scans for any byte that could begin
 * an entity or force quoting and, finding none, hands the text back untouched. Otherwise
 * DecodeEntities compacts the text in place, NeedsQuoting decides on quotes, and a quoted result
 * is copied into the caller's QuotedField with its double quotes turned into apostrophes.
 * OpenEntityStart separately finds an entity left unfinished at the end of a cut text.
 */
#include "csv_field.h"

#include <cstring>

namespace wayfold {

namespace {

// The entity row whose text begins at `at` and ends before `end`, or nullptr.
const EntityRow* EntityAt(const char* at, const char* end) {
    for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
        const auto length = static_cast<std::size_t>(row->skipLength) + 1;
        // Every entity starts with kEntityStart, so the second character tells rows apart cheaply.
        // It is read only after the length check, so at[1] lies inside the text.
        if (length <= static_cast<std::size_t>(end - at) && at[1] == row->entityText[1] &&
            std::memcmp(at, row->entityText, length) == 0) {
            return row;
        }
    }
    return nullptr;
}

// `end` is the text's terminator.
bool NeedsQuoting(const char* text, const char* end) {
    return text[0] == kQuotingLead || text + std::strcspn(text, kQuotingTriggers.bytes) != end;
}

// What makes CsvField do more than measure the text: kEntityStart, kQuotingTriggers, and
// kQuotingLead in front.
constexpr ByteSet kDecodingOrQuotingTriggers = BytesOfClass(kMayStartEntity | kQuotesField);

}  // namespace

char* DecodeEntities(char* text, char* end) {
    char* read = static_cast<char*>(std::memchr(text, kEntityStart, static_cast<std::size_t>(end - text)));
    if (!read) return end;
    char* write = read;
    while (read < end) {
        if (const EntityRow* row = EntityAt(read, end)) {
            *write++ = row->character;
            // The whole entity text is skipped: "&lt;" has skipLength 3, so read moves on by 4.
            read += row->skipLength + 1;
            continue;
        }
        // The search starts past `read`, so an "&" that begins no entity is copied as plain text.
        char* next = static_cast<char*>(std::memchr(read + 1, kEntityStart, static_cast<std::size_t>(end - read - 1)));
        if (!next) next = end;
        std::memmove(write, read, static_cast<std::size_t>(next - read));
        write += next - read;
        read = next;
    }
    return write;
}

std::size_t OpenEntityStart(const char* text, std::size_t length) {
    // Looks back only over the last kLongestEntity - 1 characters, since an unfinished entity is
    // shorter than the longest one.
    for (std::size_t start = length; start-- > 0 && length - start < kLongestEntity;) {
        if (text[start] != kEntityStart) continue;
        const std::size_t begun = length - start;
        for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
            // A partial match has fewer characters than the entity. For a text ending in "&am",
            // begun is 3, "&amp;" has 5, and the first 3 match.
            if (begun < static_cast<std::size_t>(row->skipLength) + 1 && std::strncmp(text + start, row->entityText, begun) == 0) {
                return start;
            }
        }
        return length;  // only the last "&" may begin one: no entity text holds another
    }
    return length;
}

char* CsvField(char* text, QuotedField& quoted) {
    std::size_t length;
    return CsvField(text, quoted, length);
}

char* CsvField(char* text, QuotedField& quoted, std::size_t& length, FieldText form) {
    std::size_t plain = std::strcspn(text, kDecodingOrQuotingTriggers.bytes);
    // Both tests are needed. A leading double quote forces quoting but is not among the scanned
    // triggers.
    if (text[plain] == '\0' && text[0] != kQuotingLead) {  // nothing to decode or quote, as in most texts: one pass
        length = plain;
        return text;
    }
    char* end = text + plain + std::strlen(text + plain);
    // Decoding only shortens the text, so the new terminator stays inside it.
    if (form == FieldText::kAsInTheFile) {
        end = DecodeEntities(text, end);
        *end = '\0';
    }
    length = static_cast<std::size_t>(end - text);
    if (!NeedsQuoting(text, end)) return text;

    for (char* quote = static_cast<char*>(std::memchr(text, kFieldQuote, length)); quote;
         quote = static_cast<char*>(std::memchr(quote + 1, kFieldQuote, static_cast<std::size_t>(end - quote - 1)))) {
        *quote = kQuoteInQuotedField;
    }
    quoted.text[0] = kFieldQuote;
    // This fits because `text` holds at most kTextLimit characters, the size QuotedField is built
    // for.
    std::memcpy(quoted.text + 1, text, length);
    quoted.text[length + 1] = kFieldQuote;
    quoted.text[length + 2] = '\0';
    // "a,b" (3) becomes "\"a,b\"" (5).
    length += 2;
    return quoted.text;
}

}  // namespace wayfold
