// The file pair's system questions on POSIX systems: device and inode numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system_files.h"

namespace wayfold::system_files {

namespace {

// Two stat results name one file only when both the device and the inode match; the path texts
// play no part.
bool IsSame(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

PathKind LookUp(const char* path, std::FILE* sameAs, bool& isSame, SystemError& error) {
    isSame = false;
    struct stat found {};
    if (::stat(path, &found) != 0) {
        // A missing path, or a non-folder on the way, is kMissing with no error set; any other
        // stat failure keeps errno and answers kUnknown.
        if (errno == ENOENT || errno == ENOTDIR) return PathKind::kMissing;
        error.errorNumber = errno;
        return PathKind::kUnknown;
    }
    struct stat open {};
    // isSame stays false when sameAs is null or its fstat fails, and the kind found by stat is
    // still returned.
    isSame = sameAs && ::fstat(::fileno(sameAs), &open) == 0 && IsSame(found, open);
    if (S_ISDIR(found.st_mode)) return PathKind::kFolder;
    return S_ISREG(found.st_mode) ? PathKind::kFile : PathKind::kOther;
}

bool AreSameFile(std::FILE* first, std::FILE* second) {
    // Only files: a terminal may well be standard input and output at once.
    struct stat one {}, other {};
    return ::fstat(::fileno(first), &one) == 0 && ::fstat(::fileno(second), &other) == 0 && S_ISREG(one.st_mode) &&
           IsSame(one, other);
}

std::FILE* Open(const char* path, const char* mode, SystemError& error) {
    errno = 0;
    std::FILE* file = std::fopen(path, mode);
    // errno is cleared before fopen so that a failure reports the code fopen set; the second
    // member stays zero.
    if (!file) error = {errno, 0};
    return file;
}

// POSIX streams do no CR LF translation, so there is nothing to switch.
void SetBinary(std::FILE*) {}

bool IsFileInUse(unsigned long) { return false; }

std::string SystemText(unsigned long) { return ""; }

}  // namespace wayfold::system_files
