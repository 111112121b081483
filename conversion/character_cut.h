// Where a text cut at its length limit ends, so that the cut never splits a UTF-8 character:
// a sequence begun before the cut whose continuation bytes follow it is left out whole, and
// the text ends on the character before. Bytes that begin no UTF-8 sequence there (8-bit text
// in another code page, or a sequence the input itself breaks off) are cut where the limit falls.
#pragma once

#include <cstddef>

namespace wayfold {

// The most continuation bytes a UTF-8 sequence has: a cut may leave up to that many out.
constexpr std::size_t kMostContinuationBytes = 3;

constexpr bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the sequence that `lead` begins: 2 to 4 for the lead bytes of UTF-8, 0 for any
// other byte (ASCII, continuation bytes, and those never used: 0xC0, 0xC1, 0xF5 to 0xFF).
constexpr std::size_t SequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// The sequence that the end of a cut text begins but does not finish: where it starts and how
// many continuation bytes it lacks. `missing` is 0 when the text ends on a whole character or
// on bytes that begin no sequence.
struct OpenSequence {
    std::size_t start;
    std::size_t missing;
};
constexpr OpenSequence SequenceOpenAtEnd(const char* text, std::size_t length) {
    std::size_t start = length;
    while (start > 0 && length - start < kMostContinuationBytes && IsContinuationByte(text[start - 1])) --start;
    if (start == 0) return {length, 0};
    --start;  // the lead byte, if it is one
    const std::size_t needed = SequenceLength(text[start]);
    const std::size_t present = length - start;
    return needed > present ? OpenSequence{start, needed - present} : OpenSequence{length, 0};
}

// How long a text cut at `length` stays, given how many continuation bytes follow the cut
// (counted up to the open sequence's `missing`): the length of the whole characters before
// the open sequence when they complete it, else `length`.
constexpr std::size_t WholeCharactersLength(const char* text, std::size_t length, std::size_t continuationsAfter) {
    const OpenSequence open = SequenceOpenAtEnd(text, length);
    return open.missing != 0 && continuationsAfter >= open.missing ? open.start : length;
}

}  // namespace wayfold
