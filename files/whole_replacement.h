// A CSV that takes its target's place only once it is whole. The rows go to a new file beside
// the target (in the folder of the file a link points to, so that the rename stays on one
// volume and the link keeps pointing where it did); after a run that succeeded, its data is
// flushed to the disk and the new file is renamed over the target in one step, and only over
// the file the output opened: a target that another program made, replaced or changed
// meanwhile is left as it is, and the new rows stay beside it under their own name. Until
// then the target stays byte for byte (a new one stays the empty file that claims its name);
// a run that fails, or is interrupted by a signal (Windows: by any end of the process),
// removes the new file; after a crash or a power cut at most a new file remains, named
// "<target name>.wayfold-partial-<random>", which says what it is (and, for a new target,
// the empty file that claimed its name).
// Where a rename cannot take the target's place (POSIX: a file with other hard links, a
// mount point such as a bind-mounted file, another user's file in a sticky folder, a folder
// this user may not change), the rows are copied back instead: they go to the new file (in
// the target's folder, else in the temporary folder), and only after a run that succeeded are
// they copied into the target in place, so that every name keeps showing the file. Nothing
// before that touches the target; a copy that fails says that the target is incomplete and
// keeps the complete rows in the new file.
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

// True when an output opened unchanged is written through a replacement: on POSIX systems
// every regular disk file (one with other hard links is copied back); on Windows one that the
// open created or that has no other hard link, a file with other links being written in
// place, so that every name of it keeps showing the new rows. Devices, FIFOs and the like
// are written directly.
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
    // object keeps owning, as it keeps the name a new output claimed. nullptr with the error
    // when the new file cannot be made or the target cannot be replaced (on Windows: another
    // program holds it without sharing its deletion); then nothing was changed, and `output`
    // is left for the caller to Discard.
    std::FILE* Start(const char* path, UnchangedOutput& output, SystemError& error);

    // After a run that succeeded: flushes the stream and the data to the disk and closes it,
    // so that every write has failed or not before the run is told a success. False with the
    // error otherwise; the new file is then removed and the target is as it was.
    bool Complete(SystemError& error);

    // After Complete: renames the new file over the target (keeping the target's permissions;
    // Windows: its attributes and security as ReplaceFileW does), if the target is still the
    // file the output opened. False with the error otherwise; the new file is then removed
    // and the target is as it was, except when the target changed: the new file then stays
    // (keptPath()).
    bool Finish(SystemError& error);

    // After a Finish that found the target made or changed by another program: where the new
    // rows are kept, spelt as the output path was; else empty.
    const std::string& keptPath() const { return keptPath_; }

    // After a Finish that failed while it copied the rows back into the target: the target is
    // incomplete, and the complete rows are kept (keptPath()).
    bool targetIncomplete() const { return targetIncomplete_; }

    // Closes the stream and removes the new file, and the empty file that claimed a new
    // target's name while it is still that file; the target is as it was.
    void Abandon();

    const std::string& partialPath() const { return partialPath_; }

    // What the output was when it was opened: Finish replaces only that very file, unchanged.
    struct Identity {
        std::uint64_t volume = 0, index = 0, size = 0;
        std::int64_t modified = 0;  // the last write, in the system's finest unit
        bool operator==(const Identity& other) const {
            return volume == other.volume && index == other.index && size == other.size && modified == other.modified;
        }
    };

private:
#ifndef _WIN32
    bool CopyBack(SystemError& error);  // Finish for a target that is not renamed over
#endif

    std::FILE* stream_ = nullptr;
    bool completed_ = false;   // the stream is closed, its data on the disk
    bool claimedName_ = false; // the target is the empty file the output's open created
    Identity opened_;
    std::string targetPath_;   // the file that is replaced: the given path, its links resolved
    std::string partialPath_;  // the new file beside it
    std::string keptPath_;
    bool targetIncomplete_ = false;
#ifndef _WIN32
    int folder_ = -1;         // the target's folder, open
    int partialFolder_ = -1;  // the new file's: the target's, or the temporary folder
    int target_ = -1;         // the target, open, while its rows are to be copied back
    int rows_ = -1;           // the new file, open for the copy
    std::string targetName_, partialName_;
#else
    void* placeholder_ = nullptr;  // the empty file that claims a new target's name, marked for removal
#endif
};

}  // namespace wayfold::system_files
