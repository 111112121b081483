// The texts for a user of the failed steps of one conversion, the same in both programs.
#pragma once

namespace wayfold::file_text {

constexpr char kNotGpx[] = "This is not a GPX file.";
constexpr char kCannotOpenInput[] = "Could not open the file.";
constexpr char kInputIsDevice[] = "This is a device, not a file.";
constexpr char kUtf16Input[] = "This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8.";
constexpr char kCannotRead[] = "Could not read the file.";
constexpr char kGzipCutOff[] = "This gzip file is cut off: its compressed data ends early.";
constexpr char kGzipDamaged[] = "This gzip file is damaged: its compressed data or check sum is wrong.";
constexpr char kZipInput[] = "This file is a ZIP archive; unpack it and convert the GPX files inside.";
constexpr char kBzip2Input[] = "This file is compressed with bzip2; decompress it (bunzip2) and convert the GPX file.";
constexpr char kXzInput[] = "This file is compressed with xz; decompress it (unxz) and convert the GPX file.";
constexpr char kZstdInput[] = "This file is compressed with zstd; decompress it (unzstd) and convert the GPX file.";
constexpr char kOutputIsInput[] = "The output file is the input file.";
constexpr char kOutputExists[] = "The output file already exists (use --force to replace it).";
constexpr char kCannotOpenOutput[] = "Could not open the output file.";
constexpr char kCannotWrite[] = "Could not write the output file.";
// Followed by the path of the file that holds the new rows, and a full stop.
constexpr char kTargetChangedRowsIn[] =
    "Another program made or changed this file during the conversion; it was left as it is, and the new rows "
    "are kept in ";
// After the system's reason, followed by the path of the file that holds the new rows and a
// full stop.
constexpr char kTargetIncompleteRowsIn[] = "; this file is incomplete, and the complete new rows are kept in ";
constexpr char kFileInUse[] = "The file is open in another program. Close it there and try again.";

}  // namespace wayfold::file_text
