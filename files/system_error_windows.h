// Windows' error codes as the C library's errno values: the one table for every file step.
#pragma once

#include "system_error.h"

namespace wayfold::system_files {

// The errno that the C library gives for `code` where it has a fitting one (ENOENT, EACCES,
// ENOSPC, EPIPE, ...); 0 for the rest, which the C library calls EINVAL ("Invalid
// argument" helps nobody): their text is then the system's own (SystemErrorText).
int ErrnoOf(unsigned long code);

// `code` with its errno, as a file step reports it.
SystemError ErrorOf(unsigned long code);

}  // namespace wayfold::system_files
