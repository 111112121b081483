#include "skip_report.h"

namespace wayfold {
namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes from this one on begin no UTF-8 character, however many continuation bytes follow.
constexpr unsigned char kFirstNonLeadByte = 0xF8;

// Bytes of the character at `text`: a UTF-8 lead byte with the continuation bytes it
// announces and that follow, else one byte (so other 8-bit text is shown byte by byte).
std::size_t CharacterLength(const unsigned char* text) {
    unsigned char first = text[0];
    std::size_t expected =
        first >= kFirstNonLeadByte ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    std::size_t length = 1;
    while (length < expected && IsContinuationByte(text[length])) ++length;
    return length;
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Appends one character, escaped when it could break the line or the quotes, or when no
// UTF-8 text holds it (so a terminal shows which byte it is).
void AppendShown(std::string& out, const unsigned char* character, std::size_t length) {
    unsigned char first = character[0];
    if (length == 1) {
        switch (first) {
            case '"': out += "\\\""; return;
            case '\\': out += "\\\\"; return;
            case '\n': out += "\\n"; return;
            case '\t': out += "\\t"; return;
            default:
                if (first < 0x20 || first == 0x7F || first >= kFirstNonLeadByte) return AppendHex(out, "\\x", first, 2);
        }
    } else if (length == 2 && first == 0xC2 && character[1] < 0xA0) {
        return AppendHex(out, "\\u", character[1], 4);  // C1 controls, NEL among them
    } else if (length == 3 && first == 0xE2 && character[1] == 0x80 && (character[2] == 0xA8 || character[2] == 0xA9)) {
        return AppendHex(out, "\\u", 0x2000u + (character[2] & 0x3Fu), 4);  // line and paragraph separators
    }
    out.append(reinterpret_cast<const char*>(character), length);
}

// Appends a path: its characters as they are, but those that could break the line or reach
// a terminal as a command, escaped as in a quoted text. Quotes and backslashes stay (a
// Windows path is full of them).
void AppendPath(std::string& out, const char* path) {
    for (auto at = reinterpret_cast<const unsigned char*>(path); *at != '\0';) {
        std::size_t length = CharacterLength(at);
        if (length == 1 && (*at == '"' || *at == '\\')) {
            out += static_cast<char>(*at);
        } else {
            AppendShown(out, at, length);
        }
        at += length;
    }
}

void AppendQuoted(std::string& out, const char* label, const char* text) {
    out += label;
    out += " \"";
    auto at = reinterpret_cast<const unsigned char*>(text);
    std::size_t shown = 0;
    for (; *at != '\0' && shown < kReportedTextWidth; ++shown) {
        std::size_t length = CharacterLength(at);
        AppendShown(out, at, length);
        at += length;
    }
    out += '"';
    if (*at != '\0') out += "...";
}

}  // namespace

std::string SkipReportLine(const char* path, std::uint64_t line, const WaypointFields& fields) {
    std::string out;
    AppendPath(out, path);
    out += ":" + std::to_string(line) + ": skipped: ";
    bool noName = !HasName(fields);
    bool noPosition = !HasPosition(fields);
    if (noName) out += MissingNameText;
    if (noName && noPosition) out += " and ";
    if (noPosition) out += MissingPositionText;

    const struct {
        const char* label;
        const char* text;
    } had[] = {{"name", fields.name}, {"lat", fields.lat}, {"lon", fields.lon}};
    const char* separator = " (";
    for (const auto& field : had) {
        if (field.text[0] == '\0') continue;
        out += separator;
        AppendQuoted(out, field.label, field.text);
        separator = ", ";
    }
    if (separator[0] == ',') out += ')';
    out += '\n';
    return out;
}

void SkipReport::Skipped(const WaypointFields& fields, std::uint64_t line) {
    std::fputs(SkipReportLine(path_, line, fields).c_str(), stream_);
}

}  // namespace wayfold
