/*
 * Tells an input's packing from its first bytes alone and maps each packing the reader does not
 * unpack to the text that names it; gzip and plain text get no text.
 */
#include "input_packing.h"

#include <cstring>

#include "file_texts.h"

namespace wayfold {

InputPacking PackingOf(const char* bytes, std::size_t size) {
    // The size test comes first, so an input shorter than a signature fails it without a read past
    // its end.
    const auto startsWith = [bytes, size](const char* signature, std::size_t length) {
        return size >= length && std::memcmp(bytes, signature, length) == 0;
    };
    if (startsWith("\x1F\x8B", 2)) return InputPacking::kGzip;
    if (startsWith("PK\x03\x04", 4)) return InputPacking::kZip;
    // "BZh" and the block size digit, so that a text that starts with "BZh" stays text.
    if (startsWith("BZh", 3) && size >= 4 && bytes[3] >= '1' && bytes[3] <= '9') return InputPacking::kBzip2;
    // The literal is split so that the hex escape stops at FD instead of taking the 7 too; the
    // length 6 keeps the zero byte at its end in the comparison.
    if (startsWith("\xFD" "7zXZ\0", 6)) return InputPacking::kXz;
    if (startsWith("\x28\xB5\x2F\xFD", 4)) return InputPacking::kZstd;
    return InputPacking::kNone;
}

const char* RefusalText(InputPacking packing) {
    switch (packing) {
        case InputPacking::kZip: return file_text::kZipInput;
        case InputPacking::kBzip2: return file_text::kBzip2Input;
        case InputPacking::kXz: return file_text::kXzInput;
        case InputPacking::kZstd: return file_text::kZstdInput;
        // These two have no refusal: gzip is unpacked as it is read, and plain text is read as it
        // stands.
        case InputPacking::kNone:
        case InputPacking::kGzip: break;
    }
    return nullptr;
}

}  // namespace wayfold
