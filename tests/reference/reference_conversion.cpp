#include "reference_conversion.h"

#include <algorithm>
#include <vector>

namespace wayfold::reference {
namespace {

// The bytes as the scanner sees them: nothing from the first 0x1A on, no CR anywhere.
std::string ApplyInputRules(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c != '\r') text += c;
    }
    return text;
}

// A text up to its first zero byte, as every comparison and copy sees it.
std::string AsCString(const std::string& text) { return text.substr(0, text.find('\0')); }

struct Stream {
    std::string text;
    std::size_t position = 0;
    bool atEnd = false;
    bool failed = false;

    void SkipPast(char delimiter, std::size_t limit) {
        if (atEnd || failed) {
            failed = true;
            return;
        }
        for (std::size_t taken = 0; taken < limit; ++taken) {
            if (position == text.size()) {
                atEnd = true;
                return;
            }
            if (text[position++] == delimiter) return;
        }
    }

    std::string ReadUntil(std::size_t size, char delimiter) {
        std::string stored;
        if (atEnd || failed) {
            failed = true;
            return stored;
        }
        while (stored.size() < size - 1) {
            if (position == text.size()) {
                atEnd = true;
                if (stored.empty()) failed = true;
                break;
            }
            char c = text[position++];
            if (c == delimiter) break;
            stored += c;
        }
        return stored;
    }
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string text) {
    for (char& c : text) c = Lower(c);
    return text;
}

std::string Attribute(const std::string& name, const std::string& tag) {
    std::size_t found = tag.find(name);
    if (found == std::string::npos) return "";
    std::size_t quote = tag.find('"', found);
    if (quote == std::string::npos) return "";
    std::string value = tag.substr(quote + 1, 49);
    return value.substr(0, value.find('"'));
}

// A field's text, and whether it is held decoded: as the file has it, unless a CDATA section
// joined it, whose content is literal; then the plain text around it is decoded.
struct FieldText {
    std::string text;
    bool decoded = false;
};

struct Waypoint {
    std::string lat, lon;
    FieldText name, desc, cmt;
    std::size_t start = 0;  // where its start tag's text begins in the stream
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A waypoint start tag: "wpt" in any letter case, then a blank, nothing, or a "/" that ends it.
bool IsStartTag(const std::string& tag) {
    if (LowerCase(tag.substr(0, 3)) != "wpt") return false;
    const std::string rest = tag.substr(3);
    return rest.empty() || rest == "/" || IsBlank(rest[0]);
}

// A waypoint end tag: "/wpt" in any letter case, then nothing but blanks.
bool IsEndTag(const std::string& tag) {
    if (LowerCase(tag.substr(0, 4)) != "/wpt") return false;
    const std::string rest = tag.substr(4);
    return std::all_of(rest.begin(), rest.end(), IsBlank);
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A text cut at 1023 characters whose end begins a UTF-8 sequence (a lead byte and fewer of
// the continuation bytes it announces) ends before that lead byte when the bytes after the cut
// in the input, `after`, complete the sequence; otherwise it stays as cut.
std::string OnWholeCharacter(const std::string& text, const std::string& after) {
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if (IsContinuation(static_cast<char>(c))) continue;
        const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length <= back || after.size() < length - back) return text;
        for (std::size_t i = 0; i < length - back; ++i) {
            if (!IsContinuation(after[i])) return text;
        }
        return text.substr(0, text.size() - back);
    }
    return text;
}

const struct {
    const char* entity;
    char character;
} kEntities[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};

std::string Decoded(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (const auto& row : kEntities) {
            std::string entity = row.entity;
            if (text.compare(i, entity.size(), entity) == 0) {
                text[i] = row.character;
                text.erase(i + 1, entity.size() - 1);
                break;
            }
        }
    }
    return text;
}

// A plain text cut at 1023 characters that ends inside an entity text (its "&" and part of
// it) ends before its "&" when the characters after the cut, `after`, finish it.
std::string OnWholeEntity(const std::string& text, const std::string& after) {
    const std::size_t amp = text.rfind('&');
    if (amp == std::string::npos) return text;
    const std::string begun = text.substr(amp);
    for (const auto& row : kEntities) {
        const std::string entity = row.entity;
        if (begun.size() < entity.size() && entity.compare(0, begun.size(), begun) == 0 &&
            after.compare(0, entity.size() - begun.size(), entity, begun.size()) == 0) {
            return text.substr(0, amp);
        }
    }
    return text;
}

// The text of a name, desc or cmt element: the characters up to the first "<" that does not
// open a CDATA section; the content of each CDATA section up to its "]]>" belongs to it. At most
// 1023 characters, each character of the plain text and of the content counting one: at the
// cut, the reading stops (after the rest of a CDATA section it stopped in), and the text ends
// on a whole character (and in the plain text on a whole entity).
FieldText ElementText(Stream& input) {
    std::string text;                     // as read: plain text as written, content as it stands
    std::vector<std::size_t> boundaries;  // where the plain and literal parts meet, in turn
    const auto joined = [&](std::string cut) {
        FieldText field;
        field.text = cut;
        if (boundaries.empty()) return field;
        field.decoded = true;
        field.text.clear();
        boundaries.push_back(cut.size());
        std::size_t from = 0;
        for (std::size_t i = 0; i < boundaries.size(); ++i) {
            const std::size_t to = std::min(boundaries[i], cut.size());
            if (from >= to) continue;
            const std::string part = cut.substr(from, to - from);
            field.text += i % 2 == 0 ? Decoded(part) : part;
            from = to;
        }
        return field;
    };
    for (;;) {
        const std::size_t plainFrom = text.size();
        text += input.ReadUntil(1024 - text.size(), '<');
        if (text.size() == 1023) {
            const std::string after = input.text.substr(input.position, 6);
            std::string cut = OnWholeCharacter(text, after);
            if (cut == text) cut = text.substr(0, plainFrom) + OnWholeEntity(text.substr(plainFrom), after);
            return joined(cut);
        }
        if (input.atEnd || input.failed) return joined(text);
        const std::string open = "![CDATA[";
        if (input.text.compare(input.position, open.size(), open) != 0) return joined(text);
        input.position += open.size();
        std::size_t close = input.text.find("]]>", input.position);
        std::string content = input.text.substr(input.position, close - input.position);
        if (close == std::string::npos) {
            input.position = input.text.size();
            input.atEnd = true;
        } else {
            input.position = close + 3;
        }
        boundaries.push_back(text.size());
        text += content;
        boundaries.push_back(text.size());
        if (text.size() > 1023) return joined(OnWholeCharacter(text.substr(0, 1023), text.substr(1023)));
        if (text.size() == 1023) return joined(text);
        if (input.atEnd) return joined(text);
    }
}

struct Scanner {
    Stream input;
    bool startTagRead = false;  // a start tag met inside the last waypoint, in `tag`
    std::string tag;
    std::size_t tagStart = 0;
};

bool ReadWaypoint(Scanner& scanner, Waypoint& w) {
    Stream& input = scanner.input;
    std::string& tag = scanner.tag;
    if (scanner.startTagRead) {
        scanner.startTagRead = false;
        w.start = scanner.tagStart;
    } else {
        for (;;) {
            input.SkipPast('<', 9999);
            if (input.failed) return false;
            w.start = input.position;
            tag = AsCString(input.ReadUntil(1024, '>'));
            if (IsStartTag(tag)) break;
        }
    }
    w.lat = Attribute("lat", tag);
    w.lon = Attribute("lon", tag);
    w.name = w.desc = w.cmt = FieldText();
    if (!tag.empty() && tag.back() == '/') return true;  // an empty element: no children
    for (;;) {
        input.SkipPast('<', 9999);
        if (input.failed) return true;
        scanner.tagStart = input.position;
        tag = AsCString(input.ReadUntil(1024, '>'));
        if (IsStartTag(tag)) {  // the end tag is missing: this one starts the next waypoint
            scanner.startTagRead = true;
            return true;
        }
        if (IsEndTag(tag)) return true;
        std::string word = LowerCase(tag);
        FieldText* field = word == "name" ? &w.name : word == "desc" ? &w.desc : word == "cmt" ? &w.cmt : nullptr;
        if (field) {
            *field = ElementText(input);
            field->text = AsCString(field->text);
        }
    }
}

// A comma or line break would split the row; a double quote first would make a reader take the
// field as a quoted one.
bool NeedsQuotes(const std::string& text) {
    return text.find_first_of(",\n") != std::string::npos || (!text.empty() && text[0] == '"');
}

// Every LF of a written text reaches the file as CR LF.
std::string Written(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Coordinate(const std::string& value) { return NeedsQuotes(value) ? "\"" + value + "\"" : value; }

// A decoded text as a CSV field: quoted when it must be.
std::string Quoted(std::string text) {
    if (!NeedsQuotes(text)) return text;
    for (char& c : text) {
        if (c == '"') c = '\'';
    }
    return "\"" + text + "\"";
}

std::string CsvFieldOf(const FieldText& field) { return Quoted(field.decoded ? field.text : Decoded(field.text)); }

}  // namespace

std::string CsvFieldOf(std::string text) { return Quoted(Decoded(text)); }

Conversion Convert(const std::string& gpxBytes) {
    Scanner scanner;
    scanner.input.text = ApplyInputRules(gpxBytes);
    const Stream& input = scanner.input;
    Conversion result;
    Waypoint w;
    while (ReadWaypoint(scanner, w)) {
        bool dropped = false;
        if (w.name.text.empty()) {
            ++result.skippedNoName;
            dropped = true;
        }
        if (w.lat.empty() || w.lon.empty()) {
            ++result.skippedNoPosition;
            dropped = true;
        }
        if (dropped) {
            auto linesBefore = std::count(input.text.begin(), input.text.begin() + static_cast<long>(w.start), '\n');
            result.skipped.push_back({static_cast<unsigned long long>(linesBefore) + 1, w.lat, w.lon, w.name.text});
            continue;
        }
        std::string row = Coordinate(w.lon) + "," + Coordinate(w.lat) + "," + CsvFieldOf(w.name);
        if (!w.desc.text.empty()) {
            row += "," + CsvFieldOf(w.desc);
        } else if (!w.cmt.text.empty()) {
            row += "," + CsvFieldOf(w.cmt);
        }
        result.csv += Written(row) + "\r\n";
        ++result.converted;
    }
    return result;
}

}  // namespace wayfold::reference
