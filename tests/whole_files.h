// Whole files read and written by the tests that run the programs over real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wayfold::test {

// The bytes of the file at `path`; empty when there is none.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace wayfold::test
