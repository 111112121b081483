#include "progress_line.h"

#include <utility>

namespace wayfold {
namespace {

// Shown only for an input that takes longer than this, and redrawn at most this often.
constexpr std::chrono::milliseconds kQuietStart{1000};
constexpr std::chrono::milliseconds kRedrawEvery{250};

}  // namespace

ProgressLine::ProgressLine(std::string shownPath, std::uint64_t totalBytes, std::FILE* terminal)
    : shownPath_(std::move(shownPath)), totalBytes_(totalBytes), terminal_(terminal) {}

ProgressLine::~ProgressLine() { Erase(); }

void ProgressLine::Advanced(std::uint64_t bytesRead, std::uint64_t waypointsWritten) {
    Clock::time_point now = Clock::now();
    if (now - start_ < kQuietStart || now - lastDrawn_ < kRedrawEvery) return;
    lastDrawn_ = now;
    std::string line = shownPath_ + ": ";
    if (totalBytes_ > 0) {
        std::uint64_t percent = bytesRead >= totalBytes_ ? 100 : bytesRead * 100 / totalBytes_;
        line += std::to_string(percent) + "%, ";
    }
    line += std::to_string(bytesRead) + " bytes, " + std::to_string(waypointsWritten) + " waypoints";
    // Blanks over what is left of a longer line before.
    std::size_t length = line.size();
    if (length < shownLength_) line.append(shownLength_ - length, ' ');
    std::fprintf(terminal_, "\r%s", line.c_str());
    std::fflush(terminal_);
    shownLength_ = length > shownLength_ ? length : shownLength_;
}

void ProgressLine::Erase() {
    if (shownLength_ == 0) return;
    std::fprintf(terminal_, "\r%s\r", std::string(shownLength_, ' ').c_str());
    std::fflush(terminal_);
    shownLength_ = 0;
}

}  // namespace wayfold
