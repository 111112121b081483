// The yardsticks of the benchmark.
//   memchr_scan FILE read
//     The memory limit of any one-pass reader: read() of 256 KiB blocks into one buffer,
//     touching one byte per block, and nothing else. No program that reads its input once
//     can be faster.
//   memchr_scan FILE
//     The simplest forward pass over a file that looks at every tag: it reads 1 MiB
//     blocks and stops at every "<" with memchr, and prints how many it found so that the
//     scan cannot be optimised away.
//   memchr_scan FILE ROWS ROW_BYTES OUTPUT
//     The floor of a converter that hands each row to the file at once: the same scan, plus
//     ROWS writes of ROW_BYTES bytes each to OUTPUT, one `write` call per row, spread over
//     the scan in proportion to the bytes read (a converted waypoint's share of the work
//     that no converter can avoid).
//   memchr_scan FILE ROWS ROW_BYTES OUTPUT replace
//     The floor of a converter that replaces its file only by a whole one: the same, written
//     to a new file beside OUTPUT that is flushed to the disk and renamed over OUTPUT at the
//     end, the folder flushed after it.
//   memchr_scan FILE read CSV_BYTES OUTPUT
//     The whole-file floor: what any converter that replaces its CSV must do. The read pass,
//     plus CSV_BYTES bytes written in 64 KiB blocks to a new file beside OUTPUT, spread over
//     the pass in proportion to the bytes read, flushed to the disk and renamed over OUTPUT,
//     the folder flushed after it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Flushes `output` (`written`, beside `path`) to the disk, renames it over `path` and flushes
// the folder. False after a failure, which is told.
bool ReplaceWhole(int output, const std::string& written, const char* path) {
    std::string folderPath = path;
    std::size_t slash = folderPath.find_last_of('/');
    folderPath = slash == std::string::npos ? "." : folderPath.substr(0, slash + 1);
    if (fsync(output) != 0 || std::rename(written.c_str(), path) != 0) {
        std::perror(path);
        return false;
    }
    int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) fsync(folder), close(folder);
    return true;
}

// The read pass; with `output`, also `csvBytes` written to it in 64 KiB blocks as the pass goes.
int ReadPass(const char* path, const char* output = nullptr, unsigned long long csvBytes = 0) {
    int input = open(path, O_RDONLY);
    if (input < 0) {
        std::perror(path);
        return 1;
    }
    constexpr std::size_t kBlockSize = 256 * 1024;
    constexpr std::size_t kCsvBlockSize = 64 * 1024;
    std::unique_ptr<char[]> block(new char[kBlockSize]);
    std::unique_ptr<char[]> csvBlock(new char[kCsvBlockSize]);
    std::memset(csvBlock.get(), 'x', kCsvBlockSize);
    const std::string written = output ? std::string(output) + ".partial" : "";
    int csv = -1;
    unsigned long long fileSize = 0, bytesRead = 0, csvWritten = 0;
    if (output) {
        struct stat status {};
        if (fstat(input, &status) != 0 || (csv = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0) {
            std::perror(output);
            return 1;
        }
        fileSize = static_cast<unsigned long long>(status.st_size);
    }
    unsigned long long touched = 0;
    ssize_t count;
    while ((count = read(input, block.get(), kBlockSize)) > 0) {
        touched += static_cast<unsigned char>(block[0]);
        bytesRead += static_cast<unsigned long long>(count);
        unsigned long long due = fileSize == 0 ? csvBytes : csvBytes * bytesRead / fileSize;
        while (csv >= 0 && (due - csvWritten >= kCsvBlockSize || (due == csvBytes && csvWritten < due))) {
            std::size_t size = static_cast<std::size_t>(std::min<unsigned long long>(kCsvBlockSize, due - csvWritten));
            if (write(csv, csvBlock.get(), size) != static_cast<ssize_t>(size)) {
                std::perror(output);
                return 1;
            }
            csvWritten += size;
        }
    }
    close(input);
    if (count < 0) {
        std::perror(path);
        return 1;
    }
    if (csv >= 0) {
        bool replaced = ReplaceWhole(csv, written, output);
        close(csv);
        if (!replaced) return 1;
    }
    std::printf("%llu\n", touched);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "read") == 0) return ReadPass(argv[1]);
    if (argc == 5 && std::strcmp(argv[2], "read") == 0) {
        char* end = nullptr;
        unsigned long long csvBytes = std::strtoull(argv[3], &end, 10);
        if (end == argv[3] || *end != '\0') {
            std::fprintf(stderr, "memchr_scan: CSV_BYTES must be a number\n");
            return 2;
        }
        return ReadPass(argv[1], argv[4], csvBytes);
    }
    bool replace = argc == 6 && std::strcmp(argv[5], "replace") == 0;
    if (argc != 2 && argc != 5 && !replace) {
        std::fprintf(stderr, "usage: memchr_scan FILE [read [CSV_BYTES OUTPUT] | ROWS ROW_BYTES OUTPUT [replace]]\n");
        return 2;
    }
    std::string written = argc >= 5 ? std::string(argv[4]) + (replace ? ".partial" : "") : "";
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    unsigned long long rows = 0, rowsWritten = 0, fileSize = 0, bytesRead = 0;
    std::vector<char> row;
    int output = -1;
    if (argc >= 5) {
        char* end = nullptr;
        rows = std::strtoull(argv[2], &end, 10);
        bool valid = end != argv[2] && *end == '\0';
        unsigned long long rowBytes = std::strtoull(argv[3], &end, 10);
        if (!valid || end == argv[3] || *end != '\0' || rowBytes == 0) {
            std::fprintf(stderr, "memchr_scan: ROWS must be a number, ROW_BYTES a number above 0\n");
            return 2;
        }
        row.assign(rowBytes, 'x');
        row.back() = '\n';
        output = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0) {
            std::perror(argv[4]);
            return 1;
        }
        std::fseek(file, 0, SEEK_END);
        fileSize = static_cast<unsigned long long>(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
    }
    constexpr std::size_t kBlockSize = 1 << 20;
    std::unique_ptr<char[]> block(new char[kBlockSize]);
    unsigned long long tags = 0;
    std::size_t count;
    while ((count = std::fread(block.get(), 1, kBlockSize, file)) > 0) {
        const char* at = block.get();
        const char* end = at + count;
        while (const void* hit = std::memchr(at, '<', static_cast<std::size_t>(end - at))) {
            ++tags;
            at = static_cast<const char*>(hit) + 1;
        }
        bytesRead += count;
        unsigned long long due = fileSize == 0 ? rows : rows * bytesRead / fileSize;
        for (; rowsWritten < due; ++rowsWritten) {
            if (write(output, row.data(), row.size()) != static_cast<ssize_t>(row.size())) {
                std::perror(argv[4]);
                return 1;
            }
        }
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (replace && !ReplaceWhole(output, written, argv[4])) return 1;
    if (output >= 0) close(output);
    if (failed) {
        std::fprintf(stderr, "memchr_scan: %s: read error\n", argv[1]);
        return 1;
    }
    std::printf("%llu\n", tags);
    return 0;
}
