// Where the CSV bytes go: memory in tests, a file's descriptor or handle in the programs.
#pragma once

#include <cstddef>

namespace wayfold {

// Write returns false when the bytes could not be written.
class ByteSink {
public:
    virtual bool Write(const char* data, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};

}  // namespace wayfold
