#include "waypoint_reader.h"

#include <algorithm>
#include <cstring>

#include "character_cut.h"
#include "tag_kind.h"

namespace wayfold {
namespace {

// One step of the reader: the search for the next tag, then the skip over it.
constexpr TagWalkLimits kStepLimits = {kSkipLimit, kTextLimit};

// An empty-element tag: its text ends in "/" (up to a zero byte, which ends it for this
// comparison as for every other).
bool IsEmptyElement(const char* tag) {
    const std::size_t length = std::strlen(tag);
    return length > 0 && tag[length - 1] == kEmptyElementMark;
}

static_assert(WordLength(kCdataEnd) <= GpxInput::kMarkLimit, "the end of a CDATA section is a mark ReadUntilMark takes");

// Takes the characters after a cut for as long as they go on with an entity text that the
// `count` characters at `begun` begin: the entity texts that begin so are tried in table
// order, each from the characters taken already. Returns how many it took, and whether they
// finish one.
struct TakenRest {
    std::size_t taken;
    bool finishesEntity;
};
TakenRest TakeRestOfEntity(GpxInput& input, const char* begun, std::size_t count) {
    std::size_t taken = 0;
    const char* takenRest = nullptr;  // the rest of the entity text whose characters were taken
    for (const EntityRow* row = EntityTable; row->entityText[0] != '\0'; ++row) {
        const char* rest = row->entityText + count;
        if (std::strncmp(row->entityText, begun, count) != 0) continue;
        if (taken > 0 && std::strncmp(rest, takenRest, taken) != 0) continue;
        taken += input.TakeMatching(rest + taken);
        takenRest = rest;
        if (rest[taken] == '\0') return {taken, true};
    }
    return {taken, false};
}

// A text cut at kTextLimit in the input ends on a whole character: a UTF-8 sequence, or an
// entity text in its plain text (from `plainFrom`, entities not decoded yet), that the cut left
// open is looked for after it, and when its bytes are there, the text ends before it. Those
// bytes are taken (none is a "<"): returns how many, which the caller's next search for "<"
// counts as taken already. `length` is the text's, the new one when it ends before.
std::size_t EndCutTextOnWholeCharacter(GpxInput& input, char* text, std::size_t& length, std::size_t plainFrom) {
    const OpenSequence open = SequenceOpenAtEnd(text, length);
    if (open.missing != 0) {
        const std::size_t continuations = input.TakeWhile(IsContinuationByte, open.missing);
        length = WholeCharactersLength(text, length, continuations);
        text[length] = '\0';
        return continuations;
    }
    const std::size_t entity = plainFrom + OpenEntityStart(text + plainFrom, length - plainFrom);
    if (entity == length) return 0;  // nearly always
    const TakenRest rest = TakeRestOfEntity(input, text + entity, length - entity);
    if (rest.finishesEntity) {
        length = entity;
        text[length] = '\0';
    }
    return rest.taken;
}

// A field's text once a CDATA section joins it, as it is read: the plain text before each
// section decoded when the section is met, the section's content as it stands. `counted`
// characters count towards kTextLimit: the plain text's as the file has them, entities and
// all, the content's one each; `stored` of them are in the text (fewer where entities were).
struct JoinedText {
    char* text;
    std::size_t stored;
    std::size_t counted;
    std::size_t plainFrom;  // where the plain text not decoded yet starts

    void DecodePlainText() {
        stored = static_cast<std::size_t>(DecodeEntities(text + plainFrom, text + stored) - text);
        plainFrom = stored;
        text[stored] = '\0';
    }
};

// Adds the content of a CDATA section, whose start is taken, to `joined`. False when the
// content is cut at kTextLimit, which ends the text (the section is passed over whole all the
// same): on a whole character, as any cut text, the bytes after the cut being the content's
// own, read beyond the limit to see them.
bool AddCdataContent(GpxInput& input, JoinedText& joined) {
    const std::size_t room = kTextLimit - joined.counted;
    char content[kTextCapacity + kMostContinuationBytes];
    const std::size_t read = input.ReadUntilMark(content, room + kMostContinuationBytes + 1, kCdataEnd);
    std::memcpy(joined.text + joined.stored, content, std::min(read, room));
    if (read <= room) {
        joined.stored += read;
        joined.counted += read;
        joined.plainFrom = joined.stored;
        return true;
    }
    std::size_t continuations = 0;
    while (continuations < read - room && IsContinuationByte(content[room + continuations])) ++continuations;
    joined.stored = WholeCharactersLength(joined.text, joined.stored + room, continuations);
    joined.counted = kTextLimit;
    joined.plainFrom = joined.stored;
    return false;
}

// The rest of ReadElementText, from a text of `stored` characters that ended at a "<": the
// CDATA sections there and the plain text after each. A text that a section joins is decoded
// (`form`): its plain text's entities as it is read, the content kept as it stands.
std::size_t JoinCdataSections(GpxInput& input, char* field, std::size_t stored, FieldText& form) {
    JoinedText joined = {field, stored, stored, 0};
    std::size_t taken = 0;
    for (;;) {
        if (input.atEnd() || input.failed()) break;
        taken = input.TakeMatching(kCdataStart);
        if (kCdataStart[taken] != '\0') break;
        taken = 0;
        joined.DecodePlainText();
        form = FieldText::kDecoded;
        if (!AddCdataContent(input, joined) || joined.counted == kTextLimit || input.atEnd()) break;
        const std::size_t read = input.ReadUntil(field + joined.stored, kTextCapacity - joined.counted, kTagOpen);
        joined.stored += read;
        joined.counted += read;
        if (joined.counted == kTextLimit) {
            taken = EndCutTextOnWholeCharacter(input, field, joined.stored, joined.plainFrom);
            break;
        }
    }
    if (form == FieldText::kDecoded) joined.DecodePlainText();
    return taken;
}

// Reads the text of an element into `field`: the plain text up to the first markup, joined
// with the content of each CDATA section met there, at most kTextLimit characters. A text cut
// at the limit ends on a whole character and is left as any cut text, once the rest of a CDATA
// section it was cut in is passed over. The "<" of the markup that ends the text is taken, as
// after any text, and so may be the first characters of "![CDATA[" that follow it, or the
// bytes after a cut that finish its character: returns how many, which the caller's next
// search for "<" counts as taken already. `form` tells whether a CDATA section joined the text.
std::size_t ReadElementText(GpxInput& input, char* field, FieldText& form) {
    form = FieldText::kAsInTheFile;
    std::size_t stored = input.ReadUntil(field, kTextCapacity, kTagOpen);
    if (stored == kTextLimit) return EndCutTextOnWholeCharacter(input, field, stored, 0);
    const char* ahead = input.Peek(1);
    if (ahead && *ahead != kCdataStart[0]) return 0;  // nearly always: an end tag
    return JoinCdataSections(input, field, stored, form);
}

// After a "<" outside waypoints: takes tags until a waypoint start tag, whose text it reads
// into `tag`. Every other tag is decided on the characters after its "<" when the block holds
// them, and skipped where it lies: up to the same ">" or length limit as reading, which leaves
// the input in the same place. False when the input holds no further start tag.
bool FindWaypointStart(GpxInput& input, TagBuffer& tag) {
    for (;;) {
        input.SkipTagsNotStartingWithW(kStepLimits);  // the loop below, many tags at once
        input.SkipPast(kTagOpen, kSkipLimit);
        if (input.failed()) return false;
        const char* ahead = input.Peek(kWaypointStartAhead);
        if (ahead && !IsWaypointStartTag(ahead)) {
            input.SkipPast(kTagClose, kTextLimit);
            continue;
        }
        input.MarkNextCharacter();  // where the waypoint starts, should a report ask
        input.ReadUntil(tag.text, sizeof tag.text, kTagClose);
        if (ahead || IsWaypointStartTag(tag.text)) return true;
    }
}

// The kind of the tag whose "<" was taken last: from the characters ahead when the block
// holds them, the tag then skipped where it lies as above, else from its text read into `tag`.
// A waypoint start tag's text is read all the same, for its attributes.
TagKind TakeTag(GpxInput& input, TagBuffer& tag) {
    TagKind kind = {TagKind::kUndecided, 0};
    if (const char* ahead = input.Peek(kTagClassifiedAhead)) {
        kind = ClassifyTag(ahead, TagCharacters::kAhead);
        if (kind.kind != TagKind::kUndecided && kind.kind != TagKind::kWaypointStart) {
            input.SkipPast(kTagClose, kTextLimit);
            return kind;
        }
    }
    input.MarkNextCharacterAside();  // where the next waypoint starts, should this tag start it
    input.ReadUntil(tag.text, sizeof tag.text, kTagClose);
    return kind.kind == TagKind::kUndecided ? ClassifyTag(tag.text, TagCharacters::kWholeText) : kind;
}

}  // namespace

bool ReadNextWaypoint(GpxInput& input, WaypointFields& fields, TagBuffer& tag) {
    if (tag.startsNextWaypoint) {  // read already, as the end of the waypoint before
        tag.startsNextWaypoint = false;
        input.TakeAsideMark();
    } else if (!FindWaypointStart(input, tag)) {
        return false;
    }

    GetAttribute("lat", tag.text, fields.lat, sizeof fields.lat);
    GetAttribute("lon", tag.text, fields.lon, sizeof fields.lon);
    for (const ReadTag& read : kReadTags) (fields.*read.field)[0] = '\0';  // every field starts empty
    fields.decodedTexts = 0;
    if (IsEmptyElement(tag.text)) return true;

    // Inside the waypoint, up to its end tag, the next waypoint's start tag or the end of the
    // input. An element text goes straight into its field: the same bytes as reading it into
    // the tag buffer and copying it over, without the copy.
    const auto notRead = [](const char* ahead) { return !MayBeReadInsideWaypoint(ahead); };
    std::size_t gapTaken = 0;  // characters of the next search for "<" taken already
    for (;;) {
        if (gapTaken == 0) input.SkipTagsWhile(notRead, kTagKindAhead, kStepLimits);  // the lines below, tag after tag
        input.SkipPast(kTagOpen, kSkipLimit - gapTaken);
        gapTaken = 0;
        if (input.failed()) return true;
        const TagKind kind = TakeTag(input, tag);
        switch (kind.kind) {
            case TagKind::kField: {
                FieldText form;
                gapTaken = ReadElementText(input, fields.*kReadTags[kind.readTag].field, form);
                const unsigned bit = 1u << kind.readTag;
                fields.decodedTexts = form == FieldText::kDecoded ? fields.decodedTexts | bit : fields.decodedTexts & ~bit;
                break;
            }
            case TagKind::kWaypointEnd:
                return true;
            case TagKind::kWaypointStart:
                tag.startsNextWaypoint = true;
                return true;
            case TagKind::kOther:
            case TagKind::kUndecided:  // never from a tag text
                break;
        }
    }
}

bool HasName(const WaypointFields& fields) { return fields.name[0] != '\0'; }

bool HasPosition(const WaypointFields& fields) {
    return fields.lat[0] != '\0' && fields.lon[0] != '\0';
}

void GetAttribute(const char* attributeName, std::size_t nameLength, const char* tagText, char* out, std::size_t outSize) {
    out[0] = '\0';
    const char* found = std::strstr(tagText, attributeName);
    if (!found) return;
    // The first double quote after the name; most tags put it right after its "=", which spares
    // the search.
    const char* afterName = found + nameLength;
    const bool quoteAfterEquals = afterName[0] == '=' && afterName[1] == '"';
    const char* quote = quoteAfterEquals ? afterName + 1 : std::strchr(afterName, '"');
    if (!quote) return;
    const char* value = quote + 1;
    const char* closing = std::strchr(value, '"');  // one before the end of the text, or none
    const std::size_t whole = closing ? static_cast<std::size_t>(closing - value) : std::strlen(value);
    const std::size_t length = std::min(whole, outSize - 1);
    std::memcpy(out, value, length);
    out[length] = '\0';
}

}  // namespace wayfold
