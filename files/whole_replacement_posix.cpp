// Whole replacement on POSIX systems: a new file made exclusively beside the target, fsync,
// an exchange with the target that is kept only when the target was the file the output
// opened, fsync of the folder. Every name is taken relative to the open folder. A terminating
// signal removes the new file (signal_removal_posix.h).
#include <fcntl.h>
#include <stdio.h>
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

bool IsReplacedWhole(const UnchangedOutput& output) {
    return output.kind == PathKind::kFile && (output.created || !output.otherLinks);
}

WholeReplacement::~WholeReplacement() { Abandon(); }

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
    int descriptor = -1;
    std::string partial;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        SignalsHeldBack held;
        partial = start + RandomLetters();
        descriptor = ::openat(folder, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST) break;
        if (descriptor >= 0) RemoveOnSignal(Removal::kPartialFile, folder, partial.c_str());
    }
    if (descriptor < 0) {
        error = {errno, 0};
        return nullptr;
    }
    // The target's permissions and, each where this user may give it, its owner and its group
    // (a user in the file's group keeps the group where the owner cannot be kept); for a new
    // file those of the file the open made, which honour the umask. A refused owner or group
    // is no failure: the new file then has this user's.
    [[maybe_unused]] const int ownerRefused = ::fchown(descriptor, targetStatus.st_uid, static_cast<gid_t>(-1));
    [[maybe_unused]] const int groupRefused = ::fchown(descriptor, static_cast<uid_t>(-1), targetStatus.st_gid);
    if (::fchmod(descriptor, targetStatus.st_mode & 07777) != 0 || !(stream_ = ::fdopen(descriptor, "wb"))) {
        error = {errno, 0};
        SignalsHeldBack held;
        ::close(descriptor);
        ::unlinkat(folder, partial.c_str(), 0);
        KeepOnSignal(Removal::kPartialFile);
        return nullptr;
    }
    folder_ = folder;
    partialName_ = partial;
    targetName_ = output.name;
    partialPath_ = output.shownFolder + partial;
    targetPath_ = output.shownFolder + output.name;
    // The folder and the claimed name are this object's from here on.
    ::close(target);
    output.handle = -1;
    claimedName_ = output.created;
    output.created = false;
    output.folder = -1;
    opened_ = IdentityOf(targetStatus);
    return stream_;
}

bool WholeReplacement::Complete(SystemError& error) {
    if (!stream_) return false;
    std::FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    // EINVAL: a file system that cannot sync (it keeps nothing for a power cut to lose).
    bool written = std::fflush(stream) == 0 && !std::ferror(stream) &&
                   (::fsync(::fileno(stream)) == 0 || errno == EINVAL);
    int writeError = errno;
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

bool WholeReplacement::Finish(SystemError& error) {
    if (!completed_) return false;
    completed_ = false;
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
    if (folder_ < 0) return;
    {
        SignalsHeldBack held;
        if (!partialName_.empty()) ::unlinkat(folder_, partialName_.c_str(), 0);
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
    ::close(folder_);
    folder_ = -1;
}

}  // namespace wayfold::system_files
