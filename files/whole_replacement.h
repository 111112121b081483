// A CSV that takes its target's place only once it is whole. The rows go to a new file beside
// the target (in the folder of the file a link points to, so that the rename stays on one
// volume and the link keeps pointing where it did); after a run that succeeded, its data is
// flushed to the disk and the new file is renamed over the target in one step. Until then the
// target stays byte for byte; a run that fails, or is interrupted by a signal (Windows: by
// any end of the process), removes the new file; after a crash or a power cut at most a new
// file remains, named "<target name>.wayfold-partial-<random>", which says what it is.
// One implementation per system: whole_replacement_posix.cpp and whole_replacement_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "system_error.h"
#include "system_files.h"

namespace wayfold::system_files {

// The marker in the names of new files that are not finished yet.
constexpr char kPartialMarker[] = ".wayfold-partial-";

// The longest name in one folder that the file systems take (bytes on POSIX systems, UTF-16
// units on Windows): a new file's name is cut to it, the target's name giving way.
constexpr std::size_t kLongestName = 255;

// True when an output opened unchanged is written through a replacement: a regular disk file
// that the open created or that has no other hard link. A file with other links is written in
// place, so that every name of it keeps showing the new rows (a replacement would leave the
// other names on the old data); devices, FIFOs and the like are written directly.
bool IsReplacedWhole(const UnchangedOutput& output);

class WholeReplacement {
public:
    WholeReplacement() = default;
    ~WholeReplacement();  // abandons a replacement that was neither finished nor abandoned
    WholeReplacement(const WholeReplacement&) = delete;
    WholeReplacement& operator=(const WholeReplacement&) = delete;

    // Starts replacing the file at `path`, which `output` (IsReplacedWhole) was opened on and
    // is still open: makes the new file beside it with the target's permissions (those of a
    // new file when the open created it) and hands it over as a binary stream, which this
    // object keeps owning. The placeholder that the open created, if any, is removed and
    // `output` is closed. nullptr with the error when the new file cannot be made or the
    // target cannot be replaced (on Windows: another program holds it without sharing its
    // deletion); then nothing was changed, and `output` is left for the caller to Discard
    // (it may have been closed already, and its placeholder removed).
    std::FILE* Start(const char* path, UnchangedOutput& output, SystemError& error);

    // After a run that succeeded: flushes the stream and the data to the disk and closes it,
    // so that every write has failed or not before the run is told a success. False with the
    // error otherwise; the new file is then removed and the target is as it was.
    bool Complete(SystemError& error);

    // After Complete: renames the new file over the target (keeping the target's permissions;
    // Windows: its attributes and security as ReplaceFileW does). False with the error
    // otherwise; the new file is then removed and the target is as it was.
    bool Finish(SystemError& error);

    // Closes the stream and removes the new file; the target is as it was.
    void Abandon();

    const std::string& partialPath() const { return partialPath_; }

private:
    std::FILE* stream_ = nullptr;
    bool completed_ = false;   // the stream is closed, its data on the disk
    std::string targetPath_;   // the file that is replaced: the given path, its links resolved
    std::string partialPath_;  // the new file beside it
};

}  // namespace wayfold::system_files
