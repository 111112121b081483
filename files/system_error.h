// An error as the system gave it, and the one way it becomes a text for a user.
#pragma once

#include <string>

namespace wayfold {

struct SystemError {
    int errorNumber = 0;            // the C library's errno, 0 when unknown
    unsigned long systemCode = 0;   // Windows: GetLastError's code, 0 when unknown; elsewhere 0
};

// The text for a user: ours for a file held open by another program, else the C library's
// text for errorNumber, else the system's own text, else `fallback`.
std::string SystemErrorText(const SystemError& error, const char* fallback);

}  // namespace wayfold
