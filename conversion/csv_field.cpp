#include "csv_field.h"

#include <cstring>

namespace wayfold {

namespace {

// The entity row whose text begins at `at`, or nullptr.
const EntityRow* EntityAt(const char* at) {
    for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
        if (std::strncmp(at, row->entityText, static_cast<std::size_t>(row->skipLength) + 1) == 0) return row;
    }
    return nullptr;
}

// Decodes in place in one forward pass: each entity text becomes its character and the
// rest moves left. A decoded character is never looked at again, so "&amp;lt;" gives "&lt;".
// Returns the new end of the text.
char* DecodeEntities(char* text, char* end) {
    char* read = static_cast<char*>(std::memchr(text, kEntityStart, static_cast<std::size_t>(end - text)));
    if (!read) return end;
    char* write = read;
    while (read < end) {
        if (const EntityRow* row = EntityAt(read)) {
            *write++ = row->character;
            read += row->skipLength + 1;
            continue;
        }
        char* next = static_cast<char*>(std::memchr(read + 1, kEntityStart, static_cast<std::size_t>(end - read - 1)));
        if (!next) next = end;
        std::memmove(write, read, static_cast<std::size_t>(next - read));
        write += next - read;
        read = next;
    }
    *write = '\0';
    return write;
}

// `end` is the text's terminator.
bool NeedsQuoting(const char* text, const char* end) {
    return text[0] == kQuotingLead || text + std::strcspn(text, kQuotingTriggers.bytes) != end;
}

// What makes CsvField do more than measure the text: kEntityStart, kQuotingTriggers, and
// kQuotingLead in front.
constexpr ByteSet kDecodingOrQuotingTriggers = BytesOfClass(kMayStartEntity | kQuotesField);

}  // namespace

std::size_t EscapeLiteralText(char* text, std::size_t count, std::size_t room) {
    const EntityRow& ampersand = EntityTable[0];
    const auto escapedLength = static_cast<std::size_t>(ampersand.skipLength) + 1;
    std::size_t ampersands = 0;
    for (std::size_t i = 0; i < count; ++i) ampersands += text[i] == ampersand.character;
    if (ampersands == 0) return count;
    const std::size_t length = count + ampersands * (escapedLength - 1);
    // From the back, so that every character is moved before its place is written.
    std::size_t to = length;
    for (std::size_t from = count; from-- > 0;) {
        const bool escaped = text[from] == ampersand.character;
        const char* written = escaped ? ampersand.entityText : text + from;
        for (std::size_t k = escaped ? escapedLength : 1; k-- > 0;) {
            if (--to < room) text[to] = written[k];
        }
    }
    return length < room ? length : room;
}

char* CsvField(char* text, QuotedField& quoted) {
    std::size_t length;
    return CsvField(text, quoted, length);
}

char* CsvField(char* text, QuotedField& quoted, std::size_t& length) {
    std::size_t plain = std::strcspn(text, kDecodingOrQuotingTriggers.bytes);
    if (text[plain] == '\0' && text[0] != kQuotingLead) {  // nothing to decode or quote, as in most texts: one pass
        length = plain;
        return text;
    }
    char* end = DecodeEntities(text, text + plain + std::strlen(text + plain));
    length = static_cast<std::size_t>(end - text);
    if (!NeedsQuoting(text, end)) return text;

    for (char* quote = static_cast<char*>(std::memchr(text, kFieldQuote, length)); quote;
         quote = static_cast<char*>(std::memchr(quote + 1, kFieldQuote, static_cast<std::size_t>(end - quote - 1)))) {
        *quote = kQuoteInQuotedField;
    }
    quoted.text[0] = kFieldQuote;
    std::memcpy(quoted.text + 1, text, length);
    quoted.text[length + 1] = kFieldQuote;
    quoted.text[length + 2] = '\0';
    length += 2;
    return quoted.text;
}

}  // namespace wayfold
