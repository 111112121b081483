// The progress line of wayfold-convert on a terminal: for an input that takes more than about
// a second, "PATH: 42%, 123456789 bytes, 1234 waypoints" on standard error, redrawn a few
// times a second over itself and erased when the input is done. Only when standard error is
// a terminal; nothing at all otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion_progress.h"
#include "conversion_run.h"

namespace wayfold {

class ProgressLine final : public ConversionProgress {
public:
    // `totalBytes` 0: the size is not known (a pipe), no percent is shown.
    ProgressLine(std::string shownPath, std::uint64_t totalBytes, std::FILE* terminal);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Advanced(std::uint64_t bytesRead, std::uint64_t waypointsWritten) override;
    // Takes the line off the terminal, so that another line can be written there.
    void Erase();

private:
    using Clock = std::chrono::steady_clock;
    std::string shownPath_;
    std::uint64_t totalBytes_;
    std::FILE* terminal_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
    std::size_t shownLength_ = 0;  // 0: nothing on the terminal
};

// Erases the progress line before each report line of a skipped waypoint.
class ReportBesideProgress final : public SkippedWaypointObserver {
public:
    ReportBesideProgress(SkippedWaypointObserver& report, ProgressLine& progress)
        : report_(report), progress_(progress) {}
    void Skipped(const WaypointFields& fields, std::uint64_t line) override {
        progress_.Erase();
        report_.Skipped(fields, line);
    }

private:
    SkippedWaypointObserver& report_;
    ProgressLine& progress_;
};

}  // namespace wayfold
