// The file pair's system questions on POSIX systems: device and inode numbers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "signal_removal_posix.h"
#include "system_files.h"

namespace wayfold::system_files {

namespace {

bool IsSame(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

PathKind LookUp(const char* path, std::FILE* sameAs, bool& isSame, SystemError& error) {
    isSame = false;
    struct stat found {};
    if (::stat(path, &found) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PathKind::kMissing;
        error.errorNumber = errno;
        return PathKind::kUnknown;
    }
    struct stat open {};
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

namespace {

// The folder part of `path` with its slash ("" for none) and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int kMostLinksFollowed = 40;

// Opens the folder of `path` and follows a link at its end, link after link, to the folder
// and name of the file it names; `throughLink` tells that one was followed. Only the folder's
// path is ever opened, relative to the working folder or the link's folder, so that no path
// grows beyond what the system takes.
bool OpenFolderOf(const std::string& path, UnchangedOutput& output, bool& throughLink, SystemError& error) {
    std::string folderPart, name;
    SplitPath(path, folderPart, name);
    if (name.empty() || name == "." || name == "..") {
        error = {EISDIR, 0};
        return false;
    }
    int folder = ::open(folderPart.empty() ? "." : folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = {errno, 0};
        return false;
    }
    std::string shown = folderPart;
    throughLink = false;
    for (int hops = 0;; ++hops) {
        struct stat found {};
        if (::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(found.st_mode)) break;
        if (hops == kMostLinksFollowed) {
            ::close(folder);
            error = {ELOOP, 0};
            return false;
        }
        std::string target(static_cast<std::size_t>(found.st_size > 0 ? found.st_size : 4096) + 1, '\0');
        ssize_t length = ::readlinkat(folder, name.c_str(), &target[0], target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            ::close(folder);
            error = {length < 0 ? errno : EIO, 0};
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        SplitPath(target, folderPart, name);
        if (name.empty() || name == "." || name == "..") {
            ::close(folder);
            error = {EISDIR, 0};
            return false;
        }
        if (!folderPart.empty()) {
            int next = ::openat(folder, folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            if (next < 0) {
                error = {errno, 0};
                return false;
            }
            folder = next;
            shown = folderPart[0] == '/' ? folderPart : shown + folderPart;
        }
        throughLink = true;
    }
    output.folder = folder;
    output.name = name;
    output.shownFolder = shown;
    return true;
}

void CloseFolder(UnchangedOutput& output) {
    if (output.folder >= 0) ::close(static_cast<int>(output.folder));
    output.folder = -1;
}

// Opens a pipe, terminal, socket or device that `path` reaches only as the system follows it.
bool OpenUnnamed(const char* path, UnchangedOutput& output) {
    int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    struct stat opened {};
    if (descriptor < 0) return false;
    if (::fstat(descriptor, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
        ::close(descriptor);
        return false;
    }
    output.handle = descriptor;
    output.created = false;
    output.kind = PathKind::kOther;
    output.otherLinks = false;
    return true;
}

}  // namespace

bool OpenUnchanged(const char* path, UnchangedOutput& output, SystemError& error) {
    // Armed before the name is claimed: a signal never leaves an empty file behind.
    ArmSignalRemoval();
    // Creating exclusively tells a new file from an existing one; when another program
    // removes the existing one between the two opens, or puts a link in its place, start
    // again. A dangling symbolic link stays "No such file or directory": it is never written
    // through.
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool throughLink = false;
        if (!OpenFolderOf(path, output, throughLink, error)) return false;
        const int folder = static_cast<int>(output.folder);
        const char* name = output.name.c_str();
        int descriptor = -1;
        bool created = false;
        struct stat opened {};
        if (!throughLink) {
            SignalsHeldBack held;
            descriptor = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = descriptor >= 0;
            if (created && (::fstat(descriptor, &opened) != 0 ||
                            !RemoveOnSignal(Removal::kClaimedName, folder, name, opened.st_dev, opened.st_ino))) {
                error = {errno != 0 ? errno : ENAMETOOLONG, 0};
                ::close(descriptor);
                ::unlinkat(folder, name, 0);
                CloseFolder(output);
                return false;
            }
        }
        if (!created && (throughLink || errno == EEXIST)) {
            descriptor = ::openat(folder, name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (descriptor < 0) {
            int failure = errno;
            CloseFolder(output);
            if ((failure == ENOENT || failure == ELOOP) && !throughLink && attempt + 1 < kAttempts) continue;
            // A link whose text names no file but that the system follows to an open one
            // (/dev/stdout to a pipe: "pipe:[...]"): such a file is written directly.
            if (failure == ENOENT && throughLink && OpenUnnamed(path, output)) return true;
            error = {failure, 0};
            return false;
        }
        if (!created && ::fstat(descriptor, &opened) != 0) {
            error = {errno, 0};
            ::close(descriptor);
            CloseFolder(output);
            return false;
        }
        output.handle = descriptor;
        output.created = created;
        output.kind = S_ISREG(opened.st_mode) ? PathKind::kFile : PathKind::kOther;
        output.otherLinks = opened.st_nlink > 1;
        return true;
    }
    error = {ENOENT, 0};
    return false;
}

Identity Compare(const UnchangedOutput& output, std::FILE* file, SystemError& error) {
    struct stat one {}, other {};
    if (::fstat(static_cast<int>(output.handle), &one) != 0 || ::fstat(::fileno(file), &other) != 0) {
        error = {errno, 0};
        return Identity::kUnknown;
    }
    return IsSame(one, other) ? Identity::kSame : Identity::kDifferent;
}

std::FILE* EmptyAndWrap(UnchangedOutput& output, SystemError& error) {
    int descriptor = static_cast<int>(output.handle);
    if (output.kind == PathKind::kFile && !output.created && ::ftruncate(descriptor, 0) != 0) {
        error = {errno, 0};
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "wb");  // "w" here truncates nothing
    if (!file) {
        error = {errno, 0};
        return nullptr;
    }
    output.handle = -1;
    // Written in place from here on: its rows are the run's, kept as far as they go.
    KeepOnSignal(Removal::kClaimedName);
    CloseFolder(output);
    return file;
}

void Discard(UnchangedOutput& output, const char*) {
    struct stat opened {};
    bool known = output.handle >= 0 && ::fstat(static_cast<int>(output.handle), &opened) == 0;
    if (output.handle >= 0) ::close(static_cast<int>(output.handle));
    output.handle = -1;
    if (output.created && output.kind == PathKind::kFile) {
        // Only while the name still holds the file it claimed.
        SignalsHeldBack held;
        struct stat claimed {};
        if (known && ::fstatat(static_cast<int>(output.folder), output.name.c_str(), &claimed, AT_SYMLINK_NOFOLLOW) == 0 &&
            claimed.st_dev == opened.st_dev && claimed.st_ino == opened.st_ino) {
            ::unlinkat(static_cast<int>(output.folder), output.name.c_str(), 0);
        }
        KeepOnSignal(Removal::kClaimedName);
    }
    output.created = false;
    CloseFolder(output);
}

namespace {

FileKey KeyOf(const std::string& path, int linksLeft) {
    struct stat found {};
    if (::stat(path.c_str(), &found) == 0) return {true, static_cast<std::uint64_t>(found.st_dev), 0, found.st_ino, ""};
    if (errno != ENOENT) return {};
    std::string folder, name;
    SplitPath(path, folder, name);
    if (folder.empty()) folder = "./";
    // A link to a file not made yet: writing through it makes the file it points to, so that
    // file is the one the path names.
    if (::lstat(path.c_str(), &found) == 0 && S_ISLNK(found.st_mode)) {
        if (linksLeft == 0) return {};
        std::string target(static_cast<std::size_t>(found.st_size > 0 ? found.st_size : 4096) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), &target[0], target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(length));
        return KeyOf(target[0] == '/' ? target : folder + target, linksLeft - 1);
    }
    if (name.empty() || ::stat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)) return {};
    return {true, static_cast<std::uint64_t>(found.st_dev), 0, found.st_ino, name};
}

}  // namespace

FileKey KeyOf(const char* path) { return KeyOf(std::string(path), kMostLinksFollowed); }

FileKey KeyOf(std::FILE* stream) {
    struct stat found {};
    if (::fstat(::fileno(stream), &found) != 0 || !S_ISREG(found.st_mode)) return {};
    return {true, static_cast<std::uint64_t>(found.st_dev), 0, found.st_ino, ""};
}

std::FILE* Open(const char* path, const char* mode, SystemError& error) {
    errno = 0;
    std::FILE* file = std::fopen(path, mode);
    if (!file) error = {errno, 0};
    return file;
}

void SetBinary(std::FILE*) {}

bool IsFileInUse(unsigned long) { return false; }

std::string SystemText(unsigned long) { return ""; }

bool IsFileOrPipe(std::FILE*) { return true; }

SystemError LastLibraryError() { return {errno, 0}; }

bool NamesDevice(const char*) { return false; }

}  // namespace wayfold::system_files
