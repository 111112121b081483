// Told how far a conversion has come, after each block read from its input.
#pragma once

#include <cstdint>

namespace wayfold {

class ConversionProgress {
public:
    // `bytesRead` from the input so far, `waypointsWritten` as CSV rows so far.
    virtual void Advanced(std::uint64_t bytesRead, std::uint64_t waypointsWritten) = 0;

protected:
    ~ConversionProgress() = default;
};

}  // namespace wayfold
