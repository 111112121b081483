#include "signal_removal_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "whole_replacement.h"

namespace wayfold::system_files {

namespace {

// What a handler reads without allocating: one slot per kind of file, as the converter makes
// its outputs one after another.
struct Slot {
    volatile std::sig_atomic_t armed = 0;
    int folder = -1;
    char name[kLongestName + 1] = {};
    bool checkIdentity = false;
    dev_t device = 0;
    ino_t inode = 0;
};
Slot gSlots[2];

Slot& SlotOf(Removal removal) { return gSlots[removal == Removal::kClaimedName ? 0 : 1]; }

// Every signal whose default action ends the process, the program's own faults aside.
std::vector<int> TerminatingSignals() {
    std::vector<int> signals = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
    return signals;
}

void RemoveArmed(Slot& slot) {
    if (!slot.armed) return;
    struct stat found {};
    if (slot.checkIdentity && (::fstatat(slot.folder, slot.name, &found, AT_SYMLINK_NOFOLLOW) != 0 ||
                               found.st_dev != slot.device || found.st_ino != slot.inode)) {
        return;  // another program's file took the name: it stays
    }
    ::unlinkat(slot.folder, slot.name, 0);
}

extern "C" void RemoveAndEnd(int signal) {
    for (Slot& slot : gSlots) RemoveArmed(slot);
    // Dies of the signal itself, as it would have without this handler, so that the caller
    // sees that very status (not an exit status that only looks like it).
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

sigset_t TerminatingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : TerminatingSignals()) sigaddset(&set, signal);
    return set;
}

}  // namespace

void ArmSignalRemoval() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : TerminatingSignals()) {
        struct sigaction previous {};
        // Only where the default would end the program: an ignored signal (nohup) stays
        // ignored, and one that someone handles already (a profiler's SIGPROF) stays theirs.
        if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) ||
            previous.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction removing {};
        removing.sa_handler = RemoveAndEnd;
        removing.sa_mask = TerminatingSet();  // one handler at a time
        ::sigaction(signal, &removing, nullptr);
    }
}

SignalsHeldBack::SignalsHeldBack() {
    sigset_t held = TerminatingSet();
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeldBack::~SignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool RemoveOnSignal(Removal removal, int folder, const char* name, dev_t device, ino_t inode) {
    Slot& slot = SlotOf(removal);
    slot.armed = 0;
    std::size_t length = std::strlen(name);
    if (length > kLongestName) return false;
    // Everything is in place before the flag that the handler reads.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.folder = folder;
    std::memcpy(slot.name, name, length + 1);
    slot.checkIdentity = removal == Removal::kClaimedName;
    slot.device = device;
    slot.inode = inode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.armed = 1;
    return true;
}

void KeepOnSignal(Removal removal) { SlotOf(removal).armed = 0; }

}  // namespace wayfold::system_files
