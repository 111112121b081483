// The steps of one conversion over two files, in the one order that can never empty the
// input or replace a file by mistake, with the text for a user of each failed step:
//   name check -> open input -> first-bytes check -> propose output -> open output ->
//   convert -> close.
// Both programs run these steps; the window shows its dialogs between them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "file_conversion.h"
#include "input_blocks.h"
#include "system_error.h"
#include "whole_replacement.h"

namespace wayfold {

// How a named output file is written.
enum class OutputWriting {
    kInPlace,  // emptied when it is opened, then written (the window, after its prompt)
    kWhole,    // through a new file that replaces it only after a run that succeeded
};

// No one sees a whole replacement's new file before it is whole: its rows go there in blocks
// of this size (the last one shorter), not each as soon as it is finished.
constexpr std::size_t kWholeFileBlockSize = 64 * 1024;

// Where the sequence stopped.
enum class FileStep {
    kDone,            // no failure
    kNotGpx,          // the input's name holds no ".gpx" (nor ".GPX")
    kInputIsFolder,   // the input path names a folder
    kOpenInput,       // the input could not be opened (error())
    kInputIsDevice,   // the input path names or opened a device, not a file or pipe
    kReadInput,       // its first block could not be read (error())
    kInputIsUtf16,    // the input starts as UTF-16 text, which the reader cannot take
    kInputIsPacked,   // the input is an archive or compressed otherwise than with gzip
    kOutputIsInput,   // the output is the input file itself: by path, link, drive or stream
    kOutputExists,    // an existing output file, and replacing was not allowed
    kOpenOutput,      // the output could not be looked up or opened (error())
};

// True for the steps that fail on the output (the output path is the one to name).
bool IsOutputStep(FileStep step);

// Owns the files it opened and closes them when it goes; standard input and output are
// used, never closed.
class FilePair {
public:
    // `inputPath` nullptr is standard input, read from where it stands.
    explicit FilePair(const char* inputPath);
    ~FilePair();
    FilePair(const FilePair&) = delete;
    FilePair& operator=(const FilePair&) = delete;

    // The name check: the input path must hold ".gpx" or ".GPX" (standard input passes).
    FileStep CheckName();

    // After CheckName: opens the input for binary reading, then reads its first block and
    // looks at it for UTF-16 (a gzip input: at its text). A read error (a damaged gzip stream
    // too), UTF-16 text or a packing that is not read fail the input here, before any output
    // is opened.
    FileStep OpenInput();

    // After CheckName, for a named input: its output name (".gpx" turned into ".csv").
    std::string ProposedOutput() const;

    // After a successful OpenInput: opens the output for binary writing, emptying it; nullptr
    // is standard output. The output is opened once without emptying it and its identity is
    // taken from that open file: the input file itself is refused in every spelling, and an
    // existing file is replaced only when `replaceExisting` is set (a device such as /dev/null
    // or NUL is no existing file). A refusal changes nothing and leaves no new file behind.
    // kWhole writes a regular file through a new file (whole_replacement.h), renamed over it
    // or copied back into it: the checks and their messages stay the same, and the file is
    // left as it was until Convert succeeds.
    FileStep OpenOutput(const char* path, bool replaceExisting, OutputWriting writing = OutputWriting::kInPlace);
    // After a successful OpenOutput: the stream the CSV goes to.
    std::FILE* output() const { return output_; }

    // Told of a run that succeeded once its rows are on the disk, before they take the
    // target's place: the caller's last words (a summary) come first, and false (they were
    // lost) abandons the run as a failed one, the target as it was.
    using BeforeReplacing = std::function<bool(const FileConversionResult&)>;

    // Converts and then closes the output; a failed close counts as a failed write. Rows go
    // to a whole replacement a block at a time, to any other output each as it is finished. A whole
    // replacement takes the target's place only when nothing failed and `beforeReplacing`
    // (when given) agreed, and is removed otherwise. `skipped`, when given, is told of each
    // skipped waypoint; `progress` after each block, never after `beforeReplacing` is asked.
    FileConversionResult Convert(SkippedWaypointObserver* skipped = nullptr, ConversionProgress* progress = nullptr,
                                 const BeforeReplacing& beforeReplacing = nullptr);

    // The text for a user of the failed step: ours, or the system's error of that step.
    std::string FailureText(FileStep step) const;

    // The system's error of the failed step (EISDIR for a folder; none for a refusal).
    const SystemError& error() const { return error_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

    // After the output could not be opened: the refusal that applies to its path, else kOpenOutput.
    FileStep RefusalOrOpenError(const char* path, bool replaceExisting);

    const char* inputPath_;
    std::size_t extensionAt_ = 0;
    OwnedFile ownedInput_, ownedOutput_;  // empty for standard input and output
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
    std::unique_ptr<InputBlocks> blocks_;
    std::unique_ptr<system_files::WholeReplacement> replacement_;  // owns output_ when set
    SystemError error_;
};

// The texts for a user of a run that ended early: why the input stopped, why output was lost.
std::string ReadFailureText(const FileConversionResult& result);
std::string WriteFailureText(const FileConversionResult& result);

}  // namespace wayfold
