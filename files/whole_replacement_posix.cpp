// Whole replacement on POSIX systems: a new file made exclusively beside the target, fsync,
// an exchange with the target that is kept only when the target was the file the output
// opened, fsync of the folder. Every name is taken relative to the open folder. A terminating
// signal removes the new file (signal_removal_posix.h).
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "signal_removal_posix.h"
#include "whole_replacement.h"

namespace wayfold::system_files {

namespace {

constexpr std::size_t kRandomLength = 6;

WholeReplacement::Identity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Six letters or digits that differ from call to call.
std::string RandomLetters() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLength] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned calls = 0;
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) ^
                                   (static_cast<unsigned long long>(::getpid()) << 32) ^ ++calls;
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(mixed >>= 5);
    }
    std::string letters;
    for (unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// "<target name>.wayfold-partial-" for the random letters to follow, the target's name cut
// (between UTF-8 characters) where a long one would make the new file's name too long for
// the folder.
std::string PartialNameStart(const std::string& target) {
    std::size_t room = kLongestName - (sizeof kPartialMarker - 1) - kRandomLength;
    std::size_t end = target.size();
    if (end > room) {
        end = room;
        while (end > 0 && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
    }
    return target.substr(0, end) + kPartialMarker;
}

// The rename itself is on the disk only once the folder is: a power cut otherwise may bring
// back the old name. Some file systems cannot sync a folder; the data is synced already then.
void SyncFolder(int folder) {
    int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return;
    ::fsync(readable);
    ::close(readable);
}

}  // namespace

bool IsReplacedWhole(const UnchangedOutput& output) { return output.kind == PathKind::kFile; }

WholeReplacement::~WholeReplacement() { Abandon(); }

namespace {

// Where a rename of a new file over the existing `target` in `folder` cannot work, or would
// cut the target off from its other names: its rows are then copied back. `beside` tells
// whether the new file may still be made in the folder (else in the temporary folder).
bool MustCopyBack(int folder, int target, const struct stat& targetStatus, bool& beside) {
    beside = true;
    struct stat folderStatus {};
    if (::fstat(folder, &folderStatus) != 0) return true;
    // A folder this user may not change, or whose names may only grow (chattr +a).
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        beside = false;
        return true;
    }
    int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool appendOnly = readable >= 0 && ::ioctl(readable, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
    if (readable >= 0) ::close(readable);
    if (appendOnly) {
        beside = false;
        return true;
    }
    if (targetStatus.st_nlink > 1) return true;  // every name keeps showing the new rows
    // A file mounted where it stands (docker -v ./out.csv:...), from another volume or not.
    struct statx mount {};
    if (targetStatus.st_dev != folderStatus.st_dev ||
        (::statx(target, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &mount) == 0 &&
         (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT))) {
        return true;
    }
    // A sticky folder (/tmp) lets only the owner of the file or of the folder rename it.
    const uid_t user = ::geteuid();
    return (folderStatus.st_mode & S_ISVTX) && user != 0 && targetStatus.st_uid != user && folderStatus.st_uid != user;
}

// The folder for new files that cannot be made beside their target.
int OpenTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    int opened = folder && *folder ? ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    return opened >= 0 ? opened : ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string TemporaryFolderShown() {
    const char* folder = std::getenv("TMPDIR");
    std::string shown = folder && *folder ? folder : "/tmp";
    return shown.back() == '/' ? shown : shown + "/";
}

// Makes "<start><random letters>" in `folder`, armed for removal by a signal from the moment
// it exists; -1 with errno otherwise.
int MakePartial(int folder, const std::string& start, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        SignalsHeldBack held;
        name = start + RandomLetters();
        int descriptor = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            RemoveOnSignal(Removal::kPartialFile, folder, name.c_str());
            return descriptor;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

std::FILE* WholeReplacement::Start(const char*, UnchangedOutput& output, SystemError& error) {
    const int target = static_cast<int>(output.handle);
    const int folder = static_cast<int>(output.folder);
    struct stat targetStatus {};
    if (::fstat(target, &targetStatus) != 0) {
        error = {errno, 0};
        return nullptr;
    }
    const std::string start = PartialNameStart(output.name);
    ArmSignalRemoval();
    // Decided before any converting: a rename that would fail at the end is never tried.
    bool beside = true;
    const bool copyBack = !output.created && MustCopyBack(folder, target, targetStatus, beside);
    std::string partial;
    int partialFolder = folder;
    std::string partialShown = output.shownFolder;
    int descriptor = beside ? MakePartial(folder, start, partial) : -1;
    if (descriptor < 0 && copyBack && (!beside || errno == EACCES || errno == EPERM)) {
        partialFolder = OpenTemporaryFolder();
        partialShown = TemporaryFolderShown();
        descriptor = partialFolder >= 0 ? MakePartial(partialFolder, start, partial) : -1;
    }
    if (descriptor < 0) {
        error = {errno, 0};
        if (partialFolder != folder && partialFolder >= 0) ::close(partialFolder);
        return nullptr;
    }
    // The target's permissions and, each where this user may give it, its owner and its group
    // (a user in the file's group keeps the group where the owner cannot be kept); for a new
    // file those of the file the open made, which honour the umask. A refused owner or group
    // is no failure: the new file then has this user's. Rows to be copied back keep them in
    // the target itself.
    if (!copyBack) {
        [[maybe_unused]] const int ownerRefused = ::fchown(descriptor, targetStatus.st_uid, static_cast<gid_t>(-1));
        [[maybe_unused]] const int groupRefused = ::fchown(descriptor, static_cast<uid_t>(-1), targetStatus.st_gid);
    }
    if ((!copyBack && ::fchmod(descriptor, targetStatus.st_mode & 07777) != 0) ||
        !(stream_ = ::fdopen(descriptor, "w+b"))) {
        error = {errno, 0};
        SignalsHeldBack held;
        ::close(descriptor);
        ::unlinkat(partialFolder, partial.c_str(), 0);
        KeepOnSignal(Removal::kPartialFile);
        if (partialFolder != folder) ::close(partialFolder);
        return nullptr;
    }
    folder_ = folder;
    partialFolder_ = partialFolder;
    partialName_ = partial;
    targetName_ = output.name;
    partialPath_ = partialShown + partial;
    targetPath_ = output.shownFolder + output.name;
    // The folder, the claimed name and a target to copy back into are this object's from here on.
    if (copyBack) {
        target_ = target;
    } else {
        ::close(target);
    }
    output.handle = -1;
    claimedName_ = output.created;
    output.created = false;
    output.folder = -1;
    opened_ = IdentityOf(targetStatus);
    return stream_;
}

bool WholeReplacement::Complete(SystemError& error) {
    if (!stream_) return false;
    errno = 0;
    // EINVAL: a file system that cannot sync (it keeps nothing for a power cut to lose).
    bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) &&
                   (::fsync(::fileno(stream_)) == 0 || errno == EINVAL);
    int writeError = errno;
    // Rows to be copied back are read from the file as it stays open.
    if (written && target_ >= 0 && (rows_ = ::fcntl(::fileno(stream_), F_DUPFD_CLOEXEC, 0)) < 0) {
        written = false;
        writeError = errno;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        error = {writeError != 0 ? writeError : EIO, 0};
        Abandon();
        return false;
    }
    completed_ = true;
    return true;
}

bool WholeReplacement::CopyBack(SystemError& error) {
    // No signal while the target is written: it ends the program once the copy is whole.
    SignalsHeldBack held;
    // The file the output opened, unchanged, and still under its name (an editor that saves
    // by renaming leaves the opened file without it).
    struct stat now {}, named {};
    if (::fstat(target_, &now) != 0 || !(IdentityOf(now) == opened_) ||
        ::fstatat(folder_, targetName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !(IdentityOf(named) == opened_)) {
        // Another program wrote the target meanwhile: it stays, and so do the new rows.
        KeepOnSignal(Removal::kPartialFile);
        keptPath_ = partialPath_;
        partialName_.clear();
        error = {EEXIST, 0};
        return false;
    }
    const int rows = rows_;
    static char buffer[64 * 1024];
    off_t at = 0;
    int failure = 0;
    for (;;) {
        ssize_t count = ::pread(rows, buffer, sizeof buffer, at);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count < 0) failure = errno;
            break;
        }
        for (ssize_t done = 0; done < count && failure == 0;) {
            ssize_t written = ::pwrite(target_, buffer + done, static_cast<std::size_t>(count - done), at + done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failure = written < 0 ? errno : EIO;
            else done += written;
        }
        if (failure != 0) break;
        at += count;
    }
    if (failure == 0 && ::ftruncate(target_, at) != 0) failure = errno;
    if (failure == 0 && ::fsync(target_) != 0 && errno != EINVAL) failure = errno;
    if (failure != 0) {
        // The target may hold part of the new rows: they stay whole in the new file.
        KeepOnSignal(Removal::kPartialFile);
        keptPath_ = partialPath_;
        targetIncomplete_ = true;
        partialName_.clear();
        error = {failure, 0};
        return false;
    }
    ::unlinkat(partialFolder_, partialName_.c_str(), 0);
    KeepOnSignal(Removal::kPartialFile);
    partialName_.clear();
    return true;
}

bool WholeReplacement::Finish(SystemError& error) {
    if (!completed_) return false;
    completed_ = false;
    if (target_ >= 0) return CopyBack(error);
    // No signal between the exchange and its check: the names are as they should be when one
    // is handled (and it then ends the program as it would have).
    SignalsHeldBack held;
    const char* target = targetName_.c_str();
    const char* partial = partialName_.c_str();
    auto isOpened = [&](const char* name) {
        struct stat found {};
        return ::fstatat(folder_, name, &found, AT_SYMLINK_NOFOLLOW) == 0 && IdentityOf(found) == opened_;
    };
    bool replaced = false;
    bool changed = false;
    // The new file and the target change places in one step; the old one, now under the new
    // file's name, is then looked at: unless it is the file the output opened, unchanged, the
    // two change back.
    if (::renameat2(folder_, partial, folder_, target, RENAME_EXCHANGE) == 0) {
        if (isOpened(partial)) {
            ::unlinkat(folder_, partial, 0);
            replaced = true;
        } else {
            ::renameat2(folder_, partial, folder_, target, RENAME_EXCHANGE);
            changed = true;
        }
    } else if (errno == ENOENT) {
        // The target was removed meanwhile: the name is free, unless another takes it first.
        replaced = ::renameat2(folder_, partial, folder_, target, RENAME_NOREPLACE) == 0;
        changed = !replaced && errno == EEXIST;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot exchange: the target is looked at just before the rename.
        if (isOpened(target)) {
            replaced = ::renameat(folder_, partial, folder_, target) == 0;
        } else {
            changed = true;
        }
    }
    if (replaced) {
        KeepOnSignal(Removal::kPartialFile);
        KeepOnSignal(Removal::kClaimedName);
        partialName_.clear();
        claimedName_ = false;
        SyncFolder(folder_);
        return true;
    }
    if (changed) {
        // Another program's file: it stays, and so do the new rows, under their own name.
        KeepOnSignal(Removal::kPartialFile);
        KeepOnSignal(Removal::kClaimedName);
        keptPath_ = partialPath_;
        partialName_.clear();
        claimedName_ = false;
        error = {EEXIST, 0};
        return false;
    }
    error = {errno != 0 ? errno : EIO, 0};
    Abandon();
    return false;
}

void WholeReplacement::Abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    completed_ = false;
    if (target_ >= 0) ::close(target_);
    if (rows_ >= 0) ::close(rows_);
    target_ = rows_ = -1;
    if (folder_ < 0) return;
    {
        SignalsHeldBack held;
        if (!partialName_.empty()) ::unlinkat(partialFolder_, partialName_.c_str(), 0);
        KeepOnSignal(Removal::kPartialFile);
        // The empty file that claimed a new target's name goes with the run, while it is still ours.
        struct stat found {};
        if (claimedName_ && ::fstatat(folder_, targetName_.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(found) == opened_) {
            ::unlinkat(folder_, targetName_.c_str(), 0);
        }
        KeepOnSignal(Removal::kClaimedName);
    }
    partialName_.clear();
    claimedName_ = false;
    if (partialFolder_ != folder_) ::close(partialFolder_);
    ::close(folder_);
    folder_ = partialFolder_ = -1;
}

}  // namespace wayfold::system_files
