// The files a terminating signal removes before the program ends as that signal would: the
// new file a replacement writes, and the name a new output claimed. Every signal whose default
// ends the process and that a program may catch is handled (the program's own faults, such as
// SIGSEGV or SIGABRT, are not: after one of them at most the new file remains, whose name says
// what it is). A signal the caller has the program ignore (nohup) stays ignored.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace wayfold::system_files {

// Installs the handlers, once; called before any name is claimed.
void ArmSignalRemoval();

// The terminating signals held back while it lives, so that none ends the program between
// making a file and arming its removal: a signal that came meanwhile is handled when the mask
// is given back, and removes the file then.
class SignalsHeldBack {
public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t previous_;
};

enum class Removal {
    kClaimedName,  // a new output's empty file, removed while it is still that very file
    kPartialFile,  // the new file of a replacement
};

// While armed, a terminating signal removes `name` in the open folder `folder`; a
// kClaimedName only while the name still holds the file (`device`, `inode`). False when the
// name is longer than a name may be (it is then not armed).
bool RemoveOnSignal(Removal removal, int folder, const char* name, dev_t device = 0, ino_t inode = 0);
void KeepOnSignal(Removal removal);

}  // namespace wayfold::system_files
