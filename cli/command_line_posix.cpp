#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "command_line_system.h"

namespace wayfold {

void OpenClosedStandardStreams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken: this very one, as the lower ones are open by now.
        int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) ::close(opened);
    }
}

bool HasNoDescriptor(std::FILE*) { return false; }

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

}  // namespace wayfold
