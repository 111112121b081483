// The input and output files of one conversion, opened in the one order that can never
// empty the input or replace a file by mistake. Both programs run this sequence; each maps
// the step that failed and the system's error to its own texts.
#pragma once

#include <cstdio>
#include <string>

#include "file_conversion.h"
#include "system_error.h"

namespace wayfold {

// Why a UTF-16 input is refused, in both programs.
constexpr char kUtf16InputText[] = "This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8.";

// Why a device is refused as input, in both programs.
constexpr char kInputIsDeviceText[] = "This is a device, not a file.";

// Where the sequence stopped.
enum class FileStep {
    kDone,            // no failure
    kInputIsFolder,   // the input path names a folder
    kOpenInput,       // the input could not be opened (error())
    kInputIsDevice,   // the input path opened a device, not a file or pipe
    kInputIsUtf16,    // the input starts as UTF-16 text, which the reader cannot take
    kOutputIsInput,   // the output is the input file itself: by path, link, drive or stream
    kOutputExists,    // an existing output file, and replacing was not allowed
    kOpenOutput,      // the output could not be looked up or opened (error())
};

// Owns the files it opened and closes them when it goes; standard input and output are
// used, never closed.
class FilePair {
public:
    FilePair() = default;
    ~FilePair();
    FilePair(const FilePair&) = delete;
    FilePair& operator=(const FilePair&) = delete;

    // Opens the input for binary reading; nullptr is standard input. Then looks at its first
    // bytes for UTF-16 (only where it can seek back: a pipe is not looked at).
    FileStep OpenInput(const char* path);

    // After a successful OpenInput: opens the output for binary writing, emptying it; nullptr
    // is standard output. The output is opened once without emptying it and its identity is
    // taken from that open file: the input file itself is refused in every spelling, and an
    // existing file is replaced only when `replaceExisting` is set (a device such as /dev/null
    // or NUL is no existing file). A refusal changes nothing and leaves no new file behind.
    FileStep OpenOutput(const char* path, bool replaceExisting);

    // Converts and then closes the output; a failed close counts as a failed write.
    // `skipped`, when given, is told of each skipped waypoint.
    FileConversionResult Convert(WaypointFields& fields, TagBuffer& tag, SkippedWaypointObserver* skipped = nullptr);

    // The system's error of the failed step (EISDIR for a folder; none for a refusal).
    const SystemError& error() const { return error_; }

private:
    // After the output could not be opened: the refusal that applies to its path, else kOpenOutput.
    FileStep RefusalOrOpenError(const char* path, bool replaceExisting);

    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
    bool ownsInput_ = false;
    bool ownsOutput_ = false;
    SystemError error_;
};

}  // namespace wayfold
