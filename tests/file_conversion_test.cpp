// The name checks and proposed output names of the window and of the command line.
#include <gtest/gtest.h>


#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "call_plan.h"
#include "file_conversion.h"
#include "file_pair.h"
#ifndef _WIN32
#include "loopback_connection.h"
#endif

namespace wayfold {
namespace {

TEST(OutputName, NameCheckAndProposedName) {
    struct Case {
        const char* input;
        const char* proposed;  // nullptr: not a GPX file
    } cases[] = {
        {"C:\\maps\\trip.gpx", "C:\\maps\\trip.csv"},
        {"C:\\MAPS\\TRIP.GPX", "C:\\MAPS\\TRIP.csv"},
        {"C:\\maps\\trip.gpx.bak", "C:\\maps\\trip.csv"},
        {"C:\\old.gpx\\notes.txt", "C:\\old.csv"},
        {"C:\\a.GPX\\b.gpx", "C:\\a.GPX\\b.csv"},
        {"C:\\x.gpx\\y.gpx", "C:\\x.csv"},
        {"/home/u/trip.gpx", "/home/u/trip.csv"},
        // The window's rule stays as it is where the command line's differs.
        {"C:\\my.gpxfiles\\trip.gpx", "C:\\my.csv"},
        {"my.gpxfiles/trip.gpx", "my.csv"},
        {"trip.Gpx", nullptr},
        {"trip.gPx", nullptr},
        {"trip.csv", nullptr},
        {"gpx", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::size_t at = FindGpxExtension(c.input);
        if (!c.proposed) {
            EXPECT_EQ(at, kNoGpxExtension) << c.input;
            continue;
        }
        ASSERT_NE(at, kNoGpxExtension) << c.input;
        EXPECT_EQ(ProposeOutputName(c.input, at), c.proposed) << c.input;
    }
}

// The command line names its output from the file name alone, beside the input.
TEST(OutputName, CommandLineNamesItsOutputBesideItsInput) {
    struct Case {
        const char* input;
        const char* output;  // "": not a GPX file
    } cases[] = {
        {"trip.gpx", "trip.csv"},
        {"Trip.Gpx", "Trip.csv"},
        {"TRIP.GPX", "TRIP.csv"},
        {"trip.gPX.gpx", "trip.csv"},
        {"trip.gpx.bak", "trip.csv"},
        {"my.gpxfiles/trip.gpx", "my.gpxfiles/trip.csv"},
        {"/a.GPX/b/.gpx", "/a.GPX/b/.csv"},
        {"old.gpx/notes.txt", ""},
        {"old.gpx/", ""},
        {"trip.gpz", ""},
        {".gp", ""},
        {"", ""},
#ifdef _WIN32
        {"my.gpxfiles\\trip.gpx", "my.gpxfiles\\trip.csv"},
        {"C:\\old.gpx\\notes.txt", ""},
        {"C:\\x.gpx/y.GPX", "C:\\x.gpx/y.csv"},
        {"C:trip.Gpx", "C:trip.csv"},
        {"C:.gpx", "C:.csv"},
        {"\\\\server\\maps.gpx\\trip.gpx.bak", "\\\\server\\maps.gpx\\trip.csv"},
#else
        {"my.gpx\\trip.gpx", "my.csv"},  // a file name that holds a backslash
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(OutputBesideInput(c.input), c.output) << c.input;
}

TEST(OutputName, Utf16IsToldFromEightBitText) {
    struct Case {
        std::string start;
        bool utf16;
    } cases[] = {
        {std::string("\xFF\xFE<\0", 4), true},
        {std::string("\xFE\xFF\0<", 4), true},
        {"\xFF\xFE", true},  // the mark alone
        {"\xFE\xFF  ", true},
        {std::string("<\0?\0x\0", 6), true},
        {std::string("\0<\0?", 4), true},
        {std::string(" \0\n\0<\0", 6), true},
        {"<?xml version=\"1.0\"?>", false},
        {"\xEF\xBB\xBF<?xml", false},  // UTF-8 with its mark is 8-bit text
        {"", false},
        {"\xFF", false},
        {std::string("\0\0\0\0", 4), false},
        {std::string("<gpx>\0", 6), false},
        {std::string("\0\0\0\0<wpt lat=\"1\"", 16), false},  // a device's file after a power loss
        {std::string("\0\0\0<?xml", 8), false},
    };
    for (const Case& c : cases) {
        bool utf16 = Utf16Watch().Feed(c.start.data(), c.start.size()) == Utf16Watch::Verdict::kUtf16;
        EXPECT_EQ(utf16, c.utf16) << testing::PrintToString(c.start);
    }
}

// The first "<" and its neighbours, and the byte-order mark, may lie anywhere across the blocks:
// the verdict is the one the whole text gives, wherever the blocks end, and comes once the
// bytes of the pattern are in.
TEST(Utf16Watch, SameVerdictWhereverTheBlocksEnd) {
    using Verdict = Utf16Watch::Verdict;
    struct Case {
        std::string text;
        Verdict verdict;
    } cases[] = {
        {std::string(" \0 \0\n\0<\0g\0", 10), Verdict::kUtf16},
        {std::string("\0<\0?", 4), Verdict::kUtf16},
        {std::string("\0<\0", 3), Verdict::kUtf16},  // big endian: the next character's zero byte is in
        {std::string("   <\0g\0", 7), Verdict::kUtf16},
        {std::string("<\0g\0", 4), Verdict::kUtf16},
        {"\xFF\xFE", Verdict::kUtf16},
        {std::string("\xFE\xFF\0<", 4), Verdict::kUtf16},
        {std::string("  \0<x", 5), Verdict::kNotUtf16},  // zero bytes before an 8-bit "<"
        {std::string("\0\0\0\0<wpt", 8), Verdict::kNotUtf16},
        {std::string("\0\0<\0", 4), Verdict::kUtf16},
        {std::string("<\0g ", 4), Verdict::kNotUtf16},  // the next character has no zero byte after it
        {std::string(" <\0\xE9\x4E", 5), Verdict::kNotUtf16},  // nor a character outside ASCII
        {std::string("\0<x\0", 4), Verdict::kNotUtf16},
        {"  <gpx>", Verdict::kNotUtf16},
        {std::string("<gpx>\0<\0", 8), Verdict::kNotUtf16},  // only the first "<" counts
        {std::string("\0\0 ", 3), Verdict::kNotYet},
        {"  <", Verdict::kNotYet},  // the bytes after it are still to come
        {std::string("  <\0g", 5), Verdict::kNotYet},  // an input ending here is read as 8-bit text
        {"\xFF", Verdict::kNotYet},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            SCOPED_TRACE(testing::PrintToString(c.text) + " cut at " + std::to_string(cut));
            Utf16Watch watch;
            watch.Feed(c.text.data(), cut);
            EXPECT_EQ(watch.Feed(c.text.data() + cut, c.text.size() - cut), c.verdict);
        }
        Utf16Watch byteByByte;
        for (char byte : c.text) byteByByte.Feed(&byte, 1);
        EXPECT_EQ(byteByByte.verdict(), c.verdict) << testing::PrintToString(c.text);
    }
}

// The first block is read ahead and then handed to the reader as its first read: every byte
// comes out once, in order, around the block's size, into the block itself or a buffer of
// the reader's own.
TEST(InputBlocks, EveryByteOnceAroundTheBlockSize) {
    const std::size_t block = InputBlocks::kBlockSize;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block + 7}) {
        for (bool ownBuffer : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (ownBuffer ? ", own buffer" : ", the block"));
            std::string bytes(size, '\0');
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
            // Unique per run: several builds may test at once on one machine.
            const std::string path = (std::filesystem::temp_directory_path() /
                                      ("wayfold-input-blocks-" + std::to_string(std::random_device()()) + ".gpx"))
                                         .string();
            std::ofstream(path, std::ios::binary) << bytes;
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);

            InputBlocks input(file);
            ASSERT_TRUE(input.ReadFirstBlock());
            EXPECT_EQ(input.firstSize(), size < block ? size : block);
            EXPECT_EQ(std::string(input.firstBytes(), input.firstSize()), bytes.substr(0, input.firstSize()));
            std::string read;
            std::string own(block, '\0');
            char* buffer = ownBuffer ? &own[0] : input.block();
            for (long long count; (count = input.Read(buffer, block)) > 0;) read.append(buffer, static_cast<std::size_t>(count));
            EXPECT_EQ(read, bytes);
            EXPECT_EQ(input.errorNumber(), 0);
            std::fclose(file);
            std::filesystem::remove(path);
        }
    }
}

#ifndef _WIN32
// A first block that some bytes begin and a read error ends fails the input before any output
// is opened, so the window, which writes its CSV in place, never empties one for it: standard
// input is a socket that sends a little and then resets the connection.
TEST(FilePair, AReadErrorAfterSomeBytesFailsTheFirstBlock) {
    test::LoopbackConnection connection = test::ConnectOverLoopback();
    ASSERT_GE(connection.server, 0);
    const int client = connection.client, server = connection.server;
    int standardInput = ::dup(0);
    ASSERT_EQ(::dup2(client, 0), 0);
    ::close(client);
    std::thread resetter([server] {
        ASSERT_EQ(::write(server, "<gpx><wpt", 9), 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the bytes are read first
        test::Reset(server);
    });
    FilePair files(nullptr);
    FileStep step = files.OpenInput();
    resetter.join();
    ::dup2(standardInput, 0);
    ::close(standardInput);
    std::clearerr(stdin);
    EXPECT_EQ(step, FileStep::kReadInput);
    EXPECT_EQ(files.FailureText(step), std::strerror(ECONNRESET));
}
#endif

}  // namespace
}  // namespace wayfold
