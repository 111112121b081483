// Whole replacement on POSIX systems: mkstemp beside the target, fsync, rename, fsync of the
// folder; SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the new file before the program ends as
// the signal has it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "whole_replacement.h"

namespace wayfold::system_files {

namespace {

// The new file that a signal removes, kept where a signal handler can read it without
// allocating: one replacement at a time, as the converter makes them one after another.
char gPartialPath[PATH_MAX + 64];
volatile std::sig_atomic_t gPartialPending = 0;

constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemovePartialAndEnd(int signal) {
    if (gPartialPending) ::unlink(gPartialPath);
    // Ends as the signal would have ended the program, so the caller sees the same status.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installed once, with the first replacement; a signal the caller ignores (nohup) stays ignored.
void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : kRemovingSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction removing {};
        removing.sa_handler = RemovePartialAndEnd;
        sigemptyset(&removing.sa_mask);
        ::sigaction(signal, &removing, nullptr);
    }
}

// The removing signals held back while the new file is made and its name armed, so that
// none ends the program between the two: a signal that came meanwhile is handled when the
// mask is given back, and removes the file then.
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kRemovingSignals) sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t previous_;
};

// While set, a signal removes `path`. The path is written before the flag that the handler
// reads.
void RemoveOnSignal(const std::string& path) {
    gPartialPending = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(gPartialPath, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gPartialPending = 1;
}

void KeepOnSignal() { gPartialPending = 0; }

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The rename itself is on the disk only once the folder is: a power cut otherwise may bring
// back the old name. Some file systems cannot sync a folder; the data is synced already then.
void SyncFolder(const std::string& path) {
    int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

// "<folder>/<target name>.wayfold-partial-XXXXXX", the target's name cut (between UTF-8
// characters) where a long one would make the new file's name too long for the folder.
std::string PartialPathFor(const std::string& target) {
    constexpr char kRandom[] = "XXXXXX";
    std::size_t nameAt = target.find_last_of('/') + 1;
    std::size_t room = kLongestName - (sizeof kPartialMarker - 1) - (sizeof kRandom - 1);
    std::size_t end = target.size();
    if (end - nameAt > room) {
        end = nameAt + room;
        while (end > nameAt && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
    }
    return target.substr(0, end) + kPartialMarker + kRandom;
}

}  // namespace

bool IsReplacedWhole(const UnchangedOutput& output) {
    return output.kind == PathKind::kFile && (output.created || !output.otherLinks);
}

WholeReplacement::~WholeReplacement() { Abandon(); }

std::FILE* WholeReplacement::Start(const char* path, UnchangedOutput& output, SystemError& error) {
    int target = static_cast<int>(output.handle);
    struct stat targetStatus {};
    char* resolved = ::realpath(path, nullptr);  // the file a link points to, in its own folder
    if (::fstat(target, &targetStatus) != 0 || !resolved) {
        error = {errno, 0};
        std::free(resolved);
        return nullptr;
    }
    targetPath_ = resolved;
    std::free(resolved);
    // The file the open made only held the name: it goes before the new file is made, so
    // that nothing is ever left under the target's name.
    if (output.created) {
        ::unlink(targetPath_.c_str());
        output.created = false;
    }
    std::string partial = PartialPathFor(targetPath_);
    if (partial.size() >= sizeof gPartialPath) {
        error = {ENAMETOOLONG, 0};
        return nullptr;
    }
    InstallSignalHandlers();
    int descriptor;
    {
        SignalsHeldBack held;
        descriptor = ::mkostemp(&partial[0], O_CLOEXEC);
        if (descriptor < 0) {
            error = {errno, 0};
            return nullptr;
        }
        partialPath_ = partial;
        RemoveOnSignal(partialPath_);
    }
    // The target's permissions and, where this user may give them, its owner and group;
    // for a new file those of the file the open just made, which honour the umask. A
    // refused owner is no failure: the new file then stays this user's.
    [[maybe_unused]] const int ownerRefused = ::fchown(descriptor, targetStatus.st_uid, targetStatus.st_gid);
    if (::fchmod(descriptor, targetStatus.st_mode & 07777) != 0) {
        error = {errno, 0};
        ::close(descriptor);
        Abandon();
        return nullptr;
    }
    stream_ = ::fdopen(descriptor, "wb");
    if (!stream_) {
        error = {errno, 0};
        ::close(descriptor);
        Abandon();
        return nullptr;
    }
    ::close(target);
    output.handle = -1;
    output.created = false;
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
    if (::rename(partialPath_.c_str(), targetPath_.c_str()) != 0) {
        error = {errno, 0};
        Abandon();
        return false;
    }
    KeepOnSignal();
    partialPath_.clear();
    SyncFolder(targetPath_);
    return true;
}

void WholeReplacement::Abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    completed_ = false;
    if (!partialPath_.empty()) ::unlink(partialPath_.c_str());
    KeepOnSignal();
    partialPath_.clear();
}

}  // namespace wayfold::system_files
