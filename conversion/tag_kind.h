// What a tag met inside a waypoint is to the reader, decided once from its first characters:
// one of the tags read into a field, the waypoint's end tag, a waypoint start tag (which ends
// the waypoint and starts the next), or another tag. The same rule for the characters after a
// "<" that lie in the block and for a tag text read whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reading_rules.h"

namespace wayfold {

struct TagKind {
    enum Kind : unsigned char {
        kOther,
        kField,          // kReadTags[readTag]
        kWaypointEnd,
        kWaypointStart,
        kUndecided,      // only from characters ahead: the tag text decides
    };
    Kind kind;
    unsigned char readTag;
};

// Where the characters of a tag come from:
//   - kAhead: kTagClassifiedAhead characters after the "<", in the block; they end the tag at
//     the ">" that closes it. Undecided only for an end tag with blanks before its ">".
//   - kWholeText: a tag text read whole, ended by its terminator (a zero byte in the input
//     ends it for the comparison as for every other), in a buffer of kTextCapacity.
enum class TagCharacters { kAhead, kWholeText };

// The most characters after a "<" that decide a tag: the longest word and what ends it.
constexpr std::size_t kTagClassifiedAhead = std::max(kTagLookAhead, kWaypointStartAhead);
static_assert(kTagLookAhead <= sizeof(std::uint64_t), "a tag word and what ends it fit one number");

namespace tag_kind_detail {

// A tag word as bytes of one number, so that the characters of a tag are compared with all of
// them at once: a letter with its case bit set on both sides, as SameIgnoringCase compares it,
// any other character as it stands, the bytes after the word not at all.
struct WordPattern {
    std::uint64_t bytes;
    std::uint64_t caseBits;
    std::uint64_t compared;
    std::size_t length;
};

inline std::uint64_t Packed(const unsigned char (&bytes)[sizeof(std::uint64_t)]) {
    std::uint64_t packed;
    std::memcpy(&packed, bytes, sizeof packed);  // in the machine's byte order, as the characters are
    return packed;
}

inline WordPattern PatternOf(const char* word) {
    constexpr std::size_t kBytes = sizeof(std::uint64_t);
    unsigned char bytes[kBytes] = {}, caseBits[kBytes] = {}, compared[kBytes] = {};
    std::size_t length = 0;
    for (; word[length] != '\0'; ++length) {
        bytes[length] = static_cast<unsigned char>(word[length]);
        caseBits[length] = (word[length] >= 'a' && word[length] <= 'z') ? kLowerCaseBit : 0;
        compared[length] = 0xFF;
    }
    return {Packed(bytes), Packed(caseBits), Packed(compared), length};
}

// The pattern of each tag word, in TagWord order.
struct TagWordPatterns {
    WordPattern words[kTagWords];
    TagWordPatterns() {
        for (std::size_t i = 0; i < kTagWords; ++i) words[i] = PatternOf(TagWord(i));
    }
};
inline const TagWordPatterns kTagWordPatterns;

// Whether `tag` starts with tag word `word`, in any letter case: the character after it then
// follows. Reads kTagLookAhead characters, which a tag text's buffer and the characters ahead
// both hold.
inline const char* AfterTagWord(const char* tag, std::size_t word) {
    std::uint64_t characters = 0;
    std::memcpy(&characters, tag, kTagLookAhead);
    const WordPattern& pattern = kTagWordPatterns.words[word];
    return ((characters | pattern.caseBits) & pattern.compared) == pattern.bytes ? tag + pattern.length : nullptr;
}

// Bits of TagWordsAhead beyond those of kReadTags (reading_rules.h).
constexpr std::size_t kWaypointEndWord = kReadTagCount;
constexpr std::size_t kWaypointStartWord = kReadTagCount + 1;
static_assert(TagWord(kWaypointEndWord) == kWaypointEndTag && TagWord(kWaypointStartWord) == kWaypointName,
              "the tag words beyond kReadTags are the waypoint's end and start");

}  // namespace tag_kind_detail

// Classifies the tag whose characters after the "<" begin at `tag`. Only the words that its
// first kTagKindAhead characters allow are compared (the words differ, so at most one matches).
inline TagKind ClassifyTag(const char* tag, TagCharacters characters) {
    using namespace tag_kind_detail;
    for (unsigned words = TagWordsAhead(tag); words != 0; words &= words - 1) {
        const auto word = static_cast<std::size_t>(__builtin_ctz(words));
        if (word == kWaypointStartWord) {
            if (IsWaypointStartTag(tag)) return {TagKind::kWaypointStart, 0};
            continue;
        }
        const char* after = AfterTagWord(tag, word);
        if (!after) continue;
        if (word < kReadTagCount) {
            if (EndsTagText(*after)) return {TagKind::kField, static_cast<unsigned char>(word)};
        } else if (EndsTagText(*after)) {
            return {TagKind::kWaypointEnd, 0};  // as IsWaypointEndTag has it, with no blank to pass
        } else if (characters == TagCharacters::kAhead && IsXmlBlank(*after)) {
            return {TagKind::kUndecided, 0};  // blanks before the ">" may run on past the characters ahead
        } else if (IsWaypointEndTag(tag)) {
            return {TagKind::kWaypointEnd, 0};
        }
    }
    return {TagKind::kOther, 0};
}

}  // namespace wayfold
